// What a start of the real program costs and sets, on an X server of its
// own, driven by keys: SDL is loaded only when a pad is first read (a start
// maps no SDL library into the process; showing the joystick dialog does),
// the window carries the program's icon at the icon theme's sizes, and a
// long favourites list is reached through the pages of the menu; F10 opens
// the File menu.
#include "support/RealLumarc.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace lumarc::test;

namespace {

// Waits until the program shows this many windows (its main window and the
// menus that are open).
bool WaitForWindowCount(int count)
{
    return QTest::qWaitFor(
        [count] {
            QString error;
            const auto ids = RunTool("xdotool", {"search", "--onlyvisible", "--class", "lumarc"}, error);
            return ids && ids->count('\n') == count;
        },
        kXWaitMs);
}

bool MapsSdl(const RealLumarc& lumarc)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(const_cast<RealLumarc&>(lumarc).Process().processId()));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libSDL2");
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sdlLoadedWithTheJoystickDialog()
    {
        RealLumarc lumarc;
        lumarc.WriteRegistry();
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow(QStringLiteral("Lumarc"));
        QVERIFY(!main.isEmpty());
        QVERIFY2(!MapsSdl(lumarc), lumarc.Failure("SDL is loaded at start").constData());

        // The window icon, as the window manager reads it: the icon theme's
        // sizes a title bar or a task switcher shows (the whole set would be
        // sent to the server as the window is made).
        QStringList themeSizes;
        for (const QString& entry :
             QDir(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/packaging/icons").entryList({"*x*"}, QDir::Dirs))
            if (entry.section(u'x', 0, 0).toInt() <= 64)
                themeSizes << entry.section(u'x', 0, 0);
        QString error;
        const std::optional<QByteArray> icon =
            RunTool("xprop", {"-id", main, "-len", "100000000", "_NET_WM_ICON"}, error);
        QVERIFY2(icon, qPrintable(error));
        QStringList iconSizes;
        const QRegularExpression sized(QStringLiteral(R"(Icon \((\d+) x \1\))"));
        for (auto match = sized.globalMatch(QString::fromLatin1(*icon)); match.hasNext();)
            iconSizes << match.next().captured(1);
        std::sort(themeSizes.begin(), themeSizes.end());
        std::sort(iconSizes.begin(), iconSizes.end());
        QVERIFY(!themeSizes.isEmpty());
        QCOMPARE(iconSizes, themeSizes);

        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+i"), QStringLiteral("alt+j")}));
        const QString dialog = lumarc.WaitForWindow(QStringLiteral("Joystick Mapping"));
        QVERIFY(!dialog.isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(MapsSdl(lumarc), lumarc.Failure("SDL is not loaded with the dialog").constData(),
                                  kXWaitMs);
        QVERIFY(lumarc.Keys(dialog, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.WaitForNoWindow(QStringLiteral("Joystick Mapping")));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());
    }

    // Past the first page the favourites are in submenus at the end of the
    // menu: the last one, through the keyboard, becomes the current ROM.
    void lastFavoriteThroughItsPage()
    {
        RealLumarc lumarc;
        QStringList favorites;
        for (int i = 0; i < 1500; ++i)
            favorites << lumarc.roms + QStringLiteral("/missing %1.smc").arg(i);
        favorites.last() = lumarc.roms + QStringLiteral("/a.smc");
        lumarc.WriteRegistry({}, favorites);
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow(QStringLiteral("Lumarc"));
        QVERIFY(!main.isEmpty());
        // The menu's last entry is the page "Favorites 1001 to 1500"; its
        // last entry is the last favourite.
        // The Favorites menu (Alt+F is File's).
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+v")}));
        QVERIFY2(WaitForWindowCount(2), lumarc.Failure("the Favorites menu did not open").constData());
        QVERIFY(lumarc.Keys({}, {QStringLiteral("End"), QStringLiteral("Right")}));
        QVERIFY2(WaitForWindowCount(3), lumarc.Failure("the page did not open").constData());
        QVERIFY(lumarc.Keys({}, {QStringLiteral("End"), QStringLiteral("Return")}));
        QVERIFY(!lumarc.WaitForWindow(favorites.last() + QStringLiteral(" - Lumarc")).isEmpty());
        QVERIFY(lumarc.Keys({}, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());
    }

    // F10 opens File, as on the desktops around it: E there is Exit.
    void f10OpensFile()
    {
        RealLumarc lumarc;
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindow(QStringLiteral("Lumarc"));
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {QStringLiteral("F10")}));
        QVERIFY2(WaitForWindowCount(2), lumarc.Failure("F10 opened no menu").constData());
        QVERIFY(lumarc.Keys({}, {QStringLiteral("e")}));
        QVERIFY(lumarc.EndedCleanly());
    }
};

int main(int argc, char** argv)
{
    return RunOnOwnXServer(argc, argv, [&] {
        StartupTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_startup_x11.moc"
