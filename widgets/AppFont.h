#pragma once
// The program's fonts and the scale of its windows. The windows are laid out
// in pixels for text 11 pixels tall. Where the desktop's text is taller
// (its application font, as the platform theme hands it to Qt), every window
// is drawn larger by the same ratio: its geometry, its fonts, its pictures
// (widgets/WindowScale) and the marks of its check boxes and radio buttons
// (the style's own, through the program's proxy of it). The ratio is never below 1, and no larger
// than lets the largest window fit on the screen.
//
// The fonts: Liberation Sans (the family the layouts are measured for) at
// 11 pixels times the ratio as the application font, and at 9 pixels times
// the ratio for the small captions of the toolbar buttons.
#include <QFont>

class QApplication;

namespace lumarc {

// The pixel size the window layouts are designed for.
inline constexpr int kDesignTextPixels = 11;

// Takes the desktop's text size from the application's font as it stands
// (call it once the application object exists and before any window is
// made), sets the window scale from it and the program's font in its place.
// Called again, it finds the program's own font and keeps the scale.
void ApplyApplicationFont(QApplication& app);
QFont ApplicationFont();
QFont SmallCaptionFont();

// The pixel height of the font's text: its pixel size, or its point size at
// the primary screen's logical resolution.
int FontPixels(const QFont& font);

// The ratio the windows are scaled by: 1 until ApplyApplicationFont.
qreal WindowScale();

} // namespace lumarc
