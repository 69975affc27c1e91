/*
 * Checks the switch table and the functions that find, add and remove one switch in the text of a
 * command line. The table is checked for its order, one caption, and that no row's switch is taken
 * for another's. The other two tests run once for each row of their _data method, which Qt Test
 * calls first, and compare exact results, blanks included. Positions count from 1, so 0 is free to
 * mean that the switch is absent, and SwitchPresent must agree with that.
 */
#include "core/Switches.h"

#include <QTest>

using namespace lumarc;

class TestSwitches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The emulator's switches, in the page's order, and their captions.
    void table()
    {
        const QStringList expected = {"-c", "-cc", "-d", "-h", "-l", "-q", "-t", "-u", "-w", "-x", "-i", "-sa"};
        QStringList switches;
        for (const EmulatorSwitch& row : EmulatorSwitchTable())
            switches << SwitchText(row);
        // Only the first twelve rows are compared, so rows added at the end of the table pass,
        // while a change of order or a row put in between fails.
        QCOMPARE(switches.mid(0, expected.size()), expected);
        // Index 1 is the "-cc" row, by the comparison above. In the text of a Qt button a single
        // ampersand marks the shortcut letter, so "&&" stands for one that is shown.
        QCOMPARE(EmulatorSwitchTable()[1].caption, "No image scale && center image (640x480)");
        // Each switch is told apart from every other by the presence test.
        for (const EmulatorSwitch& row : EmulatorSwitchTable())
            for (const EmulatorSwitch& other : EmulatorSwitchTable())
                QCOMPARE(SwitchPresent(SwitchText(row), SwitchText(other)), &row == &other);
    }

    void position_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("aSwitch");
        QTest::addColumn<qsizetype>("position");
        // The match starts at index 3, which is position 4 counted from 1.
        QTest::newRow("at end") << "-c -d"
                                << "-d" << qsizetype(4);
        QTest::newRow("case ignored") << "-C -SA"
                                      << "-sa" << qsizetype(4);
        QTest::newRow("not inside longer") << "-cc"
                                           << "-c" << qsizetype(0);
        QTest::newRow("no blank needed before") << "x-d"
                                                << "-d" << qsizetype(2);
        QTest::newRow("absent") << ""
                                << "-u" << qsizetype(0);
        // The trailing blank is part of what is looked for, and the text ends right after the
        // digit. The next row has two blanks: one matches, the other ends the switch.
        QTest::newRow("gamma with trailing blank") << "-c -g 1"
                                                   << "-g 1 " << qsizetype(0);
        QTest::newRow("gamma in middle") << "-g 1  -c"
                                         << "-g 1 " << qsizetype(1);
    }

    void position()
    {
        QFETCH(QString, text);
        QFETCH(QString, aSwitch);
        QFETCH(qsizetype, position);
        QCOMPARE(SwitchPosition(text, aSwitch), position);
        QCOMPARE(SwitchPresent(text, aSwitch), position > 0);
    }

    void addAndRemove_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("aSwitch");
        QTest::addColumn<QString>("expected");
        QTest::newRow("add to empty") << true << ""
                                      << "-u"
                                      << "-u";
        QTest::newRow("add after") << true << "-c"
                                   << "-d"
                                   << "-c -d";
        QTest::newRow("add trims ends only") << true << "  -c  "
                                             << "-d"
                                             << "-c   -d";
        // When the switch is found the text comes back as it was, without the trimming that an
        // addition brings.
        QTest::newRow("add present untouched") << true << "  -u "
                                               << "-U"
                                               << "  -u ";
        QTest::newRow("add beside longer") << true << "-cc"
                                           << "-c"
                                           << "-cc -c";
        QTest::newRow("add gamma") << true << "-c"
                                   << "-g 2 "
                                   << "-c -g 2";
        // The blank at the end of "-g 2 " is not in the text, so the switch counts as absent and
        // is added; the trimming then takes its last blank off.
        QTest::newRow("add gamma at end again") << true << "-g 2"
                                                << "-g 2 "
                                                << "-g 2 -g 2";
        QTest::newRow("remove middle leaves one blank") << false << "-c -d -h"
                                                        << "-d"
                                                        << "-c -h";
        QTest::newRow("remove first") << false << "-d -h"
                                      << "-d"
                                      << "-h";
        QTest::newRow("remove behind text keeps them apart") << false << "x-d -h"
                                                             << "-d"
                                                             << "x -h";
        // The tab in front already separates, so one of the two blanks behind goes and the other
        // stays.
        QTest::newRow("remove after a tab") << false << "-c\t-d  -h"
                                            << "-d"
                                            << "-c\t -h";
        QTest::newRow("remove only") << false << "-d"
                                     << "-d"
                                     << "";
        // RemoveSwitch takes one occurrence per call, whereas TickSwitch has to take them all to
        // clear a box.
        QTest::newRow("remove first of two") << false << "-c -c"
                                             << "-c"
                                             << "-c";
        QTest::newRow("remove keeps longer") << false << "-cc -c"
                                             << "-c"
                                             << "-cc";
        QTest::newRow("remove absent untouched") << false << " -cc "
                                                 << "-c"
                                                 << " -cc ";
        QTest::newRow("remove case ignored") << false << "-C -SA"
                                             << "-sa"
                                             << "-C";
        QTest::newRow("remove gamma") << false << "-c -g 1"
                                      << "-g 1"
                                      << "-c";
    }

    void addAndRemove()
    {
        QFETCH(bool, add);
        QFETCH(QString, text);
        QFETCH(QString, aSwitch);
        QFETCH(QString, expected);
        QCOMPARE(add ? AddSwitch(text, aSwitch) : RemoveSwitch(text, aSwitch), expected);
    }
};

QTEST_APPLESS_MAIN(TestSwitches)
#include "test_switches.moc"
