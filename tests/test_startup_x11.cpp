// What a start of the real program costs and sets, on an X server of its
// own, driven by keys: SDL is loaded only when a pad is first read (a start
// maps no SDL library into the process; showing the joystick dialog does),
// and the window carries the program's icon at the icon theme's sizes.
#include "support/RealLumarc.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace lumarc::test;

namespace {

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

        // The window icon: every size of the icon theme, as the window
        // manager reads it.
        QStringList themeSizes;
        for (const QString& entry :
             QDir(qEnvironmentVariable("LUMARC_BINARY_DIR") + "/packaging/icons").entryList({"*x*"}, QDir::Dirs))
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
};

int main(int argc, char** argv)
{
    return RunOnOwnXServer(argc, argv, [&] {
        StartupTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_startup_x11.moc"
