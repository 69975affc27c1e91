#pragma once
// The program's fonts. The windows are laid out by their layouts around
// their text; the sizes they are designed for are those at text 11 pixels
// tall, the design font. The program's text is Liberation Sans (the family
// the designs are drawn in) at the desktop's size (its application font, as
// the platform theme hands it to Qt), never below the design font and no
// larger than lets the largest window fit on the screen; the small captions
// of the toolbar buttons are 9/11 of it. The pictures, the pad drawing of
// the input dialogs and the marks of check boxes and radio buttons (the
// style's own, through the program's proxy of it) are drawn for the design
// font and grow with the text by the same ratio (TextScaled).
#include <QFont>
#include <QSize>

class QApplication;

namespace lumarc {

// The pixel size the windows are designed for.
inline constexpr int kDesignTextPixels = 11;

// Takes the desktop's text size from the application's font as it stands
// (call it once the application object exists and before any window is
// made) and sets the program's font in its place. Called again, it finds the
// program's own font and keeps its size.
void ApplyApplicationFont(QApplication& app);
QFont ApplicationFont();
QFont SmallCaptionFont();

// The pixel height of the font's text: its pixel size, or its point size at
// the primary screen's logical resolution.
int FontPixels(const QFont& font);

// The ratio of the program's text to the design font: 1 until
// ApplyApplicationFont.
qreal TextScale();
// Design pixels of a picture at the program's text size.
int TextScaled(int designPixels);
QSize TextScaled(QSize design);

} // namespace lumarc
