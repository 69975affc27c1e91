/*
 * Draws a toolbar button by itself and runs its drop-down menu. The picture setters only record a
 * source and drop the cached pixmaps; paintEvent asks PictureFor for the colour or grey one, which
 * fills the caches when they are empty. Hovering (m_hot), the base class's down state and
 * m_menuOpen together decide the look. A mouse press and a shortcut both end in DropDown, which
 * blocks until the menu closes and may return after the button is gone.
 */
#include "widgets/ExplorerButton.h"

#include "widgets/AppFont.h"
#include "widgets/Contrast.h"
#include "widgets/Pictures.h"

#include <QDynamicPropertyChangeEvent>
#include <QEnterEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPolygon>

namespace lumarc {

namespace {

// In pixels at the design font; they grow with the text (widgets/AppFont).
constexpr int kWidth = 68;
constexpr int kHeight = 40;
constexpr int kPictureTop = 3;
constexpr int kArrowWidth = 5;
constexpr int kArrowGap = 3;

// The picture in shades of grey, a little lighter, with its transparency kept.
QPixmap Desaturate(const QPixmap& source)
{
    // This format keeps the colours apart from alpha (not premultiplied), so grey can be written
    // without scaling it by the transparency.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Maps 0..255 onto 64..255: black becomes 64, and white 64 + 191 = 255, so the sum
            // never overflows a channel.
            const int grey = 64 + qGray(row[x]) * 3 / 4;
            row[x] = qRgba(grey, grey, grey, qAlpha(row[x]));
        }
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

// Desaturate, once per source picture: kept in Qt's pixmap cache beside the
// renderings, under the source's cache key.
QPixmap Desaturated(const QPixmap& source)
{
    // The key changes with the pixmap's contents, so a new source never finds an old grey. The
    // cache may drop entries at will; the grey is then made again.
    const QString key = QStringLiteral("lumarc-grey:%1").arg(source.cacheKey());
    QPixmap grey;
    if (!QPixmapCache::find(key, &grey)) {
        grey = Desaturate(source);
        QPixmapCache::insert(key, grey);
    }
    return grey;
}

// The icon's picture at the side with the ratio (QIcon keeps its renderings).
QPixmap IconPicture(const QIcon& icon, int side, qreal ratio)
{
    if (icon.isNull())
        return {};
    QPixmap pixmap = icon.pixmap(QSize(side, side), ratio);
    if (!pixmap.isNull())
        pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

ExplorerButton::ExplorerButton(QWidget* parent) : QToolButton(parent)
{
    // A click leaves the keyboard focus where it was, for instance in a text box.
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setAttribute(Qt::WA_Hover, true);
    setFont(SmallCaptionFont());
    resize(TextScaled(QSize(kWidth, kHeight)));
}

// The icon is cleared because PictureFor prefers it to the path. The grey cache goes too, as it
// may have been made from the old normal picture.
void ExplorerButton::setNormalPicture(const QString& path)
{
    m_normalPath = path;
    m_normalIcon = QIcon();
    m_normalCache = QPixmap();
    m_greyCache = QPixmap();
    update();
}

void ExplorerButton::setGreyPicture(const QString& path)
{
    m_greyPath = path;
    m_greyIcon = QIcon();
    m_greyCache = QPixmap();
    update();
}

void ExplorerButton::setPictures(const QIcon& normal, const QIcon& grey)
{
    // Without this a null icon would make PictureFor fall back to a path set earlier.
    m_normalPath.clear();
    m_greyPath.clear();
    m_normalIcon = normal;
    m_greyIcon = grey;
    m_normalCache = QPixmap();
    m_greyCache = QPixmap();
    update();
}

void ExplorerButton::setDropDownMenu(QMenu* menu)
{
    m_menu = menu;
    update();
}

QSize ExplorerButton::sizeHint() const { return TextScaled(QSize(kWidth, kHeight)); }

QSize ExplorerButton::minimumSizeHint() const { return sizeHint(); }

QRect ExplorerButton::pictureRect() const
{
    const int side = TextScaled(PictureSide);
    // The picture and its arrow are centred as one block. At the design font, 68 wide: 20 + 8 = 28
    // puts the picture at x = 20 with a menu, and at 24 without.
    const int contentWidth = side + (m_menu ? TextScaled(kArrowGap + kArrowWidth) : 0);
    return QRect((width() - contentWidth) / 2, TextScaled(kPictureTop), side, side);
}

QPixmap ExplorerButton::PictureFor(bool colour)
{
    // Each picture is rendered once per size and ratio (Pictures keeps the
    // renderings); the button holds the two it shows for its current ratio,
    // fetching each only when it is first shown.
    const qreal ratio = devicePixelRatioF();
    // True at the first call, as m_cacheRatio starts at 0, and again when the window moves to a
    // screen with another ratio.
    if (ratio != m_cacheRatio) {
        m_normalCache = QPixmap();
        m_greyCache = QPixmap();
        m_cacheRatio = ratio;
    }
    const int side = TextScaled(PictureSide);
    const QSize size(side, side);
    const auto normal = [&] {
        if (m_normalCache.isNull())
            m_normalCache =
                !m_normalIcon.isNull() ? IconPicture(m_normalIcon, side, ratio) : PictureAt(m_normalPath, size, ratio);
        return m_normalCache;
    };
    if (colour)
        return normal();
    if (m_greyCache.isNull()) {
        // Order of choice: the grey icon, the grey path, then the normal picture desaturated. The
        // call to normal() in the last case also fills m_normalCache, which the next line reads.
        m_greyCache = !m_greyIcon.isNull() ? IconPicture(m_greyIcon, side, ratio) : PictureAt(m_greyPath, size, ratio);
        if (m_greyCache.isNull() && !normal().isNull())
            m_greyCache = Desaturated(m_normalCache);
    }
    return m_greyCache;
}

bool ExplorerButton::event(QEvent* e)
{
    if (e->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName() == "Picture") {
        const QString stem = property("Picture").toString();
        // Resolved when first drawn: the resources may not be loaded yet.
        setNormalPicture(stem.isEmpty() ? QString() : QStringLiteral(":/%1.svg").arg(stem));
        setGreyPicture(stem.isEmpty() ? QString() : QStringLiteral(":/%1_grey.svg").arg(stem));
    } else if (e->type() == QEvent::Shortcut && m_menu && isEnabled()) {
        // Taken before the base class sees the shortcut, which would click the button. Members
        // must not be touched after this call, since the menu's command can destroy the button.
        DropDown();
        return true;
    }
    return QToolButton::event(e);
}

void ExplorerButton::enterEvent(QEnterEvent* e)
{
    SetHot(true);
    QToolButton::enterEvent(e);
}

void ExplorerButton::leaveEvent(QEvent* e)
{
    SetHot(false);
    QToolButton::leaveEvent(e);
}

void ExplorerButton::SetHot(bool hot)
{
    if (m_hot != hot) {
        m_hot = hot;
        update();
    }
}

void ExplorerButton::mousePressEvent(QMouseEvent* e)
{
    // The press is not passed on, so a button with a menu emits no click for it.
    if (m_menu && e->button() == Qt::LeftButton && hitButton(e->position().toPoint())) {
        e->accept();
        DropDown();
        return;
    }
    QToolButton::mousePressEvent(e);
}

void ExplorerButton::DropDown()
{
    if (!m_menu)
        return;
    m_menuOpen = true;
    setDown(true);
    // Painted at once, not queued by update(), so that the pressed look is on screen before exec
    // blocks.
    repaint();
    const QPointer<ExplorerButton> self(this);
    m_menu->exec(mapToGlobal(QPoint(0, height())));
    if (!self)
        return; // the menu's command destroyed the button
    m_menuOpen = false;
    setDown(false);
    // The popup takes the mouse while it is open, so enter and leave events may not match where
    // the pointer ended up; the position is asked for instead.
    SetHot(rect().contains(mapFromGlobal(QCursor::pos())));
    update();
}

void ExplorerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    const bool sunken = isDown() || m_menuOpen;
    const bool colour = enabled && (m_hot || sunken);
    const QRect frame = rect().adjusted(0, 0, -1, -1);

    if (enabled && (m_hot || sunken)) {
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        // Light above and left with dark below and right looks raised; swapped, it looks pressed
        // in.
        painter.setPen(sunken ? dark : light);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(sunken ? light : dark);
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    }

    const QPoint offset = sunken ? QPoint(1, 1) : QPoint(0, 0);
    const QRect picture = pictureRect().translated(offset);
    const QPixmap pixmap = PictureFor(colour);
    if (!pixmap.isNull())
        painter.drawPixmap(picture, pixmap);

    // The caption in the palette's button text, readable on the window behind
    // the flat button; grey (but still readable) while the mouse is elsewhere.
    const QColor background = palette().color(QPalette::Window);
    const QColor buttonText = palette().color(QPalette::ButtonText);
    // A disabled button keeps the palette's own disabled colour, with no contrast adjustment.
    QColor textColour = palette().color(QPalette::Disabled, QPalette::ButtonText);
    if (enabled)
        textColour = colour ? ReadableOn(buttonText, background) : SubduedOn(buttonText, background);
    if (m_menu) {
        const int x = picture.right() + 1 + TextScaled(kArrowGap);
        const int y = picture.center().y() - 1;
        const int arrowWidth = TextScaled(kArrowWidth);
        QPolygon arrow;
        // Points down: a width of 5 gives corners at x and x + 4 and the tip at x + 2, two pixels
        // lower.
        arrow << QPoint(x, y) << QPoint(x + arrowWidth - 1, y) << QPoint(x + arrowWidth / 2, y + arrowWidth / 2);
        painter.setPen(textColour);
        painter.setBrush(textColour);
        painter.drawPolygon(arrow);
    }

    // The picture already carries the pressed offset, so it is taken out here and applied once
    // when the text is drawn. At the design font the top is 24 either way: 22 + 1 - 0 + 1, or
    // pressed 23 + 1 - 1 + 1.
    const int captionTop = picture.bottom() + 1 - offset.y() + 1;
    const QRect caption(0, captionTop, width(), height() - captionTop - 1);
    painter.setFont(font());
    painter.setPen(textColour);
    painter.drawText(caption.translated(offset), Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, text());
}

} // namespace lumarc
