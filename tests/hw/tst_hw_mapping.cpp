// Base address -> /dev/parportN, from base-addr files in fixture trees.
#include "HwFakes.h"
#include "ParportMap.h"

#include <QtTest>

using namespace kelvanto::hw;

// Checks the step from text to port in two layers: first the parser alone on raw strings, then the
// readers on a directory tree built for the test. Each tree lives in its own temporary directory,
// whose path is passed as the root, so the tests share no state and can run in any order. Lookups
// by base work on the list read beforehand, and the device listing is checked separately from it.
class TestHwMapping : public QObject
{
    Q_OBJECT

private slots:
    void parseBaseAddr_data()
    {
        QTest::addColumn<QByteArray>("text");
        // In a malformed row only this -1 counts; the row's baseHi is never compared.
        QTest::addColumn<int>("base"); // -1: malformed
        QTest::addColumn<int>("baseHi");
        QTest::newRow("mainboard") << QByteArray("888\t1912\n") << 888 << 1912;
        // A second number of 0 is valid and must come back as 0, unlike a missing one, which fails
        // the whole text.
        QTest::newRow("no ECP") << QByteArray("632\t0\n") << 632 << 0;
        QTest::newRow("PCIe card") << QByteArray("56320\t55296\n") << 56320 << 55296;
        QTest::newRow("spaces, no newline") << QByteArray("  888 1912") << 888 << 1912;
        QTest::newRow("empty") << QByteArray("") << -1 << 0;
        QTest::newRow("blank") << QByteArray(" \n") << -1 << 0;
        QTest::newRow("one number") << QByteArray("888\n") << -1 << 0;
        QTest::newRow("three numbers") << QByteArray("888\t1912\t5\n") << -1 << 0;
        QTest::newRow("hex") << QByteArray("0x378\t0\n") << -1 << 0;
        QTest::newRow("negative") << QByteArray("-888\t0\n") << -1 << 0;
        QTest::newRow("words") << QByteArray("base\tbase_hi\n") << -1 << 0;
        QTest::newRow("glued") << QByteArray("888x\t0\n") << -1 << 0;
        // 65536 is one past FFFFh, the highest 16-bit port address.
        QTest::newRow("beyond I/O space") << QByteArray("65536\t0\n") << -1 << 0;
        // About 1e20, more than 64 bits can hold, so the parser must reject overflow and not wrap
        // into a plausible base.
        QTest::newRow("huge") << QByteArray("99999999999999999999\t0\n") << -1 << 0;
    }
    void parseBaseAddr()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, base);
        QFETCH(int, baseHi);
        // A value no row expects, so a write to it on a failed parse shows up below.
        uint32_t hi = 12345;
        const auto parsed = ParseBaseAddr(std::string_view(text.constData(), size_t(text.size())), &hi);
        if (base < 0) {
            QVERIFY(!parsed);
            QCOMPARE(hi, 12345u); // untouched
        } else {
            QVERIFY(parsed);
            QCOMPARE(int(*parsed), base);
            QCOMPARE(int(hi), baseHi);
        }
    }

    void twoPortMachine()
    {
        QTemporaryDir dir;
        hwtest::MakeTwoPortMachine(dir.path());
        const auto ports = ReadParports(dir.path().toStdString());
        QCOMPARE(ports.size(), size_t(2)); // "default" is no port

        const Parport *lpt1 = FindByBase(ports, 0x378);
        // QVERIFY leaves the test function on a null pointer, before the lines below dereference
        // it.
        QVERIFY(lpt1);
        QCOMPARE(lpt1->number, 0);
        QCOMPARE(QString::fromStdString(lpt1->device), dir.path() + "/dev/parport0");

        const Parport *card = FindByBase(ports, 0xDC00);
        QVERIFY(card);
        QCOMPARE(card->number, 1);
        QCOMPARE(card->baseHi, 0xD800u);
        QCOMPARE(QString::fromStdString(card->device), dir.path() + "/dev/parport1");

        // Bases that match nothing: other LPT addresses, base_hi, a register
        // inside a port, and the ECP registers of the mainboard port.
        for (uint32_t base : {0x278u, 0x3BCu, 0xD800u, 0x379u, 0x37Au, 0x778u, 0u})
            QVERIFY2(!FindByBase(ports, base), qPrintable(hwtest::Hex(base)));
    }

    void malformedFilesAreSkipped()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        hwtest::PutParport(root, 0, {"888\t1912"});
        hwtest::Put(root, hwtest::ProcPort("parport1", "base-addr"), "garbage\n");
        hwtest::Put(root, hwtest::ProcPort("parport2", "base-addr"), "");
        hwtest::Put(root, hwtest::ProcPort("parport3", "irq"), "7\n"); // no base-addr at all
        // 70000 is well formed but above 65535, so the range check has to hold for whole files
        // too.
        hwtest::Put(root, hwtest::ProcPort("parport4", "base-addr"), "70000\t0\n");
        // This and the next entry hold valid bases, 278h and 3BCh; only the directory name, which
        // is not parport plus digits alone, rules them out.
        hwtest::Put(root, hwtest::ProcPort("parportX", "base-addr"), "632\t0\n");
        hwtest::Put(root, hwtest::ProcPort("parport5x", "base-addr"), "956\t0\n");
        const auto ports = ReadParports(root.toStdString());
        QCOMPARE(ports.size(), size_t(1));
        QCOMPARE(ports.front().number, 0);
        QVERIFY(!FindByBase(ports, 632));
        QVERIFY(!FindByBase(ports, 956));
    }

    void noParportDriver()
    {
        QTemporaryDir dir;
        // The directory is empty, with neither proc nor dev in it; both readers must answer with
        // an empty list.
        QVERIFY(ReadParports(dir.path().toStdString()).empty());
        QVERIFY(ListDevices(dir.path().toStdString()).empty());
    }

    void listDevices()
    {
        QTemporaryDir dir;
        hwtest::MakeTwoPortMachine(dir.path());
        // Shares the prefix "parport" but has letters where the number belongs, so matching the
        // prefix alone would list three devices.
        hwtest::Put(dir.path(), "dev/parportal", "");
        auto devices = ListDevices(dir.path().toStdString());
        // Sorted so that the comparisons by index don't depend on the order in which the devices
        // are returned.
        std::sort(devices.begin(), devices.end());
        QCOMPARE(devices.size(), size_t(2));
        QCOMPARE(QString::fromStdString(devices[0]), dir.path() + "/dev/parport0");
        QCOMPARE(QString::fromStdString(devices[1]), dir.path() + "/dev/parport1");
    }
};

QTEST_GUILESS_MAIN(TestHwMapping)
#include "tst_hw_mapping.moc"
