#pragma once
// Design pixels to screen pixels at the window scale (widgets/AppFont): the
// forms keep their designed geometry and are drawn larger as a whole where
// the desktop's text is larger.
#include <QRect>
#include <QSize>

class QWidget;

namespace lumarc {

int Scaled(int designPixels);
QSize Scaled(QSize design);
// Each edge scaled where it lies, so that controls that meet still meet.
QRect Scaled(const QRect& design);

// Scales the form as its Designer file placed it: the window's size and
// size limits, and the place, size and size limits of each control the form
// places itself (not those a layout or a composite control places), and the
// picture size of its buttons. Call once, right after setupUi.
void ScaleForm(QWidget* form);

} // namespace lumarc
