#include "widgets/Pictures.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library, so nothing pulls their
// initialiser in unless it is called by name.
static void InitLumarcResources()
{
    Q_INIT_RESOURCE(lumarc);
}

namespace lumarc {

void EnsureResources()
{
    static const bool initialised = [] {
        InitLumarcResources();
        return true;
    }();
    (void)initialised;
}

QPixmap Picture(const QString& name, QSize size)
{
    EnsureResources();
    QSvgRenderer renderer(QStringLiteral(":/") + name);
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int side : {16, 32})
        icon.addPixmap(Picture(QStringLiteral("lumarc.svg"), QSize(side, side)));
    return icon;
}

} // namespace lumarc
