/*
 * Pins down how text is read as a 32-bit number and how it is trimmed and put in upper case. The
 * strict number reader reports a refusal as an empty optional, while the registry count reader
 * turns whatever it cannot read into 0. Most rows sit at the edge of a rule: the limits of the
 * range, a lone prefix, or a character just outside a to z. The byte and QString forms are both
 * exercised.
 */
#include "core/TextRules.h"

#include <QTest>

using namespace lumarc;

// addColumn accepts only types known to the meta-type system, so the optional must be declared
// before it can be a column.
Q_DECLARE_METATYPE(std::optional<qint32>)

class TestTextRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseInteger_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<qint32>>("expected");
        // An empty optional stands for refused text, which keeps a refusal apart from a valid 0.
        const std::optional<qint32> fails;
        QTest::newRow("decimal") << QByteArray("42") << std::optional<qint32>(42);
        QTest::newRow("plus") << QByteArray("+7") << std::optional<qint32>(7);
        QTest::newRow("minus") << QByteArray("-1") << std::optional<qint32>(-1);
        QTest::newRow("leading zeros") << QByteArray("007") << std::optional<qint32>(7);
        QTest::newRow("max") << QByteArray("2147483647") << std::optional<qint32>(2147483647);
        QTest::newRow("min") << QByteArray("-2147483648") << std::optional<qint32>(INT32_MIN);
        QTest::newRow("above max") << QByteArray("2147483648") << fails;
        QTest::newRow("below min") << QByteArray("-2147483649") << fails;
        QTest::newRow("far too big") << QByteArray("99999999999") << fails;
        QTest::newRow("hex") << QByteArray("$10") << std::optional<qint32>(16);
        QTest::newRow("hex lower") << QByteArray("$ff") << std::optional<qint32>(255);
        // Hex digits give the 32-bit pattern, not a magnitude: all ones reads as -1, and $80000000
        // as the smallest value. In decimal, 2147483648 is refused although it is the same
        // pattern.
        QTest::newRow("hex all ones") << QByteArray("$FFFFFFFF") << std::optional<qint32>(-1);
        QTest::newRow("hex top bit") << QByteArray("$80000000") << std::optional<qint32>(INT32_MIN);
        // The limit is on the value, not on the number of digits. These nine digits give 16, while
        // the nine in the next row need 33 bits.
        QTest::newRow("hex leading zeros") << QByteArray("$000000010") << std::optional<qint32>(16);
        QTest::newRow("hex 33 bits") << QByteArray("$100000000") << fails;
        QTest::newRow("dollar alone") << QByteArray("$") << fails;
        QTest::newRow("sign before dollar") << QByteArray("-$1") << fails;
        QTest::newRow("plus before dollar") << QByteArray("+$1") << fails;
        QTest::newRow("empty") << QByteArray() << fails;
        QTest::newRow("sign alone") << QByteArray("-") << fails;
        QTest::newRow("letters") << QByteArray("abc") << fails;
        QTest::newRow("trailing letters") << QByteArray("12abc") << fails;
        QTest::newRow("inner blank") << QByteArray("1 2") << fails;
        QTest::newRow("leading blank") << QByteArray(" 5") << fails;
        QTest::newRow("trailing blank") << QByteArray("5 ") << fails;
        QTest::newRow("hex digit in decimal") << QByteArray("1F") << fails;
        QTest::newRow("C hex prefix") << QByteArray("0x10") << fails;
        // The explicit length keeps the NUL in the array; without it the text would be a plain "5"
        // and pass.
        QTest::newRow("NUL after digits") << QByteArray("5\0", 2) << fails;
    }

    void parseInteger()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<qint32>, expected);
        // The same text goes through both overloads, which must agree.
        QCOMPARE(ParseIntegerText(QByteArrayView(text)), expected);
        QCOMPARE(ParseIntegerText(QString::fromLatin1(text)), expected);
    }

    void parseIntegerRejectsWideCharacters()
    {
        // A character beyond Latin-1 whose low byte is a digit must not pass as one.
        QCOMPARE(ParseIntegerText(QString(QChar(0x0131))), std::nullopt);
        // The low byte of U+0130 is 0x30, the digit 0, so cutting characters to bytes would read
        // this as 10.
        QCOMPARE(ParseIntegerText(QStringLiteral("1") + QChar(0x0130)), std::nullopt);
    }

    // The result is a plain number, so a caller cannot tell unreadable text from a stored 0.
    void registryCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("decimal") << "3" << 3;
        // The 0x prefix is accepted here, though ParseIntegerText refuses it.
        QTest::newRow("C hex") << "0x2" << 2;
        QTest::newRow("C hex upper X") << "0X1f" << 31;
        QTest::newRow("C hex all ones") << "0xFFFFFFFF" << -1;
        QTest::newRow("prefix alone") << "0x" << 0;
        QTest::newRow("C hex bad digit") << "0xg" << 0;
        // After 0x only hex digits count; a sign there makes the whole text 0.
        QTest::newRow("C hex with sign") << "0x-1" << 0;
        QTest::newRow("dollar hex") << "$10" << 16;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void registryCount()
    {
        QFETCH(QString, text);
        QFETCH(qint32, expected);
        QCOMPARE(ParseRegistryCount(text), expected);
    }

    // The length 11 in the first check takes in the literal's closing NUL, so a NUL has to go from
    // each end.
    void trimAndUpper()
    {
        // Codes 0 to 32 go from both ends only; only a to z change case.
        QCOMPARE(TrimText(QByteArrayView("\0\t\x1f a b \r\n", 11)), QByteArray("a b"));
        QCOMPARE(TrimText(QByteArrayView(" \x7f ")), QByteArray("\x7f"));
        QCOMPARE(TrimText(QStringLiteral("\t x \n")), QStringLiteral("x"));
        // The no-break space stays although Unicode counts it as white space, since its code is
        // above 32.
        QCOMPARE(TrimText(QStringLiteral(" \u00a0 ")), QStringLiteral("\u00a0"));
        // The four signs are the direct neighbours of a to z and A to Z, which catches a range
        // that is off by one. The byte e9 must pass unchanged.
        QCOMPARE(UpperText(QByteArrayView("az\xe9{`@[")), QByteArray("AZ\xe9{`@["));
        QCOMPARE(UpperText(QStringLiteral("c:\\r\u00e9m")), QStringLiteral("C:\\R\u00e9M"));
    }
};

QTEST_APPLESS_MAIN(TestTextRules)
#include "test_text_rules.moc"
