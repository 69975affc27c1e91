#include "widgets/Pictures.h"

#include "widgets/ProgramIconPixels.h"

#include <QEvent>
#include <QIconEngine>
#include <QLabel>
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

namespace {

// Renders the picture for every request; Pictures keeps the renderings.
class PictureIconEngine : public QIconEngine {
public:
    explicit PictureIconEngine(QString path) : m_path(std::move(path)) {}

    QIconEngine* clone() const override { return new PictureIconEngine(m_path); }
    QString key() const override { return QStringLiteral("lumarc-picture"); }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The sizes a window system may take a window's icon at.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256})
            sizes << QSize(side, side);
        return sizes;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The size is in device pixels, the scale the ratio they are drawn at.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize logical = (QSizeF(size) / scale).toSize();
        QPixmap pixmap = PictureAt(m_path, logical, scale);
        if (mode == QIcon::Disabled && !pixmap.isNull()) {
            QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int grey = 128 + qGray(row[x]) / 2;
                    row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) / 2);
                }
            }
            QPixmap disabled = QPixmap::fromImage(image);
            disabled.setDevicePixelRatio(scale);
            return disabled;
        }
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state, ratio));
    }

private:
    QString m_path;
};

// The program's icon. A window system takes the window's icon at every size
// the icon offers as soon as the window is made (the X11 platform does, all
// of them, before the first paint, and sends them to the server): it offers
// the small sizes a title bar or a task switcher shows, rendered at build
// time and handed out as they are, with no rendering and no decoding. Any
// other size, and the disabled look, is rendered from the SVG when it is
// asked for; a desktop takes the larger pictures from the icon theme.
class ProgramIconEngine final : public PictureIconEngine {
public:
    ProgramIconEngine() : PictureIconEngine(QStringLiteral(":/lumarc.svg")) {}

    QIconEngine* clone() const override { return new ProgramIconEngine; }
    QString key() const override { return QStringLiteral("lumarc-program-icon"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int i = 0; i < kProgramIconSizeCount; ++i)
            sizes << QSize(kProgramIconSizes[i].side, kProgramIconSizes[i].side);
        return sizes;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (mode != QIcon::Disabled && size.width() == size.height()) {
            for (int i = 0; i < kProgramIconSizeCount; ++i) {
                const ProgramIconSize& built = kProgramIconSizes[i];
                if (built.side != size.width())
                    continue;
                // The image shares the built pixels, which live as long as the program.
                QPixmap pixmap =
                    QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(built.pixels), built.side, built.side,
                                              built.side * 4, QImage::Format_ARGB32_Premultiplied));
                pixmap.setDevicePixelRatio(scale);
                return pixmap;
            }
        }
        return PictureIconEngine::scaledPixmap(size, mode, state, scale);
    }
};

// Keeps a label's picture at the label's device pixel ratio. The picture is
// drawn when the label is shown: one on a page not on show costs nothing
// before the window's first paint.
class LabelPicture : public QObject {
public:
    LabelPicture(QLabel* label, QString path, QSize size)
        : QObject(label), m_label(label), m_path(std::move(path)), m_size(size)
    {
        label->installEventFilter(this);
        if (label->isVisible())
            Render();
        else
            label->clear(); // a picture of the form's own until then would be of another ratio
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A move to another screen is told to every widget, shown or not;
        // a change of scale on the same screen shows at the next painting.
        const QEvent::Type type = event->type();
        if (watched == m_label
            && ((type == QEvent::ScreenChangeInternal && m_label->isVisible()) || type == QEvent::Paint
                || type == QEvent::Show)) {
            const QPixmap shown = m_label->pixmap();
            if (shown.isNull() || shown.devicePixelRatio() != m_label->devicePixelRatioF())
                Render();
        }
        return false;
    }

private:
    void Render() { m_label->setPixmap(PictureAt(m_path, m_size, m_label->devicePixelRatioF())); }

    QLabel* m_label;
    QString m_path;
    QSize m_size;
};

} // namespace

QIcon ProgramIcon() { return QIcon(new ProgramIconEngine); }

QIcon PictureIcon(const QString& name) { return QIcon(new PictureIconEngine(QStringLiteral(":/") + name)); }

void ShowPicture(QLabel* label, const QString& name, QSize size)
{
    EnsureResources();
    const QString keeper = QStringLiteral("lumarc-picture");
    delete label->findChild<QObject*>(keeper, Qt::FindDirectChildrenOnly);
    (new LabelPicture(label, QStringLiteral(":/") + name, size))->setObjectName(keeper);
}

} // namespace lumarc
