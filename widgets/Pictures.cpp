#include "widgets/Pictures.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

// The resources live in a static library, so nothing pulls their
// initialiser in unless it is called by name.
static void InitLumarcResources() { Q_INIT_RESOURCE(lumarc); }

namespace lumarc {

namespace {

QPixmap RenderSvg(QSvgRenderer& renderer, QSize pixels)
{
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QPixmap Render(const QString& path, QSize pixels)
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        return renderer.isValid() ? RenderSvg(renderer, pixels) : QPixmap();
    }
    const QPixmap pixmap(path);
    return pixmap.isNull() ? pixmap : pixmap.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString CacheKey(const QString& path, QSize pixels, qreal ratio)
{
    return QStringLiteral("lumarc:%1@%2x%3/%4").arg(path).arg(pixels.width()).arg(pixels.height()).arg(ratio);
}

} // namespace

void EnsureResources()
{
    static const bool initialised = [] {
        InitLumarcResources();
        return true;
    }();
    (void)initialised;
}

QPixmap PictureAt(const QString& path, QSize size, qreal ratio)
{
    if (path.isEmpty() || size.isEmpty())
        return {};
    EnsureResources();
    const QSize pixels(qRound(size.width() * ratio), qRound(size.height() * ratio));
    const QString key = CacheKey(path, pixels, ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = Render(path, pixels);
    if (!pixmap.isNull()) {
        pixmap.setDevicePixelRatio(ratio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QPixmap Picture(const QString& name, QSize size) { return PictureAt(QStringLiteral(":/") + name, size); }

QIcon ProgramIcon()
{
    QIcon icon;
    for (int side : {16, 32})
        icon.addPixmap(Picture(QStringLiteral("lumarc.svg"), QSize(side, side)));
    return icon;
}

} // namespace lumarc
