// A game's own switches with the program itself: the sanitizer build of
// lumarc on an X server of the test's own, driven by keys with xdotool and
// read through an accessibility bus of the test's own, starting a stand-in
// KAVRO.EXE that writes down the arguments it gets. A PAL game given "-u" for
// itself alone gets it, the next game does not, and the first game keeps it
// when renamed; a stored command line shows in the boxes and the gamma box
// after a restart, and the gamma box moves its switch.
#include "core/AppIdentity.h"
#include "core/RomIdentity.h"
#include "support/AccessibilityBus.h"
#include "support/Files.h"
#include "support/RealLumarc.h"
#include "support/RomImages.h"

#include <QFile>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

constexpr auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QString kTitle = QString::fromLatin1(kAppName);

// KAVRO.EXE writes one line per start: its arguments, blank-separated.
QString WriteStandIn(RealLumarc& lumarc)
{
    const QString log = lumarc.home.filePath(QStringLiteral("arguments.log"));
    WriteAll(lumarc.emu + QStringLiteral("/KAVRO.EXE"),
             "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(log) + "'\n", kExecutable);
    return log;
}

// Waits until the stand-in has been started `count` times; its lines.
QStringList WaitForStarts(const RealLumarc& lumarc, const QString& log, qsizetype count)
{
    QStringList lines;
    const bool came = QTest::qWaitFor(
        [&] {
            lines =
                QString::fromUtf8(QFile::exists(log) ? ReadAll(log) : QByteArray()).split(u'\n', Qt::SkipEmptyParts);
            return lines.size() >= count;
        },
        kXWaitMs);
    QTest::qVerify(came, "started", lumarc.Failure(QStringLiteral("KAVRO.EXE was not started")).constData(), __FILE__,
                   __LINE__);
    return lines;
}

// Hands the ROM to the running lumarc, as a second start with it does.
bool HandOver(const RealLumarc& lumarc, const QString& rom)
{
    RealLumarc second = lumarc.SameUser();
    return second.Start({rom}) && second.EndedCleanly()
        && !lumarc.WaitForWindow(rom + QStringLiteral(" - Lumarc")).isEmpty();
}

// The node on show of that name and role in the window.
const AccessibleNode* Control(const AccessibleApp& app, const AccessibleNode& window, const QString& name, int role)
{
    const AccessibleNode* node = window.Find(name, role);
    QTest::qVerify(node != nullptr, "control", app.Failure(QStringLiteral("No \"%1\"").arg(name), window).constData(),
                   __FILE__, __LINE__);
    return node;
}

} // namespace

class TestGameSwitchesX11 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    // Force PAL for the PAL game alone, applied: Run passes "-u" for it, not
    // for the next game, and for the PAL game again once it is renamed; the
    // registry keeps the choice with the new name.
    void palGameKeepsItsSwitch()
    {
        AccessibilityBus bus;
        QVERIFY(bus.Started());
        RealLumarc lumarc;
        const QString log = WriteStandIn(lumarc);
        const QByteArray palImage = LoRomImage("PAL GAME", 2, 1);
        const QString pal = lumarc.roms + QStringLiteral("/pal.smc");
        const QString ntsc = lumarc.roms + QStringLiteral("/ntsc.smc");
        WriteAll(pal, palImage);
        WriteAll(ntsc, LoRomImage("NTSC GAME", 1, 2));

        const AccessibleApp app = bus.StartProgram(lumarc, {pal});
        QVERIFY(!app.IsNull());
        const QString caption = pal + QStringLiteral(" - Lumarc");
        const QString main = lumarc.WaitForWindow(caption);
        QVERIFY(!main.isEmpty());
        AccessibleNode window = app.WaitForWindow(caption, ATSPI_ROLE_FRAME);
        QVERIFY(!window.IsNull());

        // The Switches page, "Switches for:" and its second choice once the
        // ROM has been read.
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+w"), QStringLiteral("alt+e")}));
        // A drop-down is named by its choice; its label is its relation.
        QVERIFY(!app.WaitForFocus(QStringLiteral("All games"), ATSPI_ROLE_COMBO_BOX).IsNull());
        window = app.WaitForTree(window.ref, [](const AccessibleNode& tree) {
            return tree.Find(QStringLiteral("This game only: PAL GAME"), ATSPI_ROLE_INVALID, false) != nullptr;
        });
        QVERIFY2(window.Find(QStringLiteral("This game only: PAL GAME"), ATSPI_ROLE_INVALID, false),
                 app.Failure("The ROM was not read", window));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Down")}));
        // The game's boxes: as for all games, partly checked, until clicked.
        const AccessibleNode game = app.WaitForTree(window.ref, [](const AccessibleNode& tree) {
            const AccessibleNode* box = tree.Find(QStringLiteral("Force PAL"), ATSPI_ROLE_CHECK_BOX);
            return box && box->Has(ATSPI_STATE_INDETERMINATE);
        });
        const AccessibleNode* pass = Control(app, game, QStringLiteral("Force PAL"), ATSPI_ROLE_CHECK_BOX);
        const AccessibleNode* line = Control(app, game, QStringLiteral("Command Line:"), ATSPI_ROLE_TEXT);
        QVERIFY(pass && line);
        QVERIFY2(pass->Has(ATSPI_STATE_INDETERMINATE), app.Failure("Force PAL is not as for all games", game));
        // Space takes it on through its three states: on comes first.
        QVERIFY(app.GrabFocus(pass->ref));
        QVERIFY(!app.WaitForFocus(QStringLiteral("Force PAL"), ATSPI_ROLE_CHECK_BOX).IsNull());
        QVERIFY(lumarc.Keys(main, {QStringLiteral("space")}));
        QVERIFY(!app.WaitForNode(game.ref, QStringLiteral("Force PAL"), ATSPI_ROLE_CHECK_BOX,
                                 [](const AccessibleNode& box) { return box.Checked(); })
                     .IsNull());
        QTRY_COMPARE_WITH_TIMEOUT(app.Text(line->ref), QStringLiteral("-u"), kXWaitMs);

        // Apply, Yes to the overwrite question; then Run.
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+a")}));
        const QString box = lumarc.WaitForWindow(kTitle);
        QVERIFY(!box.isEmpty());
        QVERIFY(lumarc.Keys(box, {QStringLiteral("Return")}));
        QVERIFY(lumarc.WaitForNoWindow(kTitle));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+r")}));
        QCOMPARE(WaitForStarts(lumarc, log, 1).last(), QStringLiteral("-u ") + pal);

        QVERIFY(HandOver(lumarc, ntsc));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+r")}));
        QCOMPARE(WaitForStarts(lumarc, log, 2).last(), ntsc);

        const QString renamed = lumarc.roms + QStringLiteral("/Pal Game (E).sfc");
        QVERIFY(QFile::rename(pal, renamed));
        QVERIFY(HandOver(lumarc, renamed));
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+r")}));
        QCOMPARE(WaitForStarts(lumarc, log, 3).last(), QStringLiteral("-u ") + renamed);

        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());
        const QByteArray registry = ReadAll(lumarc.RegistryPath());
        QVERIFY2(registry.contains('"' + RomIdentityOfBytes(palImage)->Text().toUtf8()
                                   + "\"=\"on=u off=t path=" + renamed.toUtf8() + '"'),
                 registry.constData());
    }

    // "-u -d -g 2" typed and applied, Lumarc closed and started again: Force
    // PAL and Start with debugger are ticked, the gamma box shows 2, and one
    // step up in it gives "-u -d -g 3".
    void storedLineShowsAfterARestart()
    {
        AccessibilityBus bus;
        QVERIFY(bus.Started());
        RealLumarc lumarc;
        QVERIFY(lumarc.Start());
        QString main = lumarc.WaitForWindow(kTitle);
        QVERIFY(!main.isEmpty());
        // The Command Line box follows "Switches for:" in the tab order.
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+w"), QStringLiteral("alt+e"), QStringLiteral("Tab")}));
        QVERIFY(lumarc.Type(main, QStringLiteral("-u -d -g 2")));
        QVERIFY(!lumarc.WaitForWindow(kTitle + u'*').isEmpty());
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+a")}));
        const QString box = lumarc.WaitForWindows(kTitle, 1);
        QVERIFY(!box.isEmpty());
        QVERIFY(lumarc.Keys(box, {QStringLiteral("Return")}));
        QVERIFY(lumarc.WaitForNoWindow(kTitle + u'*'));
        main = lumarc.WaitForWindow(kTitle);
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        QVERIFY(lumarc.EndedCleanly());

        const AccessibleApp app = bus.StartProgram(lumarc);
        QVERIFY(!app.IsNull());
        main = lumarc.WaitForWindow(kTitle);
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {QStringLiteral("alt+w")}));
        const AccessibleNode window =
            app.WaitForTree(app.WaitForWindow(kTitle, ATSPI_ROLE_FRAME).ref, [](const AccessibleNode& tree) {
                return tree.Find(QStringLiteral("Force PAL"), ATSPI_ROLE_CHECK_BOX) != nullptr;
            });
        QVERIFY(!window.IsNull());
        QStringList ticked;
        for (const AccessibleNode* node : window.All(true))
            if (node->role == ATSPI_ROLE_CHECK_BOX && node->Checked())
                ticked << node->name;
        QCOMPARE(ticked, (QStringList{QStringLiteral("Start with debugger"), QStringLiteral("Force PAL")}));
        const AccessibleNode* gamma = Control(app, window, QStringLiteral("Gamma:"), ATSPI_ROLE_SPIN_BUTTON);
        const AccessibleNode* line = Control(app, window, QStringLiteral("Command Line:"), ATSPI_ROLE_TEXT);
        QVERIFY(gamma && line);
        QCOMPARE(app.Text(gamma->ref), QStringLiteral("2"));
        QCOMPARE(app.Text(line->ref), QStringLiteral("-u -d -g 2"));

        QVERIFY(app.GrabFocus(gamma->ref));
        QVERIFY(!app.WaitForFocus(QStringLiteral("Gamma:"), ATSPI_ROLE_TEXT).IsNull()); // its edit
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Up")}));
        QTRY_COMPARE_WITH_TIMEOUT(app.Text(line->ref), QStringLiteral("-u -d -g 3"), kXWaitMs);
        QCOMPARE(app.Text(gamma->ref), QStringLiteral("3"));

        // Closing asks about the change; No closes without applying it.
        main = lumarc.WaitForWindow(kTitle + u'*');
        QVERIFY(lumarc.Keys(main, {QStringLiteral("Escape")}));
        const QString question = lumarc.WaitForWindow(kTitle);
        QVERIFY(!question.isEmpty());
        QVERIFY(lumarc.Keys(question, {QStringLiteral("alt+n")}));
        QVERIFY(lumarc.EndedCleanly());
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        TestGameSwitchesX11 test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_game_switches_x11.moc"
