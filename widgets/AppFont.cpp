#include "widgets/AppFont.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QSize>
#include <cmath>

namespace lumarc {

namespace {

// The largest window at the design font: the keyboard dialog's width, the
// main window's height with its menu bar. Both grow about as the text does.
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

// A picture of the style's own that is made when it is first drawn. The
// menu bar asks for the picture of its overflow button as it is made, and
// the style reads it from an image file, which has Qt load every image
// format plugin there is to find the file's format: work before the first
// paint for a button that a window as wide as its titles never shows.
class DeferredStyleIcon final : public QIconEngine {
public:
    DeferredStyleIcon(const QStyle* style, QStyle::StandardPixmap which)
        : m_style(const_cast<QStyle*>(style)), m_which(which)
    {
    }

    QIconEngine* clone() const override { return new DeferredStyleIcon(m_style, m_which); }
    QString key() const override { return QStringLiteral("lumarc-deferred"); }
    bool isNull() override { return false; } // asked as buttons are made: the style has these pictures
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(QSizeF(QSizeF(size) / scale).toSize(), scale, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    const QIcon& Icon()
    {
        if (!m_made) {
            m_made = true;
            const QStyle* style = m_style ? m_style.data() : QApplication::style();
            m_icon = style->standardIcon(m_which);
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    bool m_made = false;
    QIcon m_icon;
};

// The program's proxy of the desktop's style: the marks of check boxes and
// radio buttons, and the space beside them, grow with the text; the
// pictures of toolbar overflow buttons are made when first drawn.
class ProgramStyle final : public QProxyStyle {
public:
    explicit ProgramStyle(const QString& key) : QProxyStyle(key) {}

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
            return TextScaled(pixels);
        default:
            return pixels;
        }
    }

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        if (!option && (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton))
            return QIcon(new DeferredStyleIcon(baseStyle(), which));
        return QProxyStyle::standardIcon(which, option, widget);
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

qreal TextScale() { return g_scale; }

int TextScaled(int designPixels) { return qRound(designPixels * g_scale); }

QSize TextScaled(QSize design) { return {TextScaled(design.width()), TextScaled(design.height())}; }

QFont ApplicationFont() { return LiberationSans(qRound(kDesignTextPixels * g_scale)); }

QFont SmallCaptionFont() { return LiberationSans(qRound(9 * g_scale)); }

void ApplyApplicationFont(QApplication& app)
{
    const int pixels = qMax(kDesignTextPixels, FittingPixels(FontPixels(QGuiApplication::font())));
    g_scale = qreal(pixels) / kDesignTextPixels;
    app.setFont(ApplicationFont());
    if (!dynamic_cast<const ProgramStyle*>(QApplication::style()))
        QApplication::setStyle(new ProgramStyle(QApplication::style()->name()));
}

} // namespace lumarc
