// What kelvanto-check makes of typed values, and its table of pins.
#include "Pins.h"
#include "Text.h"
#include "Values.h"

#include <QTest>

using namespace kelvanto::check;
using namespace std::chrono_literals;

class TestCheckValues : public QObject
{
    Q_OBJECT

private slots:
    // A port address as the window's address field takes it, and as
    // kelvanto-check's commands take it.
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("LPT1") << "378" << 0x378;
        QTest::newRow("lower case with h") << "3bch" << 0x3BC;
        QTest::newRow("upper-case H") << "278H" << 0x278;
        QTest::newRow("one digit") << "1" << 1;
        QTest::newRow("top of the I/O space") << "FFFF" << 0xFFFF;
        QTest::newRow("leading zeros, four digits") << "0378" << 0x378;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("five digits") << "10000" << -1;
        QTest::newRow("five digits with zeros") << "00378" << -1;
        QTest::newRow("0x prefix") << "0x378" << -1;
        QTest::newRow("plus") << "+378" << -1;
        QTest::newRow("minus") << "-378" << -1;
        QTest::newRow("space before") << " 378" << -1;
        QTest::newRow("space after") << "378 " << -1;
        QTest::newRow("not hex") << "37G" << -1;
        QTest::newRow("h alone") << "h" << -1;
        QTest::newRow("two h") << "378hh" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const std::string bytes = text.toStdString();
        const auto parsed = ParseAddress(bytes);
        QCOMPARE(parsed ? int(*parsed) : -1, value);
        if (parsed)
            QCOMPARE(ParseAddress(AddressText(*parsed)), parsed); // what is written reads back
    }

    void bytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("hex with 0x") << "0x5A" << 0x5A;
        QTest::newRow("hex with 0X, lower case") << "0X5a" << 0x5A;
        QTest::newRow("hex with h") << "5Ah" << 0x5A;
        QTest::newRow("hex with H, one digit") << "FH" << 0x0F;
        QTest::newRow("binary") << "0b01011010" << 0x5A;
        QTest::newRow("decimal") << "90" << 90;
        QTest::newRow("decimal 0") << "0" << 0;
        QTest::newRow("decimal 255") << "255" << 255;
        QTest::newRow("decimal 256") << "256" << -1;
        QTest::newRow("hex 100h") << "100h" << -1;
        QTest::newRow("binary of nine bits") << "0b100000000" << -1;
        QTest::newRow("binary digit 2") << "0b102" << -1;
        QTest::newRow("hex without digits") << "0x" << -1;
        QTest::newRow("h alone") << "h" << -1;
        QTest::newRow("hex digits without a mark") << "5A" << -1;
        QTest::newRow("sign") << "-1" << -1;
        QTest::newRow("plus") << "+1" << -1;
        QTest::newRow("space") << " 1" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void bytes()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const auto parsed = ParseByte(text.toStdString());
        QCOMPARE(parsed ? int(*parsed) : -1, value);
    }

    void durations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ns"); // -1: refused
        QTest::newRow("ns") << "100ns" << qint64(100);
        QTest::newRow("us") << "200us" << qint64(200'000);
        QTest::newRow("ms") << "5ms" << qint64(5'000'000);
        QTest::newRow("s") << "2s" << qint64(2'000'000'000);
        QTest::newRow("fraction") << "1.5ms" << qint64(1'500'000);
        QTest::newRow("fraction below a ns") << "1.0005ns" << qint64(1);
        QTest::newRow("a day") << "86400s" << qint64(86'400'000'000'000);
        QTest::newRow("over a day") << "86401s" << qint64(-1);
        QTest::newRow("huge") << "99999999999999999999s" << qint64(-1);
        QTest::newRow("zero") << "0ms" << qint64(-1);
        QTest::newRow("no unit") << "5" << qint64(-1);
        QTest::newRow("unknown unit") << "5m" << qint64(-1);
        QTest::newRow("upper case unit") << "5MS" << qint64(-1);
        QTest::newRow("dot without fraction") << "5.ms" << qint64(-1);
        QTest::newRow("negative") << "-5ms" << qint64(-1);
        QTest::newRow("unit alone") << "ms" << qint64(-1);
    }
    void durations()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ns);
        const auto parsed = ParseDuration(text.toStdString());
        QCOMPARE(parsed ? qint64(parsed->count()) : qint64(-1), ns);
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("ns");
        QTest::addColumn<QString>("text");
        QTest::newRow("below a microsecond") << qint64(850) << "850 ns";
        QTest::newRow("a microsecond") << qint64(1'000) << "1.0 us";
        QTest::newRow("microseconds") << qint64(200'449) << "200.4 us";
        QTest::newRow("would round to 1000.0 us") << qint64(999'960) << "1.000 ms";
        QTest::newRow("milliseconds") << qint64(5'003'200) << "5.003 ms";
        QTest::newRow("would round to 1000.000 ms") << qint64(999'999'600) << "1.000 s";
        QTest::newRow("seconds") << qint64(2'000'000'000) << "2.000 s";
    }
    void durationText()
    {
        QFETCH(qint64, ns);
        QTEST(QString::fromStdString(DurationText(std::chrono::nanoseconds(ns))), "text");
    }

    // The connector as the window's picture draws it: each pin's register bit
    // and the four lines the port inverts.
    void pins()
    {
        QString inverted;
        int perRegister[3] = {};
        for (const Pin &pin : SignalPins) {
            QCOMPARE(FindPin(pin.number), &pin);
            ++perRegister[int(pin.reg)];
            if (pin.inverted)
                inverted += QString::number(pin.number) + u' ';
        }
        QCOMPARE(inverted, QStringLiteral("1 11 14 17 "));
        QCOMPARE(perRegister[int(Register::Data)], 8);
        QCOMPARE(perRegister[int(Register::Status)], 5);
        QCOMPARE(perRegister[int(Register::Command)], 4);
        QCOMPARE(FindPin(0), nullptr);
        QCOMPARE(FindPin(18), nullptr);
        QCOMPARE(FindPin(25), nullptr);

        const Pin &strobe = *FindPin(1); // Command bit 0, inverted
        QVERIFY(PinHigh(strobe, 0xCC));
        QCOMPARE(WithPin(strobe, 0xCC, false), 0xCD);
        QCOMPARE(WithPin(strobe, 0xCD, true), 0xCC);
        const Pin &ack = *FindPin(10); // Status bit 6
        QVERIFY(PinHigh(ack, 0x40));
        QVERIFY(!PinHigh(ack, 0xBF));
        const Pin &d7 = *FindPin(9);
        QCOMPARE(WithPin(d7, 0x00, true), 0x80);
    }
};

QTEST_APPLESS_MAIN(TestCheckValues)
#include "tst_checkvalues.moc"
