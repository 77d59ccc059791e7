// Raw I/O kept off another device's registers: a base any of whose three
// registers lies in a range that the kernel's /proc/ioports lists as claimed
// by a driver other than a parallel port's is never granted, read or
// written, and PortStateAt names the driver and its range. Ranges that no
// driver claims (a bus window, a PCI card without its driver, an address no
// entry covers) stay reachable; a list that hides its addresses refuses all
// but the kernel's parallel ports.
#include "HwFakes.h"
#include "IoGuard.h"
#include "PortRoutes.h"

#include <QtTest>

using kelvanto::hw::PortRoutes;

namespace {

// The kernel's tree as a PC with a mainboard port, a serial port, an IDE
// controller and two PCI cards shows it: one whose driver is loaded (its
// claim a leaf below the card's address), one without (the bare address is
// the leaf), and a bridge window with nothing behind it.
const QByteArray kIoports = "0000-0cf7 : PCI Bus 0000:00\n"
                            "  0000-001f : dma1\n"
                            "  0020-0021 : pic1\n"
                            "  0060-0060 : keyboard\n"
                            "  0064-0064 : keyboard\n"
                            "  0070-0071 : rtc_cmos\n"
                            "    0070-0071 : rtc0\n"
                            "  0080-008f : dma page reg\n"
                            "  0170-0177 : 0000:00:01.1\n"
                            "    0170-0177 : ata_piix\n"
                            "  0378-037a : parport0\n"
                            "  037b-037f : parport0\n"
                            "  03f8-03ff : serial\n"
                            "0cf8-0cff : PCI conf1\n"
                            "0d00-ffff : PCI Bus 0000:00\n"
                            "  c000-c01f : 0000:00:03.0\n"
                            "  d000-dfff : PCI Bus 0000:05\n"
                            "  e000-e03f : 0000:00:04.0\n"
                            "    e000-e03f : 8139too\n";

// The same tree read by a process without CAP_SYS_ADMIN.
QByteArray Hidden(const QByteArray &tree)
{
    static const QRegularExpression range(QStringLiteral("[0-9a-f]{4}-[0-9a-f]{4}"));
    return QString::fromLatin1(tree).replace(range, QStringLiteral("0000-0000")).toLatin1();
}

struct Rig : hwtest::Machine
{
    Rig(const QByteArray &ioports, bool rawAllowed = true)
        : Machine(rawAllowed)
    {
        if (!ioports.isNull())
            hwtest::Put(dir.path(), "proc/ioports", ioports);
        hwtest::PutParport(dir.path(), 0, {"888\t1912"});
        hwtest::Put(dir.path(), "dev/parport0", "");
    }

    // The calls that reached the port itself, or asked for it: everything
    // but the probe that only asks whether raw I/O is had.
    QStringList PortCalls() const
    {
        QStringList calls = log.All();
        calls.removeAll(QStringLiteral("ioperm 80 1 on"));
        calls.removeAll(QStringLiteral("ioperm 80 1 off"));
        return calls;
    }
};

QString Text(const char *field)
{
    return QString::fromUtf8(field);
}

} // namespace

class TestHwGuard : public QObject
{
    Q_OBJECT

private slots:
    void parsesTheKernelsTree()
    {
        const auto ranges = kelvanto::hw::ParseIoports(kIoports.toStdString());
        QVERIFY(ranges);
        QStringList leaves;
        for (const auto &range : *ranges)
            if (range.leaf)
                leaves << QString("%1-%2 %3")
                              .arg(hwtest::Hex(range.first), hwtest::Hex(range.last),
                                   QString::fromStdString(range.name));
        QCOMPARE(leaves, QStringList({"0-1F dma1", "20-21 pic1", "60-60 keyboard", "64-64 keyboard", "70-71 rtc0",
                                      "80-8F dma page reg", "170-177 ata_piix", "378-37A parport0", "37B-37F parport0",
                                      "3F8-3FF serial", "CF8-CFF PCI conf1", "C000-C01F 0000:00:03.0",
                                      "D000-DFFF PCI Bus 0000:05", "E000-E03F 8139too"}));
        for (const char *broken : {"", "\n", "0060-0060 keyboard\n", "0064-0060 : keyboard\n", "10000-10001 : x\n"})
            QVERIFY2(!kelvanto::hw::ParseIoports(broken), broken);
    }

    void whoseRegistersTheyAre_data()
    {
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("driver"); // empty: reached
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("keyboard data") << 0x60 << "keyboard" << 0x60 << 0x60;
        QTest::newRow("keyboard command: the reset line") << 0x64 << "keyboard" << 0x64 << 0x64;
        QTest::newRow("real-time clock, below its parent") << 0x70 << "rtc0" << 0x70 << 0x71;
        QTest::newRow("serial port") << 0x3F8 << "serial" << 0x3F8 << 0x3FF;
        QTest::newRow("a disk controller below its PCI address") << 0x170 << "ata_piix" << 0x170 << 0x177;
        QTest::newRow("PCI configuration space") << 0xCF8 << "PCI conf1" << 0xCF8 << 0xCFF;
        QTest::newRow("a PCI card's driver") << 0xE010 << "8139too" << 0xE000 << 0xE03F;
        QTest::newRow("Command straddles the serial port") << 0x3F6 << "serial" << 0x3F8 << 0x3FF;
        QTest::newRow("Status and Command straddle the keyboard") << 0x5F << "keyboard" << 0x60 << 0x60;
        QTest::newRow("just below the serial port") << 0x3F5 << "" << 0 << 0;
        QTest::newRow("the parport's base") << 0x378 << "" << 0 << 0;
        QTest::newRow("the parport's EPP registers") << 0x37B << "" << 0 << 0;
        QTest::newRow("a PCI card without its driver") << 0xC000 << "" << 0 << 0;
        QTest::newRow("an empty bridge window") << 0xD010 << "" << 0 << 0;
        QTest::newRow("an unlisted range in the bus window") << 0x2E8 << "" << 0 << 0;
    }
    void whoseRegistersTheyAre()
    {
        QFETCH(int, base);
        QFETCH(QString, driver);
        QFETCH(int, first);
        QFETCH(int, last);
        Rig rig(kIoports);
        const uint16_t at = uint16_t(base);
        const uint8_t data = rig.routes.In(at);
        rig.routes.Out(at, 0xFE);
        rig.routes.Out(uint16_t(at + 2), 0x0C);
        const uint8_t status = rig.routes.In(uint16_t(at + 1));
        const PortState state = rig.routes.StateAt(at);
        const QString hex = hwtest::Hex(at), command = hwtest::Hex(at + 2u), statusAt = hwtest::Hex(at + 1u);
        if (driver.isEmpty()) {
            QCOMPARE(rig.PortCalls(), QStringList({"ioperm " + hex + " 3 on", "in " + hex, "out " + hex + " FE",
                                                   "out " + command + " C", "in " + statusAt}));
            QVERIFY(state.state != PortStateForeign);
            return;
        }
        // Not asked for, read or written: not even ioperm.
        QCOMPARE(rig.PortCalls(), QStringList());
        QCOMPARE(data, uint8_t(0xFF));
        QCOMPARE(status, uint8_t(0xFF));
        QCOMPARE(int(state.state), int(PortStateForeign));
        QCOMPARE(int(state.base), base);
        QCOMPARE(Text(state.driver), driver);
        QCOMPARE(int(state.first), first);
        QCOMPARE(int(state.last), last);
        QCOMPARE(int(rig.routes.StateAt(uint16_t(at + 2)).state), int(PortStateForeign));
        QCOMPARE(rig.routes.RouteOf(at), PortRoutes::Route::None);
        // Said once on standard error, in the words the window uses.
        QCOMPARE(rig.said.size(), 1);
        QVERIFY2(rig.said[0].contains(QString("(driver `%1`, %2h-%3h): Kelvanto does not touch another device's "
                                              "registers. Every register reads FFh")
                                          .arg(driver, hwtest::Hex(first), hwtest::Hex(last))),
                 qPrintable(rig.said[0]));
    }

    // Where the kernel's list cannot tell a free range from another
    // device's, only the kernel's own parallel ports are reached.
    void aListThatCannotTell_data()
    {
        QTest::addColumn<QByteArray>("ioports");
        QTest::newRow("addresses hidden (no CAP_SYS_ADMIN)") << Hidden(kIoports);
        QTest::newRow("no /proc/ioports") << QByteArray();
        QTest::newRow("not a list") << QByteArray("garbage\n");
    }
    void aListThatCannotTell()
    {
        QFETCH(QByteArray, ioports);
        Rig rig(ioports);
        QCOMPARE(rig.routes.In(0x378), uint8_t(0x78));
        QCOMPARE(rig.routes.In(0x2E8), uint8_t(0xFF));
        rig.routes.Out(0x2EA, 0x01);
        QCOMPARE(rig.PortCalls(), QStringList({"ioperm 378 3 on", "in 378"}));
        const PortState state = rig.routes.StateAt(0x2E8);
        QCOMPARE(int(state.state), int(PortStateForeign));
        QCOMPARE(Text(state.driver), QString());
        QCOMPARE(rig.said.size(), 1);
        QVERIFY2(rig.said[0].startsWith("Kelvanto cannot tell whether 2E8h belongs to another device"),
                 qPrintable(rig.said[0]));
    }

    // Without raw I/O the guard has nothing to keep: ppdev reaches nothing
    // but a parallel port, and an address without one is told as before.
    void withoutRawIoNothingChanges()
    {
        Rig rig(kIoports, false);
        QCOMPARE(rig.routes.In(0x64), uint8_t(0xFF));
        QCOMPARE(int(rig.routes.StateAt(0x64).state), int(PortStateNoPort));
    }
};

QTEST_GUILESS_MAIN(TestHwGuard)
#include "tst_hw_guard.moc"
