#pragma once
// The launcher's registry key kept in a text file in the registry export
// format (REGEDIT4), so that it keeps value types and a person can read it.
// The file's folder is held to the rules of Lumarc's own folders (see
// LumarcFolder): a folder that is a link, another user's, or that others may
// write is not used, nor is a file in it that is a link or another user's;
// the store then says why when it is opened.
#include "platform/Platform.h"

namespace lumarc {

class RegistryFileStore final : public IRegistry {
public:
    explicit RegistryFileStore(QString path);
    // $XDG_CONFIG_HOME/Lumarc/registry.reg (by default ~/.config/Lumarc/registry.reg);
    // empty when there is no home, and the store then keeps nothing.
    static QString DefaultPath();
    const QString& Path() const { return m_path; }

    std::unique_ptr<IRegistrySession> Open() override;
    QString Location() const override { return m_path; }

private:
    QString m_path;
};

} // namespace lumarc
