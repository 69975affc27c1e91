#pragma once
// What the lists of ROMs ask when the player picks one whose file is gone:
// where it was, and whether to locate it at its new place or remove it.
#include "platform/Platform.h"

#include <QString>

namespace lumarc {

enum class MissingRomChoice { Cancel, Locate, Remove };

// Asks about the missing ROM at path (a ChoiceBox: "Locate..." the default,
// "Remove", Cancel); fromWhat names what Remove takes it out of ("the
// favorites").
MissingRomChoice AskAboutMissingRom(IMessageBoxes& messages, QWidget* owner, const QString& caption,
                                    const QString& path, const QString& fromWhat);

// The box's text.
QString MissingRomText(const QString& path, const QString& fromWhat);

} // namespace lumarc
