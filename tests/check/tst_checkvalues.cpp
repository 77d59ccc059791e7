// What kelvanto-check makes of typed values, and its table of pins.
#include "Pins.h"
#include "PortAddress.h"
#include "Values.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::check;
using namespace std::chrono_literals;

// Runs typed text through the parsers for addresses, bytes, durations, counts, pins and levels,
// and checks both the number each gives and the words it refuses with. Qt Test calls a function
// ending in _data first to fill the rows, then its namesake once per row, so column names and
// types must match what QFETCH asks for. In the parsing tables -1 marks a refusal, since no
// accepted value is negative. The tests without rows walk whole value ranges and the pin table. No
// state passes between tests, so they can run in any order.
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
        // ParseAddress takes the full 16 bits, while ParseAddressNumber, tested further down,
        // stops at FFFDh. In return, that one takes a 0x prefix and more than four digits, both
        // refused here, so the two parsers can't stand in for each other.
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
        // Widening to int keeps a refusal apart from the top address: in 16 bits, -1 and 0xFFFF
        // would be the same value.
        QCOMPARE(parsed ? int(*parsed) : -1, value);
        if (parsed)
            QCOMPARE(ParseAddress(AddressText(*parsed)), parsed); // what is written reads back
    }

    // Every value a user types, by kind, through its one parser: what it
    // takes, and what it says of what it refuses.
    void values_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value"); // -1: refused
        QTest::addColumn<QString>("says"); // in the complaint
        // A row that leaves out the last argument has nothing to find in the complaint. For an
        // accepted value, values() still requires the complaint to be empty.
        const auto row = [](const char *tag, const char *kind, const char *text, qint64 value, const char *says = "") {
            QTest::newRow(tag) << kind << text << value << says;
        };
        row("byte: hex with 0x", "byte", "0x5A", 0x5A);
        row("byte: hex with 0X, lower case", "byte", "0X5a", 0x5A);
        row("byte: hex with h", "byte", "5Ah", 0x5A);
        row("byte: hex with h, lower case", "byte", "5ah", 0x5A);
        row("byte: hex with H, one digit", "byte", "FH", 0x0F);
        // The h at the end decides before the 0B at the start does. Read as binary, 0Bh would have
        // no digits, and 0B0h would be 0 followed by a stray h instead of B0h.
        row("byte: 0Bh is hex, not binary", "byte", "0Bh", 0x0B);
        row("byte: 0B0h", "byte", "0B0h", 0xB0);
        row("byte: 0bfh", "byte", "0bfh", 0xBF);
        row("byte: binary", "byte", "0b01011010", 0x5A);
        row("byte: binary, 0B", "byte", "0B1", 1);
        row("byte: decimal", "byte", "90", 90);
        row("byte: decimal 0", "byte", "0", 0);
        row("byte: decimal 255", "byte", "255", 255);
        row("byte: decimal 256", "byte", "256", -1, "256 is more than a byte holds");
        row("byte: hex 100h", "byte", "100h", -1, "more than a byte");
        // Twenty hex digits are 80 bits, more than a 64-bit integer holds. The parser has to
        // notice the excess while it reads, and still say that the value is too large, not that it
        // is malformed.
        row("byte: 20 hex digits", "byte", "0xFFFFFFFFFFFFFFFFFFFF", -1, "more than a byte");
        row("byte: binary of nine bits", "byte", "0b100000000", -1, "more than a byte");
        row("byte: binary digit 2", "byte", "0b102", -1, "not a byte: 0b102");
        row("byte: hex without digits", "byte", "0x", -1, "not a byte");
        row("byte: h alone", "byte", "h", -1, "not a byte");
        // Without 0x or h the text is read as decimal, so the A is a wrong digit. The parser
        // doesn't guess hex from the letters.
        row("byte: hex digits without a mark", "byte", "5A", -1, "not a byte");
        row("byte: 0x and h", "byte", "0x5Ah", -1, "not a byte");
        row("byte: sign", "byte", "-1", -1, "not a byte");
        row("byte: plus", "byte", "+1", -1, "not a byte");
        row("byte: space", "byte", " 1", -1, "not a byte");
        row("byte: empty", "byte", "", -1, "not a byte");

        row("address: LPT1", "address", "378", 0x378);
        row("address: with h", "address", "378h", 0x378);
        row("address: with 0x", "address", "0x378", 0x378);
        row("address: 0X and lower case", "address", "0X3bc", 0x3BC);
        row("address: upper-case H", "address", "278H", 0x278);
        row("address: leading zeros", "address", "00378", 0x378);
        row("address: the highest base", "address", "FFFD", 0xFFFD);
        // A port has three registers, at the base and the two addresses after it. From FFFDh the
        // last is FFFFh; from FFFEh it would be 10000h, which 16 bits turn into 0.
        row("address: FFFE would wrap", "address", "FFFE", -1, "FFFE is above FFFDh");
        row("address: FFFFh", "address", "FFFFh", -1, "above FFFDh");
        row("address: 10000", "address", "10000", -1, "above FFFDh");
        // Cut to 64 bits this value is 1, which is an address the parser takes. The row fails if
        // the digits are summed without a check for overflow.
        row("address: 2^64 + 1", "address", "0x10000000000000001", -1, "above FFFDh");
        row("address: zero", "address", "0", -1, "1 to FFFDh");
        row("address: plus", "address", "+378", -1, "not a port address: +378");
        row("address: minus", "address", "-378", -1, "not a port address");
        row("address: space", "address", " 378", -1, "not a port address");
        row("address: not hex", "address", "37G", -1, "not a port address");
        row("address: two h", "address", "378hh", -1, "not a port address");
        row("address: empty", "address", "", -1, "not a port address");

        row("duration: ns", "duration", "100ns", 100);
        row("duration: us", "duration", "200us", 200'000);
        row("duration: ms", "duration", "5ms", 5'000'000);
        row("duration: s", "duration", "2s", 2'000'000'000);
        row("duration: upper case", "duration", "5MS", 5'000'000);
        row("duration: fraction", "duration", "1.5ms", 1'500'000);
        // Whole nanoseconds are the finest step, so the 0.0005 is lost and the result is 1, not a
        // refusal.
        row("duration: fraction below a ns", "duration", "1.0005ns", 1);
        row("duration: a day", "duration", "86400s", 86'400'000'000'000);
        // The limit includes the day itself: 86400s is taken, and one nanosecond more is refused.
        // The fraction therefore has to be added before the comparison with the limit.
        row("duration: a day and a ns", "duration", "86400.000000001s", -1, "longer than a day");
        row("duration: over a day", "duration", "100000s", -1, "100000s is longer than a day");
        row("duration: huge", "duration", "99999999999999999999s", -1, "longer than a day");
        row("duration: zero", "duration", "0ms", -1, "give more than zero");
        // A missing unit is reported before a zero amount, so 0 is not a duration, while 0ms is
        // one that is too short.
        row("duration: zero without a unit", "duration", "0", -1, "not a duration: 0");
        row("duration: no unit", "duration", "5", -1, "not a duration: 5");
        row("duration: unknown unit", "duration", "5m", -1, "not a duration");
        row("duration: dot without fraction", "duration", "5.ms", -1, "not a duration");
        row("duration: negative", "duration", "-5ms", -1, "not a duration: -5ms");
        row("duration: plus", "duration", "+5ms", -1, "not a duration");
        row("duration: unit alone", "duration", "ms", -1, "not a duration");

        row("count: one", "count", "1", 1);
        // UINT64_MAX doesn't fit the signed column, so values() turns it into -1 and the row looks
        // like a refusal. The empty text leaves the complaint unchecked here;
        // everyValueReadsBack() compares the real number.
        row("count: the most", "count", "18446744073709551615", -1 /* below */, "");
        // One more than the largest 64-bit number would wrap to 0. The expected words tell this
        // overflow from a typed zero, which gets "1 or more".
        row("count: 2^64", "count", "18446744073709551616", -1, "more than the most taken");
        row("count: 20 digits", "count", "99999999999999999999", -1, "more than the most taken");
        row("count: zero", "count", "0", -1, "1 or more");
        row("count: plus", "count", "+5", -1, "not a number: +5");
        // The C library's strtoull skips the space, accepts the minus and gives UINT64_MAX, which
        // values() also maps to -1. The number alone would then pass, so it is the complaint that
        // proves the refusal.
        row("count: space and minus", "count", " -1", -1, "not a number");
        row("count: minus", "count", "-1", -1, "not a number");

        row("pin: 1", "pin", "1", 1);
        row("pin: 25", "pin", "25", 25);
        row("pin: 26", "pin", "26", -1, "no pin 26: the connector's pins are 1 to 25");
        row("pin: 0", "pin", "0", -1, "no pin 0");
        // 4294967307 is 4294967296 + 11, so cut to 32 bits it would name pin 11, a real pin. The
        // range has to be checked on the full number.
        row("pin: 2^32 + 11", "pin", "4294967307", -1, "no pin 4294967307");
        row("pin: plus", "pin", "+1", -1, "no pin");

        row("level: high", "level", "high", 1);
        row("level: HIGH", "level", "HIGH", 1);
        row("level: Low", "level", "Low", 0);
        row("level: up", "level", "up", -1, "not a level: up");
    }
    void values()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QFETCH(QString, says);
        const std::string typed = text.toStdString();
        qint64 parsed = -1;
        std::string complaint;
        // The parsers return results of different types, so this lambda is generic and number
        // turns each value into something qint64 can hold. The value is read only when the result
        // tests true, while the complaint is copied either way.
        const auto take = [&](const auto &result, auto number) {
            parsed = result ? qint64(number(*result)) : -1;
            complaint = result.complaint;
        };
        const auto same = [](auto v) { return v; };
        // The last branch takes whatever kind is left, so a new kind needs its own branch before
        // it. Otherwise its rows would go to ParseLevel.
        if (kind == u"byte")
            take(ParseByte(typed), same);
        else if (kind == u"address")
            take(ParseAddressNumber(typed), same);
        else if (kind == u"duration")
            take(ParseDuration(typed), [](std::chrono::nanoseconds ns) { return ns.count(); });
        else if (kind == u"count")
            take(ParseCount(typed), [](uint64_t n) { return n == UINT64_MAX ? -1 : qint64(n); });
        else if (kind == u"pin")
            take(ParsePinNumber(typed), same);
        else
            take(ParseLevel(typed), same);
        QCOMPARE(parsed, value);
        // The complaint is searched for a part of its text, so rows can name just the words that
        // matter. Acceptance is stricter: it must leave no complaint at all.
        if (value < 0 && !says.isEmpty())
            QVERIFY2(QString::fromStdString(complaint).contains(says), complaint.c_str());
        if (value >= 0)
            QCOMPARE(QString::fromStdString(complaint), QString());
    }

    // Every byte as the program prints it, and in each form it takes, reads
    // back as itself; so does every base address, and nothing above FFFDh.
    void everyValueReadsBack()
    {
        // The counter is wider than a byte on purpose: in a uint8_t, v <= 0xFF would hold for good
        // and the loop would not end. The same goes for the 16-bit addresses below.
        for (unsigned v = 0; v <= 0xFF; ++v) {
            std::string binary = "0b";
            // The shift binds tighter than the &, so each step takes one bit, highest first, and
            // leading zeros stay: 0x5A becomes 0b01011010.
            for (int bit = 7; bit >= 0; --bit)
                binary += char('0' + (v >> bit & 1));
            const std::string hex = Hex(v, 2);
            for (const std::string &text : {hex + "h", "0x" + hex, std::to_string(v), binary, hex + "H",
                                            QString::fromStdString(hex).toLower().toStdString() + "h"}) {
                const auto parsed = ParseByte(text);
                QVERIFY2(parsed && *parsed == v, text.c_str());
            }
        }
        for (unsigned address = 0; address <= 0xFFFF; ++address) {
            const std::string hex = Hex(address);
            for (const std::string &text : {hex, AddressText(uint16_t(address)), "0x" + hex}) {
                const auto parsed = ParseAddressNumber(text);
                // This one condition covers both ends: 0 and the addresses above kHighestBase must
                // be refused in all three spellings. The value is compared only for a valid base,
                // since a refused result holds none to read.
                const bool base = address >= 1 && address <= kHighestBase;
                QVERIFY2(bool(parsed) == base, text.c_str());
                if (base)
                    QVERIFY2(*parsed == address, text.c_str());
            }
        }
        // Compared as unsigned here, because the signed column of values_data() can't carry this
        // number.
        QCOMPARE(*ParseCount("18446744073709551615"), UINT64_MAX);
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("ns");
        QTest::addColumn<QString>("text");
        QTest::newRow("below a microsecond") << qint64(850) << "850 ns";
        QTest::newRow("a microsecond") << qint64(1'000) << "1.0 us";
        QTest::newRow("microseconds") << qint64(200'449) << "200.4 us";
        // The unit is chosen by the rounded figure, not the raw one: 999'960 ns is 999.96 us,
        // which at one decimal would read 1000.0 us, so it moves up to 1.000 ms. Milliseconds move
        // up to seconds in the same way, at three decimals.
        QTest::newRow("would round to 1000.0 us") << qint64(999'960) << "1.000 ms";
        QTest::newRow("milliseconds") << qint64(5'003'200) << "5.003 ms";
        QTest::newRow("would round to 1000.000 ms") << qint64(999'999'600) << "1.000 s";
        QTest::newRow("seconds") << qint64(2'000'000'000) << "2.000 s";
    }
    void durationText()
    {
        QFETCH(qint64, ns);
        // QTEST fetches the expected value itself, from the column named in its second argument.
        QTEST(QString::fromStdString(DurationText(std::chrono::nanoseconds(ns))), "text");
    }

    // The connector as the window's picture draws it: each pin's register bit
    // and the four lines the port inverts.
    void pins()
    {
        QString inverted;
        int perRegister[3] = {};
        // The loop variable has to be a reference, because FindPin's result is compared by address
        // with the table's own entry. A copy would have another address, and a second entry with
        // the same number would fail too.
        for (const Pin &pin : SignalPins) {
            QCOMPARE(FindPin(pin.number), &pin);
            // The register serves as the index, so its enumerators must stay within 0 to 2 for
            // this array.
            ++perRegister[int(pin.reg)];
            if (pin.inverted)
                inverted += QString::number(pin.number) + u' ';
        }
        QCOMPARE(inverted, QStringLiteral("1 11 14 17 "));
        QCOMPARE(perRegister[int(Register::Data)], 8);
        QCOMPARE(perRegister[int(Register::Status)], 5);
        QCOMPARE(perRegister[int(Register::Command)], 4);
        // The 17 signal pins end at 17. Pins 18 to 25 are on the connector but carry no register
        // bit, so ParsePinNumber takes 25 while FindPin gives null for it.
        QCOMPARE(FindPin(0), nullptr);
        QCOMPARE(FindPin(18), nullptr);
        QCOMPARE(FindPin(25), nullptr);

        // Inverted means that a clear bit is a high pin: 0xCC has bit 0 clear, so the pin is high.
        // Driving it low sets the bit and gives 0xCD, with the other seven bits kept.
        const Pin &strobe = *FindPin(1); // Command bit 0, inverted
        QVERIFY(PinHigh(strobe, 0xCC));
        QCOMPARE(WithPin(strobe, 0xCC, false), 0xCD);
        QCOMPARE(WithPin(strobe, 0xCD, true), 0xCC);
        const Pin &ack = *FindPin(10); // Status bit 6
        // 0x40 has bit 6 alone and 0xBF has all the others, so together they show that this one
        // bit decides.
        QVERIFY(PinHigh(ack, 0x40));
        QVERIFY(!PinHigh(ack, 0xBF));
        const Pin &d7 = *FindPin(9);
        QCOMPARE(WithPin(d7, 0x00, true), 0x80);
    }
};

// This main creates no QCoreApplication, so code tested here can't rely on an application object
// or an event loop.
QTEST_APPLESS_MAIN(TestCheckValues)
#include "tst_checkvalues.moc"
