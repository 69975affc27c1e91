/*
 * Maps a numeric id to its fixed text through a switch, and fills the first "%s" of such a text by
 * joining the parts around it with the argument.
 */
#include "platform/StringTable.h"

namespace lumarc {

QString LoadStr(int id)
{
    switch (id) {
    case SAppTitle:
        return QStringLiteral("Lumarc");
    case SDeleteRegistryKeys:
        return QStringLiteral("Delete Lumarc Registry keys?");
    case SCreateDirectory:
        return QStringLiteral("The directory '%s' does not exist.\n\n Do you want to create it?");
    case SDirectoryNotCreated:
        return QStringLiteral("The directory '%s' could not be created.");
    case SCreateFile:
        return QStringLiteral("The file '%s' does not exist.\n\nDo you want to create it?");
    case SOverwriteFile:
        return QStringLiteral("The file '%s' already exists.\n\n Do you want to overwrite it?");
    case SInvalidScanCode:
        return QStringLiteral("'%s' is not a valid scancode number.");
    default:
        return QString();
    }
}

QString FmtLoadStr(int id, const QString& arg)
{
    // One pass, so that a "%s" inside the argument stays as typed.
    const QString format = LoadStr(id);
    const qsizetype at = format.indexOf(QLatin1String("%s"));
    // A text without a placeholder comes back unchanged and arg is dropped.
    if (at < 0)
        return format;
    // In "The file '%s' does not exist." at is 10, so ten characters, arg, and the rest from index
    // 12 are joined.
    return format.first(at) + arg + format.sliced(at + 2);
}

} // namespace lumarc
