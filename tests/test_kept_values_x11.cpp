// The program itself, on an X server of its own, with a KAVRO.CFG that holds
// values its controls cannot show (a flag of 2, 256 percent) and a directory
// longer than an edit box's usual limit: it reads with "Lumarc" as its
// caption (no mark of changes) and closes without a question; an Apply after
// one change by keys writes that change and leaves the other lines as they
// were, the long one whole. The program's output must hold no sanitizer
// report.
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QTest>

using namespace lumarc::test;

namespace {

const QByteArray kLongDirectory = "SaveDirectory = C:\\" + QByteArray(40000, 'S');
const QByteArray kFile = "; mine\r\nStereo = 2\r\nExecute = 256\r\n" + kLongDirectory + "\r\n";

} // namespace

class KeptValuesX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set"); }

    void readAndClosedWithoutAQuestion()
    {
        RealLumarc lumarc;
        const QString cfg = lumarc.emu + "/KAVRO.CFG";
        WriteAll(cfg, kFile);
        QVERIFY(lumarc.Start());
        // The exact title: "Lumarc*" would be a window with changes.
        const QString main = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY(!main.isEmpty());
        QVERIFY(lumarc.Keys(main, {"Escape"})); // Cancel: a question would hold the program open
        QVERIFY(lumarc.EndedCleanly());
        QCOMPARE(ReadAll(cfg), kFile);
    }

    void applyWritesOnlyWhatChanged()
    {
        RealLumarc lumarc;
        const QString cfg = lumarc.emu + "/KAVRO.CFG";
        WriteAll(cfg, kFile);
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY(!main.isEmpty());
        // The Sound page; Alt+T ticks "Stereo Sound"; Enter is Apply, and
        // its question is answered Yes.
        QVERIFY(lumarc.Keys(main, {"alt+s", "alt+t"}));
        QVERIFY(!lumarc.WaitForWindows("Lumarc*", 1).isEmpty());
        QVERIFY(lumarc.Keys(main, {"Return"}));
        const QString box = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY2(!box.isEmpty(), "Apply asked nothing");
        QVERIFY(lumarc.Keys(box, {"y"}));
        QVERIFY2(QTest::qWaitFor([&] { return ReadAll(cfg) != kFile; }, kXWaitMs),
                 lumarc.Failure("Apply did not write").constData());
        const QList<QByteArray> lines = ReadAll(cfg).split('\n');
        QCOMPARE(lines.mid(0, 4),
                 (QList<QByteArray>{"; mine\r", "Stereo = 1\r", "Execute = 256\r", kLongDirectory + "\r"}));
        QVERIFY(!lumarc.WaitForWindows("Lumarc", 1).isEmpty()); // no mark once applied
        QVERIFY(lumarc.Keys(main, {"Escape"}));
        QVERIFY(lumarc.EndedCleanly());
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        KeptValuesX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_kept_values_x11.moc"
