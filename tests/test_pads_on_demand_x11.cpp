// The real program loads SDL only when a pad is first read: a start maps no
// SDL library into the process, and showing the joystick dialog does, as it
// starts listening to the pads. Driven by keys on an X server of its own.
#include "support/RealLumarc.h"

#include <QFile>
#include <QTest>

using namespace lumarc::test;

namespace {

bool MapsSdl(const RealLumarc& lumarc)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(const_cast<RealLumarc&>(lumarc).Process().processId()));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libSDL2");
}

} // namespace

class PadsOnDemandTest : public QObject {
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
        PadsOnDemandTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_pads_on_demand_x11.moc"
