// The Switches page follows its text: the boxes and the gamma box are set from
// the command line on every edit, and a click or a move of the gamma box
// changes only its own switch, the rest of the text kept as typed.
#include "core/SwitchEditing.h"
#include "core/Switches.h"

#include <QStringList>
#include <QTest>

using namespace lumarc;

namespace {

// The letters of the boxes the text ticks, in table order.
QStringList TickedBy(const QString& text)
{
    QStringList ticked;
    for (const EmulatorSwitch& row : EmulatorSwitchTable()) {
        // The table's own spelling is returned, in the table's order, so "-C -SA" gives "c" and
        // "sa", and a switch typed twice is listed once.
        const QString letters = QLatin1String(row.letters);
        if (SwitchOn(text, letters))
            ticked << letters;
    }
    return ticked;
}

} // namespace

class TestSwitchEditing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boxesFollowTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("typed \" -d\"") << " -d" << QStringList{"d"};
        QTest::newRow("-cc is not -c") << "-cc" << QStringList{"cc"};
        // Nothing is asked of what stands in front of a switch, only that a blank or the end of
        // the text follows it.
        QTest::newRow("x-d counts") << "x-d" << QStringList{"d"};
        QTest::newRow("-c-d: only -d has a blank behind") << "-c-d" << QStringList{"d"};
        QTest::newRow("case is ignored") << "-C -SA" << QStringList{"c", "sa"};
        QTest::newRow("a stored contradiction shows both") << "-h -l -t -u" << QStringList{"h", "l", "t", "u"};
        // Here "-uu" runs on after "-u", the lone "u" has no hyphen and the lone "-" has no
        // letters; the gamma has a box of its own and ticks none of these.
        QTest::newRow("gamma and other words tick nothing") << "-g 2 -uu u - -" << QStringList{};
        QTest::newRow("--u counts") << "--u" << QStringList{"u"};
    }
    void boxesFollowTheText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ticked);
        QCOMPARE(TickedBy(text), ticked);
    }

    void clickChangesItsSwitchOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tick on empty") << ""
                                       << "u" << true << "-u";
        QTest::newRow("tick adds behind") << "-c"
                                          << "d" << true << "-c -d";
        // The new switch is put behind one blank and the result is trimmed: the two leading blanks
        // go, while the two trailing ones now stand inside the text and make three with the new
        // one.
        QTest::newRow("tick trims the ends only") << "  -c  "
                                                  << "d" << true << "-c   -d";
        QTest::newRow("tick keeps typed blanks") << " -w -q  -t "
                                                 << "x" << true << "-w -q  -t  -x";
        QTest::newRow("tick of a typed switch") << "-u"
                                                << "u" << true << "-u";
        QTest::newRow("tick -c beside -cc") << "-cc"
                                            << "c" << true << "-cc -c";
        QTest::newRow("clear -c beside -cc") << "-cc -c"
                                             << "c" << false << "-cc";
        QTest::newRow("clear from the middle: one blank") << "-c -d -h"
                                                          << "d" << false << "-c -h";
        QTest::newRow("clear the first") << "-d -h"
                                         << "d" << false << "-h";
        QTest::newRow("clear the only one") << "-d"
                                            << "d" << false << "";
        // The "x" stands directly before the switch, so the blank behind is kept; taking it too
        // would glue the text to "-h".
        QTest::newRow("clear behind text keeps it apart") << "x-d -h"
                                                          << "d" << false << "x -h";
        // A tab in front separates as well as a blank does, so here the blank behind goes with the
        // switch.
        QTest::newRow("clear after a tab") << "-c\t-d -h"
                                           << "d" << false << "-c\t-h";
        QTest::newRow("clear takes every occurrence") << "-c -q -c"
                                                      << "c" << false << "-q";
        // Only the second "-c" is a switch at first. Taking it out leaves "-c -x", where the first
        // one has become a switch, so the removal goes on until none is found.
        QTest::newRow("clear one brought together") << "-c-c -x"
                                                    << "c" << false << "-x";
        QTest::newRow("clear takes one blank with it") << "-q   -c  -x"
                                                       << "c" << false << "-q    -x";
        QTest::newRow("clear of an absent switch") << " -cc "
                                                   << "c" << false << " -cc ";

        QTest::newRow("HiROM clears LoROM") << "-l -c"
                                            << "h" << true << "-c -h";
        QTest::newRow("LoROM clears HiROM") << "-h"
                                            << "l" << true << "-l";
        QTest::newRow("NTSC clears PAL") << "-u -d"
                                         << "t" << true << "-d -t";
        QTest::newRow("PAL clears NTSC, every one") << "-t -c -T"
                                                    << "u" << true << "-c -u";
        // A tick that is already there changes nothing, not even the partner "-l".
        // syncKeepsTheText relies on this when a text holds both of a pair.
        QTest::newRow("a stored pair stays while ticked") << "-h -l"
                                                          << "h" << true << "-h -l";
        QTest::newRow("clearing one of a stored pair") << "-h -l"
                                                       << "h" << false << "-l";
        // Only the partner of "-u" goes, which is "-t"; "-h" belongs to the other pair.
        QTest::newRow("the other pair is not touched") << "-h -t"
                                                       << "u" << true << "-h -u";
    }
    void clickChangesItsSwitchOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, letters);
        QFETCH(bool, on);
        QFETCH(QString, expected);
        const QString result = TickSwitch(text, letters, on);
        QCOMPARE(result, expected);
        // The box that follows the text shows what was clicked.
        QCOMPARE(SwitchOn(result, letters), on);
    }

    // Setting every box from the text changes nothing: each box is set to
    // what the text already says.
    void syncKeepsTheText()
    {
        // The texts are those a careless rewrite would change: both pairs set, mixed case and
        // extra blanks, and switches glued together. In "-u-u" the second one counts, so "u" is on
        // and has to stay as it is.
        const QStringList texts{"", "-h -l -t -u", " -C  x-d -cc  -g 3 ", "-c-c -x", "-u-u"};
        for (const QString& text : texts)
            for (const EmulatorSwitch& row : EmulatorSwitchTable()) {
                const QString letters = QLatin1String(row.letters);
                // For a box that is off this asks to clear an absent switch, which must also leave
                // the blanks at the ends alone.
                QCOMPARE(TickSwitch(text, letters, SwitchOn(text, letters)), text);
            }
    }

    void gammaFollowsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shown");
        QTest::newRow("none") << "-u -d" << 0;
        QTest::newRow("restored") << "-u -d -g 2" << 2;
        QTest::newRow("the first of two") << "-G 3 -g 1" << 3;
        QTest::newRow("at the start") << "-g 4 -c" << 4;
        QTest::newRow("behind text") << "x-g 4" << 4;
        // The first gamma switch decides even when it is 0; the "-g 3" behind it does not count.
        QTest::newRow("\"-g 0\"") << "-g 0 -g 3" << 0;
        QTest::newRow("above the box's range") << "-g 9" << 9;
        // A gamma is one digit after exactly one blank, followed by a blank or the end of the
        // text. This row and the next two each break one of these rules and read as 0, the same as
        // no gamma at all.
        QTest::newRow("two digits is none") << "-g 12" << 0;
        QTest::newRow("two blanks is none") << "-g  2" << 0;
        QTest::newRow("glued to the next is none") << "-g 2-c" << 0;
    }
    void gammaFollowsTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, shown);
        QCOMPARE(GammaOfText(text), shown);
    }

    void gammaMoveReplacesItsSwitch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("restored 2, one up") << "-u -d -g 2" << 3 << "-u -d -g 3";
        QTest::newRow("typed 2, one up") << "-g 2" << 3 << "-g 3";
        QTest::newRow("none, one up") << "" << 1 << "-g 1";
        QTest::newRow("added behind") << "-c" << 2 << "-c -g 2";
        // The gamma is rewritten where it stands, in lower case, and the blanks on both sides
        // stay.
        QTest::newRow("in place, typed blanks kept") << "-c  -G 2   -d" << 4 << "-c  -G 4   -d";
        // The "-g 3" left behind does not change the result, since GammaOfText reads the first one
        // and gives 4.
        QTest::newRow("only the first is replaced") << "-g 2 -g 3" << 4 << "-g 4 -g 3";
        QTest::newRow("a two-digit word is no gamma") << "-g 12" << 1 << "-g 12 -g 1";
        QTest::newRow("0 removes it") << "-g 1" << 0 << "";
        QTest::newRow("0 from the middle: one blank") << "-c -g 1 -d" << 0 << "-c -d";
        // Both must go here: with "-g 4" left, GammaOfText would give 4 and not 0.
        QTest::newRow("0 removes every one") << "-g 2 -c -g 4" << 0 << "-c";
        QTest::newRow("0 removes \"-g 0\"") << "-c -g 0" << 0 << "-c";
        QTest::newRow("0 with none") << " -c " << 0 << " -c ";
    }
    void gammaMoveReplacesItsSwitch()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QString, expected);
        const QString result = SetGamma(text, value);
        QCOMPARE(result, expected);
        QCOMPARE(GammaOfText(result), value);
    }

    // The box shows the text's gamma; moving it one step and back gives the
    // text it started from.
    void gammaUpAndDownAgain()
    {
        // Each step works on the result of the one before, 2 to 3 to 2 to 0, so a stray blank or a
        // second gamma left by one step would show in the next.
        QString text = QStringLiteral("-u -d -g 2");
        text = SetGamma(text, GammaOfText(text) + 1);
        QCOMPARE(text, QStringLiteral("-u -d -g 3"));
        text = SetGamma(text, GammaOfText(text) - 1);
        QCOMPARE(text, QStringLiteral("-u -d -g 2"));
        text = SetGamma(text, 0);
        QCOMPARE(text, QStringLiteral("-u -d"));
    }
};

QTEST_APPLESS_MAIN(TestSwitchEditing)
#include "test_switch_editing.moc"
