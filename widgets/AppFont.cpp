#include "widgets/AppFont.h"

#include <QApplication>

namespace lumarc {

namespace {
QFont LiberationSans(int pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    return font;
}
} // namespace

QFont ApplicationFont() { return LiberationSans(11); }

QFont SmallCaptionFont() { return LiberationSans(9); }

void ApplyApplicationFont(QApplication& app) { app.setFont(ApplicationFont()); }

} // namespace lumarc
