/*
 * Checks the list of lines that a configuration file is read into, changed in and written from.
 * Bytes come in through SetText or LoadFromFile, key operations find or replace single lines, and
 * Text or SaveToFile give the bytes back with CR LF ends. Tests with a table take their rows from
 * the function of the same name ending in _data. The random tests use fixed seeds, so a failure
 * comes back on the next run. Tests of failing reads and writes check the error and also that the
 * old lines or the old file are still there.
 */
#include "core/ConfigLines.h"
#include "core/Errors.h"
#include "core/LauncherUtils.h"
#include "core/WholeFile.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

using namespace lumarc;
using lumarc::test::ReadAll;
using lumarc::test::WriteAll;

namespace {

using Lines = QList<QByteArray>;

// The bytes of a literal, NUL bytes included.
template <size_t N> QByteArray Bytes(const char (&literal)[N]) { return QByteArray(literal, N - 1); }

// Builds the list from finished lines without splitting, so a test of keys or of writing does not
// depend on how text is read.
ConfigLineList ListOf(const Lines& lines)
{
    ConfigLineList list;
    list.Assign(lines);
    return list;
}

// Every line end (CR LF, CR or LF) written as CR LF, and CR LF after an
// unterminated last line.
QByteArray WithCrLfEnds(const QByteArray& bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            // The LF of a CR LF pair is skipped here so that the pair gives one end: "a\r\nb"
            // becomes "a\r\nb\r\n", with no empty line between.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += bytes[i];
        }
    }
    // Empty input stays empty. Otherwise the output ends with CR LF only if the input ended with a
    // line end, because CR and LF are not copied singly.
    if (!bytes.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

} // namespace

// The slots share no state: lists and temporary directories are local to a test, so the tests can
// run singly and in any order.
class TestConfigLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Lines>("expected");
        QTest::newRow("empty file") << QByteArray() << Lines{};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << Lines{"a", "b"};
        QTest::newRow("LF only") << QByteArray("a\nb\n") << Lines{"a", "b"};
        QTest::newRow("CR only") << QByteArray("a\rb\r") << Lines{"a", "b"};
        QTest::newRow("no final end") << QByteArray("a\r\nb") << Lines{"a", "b"};
        // LF ends "a", and the CR behind it ends an empty line; only CR followed by LF counts as a
        // pair.
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
        // The first CR ends "a"; the second forms a pair with the LF and ends an empty line, so
        // there are two ends and not three.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << Lines{"a", "", "b"};
        // CR LF, LF and CR are three ends and give three empty lines. Nothing follows the last
        // end, so there is no fourth.
        QTest::newRow("empty lines") << QByteArray("\r\n\n\r") << Lines{"", "", ""};
        // The length of 10 is given because a plain literal would be taken to end at its first
        // NUL.
        QTest::newRow("NUL kept") << QByteArray("a\0b\r\n\0\r\nc\0", 10)
                                  << Lines{QByteArray("a\0b", 3), QByteArray("\0", 1), QByteArray("c\0", 2)};
        QTest::newRow("high bytes") << QByteArray("\xff\xe9=\x80\n") << Lines{"\xff\xe9=\x80"};
        // The literal is split after the mark because "a" is a hexadecimal digit and would be read
        // as part of the escape before it.
        QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                             "a\r\nb")
                                               << Lines{"a", "b"};
        // The mark is taken off first and no bytes are left, so there is no line, not an empty
        // one.
        QTest::newRow("byte order mark alone") << QByteArray("\xEF\xBB\xBF") << Lines{};
        // Only at the very start are these three bytes a mark; here they belong to the second
        // line.
        QTest::newRow("byte order mark past the start") << QByteArray("a\n\xEF\xBB\xBF"
                                                                      "b")
                                                        << Lines{"a",
                                                                 "\xEF\xBB\xBF"
                                                                 "b"};
    }

    // Long texts are split many bytes at a time: line ends of every kind at
    // every place (across the steps, at a text's end) give the lines the
    // rule gives, read one byte after the other.
    void splitMatchesTheRuleAtEveryPlace()
    {
        // A plain reference reader: it holds the start of the current line and cuts there at the
        // next end, so the result does not depend on any step width.
        const auto byTheRule = [](const QByteArray& bytes) {
            Lines lines;
            qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
            qsizetype start = i;
            while (i < bytes.size()) {
                if (bytes[i] != '\r' && bytes[i] != '\n') {
                    ++i;
                    continue;
                }
                lines << bytes.mid(start, i - start);
                // A CR is stepped over first, then an LF if one follows. This moves past CR LF by
                // two bytes, and past a single CR or a single LF by one.
                if (bytes[i] == '\r')
                    ++i;
                if (i < bytes.size() && bytes[i] == '\n')
                    ++i;
                start = i;
            }
            // Bytes after the last end form one more line; a text that stops at an end does not
            // get an empty line added.
            if (start < bytes.size())
                lines << bytes.mid(start);
            return lines;
        };
        // CR and LF are listed twice, so half of the picks are line ends. That makes pairs, runs
        // of ends and short lines frequent.
        static const char kBytes[] = {'a', 'b', ' ', '\0', '\r', '\n', '\r', '\n'};
        QRandomGenerator random(2027);
        for (int round = 0; round < 3000; ++round) {
            // One round in five starts with the mark, which shifts the lines by three bytes
            // against the start of the text.
            QByteArray bytes = round % 5 == 0 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
            const int size = random.bounded(300);
            for (int i = 0; i < size; ++i)
                bytes += kBytes[random.bounded(int(sizeof kBytes))];
            ConfigLineList list;
            list.SetText(bytes);
            const Lines expected = byTheRule(bytes);
            // TextSize is compared with the real length of Text as well, so a size kept or
            // computed apart from the bytes cannot drift from them.
            if (list.Lines() != expected || list.TextSize() != list.Text().size())
                QFAIL(qPrintable(QStringLiteral("bytes %1").arg(QString::fromLatin1(bytes.toHex()))));
        }
    }

    // Reading takes one pass in every line-end style: a few million lines
    // of CR alone, of LF alone, or of the three mixed, read within twice
    // the time of the same lines with CR LF.
    void readingIsLinear_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("LF") << QByteArray("\n");
        // The empty end selects the mixed style in the text builder below.
        QTest::newRow("CR, LF and CR LF mixed") << QByteArray();
    }
    void readingIsLinear()
    {
        QFETCH(QByteArray, end);
        constexpr int kLines = 3000000;
        const auto text = [](const QByteArray& lineEnd) {
            QByteArray bytes;
            // A line takes at most three bytes, "a" and CR LF, so the buffer does not grow while
            // the text is built.
            bytes.reserve(qsizetype(kLines) * 3);
            static const QByteArray mixed[] = {"\r", "\n", "\r\n"};
            // The "a" before each end keeps a CR apart from the LF of the next line. Without it
            // the two would merge and the count would fall below kLines.
            for (int i = 0; i < kLines; ++i)
                bytes.append('a').append(lineEnd.isEmpty() ? mixed[i % 3] : lineEnd);
            return bytes;
        };
        // The best of some runs, so that a busy machine's pauses count less.
        const auto fastest = [](const QByteArray& bytes) {
            qint64 best = std::numeric_limits<qint64>::max();
            for (int run = 0; run < 3; ++run) {
                // A fresh list for each run, so that no run profits from memory or lines left by
                // the one before.
                ConfigLineList list;
                QElapsedTimer clock;
                clock.start();
                list.SetText(bytes);
                best = std::min(best, clock.nsecsElapsed());
                // A wrong line count gives -1, which the check for positive times turns into a
                // failure; a fast but wrong reading cannot pass.
                if (list.Count() != kLines)
                    return qint64(-1);
            }
            return best;
        };
        const qint64 crLf = fastest(text("\r\n"));
        const qint64 other = fastest(text(end));
        QVERIFY(crLf > 0 && other > 0);
        qInfo("3,000,000 lines: CR LF %.1f ms, this style %.1f ms", crLf / 1e6, other / 1e6);
        // The limit is relative to CR LF on the same machine in the same run, so it needs no fixed
        // time that would depend on the hardware.
        QVERIFY2(other <= 2 * crLf, qPrintable(QStringLiteral("%1 ns against %2 ns").arg(other).arg(crLf)));
    }

    // A UTF-8 byte order mark before the first line is no part of its key:
    // the key is found, written over in place (not appended a second time),
    // and the mark stays where it was.
    void byteOrderMarkIsKeptAndIgnored()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        // The mark is a literal of its own because the "F" of FrameSkip would otherwise continue
        // the hexadecimal escape.
        WriteAll(path,
                 "\xEF\xBB\xBF"
                 "FrameSkip = 3\r\n; mine\n");
        ConfigLineList list;
        list.LoadFromFile(path);
        QVERIFY(list.HasByteOrderMark());
        QCOMPARE(list.GetInt("FrameSkip", 0), 3);
        const ConfigKeyValue values[] = {{"FrameSkip", "5"}, {"Sound", "1"}};
        list.SetValues(values);
        QCOMPARE(list.Lines(), (Lines{"FrameSkip = 5", "; mine", "Sound = 1"}));
        list.SaveToFile(path);
        const QByteArray saved = "\xEF\xBB\xBF"
                                 "FrameSkip = 5\r\n; mine\r\nSound = 1\r\n";
        QCOMPARE(ReadAll(path), saved);
        QCOMPARE(list.Text(), saved);
        // The size counts the three bytes of the mark too, although Lines does not show them.
        QCOMPARE(list.TextSize(), saved.size());
        ConfigLineList again;
        again.LoadFromFile(path);
        QCOMPARE(again.Lines(), list.Lines());
        // Clearing drops the mark along with the lines; otherwise text built later would start
        // with it.
        again.Clear();
        QVERIFY(!again.HasByteOrderMark());
    }

    void split()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Lines, expected);
        ConfigLineList list;
        // A line is there beforehand, so the test fails if SetText adds to the old lines instead
        // of replacing them.
        list.Assign({"old"});
        list.SetText(bytes);
        QCOMPARE(list.Lines(), expected);
    }

    // Lines read from one text share one buffer that the list keeps, yet
    // each behaves as a line of its own: a copy is NUL-terminated, a changed
    // line changes no other, and the lines outlive the list they came from.
    void loadedLinesAreIndependent()
    {
        ConfigLineList list;
        list.SetText("first\r\nsecond\rthird\n\nlast");
        // In the loaded text a CR or LF follows most lines, not a NUL, so a line handed out as a
        // QByteArray must come with a terminator of its own.
        for (const QByteArray& line : list.Lines())
            QCOMPARE(line.constData()[line.size()], '\0');
        QCOMPARE(list.Lines()[1].toInt(), 0);
        // The number must end with its line: 12 is read, with nothing of the 34 that follows it in
        // the text.
        list.SetText("12\r\n34\n");
        QCOMPARE(list.Lines()[0].toInt(), 12);

        list.SetText("alpha\nbeta = 1\ngamma");
        // Read from one buffer: each line starts behind the end of the one before.
        const char* const gamma = list.Line(2).data();
        // "alpha" has five bytes and its LF one, which gives 6; "beta = 1" has eight and its LF
        // one, which gives 9.
        QVERIFY(list.Line(1).data() == list.Line(0).data() + 6);
        QVERIFY(gamma == list.Line(1).data() + 9);
        // Taken before the line is changed and kept until both lists have let go of the text, to
        // show that it depends on neither.
        QByteArray beta = list.Lines()[1];

        // Copies handed out are the caller's; changing them changes no line.
        QList<QByteArray> copies = list.Lines();
        copies[0].append("-more");
        copies[0][0] = 'A';
        QCOMPARE(list.Lines(), (Lines{"alpha", "beta = 1", "gamma"}));

        // A changed line gets bytes of its own; the others stay where they were.
        list.SetValue("beta", "2");
        QCOMPARE(list.Lines(), (Lines{"alpha", "beta = 2", "gamma"}));
        // The same address as before: changing one line must not move or copy the line after it.
        QVERIFY(list.Line(2).data() == gamma);

        // The lines survive the list being copied and the original cleared.
        ConfigLineList copy = list;
        list.Clear();
        QCOMPARE(list.Count(), qsizetype(0));
        QCOMPARE(copy.Lines(), (Lines{"alpha", "beta = 2", "gamma"}));
        QCOMPARE(copy.Line(2).toByteArray(), QByteArray("gamma"));
        // The original is cleared already, so this drops the last list that held the loaded lines,
        // and beta must still read as before.
        copy = ConfigLineList();
        QCOMPARE(beta, QByteArray("beta = 1"));
        beta.append(QByteArray(1000, 'x')); // the last user of the loaded bytes
        beta.prepend("<");
        QCOMPARE(beta, "<beta = 1" + QByteArray(1000, 'x'));

        // Lines assigned replace the loaded ones.
        list.SetText("x\ny");
        // The copies were changed above, so the list takes over "Alpha-more"; a line appended
        // afterwards must work on assigned lines as on loaded ones.
        list.Assign(copies);
        QCOMPARE(list.Lines(), (Lines{"Alpha-more", "beta = 1", "gamma"}));
        list.Append("delta");
        QCOMPARE(list.Line(3).toByteArray(), QByteArray("delta"));
        QCOMPARE(list.Text(), QByteArray("Alpha-more\r\nbeta = 1\r\ngamma\r\ndelta\r\n"));
    }

    // Each Apply writes the same lines again: written over a thousand
    // times, they are the last written, the text and its size follow, and a
    // copy taken on the way keeps the lines it had.
    void linesWrittenOverAndOver()
    {
        ConfigLineList list;
        list.SetText("; head\r\nA = 0\nkeep\r\nB = 0\r\n");
        ConfigLineList copy;
        for (int round = 1; round <= 1000; ++round) {
            list.SetValue("A", QByteArray::number(round));
            list.SetValue("B", QByteArray::number(-round));
            // The value runs through lengths 0 to 6, so this line keeps growing and shrinking and
            // is at times empty. It is appended in the first round and written over from then on.
            list.SetValue("C", QByteArray(round % 7, 'c'));
            // Taken after the three writes of round 500. The 500 rounds that follow must not reach
            // the copy, even where both lists share memory.
            if (round == 500)
                copy = list;
        }
        // 1000 % 7 is 6, so the last value of C is six letters; in the copy 500 % 7 gives three.
        const QByteArray text = "; head\r\nA = 1000\r\nkeep\r\nB = -1000\r\nC = " + QByteArray(1000 % 7, 'c') + "\r\n";
        QCOMPARE(list.Text(), text);
        QCOMPARE(list.TextSize(), text.size());
        QCOMPARE(copy.Lines(), (Lines{"; head", "A = 500", "keep", "B = -500", "C = " + QByteArray(500 % 7, 'c')}));
        QCOMPARE(copy.TextSize(), copy.Text().size());
    }

    // Save writes in pieces; lines of any length, also longer than a piece,
    // come out exactly as Text() gives them.
    void saveOfLargeList()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        ConfigLineList list;
        QRandomGenerator random(99);
        // Every 97th line may have up to 69999 bytes and the others at most 59, so short and long
        // lines meet in many ways. The line of 200000 bytes comes last.
        for (int i = 0; i < 5000; ++i)
            list.Append(QByteArray(random.bounded(i % 97 == 0 ? 70000 : 60), char('a' + i % 26)));
        list.Append(QByteArray(200000, 'z'));
        list.SaveToFile(path);
        QCOMPARE(ReadAll(path), list.Text());
    }

    void textEndsEveryLineWithCrLf()
    {
        QCOMPARE(ListOf({}).Text(), QByteArray());
        // An empty line still gets its end: the text is "a" and CR LF, CR LF, then NUL, "b" and CR
        // LF, nine bytes in all.
        QCOMPARE(ListOf({"a", "", QByteArray("\0b", 2)}).Text(), QByteArray("a\r\n\r\n\0b\r\n", 9));
    }

    void findKey_data()
    {
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("case and spacing") << Lines{"x", "   frameskip=3"} << QByteArray("FrameSkip") << qsizetype(1);
        // A semicolon as the first character after blanks makes the line a comment, so the key in
        // it is passed over.
        QTest::newRow("indented comment skipped")
            << Lines{"  ;FrameSkip = 5", "FrameSkip = 2"} << QByteArray("FrameSkip") << qsizetype(1);
        // With a key given twice, the first line counts for finding, and so also for reading and
        // writing.
        QTest::newRow("first of two") << Lines{"Stereo = 1", "Stereo = 0"} << QByteArray("Stereo") << qsizetype(0);
        QTest::newRow("key alone") << Lines{"Stereo"} << QByteArray("Stereo") << qsizetype(0);
        // Blanks and control bytes at the end of the line do not belong to the key.
        QTest::newRow("key, trailing control bytes") << Lines{"Stereo \x01\t"} << QByteArray("stereo") << qsizetype(0);
        QTest::newRow("tab after key") << Lines{"Stereo\t1"} << QByteArray("Stereo") << qsizetype(0);
        // The key must be matched whole: "SoundRate" starts with "Sound" but goes on, so the
        // search moves to the next line.
        QTest::newRow("longer key first") << Lines{"SoundRate = 3", "Sound = 1"} << QByteArray("Sound") << qsizetype(1);
        QTest::newRow("only longer key") << Lines{"SoundRate = 3"} << QByteArray("Sound") << qsizetype(-1);
        // Unlike at the end of a line, a control byte between the key and the equals sign makes it
        // another key.
        QTest::newRow("inner control byte") << Lines{"Sound\x01=1"} << QByteArray("Sound") << qsizetype(-1);
        QTest::newRow("padded key") << Lines{"Sound = 1"} << QByteArray("  sound\t") << qsizetype(0);
        // A key of blanks finds nothing, although the second line has nothing before its equals
        // sign.
        QTest::newRow("blank key") << Lines{"", " = 1", "x"} << QByteArray(" \t") << qsizetype(-1);
        QTest::newRow("key not at start") << Lines{"MySound = 1"} << QByteArray("Sound") << qsizetype(-1);
        // Case is ignored for ASCII letters only. E9 and C9 are the two cases of one letter in
        // Latin-1, but here they are different bytes.
        QTest::newRow("accented letters not folded") << Lines{"K\xe9Y = 1"} << QByteArray("k\xc9y") << qsizetype(-1);
    }

    void findKey()
    {
        QFETCH(Lines, lines);
        QFETCH(QByteArray, key);
        QFETCH(qsizetype, expected);
        const ConfigLineList list = ListOf(lines);
        QCOMPARE(list.FindKey(key), expected);
        // -2 is neither an index nor the -1 for "not found", so a result that FindKeys does not
        // write fails the comparison.
        qsizetype batch = -2;
        const QByteArrayView keys[] = {QByteArrayView(key)};
        list.FindKeys(keys, std::span<qsizetype>(&batch, 1));
        QCOMPARE(batch, expected);
    }

    void getValue_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("value");
        // 7 is the default that the test passes to GetInt, so a 7 in this column means that the
        // value is not a number.
        QTest::addColumn<qint32>("number");
        QTest::newRow("upper-cased") << QByteArray("Key = c:\\games\\roms") << QByteArray("C:\\GAMES\\ROMS") << 7;
        // The value starts after the first equals sign, and later ones belong to it.
        QTest::newRow("first equals") << QByteArray("Key = A=B") << QByteArray("A=B") << 7;
        // Without an equals sign the whole trimmed line is the value, here the key itself in upper
        // case.
        QTest::newRow("no equals") << QByteArray("  Key  ") << QByteArray("KEY") << 7;
        // A key with nothing after its equals sign gives an empty text, not the default; only the
        // number falls back.
        QTest::newRow("empty value") << QByteArray("Key =") << QByteArray() << 7;
        QTest::newRow("blanks around") << QByteArray("key=   5   ") << QByteArray("5") << 5;
        QTest::newRow("negative") << QByteArray("Key = -1") << QByteArray("-1") << -1;
        QTest::newRow("hex") << QByteArray("Key = $10") << QByteArray("$10") << 16;
        QTest::newRow("letters") << QByteArray("Key = abc") << QByteArray("ABC") << 7;
        // The whole value must be a number; the leading 12 is not taken by itself.
        QTest::newRow("trailing letters") << QByteArray("Key = 12abc") << QByteArray("12ABC") << 7;
        QTest::newRow("inner blank") << QByteArray("Key = 1 2") << QByteArray("1 2") << 7;
        // Past the range of 32 bits the default is returned, not a value that wrapped round or was
        // cut to the limit.
        QTest::newRow("too big") << QByteArray("Key = 99999999999") << QByteArray("99999999999") << 7;
        QTest::newRow("high bytes kept") << QByteArray("Key = \xe9t\xe9") << QByteArray("\xe9T\xe9") << 7;
    }

    void getValue()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, value);
        QFETCH(qint32, number);
        // The line under test stands between a comment and a second line with the same key, so 9
        // or 8 as the result would show that the wrong line was read.
        const ConfigLineList list = ListOf({"; Key = 9", line, "Key = 8"});
        QCOMPARE(list.GetValue("Key", "default"), value);
        QCOMPARE(list.GetInt("Key", 7), number);
    }

    void missingOrBlankKeyGivesDefault()
    {
        const ConfigLineList list = ListOf({"Other = 1", " = 2"});
        // The default comes back as given, in mixed case; only a value read from a line is turned
        // to upper case.
        QCOMPARE(list.GetValue("Key", "Dflt x"), QByteArray("Dflt x"));
        QCOMPARE(list.GetInt("Key", -5), -5);
        // The line " = 2" must not answer to a blank key.
        QCOMPARE(list.GetValue("  ", "d"), QByteArray("d"));
        QCOMPARE(list.GetInt("", 3), 3);
    }

    void setValue()
    {
        ConfigLineList list =
            ListOf({"; FrameSkip = 9", "  FrameSkip=2 ; fast", "Stereo = 1", "SoundRate = 3", "Stereo = 0"});
        // The whole line is rebuilt as key, " = " and value, so the indentation and the text after
        // the old value are gone. The comment above it stays.
        list.SetValue("FrameSkip", "0");
        // The blank after the value is kept, and the second Stereo line is left alone because only
        // the first match is written.
        list.SetValue("Stereo", "1 ");
        // SoundRate is no match, so a new line is appended.
        list.SetValue("Sound", "1");
        // A blank key writes nothing, so no line " = x" turns up in the expected list.
        list.SetValue("  ", "x");
        // Key and value are written with their blanks: " Odd Key", " = " and " v " give two blanks
        // after the equals sign.
        list.SetValue(" Odd Key", " v ");
        // This finds the Sound line appended above and replaces it in place, now with the key
        // spelled as in this call.
        list.SetValue("sound", "0");
        QCOMPARE(list.Lines(),
                 (Lines{"; FrameSkip = 9", "FrameSkip = 0", "Stereo = 1 ", "SoundRate = 3", "Stereo = 0", "sound = 0",
                        " Odd Key =  v "}));
    }

    // SetValues must do exactly what SetValue does item by item, also when a
    // line just written matches a later key or replaces its first match.
    void setValuesEqualsSetValueInTurn()
    {
        // The words are chosen to collide. The key " Sound=1" with the value 0 writes " Sound=1 =
        // 0", a line that the key Sound then finds, so a batch that looked its keys up once
        // beforehand would go wrong.
        const QByteArray vocabulary[] = {"Sound", "SoundRate", "sound", "Sound Rate", " Sound=1", ";Sound",
                                         "",      "Stereo",    "X",     "x y",        "  ",       "SOUND\t2"};
        QRandomGenerator random(4711);
        for (int round = 0; round < 2000; ++round) {
            ConfigLineList base;
            const int lineCount = random.bounded(8);
            for (int i = 0; i < lineCount; ++i)
                base.Append(vocabulary[random.bounded(int(std::size(vocabulary)))]);
            QList<ConfigKeyValue> items;
            const int itemCount = random.bounded(6);
            // The value is the item's position, so a differing line tells which of the items wrote
            // it last.
            for (int i = 0; i < itemCount; ++i)
                items.append({vocabulary[random.bounded(int(std::size(vocabulary)))], QByteArray::number(i)});

            // Both ways start from a copy of the same lines, and SetValue called in turn is the
            // rule that the batch is measured against.
            ConfigLineList oneByOne = base;
            for (const ConfigKeyValue& item : items)
                oneByOne.SetValue(item.key, item.value);
            ConfigLineList batch = base;
            batch.SetValues(items);
            if (batch.Lines() != oneByOne.Lines()) {
                QByteArrayList keys;
                for (const ConfigKeyValue& item : items)
                    keys.append(item.key);
                QFAIL(qPrintable(
                    QStringLiteral("lines [%1], keys [%2]")
                        .arg(QString::fromLatin1(base.Lines().join('|')), QString::fromLatin1(keys.join('|')))));
            }
        }
    }

    // The lines of KAVRO.CFG are part of the run's state: the key
    // operations work on them, and a new run starts without lines.
    void runStateHoldsTheLines()
    {
        LauncherUtils state;
        state.ConfigLines.SetValue("Execute", "50");
        state.ConfigLines.SetValue("GameDirectory", "d:\\roms");
        QCOMPARE(state.ConfigLines.GetInt("execute", 100), 50);
        // GetValue gives upper case, while the line itself keeps the value as it was set.
        QCOMPARE(state.ConfigLines.GetValue("GameDirectory", ""), QByteArray("D:\\ROMS"));
        QCOMPARE(state.ConfigLines.Lines(), (Lines{"Execute = 50", "GameDirectory = d:\\roms"}));
        state = LauncherUtils();
        QCOMPARE(state.ConfigLines.Count(), qsizetype(0));
    }

    void loadAndSaveKeepBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        // Bytes keeps the NUL in "Weird\0Key" and what follows it. The text also has a high byte,
        // an indented line, an empty line and no end on its last line.
        const QByteArray original = Bytes("; comment \xe9\n\tFrameSkip=2\nWeird\0Key = 1\n\nSound = 0");
        WriteAll(path, original);
        ConfigLineList list;
        list.LoadFromFile(path);
        list.SetValue("Sound", "1");
        list.SaveToFile(path);
        // Only the Sound line is rebuilt; the tab and the tight "=2" of FrameSkip stay, and every
        // end is now CR LF.
        QCOMPARE(ReadAll(path), Bytes("; comment \xe9\r\n\tFrameSkip=2\r\nWeird\0Key = 1\r\n\r\nSound = 1\r\n"));
    }

    // Unchanged lines are written from the loaded text in runs; edited,
    // appended and differently ended lines break a run and resume it.
    void saveAfterEdits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("saved");
        // An empty key tells the test to save without an edit.
        QTest::newRow("no edit") << Bytes("A = 1\r\nB = 2\r\n\r\nC = 3\r\n") << QByteArray() << QByteArray()
                                 << Bytes("A = 1\r\nB = 2\r\n\r\nC = 3\r\n");
        QTest::newRow("middle line") << Bytes("A = 1\r\nB = 2\r\n\r\nC = 3\r\n") << QByteArray("B") << QByteArray("5")
                                     << Bytes("A = 1\r\nB = 5\r\n\r\nC = 3\r\n");
        QTest::newRow("first line") << Bytes("A = 1\r\nB = 2\r\n") << QByteArray("A") << QByteArray("7")
                                    << Bytes("A = 7\r\nB = 2\r\n");
        // After "C = 3" come a CR and then a CR LF, so an empty line lies between it and "D". The
        // empty line must survive the edit of the line before it.
        QTest::newRow("mixed ends") << Bytes("A = 1\r\nB = 2\nC = 3\r\r\nD") << QByteArray("C") << QByteArray("9")
                                    << Bytes("A = 1\r\nB = 2\r\nC = 9\r\n\r\nD\r\n");
        QTest::newRow("appended") << Bytes("A = 1\r\n\0\r\n") << QByteArray("Z") << QByteArray("1")
                                  << Bytes("A = 1\r\n\0\r\nZ = 1\r\n");
    }

    void saveAfterEdits()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        WriteAll(path, text);
        ConfigLineList list;
        list.LoadFromFile(path);
        if (!key.isEmpty())
            list.SetValue(key, value);
        // Text and SaveToFile are checked separately against the same bytes, so neither can hide
        // an error of the other.
        QCOMPARE(list.Text(), saved);
        list.SaveToFile(path);
        QCOMPARE(ReadAll(path), saved);
    }

    // Load then save changes nothing but the line ends, whatever the bytes.
    void roundTripOfArbitraryBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        QRandomGenerator random(20240229);
        const char special[] = {'\r', '\n', '\0', '\xff', ' ', ';', '='};
        for (int round = 0; round < 200; ++round) {
            QByteArray bytes(random.bounded(300), Qt::Uninitialized);
            // About a third of the bytes are picked from the special ones; evenly random bytes
            // would seldom put a CR next to an LF.
            for (char& c : bytes)
                c = random.bounded(3) == 0 ? special[random.bounded(int(sizeof special))] : char(random.bounded(256));
            WriteAll(path, bytes);
            ConfigLineList list;
            list.LoadFromFile(path);
            list.SaveToFile(path);
            const QByteArray saved = ReadAll(path);
            QCOMPARE(saved, WithCrLfEnds(bytes));
            QByteArray content = bytes, savedContent = saved;
            // A second check that does not lean on WithCrLfEnds: with CR and LF removed, both
            // texts must have the same bytes in the same order.
            QCOMPARE(savedContent.replace('\r', "").replace('\n', ""), content.replace('\r', "").replace('\n', ""));
        }
    }

    void failedLoadKeepsLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "missing.cfg";
        QTest::newRow("directory") << "sub";
    }

    void failedLoadKeepsLines()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // Needed by the "directory" row, where the path exists but is no file to be read.
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        const QString path = dir.filePath(name);
        ConfigLineList list = ListOf({"keep", "me"});
        try {
            list.LoadFromFile(path);
            QFAIL("no error raised");
        } catch (const FileOpenError& error) {
            // Only the start is compared, because the reason behind it differs between a missing
            // file and a directory.
            QVERIFY2(error.Message().startsWith(QStringLiteral("Cannot open file \"%1\".").arg(path)),
                     qPrintable(error.Message()));
        }
        QCOMPARE(list.Lines(), (Lines{"keep", "me"}));
    }

    void saveKeepsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        WriteAll(path, "old\n");
        const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(path, permissions));
        ListOf({"new"}).SaveToFile(path);
        QCOMPARE(ReadAll(path), QByteArray("new\r\n"));
        // Qt also reports what the current user may do, which depends on who runs the test. Those
        // bits are masked out so that owner, group and others remain.
        const auto ownerGroupOther =
            ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        QCOMPARE(QFile::permissions(path) & ownerGroupOther, permissions);
    }

    void writeProtectedFileIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        WriteAll(path, "old\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        try {
            ListOf({"new"}).SaveToFile(path);
            QFAIL("no error raised");
        } catch (const FileCreateError& error) {
            QVERIFY2(error.Message().startsWith(QStringLiteral("Cannot create file \"%1\".").arg(path)),
                     qPrintable(error.Message()));
        }
        // Making an empty file must respect the write protection as well, or it would wipe the
        // content checked next.
        QVERIFY_THROWS_EXCEPTION(FileCreateError, CreateEmptyFile(path));
        QCOMPARE(ReadAll(path), QByteArray("old\n"));
        // Hidden files are listed too, so that a temporary file left behind would be noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"KAVRO.CFG"});
    }

    // A write that fails half-way (here: the file size limit, which binds
    // root as well) leaves the old file as it was and no temporary file.
    void failedWriteLeavesOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        WriteAll(path, "old\n");
        ConfigLineList big;
        // A line has 46 bytes and its CR LF two, so 2000 of them make 96000 bytes, far beyond the
        // 4096 allowed below.
        for (int i = 0; i < 2000; ++i)
            big.Append("SomeKey = some value that makes the file large");

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default this signal ends the process when the limit is passed. Once it is ignored,
        // the write returns an error instead, which SaveToFile can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard one stays, so the process may raise the soft
        // limit again afterwards.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The outcome is stored and checked later: a failing check returns at once and would leave
        // the small limit in force for the tests that follow.
        bool raised = false;
        QString message;
        try {
            big.SaveToFile(path);
        } catch (const FileCreateError& error) {
            raised = true;
            message = error.Message();
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(raised);
        QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\".").arg(path)), qPrintable(message));
        QCOMPARE(ReadAll(path), QByteArray("old\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"KAVRO.CFG"});
    }

    // Apply writes no file that the next read would refuse: lines whose text
    // would pass the limit (here a file at the limit with LF ends, which
    // become CR LF) are refused before a byte is written; at the limit
    // exactly they are written.
    void fileLimitCoversWhatIsWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        constexpr qsizetype kLine = 1024 * 1024;
        // With 64 MiB as the limit these are 64 lines of 1 MiB each.
        const qsizetype lines = kMaxWholeFileBytes / kLine;
        QByteArray bytes;
        bytes.reserve(kMaxWholeFileBytes);
        // Each line has one byte less than 1 MiB, and its LF fills it up, so the file is exactly
        // at the limit and can still be read.
        for (qsizetype i = 0; i < lines; ++i)
            bytes.append(QByteArray(kLine - 1, 'x')).append('\n');
        WriteAll(path, bytes);
        ConfigLineList list;
        list.LoadFromFile(path);
        // One byte more for each line, because its LF becomes CR LF: 64 bytes over the limit.
        QCOMPARE(list.TextSize(), kMaxWholeFileBytes + lines);
        try {
            list.SaveToFile(path);
            QFAIL("a file larger than Lumarc reads was written");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.Message(),
                     QStringLiteral("Cannot create file \"%1\". It would be %2 bytes, more than the %3 "
                                    "bytes (64 MiB) that Lumarc reads back.")
                         .arg(path)
                         .arg(kMaxWholeFileBytes + lines)
                         .arg(kMaxWholeFileBytes));
        }
        // The old size and the lack of a second file show that the refusal left nothing
        // half-written.
        QCOMPARE(QFileInfo(path).size(), kMaxWholeFileBytes);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"KAVRO.CFG"});

        // Each line two bytes shorter: exactly at the limit with CR LF.
        QList<QByteArray> atLimit(lines, QByteArray(kLine - 2, 'y'));
        list.Assign(atLimit);
        // kLine - 2 bytes and a CR LF make 1 MiB again, so the total meets the limit exactly,
        // which is allowed.
        QCOMPARE(list.TextSize(), kMaxWholeFileBytes);
        list.SaveToFile(path);
        QCOMPARE(QFileInfo(path).size(), kMaxWholeFileBytes);
    }

    // A KAVRO.CFG that is a link to nothing is neither read nor replaced by
    // a file of its own: both say where it points.
    void danglingLinkIsRefusedWithItsTarget()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        const QString target = dir.filePath("gone/KAVRO.CFG");
        // A symbolic link can be made without its target; here even the target's directory is
        // missing.
        QVERIFY(QFile::link(target, path));
        // Reading and writing must give the same reason, so it is built once and used for both
        // messages.
        const QString cause = QStringLiteral("It is a link to \"%1\", which does not exist.").arg(target);
        ConfigLineList list = ListOf({"keep"});
        try {
            list.LoadFromFile(path);
            QFAIL("a link to nothing was read");
        } catch (const FileOpenError& error) {
            QCOMPARE(error.Message(), QStringLiteral("Cannot open file \"%1\". %2").arg(path, cause));
        }
        try {
            list.SaveToFile(path);
            QFAIL("a link to nothing was replaced");
        } catch (const FileCreateError& error) {
            QCOMPARE(error.Message(), QStringLiteral("Cannot create file \"%1\". %2").arg(path, cause));
        }
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(QFileInfo(path).symLinkTarget(), target);
        // The refused save must not have created the directory that the link points into.
        QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
    }

    // The file that replaces KAVRO.CFG has its extended attributes, its
    // access control list among them.
    void saveKeepsExtendedAttributes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        WriteAll(path, "old\n");
        const QByteArray native = QFile::encodeName(path);
        if (::setxattr(native.constData(), "user.lumarc.note", "kept", 4, 0) != 0)
            QSKIP("this file system keeps no extended attributes of users");
        // The owner rw, user 4242 r, the group r, the mask r, others r.
        const auto entry = [](quint16 tag, quint16 permissions, quint32 id) {
            // An entry takes eight bytes in little-endian order: two for the tag, two for the
            // permissions and four for the id.
            QByteArray bytes(8, '\0');
            qToLittleEndian(tag, bytes.data());
            qToLittleEndian(permissions, bytes.data() + 2);
            qToLittleEndian(id, bytes.data() + 4);
            return bytes;
        };
        QByteArray acl(4, '\0');
        qToLittleEndian(quint32(2), acl.data());
        // The kernel accepts the entries only in this order. The id counts for the named user
        // alone; the others carry 0xFFFFFFFF for no id. Four bytes of header and five entries make
        // 44 bytes.
        acl += entry(0x01, 6, 0xFFFFFFFF) + entry(0x02, 4, 4242) + entry(0x04, 4, 0xFFFFFFFF)
            + entry(0x10, 4, 0xFFFFFFFF) + entry(0x20, 4, 0xFFFFFFFF);
        // The result is remembered instead of skipping here, so the plain attribute is still
        // tested where access control lists are not supported.
        const bool withAcl =
            ::setxattr(native.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) == 0;
        struct stat before {};
        QCOMPARE(::stat(native.constData(), &before), 0);

        ListOf({"new"}).SaveToFile(path);

        struct stat after {};
        QCOMPARE(::stat(native.constData(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino); // a new file took its place
        char value[16] = {};
        // The call returns the length of the value, so 4 shows that "kept" was neither cut nor
        // extended.
        QCOMPARE(::getxattr(native.constData(), "user.lumarc.note", value, sizeof value), ssize_t(4));
        QCOMPARE(QByteArray(value, 4), QByteArray("kept"));
        if (!withAcl)
            QSKIP("this file system keeps no access control lists");
        QByteArray now(256, '\0');
        const ssize_t size = ::getxattr(native.constData(), "system.posix_acl_access", now.data(), size_t(now.size()));
        QCOMPARE(now.left(size), acl);
        // The mask takes the permission bits together with the set-id and sticky bits, and leaves
        // out the file type.
        QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    }

    // A file that memory cannot hold is said so in words, naming it, and the
    // lines stay. (Run with allocations bounded: test_config_lines_memory.)
    void outOfMemoryIsSaidInWords()
    {
        if (qEnvironmentVariableIsEmpty("LUMARC_TEST_SMALL_ALLOCATIONS"))
            QSKIP("allocations are not bounded in this run");
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray piece(1024 * 1024, 'x');
        // 48 MiB lies below the 64 MiB limit for files, so the refusal must come from memory and
        // not from the size check.
        for (int i = 0; i < 48; ++i)
            QCOMPARE(file.write(piece), piece.size());
        // Closing writes out what is still buffered, so the load below meets the file at its full
        // size.
        file.close();
        ConfigLineList list = ListOf({"keep"});
        try {
            list.LoadFromFile(path);
            QFAIL("memory held the file after all");
        } catch (const FileOpenError& error) {
            QCOMPARE(error.Message(),
                     QStringLiteral("Cannot open file \"%1\". There is not enough memory for it.").arg(path));
        }
        QCOMPARE(list.Lines(), (Lines{"keep"}));
    }

    void saveIntoMissingDirectoryFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("no/such/KAVRO.CFG");
        // The save does not create missing directories, and neither does CreateEmptyFile below.
        QVERIFY_THROWS_EXCEPTION(FileCreateError, ListOf({"a"}).SaveToFile(path));
        QVERIFY_THROWS_EXCEPTION(FileCreateError, CreateEmptyFile(path));
    }

    void createEmptyFileTruncates()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("KAVRO.CFG");
        // The file does not exist yet, so this call creates it; the second call below empties one
        // that has content.
        QVERIFY_THROWS_NO_EXCEPTION(CreateEmptyFile(path));
        QCOMPARE(QFileInfo(path).size(), 0);
        WriteAll(path, "content\n");
        QVERIFY_THROWS_NO_EXCEPTION(CreateEmptyFile(path));
        QCOMPARE(QFileInfo(path).size(), 0);
        ConfigLineList list = ListOf({"x"});
        // An empty file is a successful load with no lines, so "x" must be gone, unlike after a
        // failed load.
        list.LoadFromFile(path);
        QCOMPARE(list.Count(), qsizetype(0));
    }
};

// This main creates no application object, so the code under test has to work without one.
QTEST_APPLESS_MAIN(TestConfigLines)
#include "test_config_lines.moc"
