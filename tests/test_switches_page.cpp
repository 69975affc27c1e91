// The Switches page: the check boxes and the gamma spinner edit the working
// command line, the switch sync sets the boxes from it, and none of them
// touches the committed command line.
#include "core/Switches.h"
#include "forms/pages/SwitchesPage.h"
#include "support/Files.h"
#include "support/MainWindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace lumarc;
using namespace lumarc::test;

namespace {

// The box of switch n of the table, counted from 1 as the page names them.
QCheckBox* SwitchCheck(const SwitchesPage& page, int n) { return page.SwitchCheck(EmulatorSwitchTable()[n - 1]); }

QList<int> TickedBoxes(const SwitchesPage& page)
{
    QList<int> ticked;
    for (int n = 1; n <= int(EmulatorSwitchTable().size()); ++n)
        if (SwitchCheck(page, n)->isChecked())
            ticked << n;
    return ticked;
}

// Runs the steps as the user would: "click n" clicks the box of switch n,
// "up" and "down" press the arrow keys in the gamma spinner, "type X" puts X
// into the edit without a sync, "sync" runs the switch sync.
void Run(SwitchesPage& page, const QStringList& steps)
{
    auto* edit = Child<QLineEdit>(&page, "KAVROCmdLineEdit");
    auto* spin = Child<QSpinBox>(&page, "GammaSpin");
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("click ")))
            SwitchCheck(page, step.mid(6).toInt())->click();
        else if (step == QLatin1String("up"))
            QTest::keyClick(spin, Qt::Key_Up);
        else if (step == QLatin1String("down"))
            QTest::keyClick(spin, Qt::Key_Down);
        else if (step.startsWith(QLatin1String("type ")))
            edit->setText(step.mid(5));
        else if (step == QLatin1String("sync"))
            page.SyncSwitchChecks();
        else
            qFatal("unknown step %s", qPrintable(step));
    }
}

} // namespace

class SwitchesPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UseProgramFont(); }

    void editsTheWorkingCopy_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("ticked");

        QTest::newRow("empty, tick Force PAL") << QStringList{"click 8"} << "-u" << QList<int>{8};
        QTest::newRow("added behind") << QStringList{"type -c", "click 3"} << "-c -d" << QList<int>{3};
        QTest::newRow("an addition trims the ends only")
            << QStringList{"type   -c  ", "click 3"} << "-c   -d" << QList<int>{3};
        QTest::newRow("removal from the middle leaves one blank")
            << QStringList{"type -c -d -h", "sync", "click 3"} << "-c -h" << QList<int>{1, 4};
        QTest::newRow("removing the only switch") << QStringList{"type -d", "sync", "click 3"} << "" << QList<int>{};
        QTest::newRow("-cc ticks box 2 only") << QStringList{"type -cc", "sync"} << "-cc" << QList<int>{2};
        QTest::newRow("-c added beside -cc")
            << QStringList{"type -cc", "sync", "click 1"} << "-cc -c" << QList<int>{1, 2};
        QTest::newRow("-c removed beside -cc")
            << QStringList{"type -cc", "sync", "click 1", "click 1"} << "-cc" << QList<int>{2};
        QTest::newRow("case is ignored") << QStringList{"type -C -SA", "sync"} << "-C -SA" << QList<int>{1, 12};
        QTest::newRow("no blank needed in front") << QStringList{"type x-d", "sync"} << "x-d" << QList<int>{3};
        QTest::newRow("only the first occurrence goes")
            << QStringList{"type -c -c", "sync", "click 1"} << "-c" << QList<int>{};
        QTest::newRow("typed by hand, then ticked") << QStringList{"type -u", "click 8"} << "-u" << QList<int>{8};
        QTest::newRow("sync sets 11 and clears 12")
            << QStringList{"click 12", "type -i", "sync"} << "-i" << QList<int>{11};
        QTest::newRow("sync keeps the text")
            << QStringList{"type  -w -q  -t ", "sync"} << " -w -q  -t " << QList<int>{6, 7, 9};

        QTest::newRow("gamma up") << QStringList{"up"} << "-g 1" << QList<int>{};
        QTest::newRow("gamma up, up") << QStringList{"up", "up"} << "-g 2" << QList<int>{};
        QTest::newRow("gamma up, up, down") << QStringList{"up", "up", "down"} << "-g 1" << QList<int>{};
        QTest::newRow("gamma beside other switches") << QStringList{"type -c", "up", "up"} << "-c -g 2" << QList<int>{};
        QTest::newRow("a restored gamma stays") << QStringList{"type -g 3", "up"} << "-g 3 -g 1" << QList<int>{};
        QTest::newRow("gamma 2 at the end is not seen")
            << QStringList{"up", "type -g 2", "up"} << "-g 2 -g 2" << QList<int>{};
        QTest::newRow("down at 0 is refused") << QStringList{"type -g 0 -c", "down"} << "-g 0 -c" << QList<int>{};
        QTest::newRow("up at 5 is refused")
            << QStringList{"up", "up", "up", "up", "up", "up"} << "-g 5" << QList<int>{};
    }
    void editsTheWorkingCopy()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(QList<int>, ticked);

        MainWindow w;
        TMainForm& form = w.Build();
        w.state.LauncherCmdLine = QStringLiteral("-committed");

        Run(form.Switches(), steps);
        QCOMPARE(Child<QLineEdit>(&form, "KAVROCmdLineEdit")->text(), text);
        QCOMPARE(TickedBoxes(form.Switches()), ticked);
        QCOMPARE(w.state.LauncherCmdLine, QStringLiteral("-committed"));
        QVERIFY(w.scripted.asked.isEmpty());
    }

    // Every switch of the table has its box, captioned by its row, and the
    // box adds and removes that switch alone.
    void everySwitchHasItsBox()
    {
        ScriptedPlatform scripted;
        SwitchesPage page(scripted, kAppTitle);
        QCOMPARE(page.findChildren<QCheckBox*>().size(), qsizetype(EmulatorSwitchTable().size()));
        for (const EmulatorSwitch& aSwitch : EmulatorSwitchTable()) {
            QCheckBox* box = page.SwitchCheck(aSwitch);
            QCOMPARE(box->text(), QString::fromLatin1(aSwitch.caption));
            page.CommandLineEdit()->setText(QStringLiteral("-keep"));
            box->click();
            QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-keep ") + SwitchText(aSwitch));
            box->click();
            QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-keep"));
        }
        // Showing a command line sets the boxes quietly and leaves its text.
        QSignalSpy changed(&page, &SettingsPage::Changed);
        const QString text = SwitchText(EmulatorSwitchTable().back()) + QStringLiteral("  -c");
        page.ShowCommandLine(text);
        QCOMPARE(page.CommandLineEdit()->text(), text);
        QCOMPARE(TickedBoxes(page), (QList<int>{1, int(EmulatorSwitchTable().size())}));
        QVERIFY(changed.isEmpty());
    }

    // The spinner shows its position in its edit, from 0 to 5.
    void gammaEditShowsThePosition()
    {
        ScriptedPlatform scripted;
        SwitchesPage page(scripted, kAppTitle);
        auto* gammaEdit = Child<QLineEdit>(&page, "GammaEdit");
        QCOMPARE(gammaEdit->text(), QStringLiteral("0"));
        Run(page, {"up", "up", "up"});
        QCOMPARE(gammaEdit->text(), QStringLiteral("3"));
        QCOMPARE(page.CommandLineEdit()->text(), QStringLiteral("-g 3"));
    }

    // Start-up shows the stored command line and sets the boxes from it;
    // "Read KAVRO.CFG" throws unapplied edits away (after a question) and
    // the boxes follow.
    void readShowsTheCommittedCopy()
    {
        MainWindow w;
        QTemporaryDir emulator;
        WriteAll(emulator.filePath("KAVRO.CFG"), {});
        StoreRegistryString(w.scripted, LumarcKey(), "KavroDir", emulator.path());
        StoreRegistryString(w.scripted, LumarcKey(), "KavroCmdLine", "-C -SA  x-d");

        TMainForm& form = w.Start();
        auto* edit = Child<QLineEdit>(&form, "KAVROCmdLineEdit");
        QCOMPARE(edit->text(), QStringLiteral("-C -SA  x-d"));
        QCOMPARE(TickedBoxes(form.Switches()), (QList<int>{1, 3, 12}));

        Run(form.Switches(), {"click 8", "click 1"});
        QCOMPARE(edit->text(), QStringLiteral("-SA  x-d -u"));
        w.scripted.messageAnswers = {MsgResult::Yes}; // Read asks before it drops them
        form.ReadConfigButtonClick();
        QCOMPARE(edit->text(), QStringLiteral("-C -SA  x-d"));
        QCOMPARE(TickedBoxes(form.Switches()), (QList<int>{1, 3, 12}));
        QCOMPARE(w.scripted.asked.size(), 1);
    }
};

QTEST_MAIN(SwitchesPageTest)
#include "test_switches_page.moc"
