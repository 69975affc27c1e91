/*
 * Holds the program's fixed texts and builds the messages about ROMs that cannot be opened. A text
 * is looked up by its id, and its "%s" is then filled in by hand. The ROM messages first turn
 * control and invisible characters of the path into escapes, so a path reaches the reader in full.
 * RomRefusedText looks at the file system anew at each call, and an empty result means there is no
 * objection.
 */
#include "forms/StringTable.h"

#include "core/AppIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

namespace lumarc {

QString LoadStr(StringId id)
{
    switch (id) {
    case StringId::AppTitle:
        return QLatin1String(kAppName);
    case StringId::DeleteRegistryKeys:
        return QStringLiteral("Delete Lumarc Registry keys?");
    case StringId::NoRegistryKeys:
        return QStringLiteral("There are no Lumarc settings to delete: '%s' holds none.");
    case StringId::RegistryKeysNotDeleted:
        return QStringLiteral("Lumarc's settings could not be deleted from '%s'.");
    case StringId::CreateDirectory:
        return QStringLiteral("The directory '%s' does not exist.\n\n Do you want to create it?");
    case StringId::DirectoryNotCreated:
        return QStringLiteral("The directory '%s' could not be created.");
    case StringId::CreateFile:
        return QStringLiteral("The file '%s' does not exist.\n\nDo you want to create it?");
    case StringId::OverwriteFile:
        return QStringLiteral("The file '%s' already exists.\n\n Do you want to overwrite it?");
    case StringId::ApplyChanges:
        return QStringLiteral("The changes to the settings have not been applied to '%s'.\n\nApply them now?");
    case StringId::NoEmulatorProgram:
        return QStringLiteral("KAVRO.EXE is not in the folder '%s'.\n\nUse this folder all the same?");
    case StringId::OfferUnappliedDraft:
        return QStringLiteral("Lumarc was closed with changes that were not applied to '%s'. Show them again?");
    case StringId::TooManyRoms:
        return QStringLiteral("Only one ROM can be opened at a time: \"%s\" and the names after it are left out.");
    case StringId::InvalidScanCode:
        return QStringLiteral("'%s' is not a valid scancode number.\nA scancode is a number from 1 to 83.");
    case StringId::RomNotFound:
        return QStringLiteral("The ROM \"%s\" was not found.");
    case StringId::RomNameNotText:
        return QStringLiteral("The ROM \"%s\" was not found. Its name holds bytes that are not UTF-8 text (shown as "
                              "\uFFFD), and such a name cannot be opened: rename the file, then open it again.");
    }
    // Reached only by a value that is no enumerator; with no default above, a compiler can warn of
    // an id left without a text.
    return QString();
}

QString FmtLoadStr(StringId id, const QString& arg)
{
    // One pass, so that a "%s" inside the argument stays as typed.
    const QString format = LoadStr(id);
    // Only the first "%s" is filled in; a text without one comes back unchanged and arg is
    // dropped. In RomNotFound it is at 9, so the result is the first 9 characters, arg, and the
    // rest from 11 on.
    const qsizetype at = format.indexOf(QLatin1String("%s"));
    if (at < 0)
        return format;
    return format.first(at) + arg + format.sliced(at + 2);
}

namespace {

// The path with its control and invisible formatting characters as escapes.
QString Visible(const QString& path)
{
    QString shown;
    // Whole code points rather than UTF-16 units, so a character beyond U+FFFF is judged and
    // copied as one and not as two surrogates.
    for (const char32_t c : path.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += c < 0x100 ? QStringLiteral("\\x%1").arg(uint(c), 2, 16, QChar(u'0'))
                               : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0'));
            break;
        default:
            shown += QString::fromUcs4(&c, 1);
        }
    }
    return shown;
}

} // namespace

QString RomNotFoundText(const QString& path)
{
    // The replacement character is looked for in the path as given; Visible leaves it as it is.
    return FmtLoadStr(path.contains(QChar::ReplacementCharacter) ? StringId::RomNameNotText : StringId::RomNotFound,
                      Visible(path));
}

QString RomRefusedText(const QString& path, bool wholePathOnly)
{
    const QString shown = QStringLiteral("The ROM \"%1\"").arg(Visible(path));
    // A NUL would cut the name that the system is asked about: no file has
    // such a name.
    if (path.contains(QChar(u'\0')))
        return RomNotFoundText(path);
    // The checks run in order and the first that fails gives the message. This one precedes the
    // file lookup, which would resolve a relative path against the current directory.
    if (wholePathOnly && !QDir::isAbsolutePath(path))
        return shown + QStringLiteral(" is not named by its whole path, from \"/\" on, so it names no file to open.");
    // QFileInfo follows symbolic links: a link to a file passes as that file, and one whose target
    // is gone counts as not found.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return RomNotFoundText(path);
    if (info.isDir())
        return shown + QStringLiteral(" is a folder, not a ROM file.");
    // Whatever exists here and is neither folder nor regular file is a special file.
    if (!info.isFile())
        return shown + QStringLiteral(" is not a regular file (it is a FIFO, a device or a socket), so it is no ROM.");
    return QString();
}

} // namespace lumarc
