#pragma once
// The program's fonts: Liberation Sans at pixel size 11 as the application
// font (the metrics the window layouts are sized for), and pixel size 9 for
// the small captions of the toolbar buttons.
#include <QFont>

class QApplication;

namespace lumarc {

void ApplyApplicationFont(QApplication& app);
QFont ApplicationFont();
QFont SmallCaptionFont();

} // namespace lumarc
