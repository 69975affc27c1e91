/*
 * Builds the message about a ROM whose file is gone and turns the button pressed into a choice;
 * acting on that choice is left to the caller.
 */
#include "forms/MissingRom.h"

#include <QDir>
#include <QFileInfo>

namespace lumarc {

QString MissingRomText(const QString& path, const QString& fromWhat)
{
    const QString native = QDir::toNativeSeparators(path);
    // All three are filled in by one call, so a "%1" inside a file name stays as typed.
    return QStringLiteral("The ROM \"%1\" is missing: there is no file at\n%2\n\n"
                          "Locate it where it is now, or remove it from %3?")
        .arg(QFileInfo(path).fileName(), native, fromWhat);
}

MissingRomChoice AskAboutMissingRom(IMessageBoxes& messages, QWidget* owner, const QString& caption,
                                    const QString& path, const QString& fromWhat)
{
    switch (messages.ChoiceBox(owner, MissingRomText(path, fromWhat), caption,
                               {QStringLiteral("&Locate..."), QStringLiteral("&Remove")}, MsgIcon::Warning)) {
    // The numbers follow the order of the buttons above; any other answer counts as Cancel.
    case 0:
        return MissingRomChoice::Locate;
    case 1:
        return MissingRomChoice::Remove;
    default:
        return MissingRomChoice::Cancel;
    }
}

} // namespace lumarc
