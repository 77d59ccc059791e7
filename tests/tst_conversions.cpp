// The text conversions, as tables, and the round trips the window relies on.
#include "uGeneral.h"

#include <QTest>

// Checks the conversions between numbers and text as plain functions, without a window or a port.
// Most tests come as a pair: a `_data` method fills a table, and the method of the same name runs
// once per row and compares the return value with the row's "result" column. The last test chains
// the conversions over the byte values 0 to 255. No state passes between tests, so rows can be
// added or reordered freely.
class TestConversions : public QObject
{
    Q_OBJECT

private slots:
    // With `right` false the fill goes in front, with true behind: "7" to length 3 gives "700". A
    // length at or below the text's own, even a negative one, returns the text unchanged.
    void padStr_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QChar>("fill");
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("result");
        QTest::newRow("one digit to two") << "A" << 2 << QChar('0') << false << "0A";
        QTest::newRow("already long enough") << "FF" << 2 << QChar('0') << false << "FF";
        QTest::newRow("longer is never cut") << "378" << 2 << QChar('0') << false << "378";
        QTest::newRow("bits to eight") << "101" << 8 << QChar('0') << false << "00000101";
        QTest::newRow("empty to two") << "" << 2 << QChar('0') << false << "00";
        QTest::newRow("empty to eight") << "" << 8 << QChar('0') << false << "00000000";
        QTest::newRow("fill on the right") << "7" << 3 << QChar('0') << true << "700";
        QTest::newRow("zero length") << "7" << 0 << QChar('0') << false << "7";
        QTest::newRow("negative length") << "7" << -5 << QChar('0') << true << "7";
        QTest::newRow("other fill") << "ab" << 4 << QChar('*') << false << "**ab";
    }
    void padStr()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QChar, fill);
        QFETCH(bool, right);
        QTEST(PadStr(text, length, fill, right), "result");
    }

    void intToBinStr_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("result");
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("5") << 5 << "101";
        QTest::newRow("128") << 128 << "10000000";
        QTest::newRow("255") << 255 << "11111111";
        QTest::newRow("negative: the 32-bit pattern") << -1 << QString(32, '1');
    }
    void intToBinStr()
    {
        QFETCH(int, value);
        QTEST(IntToBinStr(value), "result");
    }

    // A character that is not a hex digit counts as 0 but keeps its place: "1G" is 1*16 + 0 = 16,
    // and "1 2" is 1*256 + 0 + 2 = 258. Beyond eight digits the last eight decide, so "123456789"
    // gives 23456789h = 591751049.
    void hexStrToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("FF") << "FF" << 255;
        QTest::newRow("378") << "378" << 888;
        QTest::newRow("lower case") << "3bc" << 956;
        QTest::newRow("leading zero") << "0A" << 10;
        QTest::newRow("bad last digit keeps its place") << "1G" << 16;
        QTest::newRow("bad first digit") << "G1" << 1;
        QTest::newRow("space") << "1 2" << 258;
        QTest::newRow("FFFF") << "FFFF" << 65535;
        QTest::newRow("eight digits wrap negative") << "FFFFFFFF" << -1;
        QTest::newRow("8 at the top") << "80000000" << int(0x80000000u);
        QTest::newRow("ninth digit adds nothing") << "123456789" << 591751049;
        QTest::newRow("sixteen digits") << "FFFFFFFF00000001" << 1;
        QTest::newRow("seventeen digits") << "1FFFFFFFF00000002" << 2;
        QTest::newRow("300 digits") << QString(300, 'F') << -1;
        QTest::newRow("non-ASCII letter") << "1Á" << 16;
        QTest::newRow("full-width digit") << QString::fromUtf16(u"\uFF11") << 0;
    }
    void hexStrToInt()
    {
        QFETCH(QString, text);
        QTEST(HexStrToInt(text), "result");
    }

    // The column is unsigned, so that the largest row arrives as 4294967295 and not as -1.
    void intToHexStr_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("result");
        QTest::newRow("0") << 0u << "0";
        QTest::newRow("12: no leading zero") << 12u << "C";
        QTest::newRow("255") << 255u << "FF";
        QTest::newRow("888") << 888u << "378";
        QTest::newRow("956") << 956u << "3BC";
        QTest::newRow("largest") << 4294967295u << "FFFFFFFF";
    }
    void intToHexStr()
    {
        QFETCH(uint, value);
        QTEST(IntToHexStr(value), "result");
    }

    // Values below 16 give a single hex digit, so both the bare and the padded form must read back
    // to the same number.
    void everyByteRoundTrips()
    {
        for (int v = 0; v <= 255; ++v) {
            const QString hex = IntToHexStr(uint32_t(v));
            QCOMPARE(HexStrToInt(hex), v);
            QCOMPARE(HexStrToInt(PadStr(hex, 2, u'0', false)), v);
            // The highest bit comes first in the text, so bit n stands at index 7 - n: for 5,
            // "00000101", bit 2 is at index 5.
            const QString bits = PadStr(IntToBinStr(v), 8, u'0', false);
            QCOMPARE(bits.size(), 8);
            for (int bit = 0; bit < 8; ++bit)
                QCOMPARE(bits.at(7 - bit), QChar((v >> bit) & 1 ? '1' : '0'));
        }
    }
};

// No application object is created, as nothing here needs an event loop or widgets.
QTEST_APPLESS_MAIN(TestConversions)
#include "tst_conversions.moc"
