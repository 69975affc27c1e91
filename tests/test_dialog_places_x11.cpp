// Where the pad dialogs of the program itself open, on an X server of the
// test's own: centred on the main window wherever that was moved, and kept
// on the screen where the main window stands at its edge. The places are
// read from the X server, as the player sees them.
#include "support/RealLumarc.h"

#include <QRect>
#include <QTest>
#include <algorithm>

using namespace lumarc::test;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// The window's place on the screen, or an empty rectangle (the test failed,
// saying why).
QRect Geometry(const QString& window)
{
    QString error;
    const std::optional<QByteArray> shell = RunTool(
        QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, error);
    if (!QTest::qVerify(shell.has_value(), "xdotool getwindowgeometry", qPrintable(error), __FILE__, __LINE__))
        return {};
    QRect place;
    for (const QByteArray& line : shell->split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair.at(1).toInt();
        if (pair.at(0) == "X")
            place.moveLeft(value);
        else if (pair.at(0) == "Y")
            place.moveTop(value);
        else if (pair.at(0) == "WIDTH")
            place.setWidth(value);
        else if (pair.at(0) == "HEIGHT")
            place.setHeight(value);
    }
    return place;
}

// Where the main window goes, given its size and the screen's.
enum class Spot { OffCentre, BottomRight };

QPoint TopLeft(Spot spot, QSize main)
{
    switch (spot) {
    case Spot::OffCentre:
        return {kScreenWidth / 2, kScreenHeight / 3};
    case Spot::BottomRight:
        return {kScreenWidth - main.width(), kScreenHeight - main.height()};
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Spot)

class DialogPlacesX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void centredOnMainWindow_data()
    {
        QTest::addColumn<QString>("accessKey");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("close");
        QTest::addColumn<Spot>("spot");
        const struct {
            const char* name;
            const char* key;
            const char* title;
            const char* close;
        } dialogs[] = {
            {"player 1's keys", "alt+k", "Keyboard ScanKeys", "alt+c"},
            {"player 2's keys", "alt+y", "Keyboard ScanKeys", "alt+c"},
            {"joystick", "alt+j", "Joystick Mapping", "Escape"},
        };
        for (const auto& dialog : dialogs) {
            QTest::addRow("%s, main window moved", dialog.name)
                << dialog.key << dialog.title << dialog.close << Spot::OffCentre;
            QTest::addRow("%s, main window at the screen's corner", dialog.name)
                << dialog.key << dialog.title << dialog.close << Spot::BottomRight;
        }
    }

    void centredOnMainWindow()
    {
        QFETCH(QString, accessKey);
        QFETCH(QString, title);
        QFETCH(QString, close);
        QFETCH(Spot, spot);
        RealLumarc lumarc;
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow(QStringLiteral("Lumarc"));
        QVERIFY(!main.isEmpty());

        // The player moves the window; the program learns of it from the
        // server, as it does from a window manager.
        const QSize size = Geometry(main).size();
        QVERIFY(!size.isEmpty());
        const QPoint to = TopLeft(spot, size);
        QVERIFY(RunXTool(QStringLiteral("xdotool"),
                         {QStringLiteral("windowmove"), QStringLiteral("--sync"), main, QString::number(to.x()),
                          QString::number(to.y())}));
        const QRect moved = Geometry(main);
        QCOMPARE(moved.topLeft(), to);

        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+i"), accessKey}));
        const QString dialog = lumarc.WaitForWindow(title);
        QVERIFY(!dialog.isEmpty());
        const QRect place = Geometry(dialog);
        QVERIFY(!place.isEmpty());
        const QRect screen(0, 0, kScreenWidth, kScreenHeight);
        QVERIFY2(screen.contains(place),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 is off the screen")
                                .arg(title)
                                .arg(place.x())
                                .arg(place.y())
                                .arg(place.width())
                                .arg(place.height())));
        // Centred, to the pixel that an odd difference of sizes leaves, on
        // each axis where the screen leaves room for it; at the screen's
        // edge where it does not.
        const QPoint centre = moved.center();
        const auto axis = [](int dialogStart, int dialogLength, int mainCentre, int screenLength) {
            const int centred = mainCentre - dialogLength / 2;
            const int kept = std::clamp(centred, 0, screenLength - dialogLength);
            return std::abs(dialogStart - kept) <= 1;
        };
        const QString where = QStringLiteral("%1 at %2,%3 %4x%5; the main window at %6,%7 %8x%9")
                                  .arg(title)
                                  .arg(place.x())
                                  .arg(place.y())
                                  .arg(place.width())
                                  .arg(place.height())
                                  .arg(moved.x())
                                  .arg(moved.y())
                                  .arg(moved.width())
                                  .arg(moved.height());
        QVERIFY2(axis(place.x(), place.width(), centre.x(), kScreenWidth), qPrintable(where));
        QVERIFY2(axis(place.y(), place.height(), centre.y(), kScreenHeight), qPrintable(where));

        QVERIFY(lumarc.Keys(dialog, {close}));
        QVERIFY(lumarc.WaitForNoWindow(title));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());
    }
};

int main(int argc, char** argv)
{
    return RunOnOwnXServer(
        argc, argv,
        [&] {
            DialogPlacesX11Test test;
            return QTest::qExec(&test, argc, argv);
        },
        "1280x1024x24");
}

#include "test_dialog_places_x11.moc"
