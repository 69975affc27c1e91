// Build-time tool: renders the program's SVG icon to square PNG files for the
// hicolor icon theme.
//
//   lumarc_render_icon <icon.svg> <theme-dir> <name> <size>...
//
// writes <theme-dir>/<size>x<size>/apps/<name>.png for every size.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Gives back 1, so that main can print the reason and end with a failing exit code in one return
// statement.
int Fail(const QString& message)
{
    std::fprintf(stderr, "lumarc_render_icon: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // The program's own name, three fixed arguments and at least one size make five.
    if (argc < 5)
        return Fail(QStringLiteral("usage: lumarc_render_icon <icon.svg> <theme-dir> <name> <size>..."));
    const QString svgPath = QString::fromLocal8Bit(argv[1]);
    const QString themeDir = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);

    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return Fail(QStringLiteral("cannot read %1").arg(svgPath));

    // Sizes are handled one by one: a bad one ends the run, but the PNGs of the sizes before it
    // are already written.
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 4096)
            return Fail(QStringLiteral("not an icon size: %1").arg(QString::fromLocal8Bit(argv[i])));

        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; without this the area around the drawing would
        // be garbage.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is converted and saved below.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }

        // One argument fills both %2 markers: size 48 gives <theme-dir>/48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(size);
        if (!QDir().mkpath(dir))
            return Fail(QStringLiteral("cannot create %1").arg(dir));
        const QString out = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(out, "PNG"))
            return Fail(QStringLiteral("cannot write %1").arg(out));
    }
    return 0;
}
