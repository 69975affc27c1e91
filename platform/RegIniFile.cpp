/*
 * Maps section and value names onto key paths of one registry session, which the constructor opens
 * and the object keeps for its whole life. Changes go to the session at once and raise m_pending;
 * UpdateFile commits them, and the destructor commits whatever is left. DeleteRegistryKey works
 * apart from the class, on a session of its own.
 */
#include "platform/RegIniFile.h"

#include "core/Errors.h"
#include "core/TextRules.h"

#include <QtGlobal>

namespace lumarc {

TRegIniFile::TRegIniFile(IRegistry& registry, const QString& keyName) : m_keyName(keyName), m_session(registry.Open())
{
    if (!m_session->KeyExists(m_keyName)) {
        m_session->CreateKey(m_keyName);
        m_session->Commit();
    }
}

TRegIniFile::~TRegIniFile()
{
    if (!m_pending)
        return;
    // An exception leaving a destructor would end the program, so a LumarcError stops here.
    try {
        m_session->Commit();
    } catch (const LumarcError& e) {
        qWarning("%s", e.what());
    }
}

QString TRegIniFile::SectionPath(const QString& section) const
{
    // With the key Software\Lumarc, section "Pads" gives Software\Lumarc\Pads; an empty section
    // adds no trailing backslash.
    return section.isEmpty() ? m_keyName : m_keyName + u'\\' + section;
}

QString TRegIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    return m_session->ReadString(SectionPath(section), ident).value_or(defaultValue);
}

qint32 TRegIniFile::ReadInteger(const QString& section, const QString& ident, qint32 defaultValue) const
{
    const std::optional<QString> text = m_session->ReadString(SectionPath(section), ident);
    return text ? ParseRegistryCount(*text) : defaultValue;
}

QStringList TRegIniFile::ReadSection(const QString& section) const
{
    return m_session->ValueNames(SectionPath(section));
}

QList<RegistryValue> TRegIniFile::ReadSectionValues(const QString& section) const
{
    return m_session->Values(SectionPath(section));
}

void TRegIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    m_session->WriteString(SectionPath(section), ident, value);
    m_pending = true;
}

void TRegIniFile::WriteInteger(const QString& section, const QString& ident, qint32 value)
{
    WriteString(section, ident, QString::number(value));
}

bool TRegIniFile::EraseSection(const QString& section)
{
    const bool existed = m_session->DeleteKey(SectionPath(section));
    // The "or" keeps earlier unsaved writes pending when nothing was deleted here.
    m_pending = m_pending || existed;
    return existed;
}

bool TRegIniFile::DeleteKey(const QString& section, const QString& ident)
{
    const bool existed = m_session->DeleteValue(SectionPath(section), ident);
    m_pending = m_pending || existed;
    return existed;
}

void TRegIniFile::UpdateFile()
{
    m_session->Commit();
    // Reached only when Commit did not throw; after a failure the flag stays up and the destructor
    // tries again.
    m_pending = false;
}

bool DeleteRegistryKey(IRegistry& registry, const QString& keyPath)
{
    const std::unique_ptr<IRegistrySession> session = registry.Open();
    const bool existed = session->DeleteKey(keyPath);
    if (existed)
        session->Commit();
    return existed;
}

} // namespace lumarc
