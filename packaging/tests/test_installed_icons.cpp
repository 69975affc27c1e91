// The PNG icons of an installed tree: one per theme size, square at that
// size, with a transparent background around an opaque picture.
//
// LUMARC_ICON_THEME_DIR: the installed share/icons/hicolor; LUMARC_APP_ID:
// the icon's name.
#include <QImage>
#include <QSet>
#include <QTest>

class TestInstalledIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void png_data();
    void png();
};

void TestInstalledIcons::png_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstalledIcons::png()
{
    QFETCH(int, size);
    const QString themeDir = qEnvironmentVariable("LUMARC_ICON_THEME_DIR");
    const QString appId = qEnvironmentVariable("LUMARC_APP_ID");
    QVERIFY2(!themeDir.isEmpty() && !appId.isEmpty(), "LUMARC_ICON_THEME_DIR and LUMARC_APP_ID must be set");

    const QString path = QStringLiteral("%1/%2x%2/apps/%3.png").arg(themeDir).arg(size).arg(appId);
    QImage image;
    QVERIFY2(image.load(path, "PNG"), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    image = image.convertToFormat(QImage::Format_ARGB32);

    // The game pad fills the middle band; the corners stay see-through.
    for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);

    int opaque = 0;
    int clear = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                ++opaque;
                colours.insert(pixel);
            } else if (qAlpha(pixel) == 0) {
                ++clear;
            }
        }
    }
    const double area = double(size) * size;
    QVERIFY2(opaque > 0.3 * area, qPrintable(QStringLiteral("%1 opaque pixels").arg(opaque)));
    QVERIFY2(clear > 0.3 * area, qPrintable(QStringLiteral("%1 transparent pixels").arg(clear)));
    // A picture, not a filled silhouette.
    QVERIFY2(colours.size() >= 4, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
}

QTEST_GUILESS_MAIN(TestInstalledIcons)
#include "test_installed_icons.moc"
