// The pictures of every window are rendered at the window's device pixel
// ratio, and again when the window moves to a screen of another ratio. The
// offscreen platform is given two screens, of ratio 1 and 2; ctest runs this
// also with QT_SCALE_FACTOR=1.5, which makes them 1.5 and 3, and on a desktop
// whose text is 19 pixels tall (LUMARC_DESKTOP_PIXELS), where the pictures
// are as much larger as the windows.
#include "forms/dialogs/FAbout.h"
#include "forms/dialogs/FJoyMap.h"
#include "forms/dialogs/FKavroDir.h"
#include "forms/dialogs/FScanKey.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"
#include "widgets/AppFont.h"
#include "widgets/Pictures.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>
#include <memory>

using namespace lumarc;
using namespace lumarc::test;

namespace {

void PutOn(QWidget& window, QScreen* screen)
{
    window.winId();
    window.windowHandle()->setScreen(screen);
    window.move(screen->geometry().topLeft() + QPoint(20, 20));
}

// Each picture of the window that is not drawn at the ratio: its name, its
// size in pixels and its own ratio. The label pictures must keep their
// designed size in logical pixels.
QStringList Unsharp(QWidget& window, const QMap<QString, QSize>& designed, qreal ratio)
{
    QStringList faults;
    const auto check = [&](const QString& name, const QPixmap& pixmap, QSize logical) {
        const QSize pixels = (QSizeF(logical) * ratio).toSize();
        if (pixmap.isNull() || pixmap.size() != pixels || !qFuzzyCompare(pixmap.devicePixelRatio(), ratio))
            faults << QStringLiteral("%1: %2x%3 at %4, wanted %5x%6 at %7")
                          .arg(name)
                          .arg(pixmap.width())
                          .arg(pixmap.height())
                          .arg(pixmap.devicePixelRatio())
                          .arg(pixels.width())
                          .arg(pixels.height())
                          .arg(ratio);
    };
    for (auto it = designed.begin(); it != designed.end(); ++it) {
        auto* label = Child<QLabel>(&window, it.key());
        // A picture on a page is drawn when its page is shown.
        for (QWidget* page = label; page; page = page->parentWidget())
            if (auto* pages =
                    qobject_cast<QTabWidget*>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
                pages && pages->indexOf(page) >= 0)
                pages->setCurrentWidget(page);
        check(it.key(), label->pixmap(), it.value());
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->icon().isNull())
            check(button->objectName(), button->icon().pixmap(button->iconSize(), ratio), button->iconSize());
    }
    return faults;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        UseProgramFont(qEnvironmentVariableIsSet("LUMARC_DESKTOP_PIXELS")
                           ? qEnvironmentVariableIntValue("LUMARC_DESKTOP_PIXELS")
                           : kDesignTextPixels);
        QCOMPARE(QGuiApplication::screens().size(), 2);
    }

    // The program's icon offers the icon theme's small sizes (what a window
    // manager shows), each the very image the build installs for the theme;
    // another size, and the disabled look, are rendered when asked for.
    void programIconIsTheThemesIcon()
    {
        const QDir theme(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/packaging/icons");
        QList<QSize> themeSizes;
        for (const QString& entry : theme.entryList({"*x*"}, QDir::Dirs)) {
            const int side = entry.section(u'x', 0, 0).toInt();
            themeSizes << QSize(side, side);
        }
        std::sort(themeSizes.begin(), themeSizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QVERIFY2(!themeSizes.isEmpty(), qPrintable(theme.path()));

        const QIcon icon = ProgramIcon();
        const QList<QSize> offered = icon.availableSizes();
        QVERIFY(!offered.isEmpty());
        QCOMPARE(offered, themeSizes.first(offered.size()));
        QVERIFY2(offered.last().width() <= 64, "the X11 platform sends every offered size at the window's making");
        for (const QSize size : themeSizes) {
            const QImage png(theme.filePath(QStringLiteral("%1x%1/apps/org.lumarc.Lumarc.png").arg(size.width())));
            QCOMPARE(png.size(), size);
            const QImage shown = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(shown == png.convertToFormat(QImage::Format_ARGB32), qPrintable(QString::number(size.width())));
        }
        const QPixmap other = icon.pixmap(QSize(20, 20), 1.0);
        QCOMPARE(other.size(), QSize(20, 20));
        QCOMPARE(other.toImage(), PictureAt(":/lumarc.svg", QSize(20, 20)).toImage());
        const QImage disabled = icon.pixmap(themeSizes.first(), 1.0, QIcon::Disabled).toImage();
        QCOMPARE(disabled.size(), themeSizes.first());
        QVERIFY(disabled != icon.pixmap(themeSizes.first(), 1.0).toImage());
    }

    void picturesAtTheRatio_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<QSize>>("sizes");
        const QSize side32 = TextScaled(QSize(32, 32));
        QTest::newRow("main") << "main" << QStringList{"Image1", "Image2", "Image3"}
                              << QList<QSize>{side32, side32, side32};
        QTest::newRow("location") << "location" << QStringList{"Image1"} << QList<QSize>{side32};
        QTest::newRow("about") << "about" << QStringList{"Image1"} << QList<QSize>{side32};
        QTest::newRow("keyboard") << "keyboard" << QStringList{"Image1"} << QList<QSize>{};
        QTest::newRow("joystick") << "joystick" << QStringList{"Image1"} << QList<QSize>{};
    }

    // On the first screen, then moved to the second: the pictures follow.
    void picturesAtTheRatio()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, labels);
        QFETCH(QList<QSize>, sizes);
        ProgramWindow shown(window);
        QWidget& w = *shown.window;
        QMap<QString, QSize> designed;
        for (qsizetype i = 0; i < labels.size(); ++i) // the pad pictures fill their labels
            designed[labels.at(i)] = i < sizes.size() ? sizes.at(i) : Child<QLabel>(&w, labels.at(i))->size();

        const QList<QScreen*> screens = QGuiApplication::screens();
        PutOn(w, screens.at(0));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const qreal first = w.devicePixelRatioF();
        QCOMPARE(first, screens.at(0)->devicePixelRatio());
        QTRY_VERIFY2(Unsharp(w, designed, first).isEmpty(), qPrintable(Unsharp(w, designed, first).join(u'\n')));

        PutOn(w, screens.at(1));
        const qreal second = screens.at(1)->devicePixelRatio();
        QVERIFY(second > first);
        QTRY_COMPARE(w.devicePixelRatioF(), second);
        w.update();
        QTRY_VERIFY2(Unsharp(w, designed, second).isEmpty(), qPrintable(Unsharp(w, designed, second).join(u'\n')));
    }
};

// Two screens side by side, of ratio 1 and 2 (times QT_SCALE_FACTOR).
int main(int argc, char** argv)
{
    QTemporaryDir config;
    const QString file = config.filePath(QStringLiteral("screens.json"));
    WriteAll(file, R"({"screens": [
  {"name": "one", "x": 0, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "two", "x": 1600, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
]})");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file));
    QApplication app(argc, argv);
    TestPictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_pictures.moc"
