// Apply and Undo Apply in the program itself, on an X server of its own: the
// demonstration emulator folder, Apply's question with its details opened
// and copied by keys, then Undo Apply from the File menu, which brings the
// file back byte for byte. The program's output must hold no sanitizer
// report.
#include "core/EmulatorSettings.h"
#include "support/Files.h"
#include "support/RealLumarc.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace lumarc::test;

namespace {

// How many windows of the process are on the screen.
qsizetype VisibleWindowsOf(const QProcess& process)
{
    QProcess xdotool;
    xdotool.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())});
    if (!xdotool.waitForFinished(kXWaitMs))
        return -1;
    return QString::fromLatin1(xdotool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size();
}

// How many of the managed keys the file lacks.
qsizetype KeysLacking(const QByteArray& file)
{
    lumarc::ConfigLineList lines;
    lines.SetText(file);
    qsizetype lacking = 0;
    for (const lumarc::EmulatorSetting& row : lumarc::EmulatorSettingTable())
        lacking += lines.FindKey(row.key) < 0 ? 1 : 0;
    return lacking;
}

} // namespace

class ApplyUndoX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_BINARY_DIR"), "LUMARC_BINARY_DIR is not set");
        QVERIFY2(!qEnvironmentVariableIsEmpty("LUMARC_SOURCE_DIR"), "LUMARC_SOURCE_DIR is not set");
    }

    void applyShowsTheAppendedKeysAndUndoBringsTheFileBack()
    {
        const int tabs = TabsToDetailsButton();
        QVERIFY(tabs > 0);
        // The emulator folder is a copy of the demonstration folder.
        RealLumarc lumarc;
        const QString cfg = lumarc.emu + "/KAVRO.CFG";
        const QByteArray demo = ReadAll(qEnvironmentVariable("LUMARC_SOURCE_DIR") + "/examples/kavro/KAVRO.CFG");
        QVERIFY(!demo.isEmpty());
        WriteAll(cfg, demo);
        QVERIFY(lumarc.Start());
        const QString main = lumarc.WaitForWindows("Lumarc", 1);
        QVERIFY(!main.isEmpty());

        // Enter is Apply; the question's details are opened and copied. The
        // question is a box beside the main window, made after it.
        QVERIFY(lumarc.Keys(main, {"Return"}));
        QString box = lumarc.WaitForWindows("Lumarc", 2);
        QVERIFY2(!box.isEmpty(), "Apply asked nothing");
        QGuiApplication::clipboard()->clear();
        QStringList toDetails;
        for (int i = 0; i < tabs; ++i)
            toDetails << "Tab";
        QVERIFY(lumarc.Keys(box,
                            toDetails << "space"
                                      << "ctrl+a"
                                      << "ctrl+c"));
        QString details;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         details = QGuiApplication::clipboard()->text();
                         return !details.isEmpty();
                     },
                     kXWaitMs),
                 lumarc.Failure("the details were not copied").constData());
        const QStringList lines = details.split('\n');
        QCOMPARE(lines.first(), QString("Appended lines:"));
        QCOMPARE(lines.size(), 1 + KeysLacking(demo));
        for (const QString& line : lines.mid(1))
            QVERIFY2(QRegularExpression("^Line \\d+: \\w+ = ").match(line).hasMatch(), qPrintable(line));
        QVERIFY(details.contains("ScanKey2 = "));

        // Yes writes the file; the keys it lacked are at its end.
        QVERIFY(lumarc.Keys(box, {"y"}));
        QVERIFY2(QTest::qWaitFor([&] { return ReadAll(cfg) != demo; }, kXWaitMs),
                 lumarc.Failure("Apply did not write").constData());
        QVERIFY(ReadAll(cfg).startsWith(demo));
        QCOMPARE(lumarc.WaitForWindows("Lumarc", 1), main);

        // Undo Apply from the File menu (opened by a click on its title), by
        // its access key; the question is answered Yes.
        QVERIFY(lumarc.Click(main, 12, 10));
        QVERIFY2(QTest::qWaitFor([&] { return VisibleWindowsOf(lumarc.Process()) == 2; }, kXWaitMs),
                 lumarc.Failure("the File menu did not open").constData());
        QVERIFY(lumarc.Keys({}, {"u"}));
        box = lumarc.WaitForWindows("Lumarc", 2);
        QVERIFY2(!box.isEmpty(), "Undo Apply asked nothing");
        QVERIFY(lumarc.Keys(box, {"y"}));
        QVERIFY2(QTest::qWaitFor([&] { return ReadAll(cfg) == demo; }, kXWaitMs),
                 lumarc.Failure("Undo Apply did not bring the file back").constData());
        QCOMPARE(lumarc.WaitForWindows("Lumarc", 1), main);

        // Esc closes the window, and the program ends cleanly.
        QVERIFY(lumarc.Keys(main, {"Escape"}));
        QVERIFY(lumarc.EndedCleanly());
        QCOMPARE(ReadAll(cfg), demo);
    }
};

int main(int argc, char** argv)
{
    return lumarc::test::RunOnOwnXServer(argc, argv, [&] {
        ApplyUndoX11Test test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "test_apply_undo_x11.moc"
