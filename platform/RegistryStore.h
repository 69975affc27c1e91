#pragma once
// The launcher's registry key kept in a text file in the registry export
// format (REGEDIT4), so that it keeps value types and a person can read it.
// The file's folder is held to the rules of Lumarc's own folders (see
// LumarcFolder): a folder that is a link, another user's, or that others may
// write is not used, nor is a file in it that is a link or another user's;
// the store then says why when it is opened.
#include "platform/Platform.h"

#include <future>

namespace lumarc {

class RegistryFileStore final : public IRegistry {
public:
    explicit RegistryFileStore(QString path);
    // $XDG_CONFIG_HOME/Lumarc/registry.reg (by default ~/.config/Lumarc/registry.reg);
    // empty when there is no home, and the store then keeps nothing.
    static QString DefaultPath();
    const QString& Path() const { return m_path; }

    ~RegistryFileStore() override;
    std::unique_ptr<IRegistrySession> Open() override;
    QString Location() const override { return m_path; }
    // A file of more than kPrefetchBytes is read and parsed on a thread of
    // its own until Open; a smaller one is read by Open, as quickly.
    void Prefetch() override;
    static constexpr qint64 kPrefetchBytes = 256 * 1024;

private:
    QString m_path;
    std::future<RegistryDocument> m_prefetched;
};

// The error of reading a value that is not a string as one: names the value,
// the registry file and the type it holds.
[[noreturn]] void ThrowNotAString(const QString& name, const QString& file, quint32 type);

} // namespace lumarc
