#pragma once
// A registry key used like a file of sections and values: section "" is the
// key itself, any other section is the subkey of that name. Every value is
// written as a string value, numbers included.
//
// Writes are gathered in memory and reach the store on UpdateFile(), which
// reports a failure; the destructor writes what is still pending (a failure
// there cannot be reported and is only logged).
#include "platform/Platform.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace lumarc {

class TRegIniFile {
public:
    // Opens the store and the key (e.g. "Software\Lumarc" under
    // HKEY_CURRENT_USER), creating the key and saving at once when it is
    // missing. Throws RegistryError when the store cannot be read or written.
    TRegIniFile(IRegistry& registry, const QString& keyName);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    const QString& KeyName() const { return m_keyName; }

    // The value, or defaultValue when the key or the value is missing. A
    // value that is not a string throws RegistryError naming it.
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // The string value converted by the registry's Count rule (a text that
    // does not convert gives 0); defaultValue when the value is missing.
    qint32 ReadInteger(const QString& section, const QString& ident, qint32 defaultValue) const;
    // The names of the section's values in stored order; empty when missing.
    QStringList ReadSection(const QString& section) const;
    // The section's values in stored order, as stored; empty when missing.
    QList<RegistryValue> ReadSectionValues(const QString& section) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, qint32 value);

    // Removes the section's subkey with everything below it; whether it existed.
    bool EraseSection(const QString& section);
    // Removes one value; whether it existed.
    bool DeleteKey(const QString& section, const QString& ident);

    // Writes the pending changes to the store; throws RegistryError on failure.
    void UpdateFile();

private:
    QString SectionPath(const QString& section) const;

    QString m_keyName;
    std::unique_ptr<IRegistrySession> m_session;
    bool m_pending = false;
};

// Removes the key (relative to HKEY_CURRENT_USER) with all its subkeys and
// values and saves the store; whether the key existed. Throws RegistryError
// when the store cannot be read or written.
bool DeleteRegistryKey(IRegistry& registry, const QString& keyPath);

} // namespace lumarc
