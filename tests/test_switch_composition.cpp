// The line Run passes for a game: the committed line for all games with the
// game's own choices laid over it.
#include "core/SwitchComposition.h"
#include "core/SwitchEditing.h"

#include <QStringList>
#include <QTest>

using namespace lumarc;

namespace {

// "+u -l g=3": Force PAL on, Force LoROM off, gamma 3.
GameSwitchChoices Choices(const QString& written)
{
    // The choices go straight into the map, not through SetChoice, so the pair rule is not applied
    // here: "+h +l" leaves both On, which the row "both of a pair on" needs. Gamma stays unset
    // unless a "g=" word is met.
    GameSwitchChoices choices;
    for (const QString& word : written.split(u' ', Qt::SkipEmptyParts)) {
        // This test has to come first: in the other branch "g=3" would be stored as a switch "=3",
        // and as Off because it does not start with a plus.
        if (word.startsWith(QLatin1String("g=")))
            choices.gamma = word.mid(2).toInt();
        else
            choices.switches.insert(word.mid(1), word.front() == u'+' ? SwitchChoice::On : SwitchChoice::Off);
    }
    return choices;
}

} // namespace

class TestSwitchComposition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void compose_data()
    {
        QTest::addColumn<QString>("allGames");
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no choices: the line as it is") << "  -C  x-d -g 2 "
                                                       << ""
                                                       << "  -C  x-d -g 2 ";
        QTest::newRow("a PAL game") << ""
                                    << "+u"
                                    << "-u";
        QTest::newRow("on is added") << "-c"
                                     << "+u"
                                     << "-c -u";
        QTest::newRow("on already there") << "-u -c"
                                          << "+u"
                                          << "-u -c";
        QTest::newRow("on beside a longer one") << "-cc"
                                                << "+c"
                                                << "-cc -c";
        QTest::newRow("off is removed, one blank left") << "-c -u -d"
                                                        << "-u"
                                                        << "-c -d";
        QTest::newRow("off removes every occurrence") << "-u -c -U"
                                                      << "-u"
                                                      << "-c";
        QTest::newRow("off beside a longer one") << "-cc -c"
                                                 << "-c"
                                                 << "-cc";
        QTest::newRow("off of an absent switch") << "-c  -q"
                                                 << "-u"
                                                 << "-c  -q";
        QTest::newRow("typed blanks kept") << "-c   -q"
                                           << "+u"
                                           << "-c   -q -u";
        QTest::newRow("gamma replaces in place") << "-u -g 2 -d"
                                                 << "g=4"
                                                 << "-u -g 4 -d";
        QTest::newRow("gamma added") << "-u"
                                     << "g=3"
                                     << "-u -g 3";
        // The first gamma takes the new value where it stands and the later one goes, so "-g 1 -c
        // -g 2" becomes "-g 3 -c". SetGamma would leave the second one in the text.
        QTest::newRow("gamma replaces every one") << "-g 1 -c -g 2"
                                                  << "g=3"
                                                  << "-g 3 -c";
        QTest::newRow("gamma 0 removes every one") << "-g 1 -c -g 2"
                                                   << "g=0"
                                                   << "-c";
        QTest::newRow("gamma as for all games") << "-g 2"
                                                << "+u"
                                                << "-g 2 -u";
        QTest::newRow("HiROM takes out LoROM") << "-l -c"
                                               << "+h"
                                               << "-c -h";
        QTest::newRow("PAL takes out NTSC") << "-t"
                                            << "+u"
                                            << "-u";
        QTest::newRow("both of a pair on") << "-l"
                                           << "+h +l"
                                           << "-l -h";
        // PAL on takes out "-t", the choices take out "-d" and the gamma, and what is added comes
        // behind the remaining "-c", with "-u" before "-i" as in the switch table.
        QTest::newRow("all of it") << "-c -d -g 2 -t"
                                   << "+u -d +i g=0"
                                   << "-c -u -i";
        // At first "-u" is followed by "-g" and so is no switch. Taking out "-g 2" leaves "-u -x",
        // where it has become one, so the Off choices must still hold after the gamma is gone.
        QTest::newRow("a removal that brings an off switch together") << "-u-g 2 -x"
                                                                      << "-u g=0"
                                                                      << "-x";
        QTest::newRow("letters not in the table do nothing") << "-c -zz"
                                                             << "+zz -c"
                                                             << "-zz";
    }
    void compose()
    {
        QFETCH(QString, allGames);
        QFETCH(QString, game);
        QFETCH(QString, expected);
        const GameSwitchChoices choices = Choices(game);
        const QString line = ComposeCommandLine(allGames, choices);
        QCOMPARE(line, expected);
        // The line is also read back: a chosen switch must be on or off as chosen. Letters outside
        // the table, such as "zz", are skipped because a choice for them has no effect. Choices
        // stores On or Off only, so one comparison with On covers both.
        for (auto it = choices.switches.cbegin(); it != choices.switches.cend(); ++it)
            if (!KnownSwitchLetters(it.key()).isEmpty())
                QCOMPARE(SwitchOn(line, it.key()), it.value() == SwitchChoice::On);
        // A chosen 0 leaves no gamma switch, and GammaOfText gives 0 for that too, so the same
        // comparison holds. An unset gamma says nothing about the line and is not compared.
        if (choices.gamma)
            QCOMPARE(GammaOfText(line), *choices.gamma);
    }

    // A game's own choices reach that game only: the next game, without
    // choices, runs with the line for all games.
    void choicesStayWithTheirGame()
    {
        const QString allGames = QStringLiteral("-c");
        GameSwitchChoices palGame;
        palGame.SetChoice(u"u", SwitchChoice::On);
        QCOMPARE(ComposeCommandLine(allGames, palGame), QStringLiteral("-c -u"));
        QCOMPARE(ComposeCommandLine(allGames, GameSwitchChoices()), allGames);
    }

    void setChoice()
    {
        GameSwitchChoices choices;
        choices.SetChoice(u"H", SwitchChoice::On); // the table's spelling is kept
        QCOMPARE(choices.Choice(u"h"), SwitchChoice::On);
        // The partner becomes an explicit Off, not AsForAllGames, so a "-l" in the line for all
        // games is taken out as well.
        QCOMPARE(choices.Choice(u"l"), SwitchChoice::Off); // ticking one clears the other
        choices.SetChoice(u"l", SwitchChoice::On);
        QCOMPARE(choices.Choice(u"h"), SwitchChoice::Off);
        QCOMPARE(choices.Choice(u"l"), SwitchChoice::On);
        choices.SetChoice(u"t", SwitchChoice::Off); // off excludes nothing
        QCOMPARE(choices.Choice(u"u"), SwitchChoice::AsForAllGames);
        choices.SetChoice(u"zz", SwitchChoice::On);
        // The unknown "zz" was not stored, and neither was "u", while the Off choices for "h" and
        // "t" were: a switch without an entry reads as AsForAllGames.
        QCOMPARE(choices.switches.keys(), (QStringList{"h", "l", "t"}));

        // Going back to AsForAllGames undoes a choice and must leave nothing behind for the
        // partner, or IsEmpty would not hold after the three calls.
        for (const char16_t* letters : {u"h", u"l", u"t"})
            choices.SetChoice(letters, SwitchChoice::AsForAllGames);
        QVERIFY(choices.IsEmpty());
        // Values out of range are pulled to the nearest limit, 9 down to kGammaMax and -1 up to
        // kGammaMin, not refused.
        choices.SetGamma(9);
        QCOMPARE(choices.gamma, std::optional<int>(kGammaMax));
        choices.SetGamma(-1);
        QCOMPARE(choices.gamma, std::optional<int>(kGammaMin));
        QVERIFY(!choices.IsEmpty()); // gamma 0 is a choice: no gamma switch for this game
        // std::nullopt is the way to drop the choice, so that the gamma of all games applies
        // again.
        choices.SetGamma(std::nullopt);
        QVERIFY(choices.IsEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSwitchComposition)
#include "test_switch_composition.moc"
