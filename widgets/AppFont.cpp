#include "widgets/AppFont.h"

#include "widgets/WindowScale.h"

#include <QApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QSize>
#include <cmath>

namespace lumarc {

namespace {

// The largest window at the design size: the keyboard dialog's width, the
// main window's height with its menu bar.
constexpr QSize kLargestWindow(472, 410);
// Room kept on the screen for a window's frame and title bar.
constexpr QSize kFrameRoom(16, 64);

qreal g_scale = 1.0;

QFont LiberationSans(int pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(qMax(1, pixelSize));
    return font;
}

// The text size the windows may take on the primary screen: the desktop's,
// or less where the largest window would not fit.
int FittingPixels(int desktopPixels)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return desktopPixels;
    const QSize room = screen->availableGeometry().size() - kFrameRoom;
    const double most =
        qMin(double(room.width()) / kLargestWindow.width(), double(room.height()) / kLargestWindow.height());
    return qMin(desktopPixels, int(std::floor(kDesignTextPixels * most)));
}

// The marks of check boxes and radio buttons, and the space beside them,
// at the window scale: the captions beside them are laid out for marks of
// the design size.
class ScaledMarksStyle final : public QProxyStyle {
public:
    explicit ScaledMarksStyle(const QString& key) : QProxyStyle(key) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int pixels = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return Scaled(pixels);
        default:
            return pixels;
        }
    }
};

} // namespace

int FontPixels(const QFont& font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return qRound(font.pointSizeF() * dpi / 72.0);
}

qreal WindowScale() { return g_scale; }

QFont ApplicationFont() { return LiberationSans(qRound(kDesignTextPixels * g_scale)); }

QFont SmallCaptionFont() { return LiberationSans(qRound(9 * g_scale)); }

void ApplyApplicationFont(QApplication& app)
{
    const int pixels = qMax(kDesignTextPixels, FittingPixels(FontPixels(QGuiApplication::font())));
    g_scale = qreal(pixels) / kDesignTextPixels;
    app.setFont(ApplicationFont());
    if (g_scale != 1.0 && !dynamic_cast<const ScaledMarksStyle*>(QApplication::style()))
        QApplication::setStyle(new ScaledMarksStyle(QApplication::style()->name()));
}

} // namespace lumarc
