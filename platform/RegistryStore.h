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

private:
    QString m_path;
};

// The error of reading a value that is not a string as one.
[[noreturn]] void ThrowNotAString(const QString& name);

} // namespace lumarc
