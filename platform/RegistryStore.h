#pragma once
// The launcher's registry key kept in a text file in the registry export
// format (REGEDIT4), so that it keeps value types and a person can read it.
#include "platform/Platform.h"

namespace lumarc {

class RegistryFileStore final : public IRegistry {
public:
    explicit RegistryFileStore(QString path);
    // $XDG_CONFIG_HOME/Lumarc/registry.reg (by default ~/.config/Lumarc/registry.reg).
    static QString DefaultPath();
    const QString& Path() const { return m_path; }

    std::unique_ptr<IRegistrySession> Open() override;
    QString Location() const override { return m_path; }

private:
    QString m_path;
};

} // namespace lumarc
