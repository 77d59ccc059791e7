// What the hardware library tells of this computer's ports, from fixture
// trees: the list (parports, USB printer cables, a port registered without
// an address), the cause when the only connections are USB printer cables,
// and what stands at an address once it was reached.
#include "HwFakes.h"
#include "ParportMap.h"
#include "PortRoutes.h"

#include <QtTest>

using kelvanto::hw::PortRoutes;
using kelvanto::hw::Problem;

namespace {

// parport0 at 378h (irq 7, EPP) held by the kernel's printer driver, beside
// a serial port;
// parport1 a PCIe card at D010h, polled; a USB printer cable lp0; and a
// hiddev0, which is no printer.
void MakeListedMachine(const QString &root)
{
    hwtest::Put(root, "proc/ioports",
                "0000-0cf7 : PCI Bus 0000:00\n  0378-037a : parport0\n  03f8-03ff : serial\n"
                "0d00-ffff : PCI Bus 0000:00\n  d010-d012 : parport1\n");
    hwtest::PutParport(root, 0, {"888\t1912", "7", "PCSPP,TRISTATE,EPP", "lp0"});
    hwtest::PutParport(root, 1, {"53264\t53256", "-1", "PCSPP,TRISTATE", "none"});
    hwtest::Put(root, "dev/parport0", "");
    hwtest::Put(root, "dev/parport1", "");
    hwtest::Put(root, "sys/class/usbmisc/lp0/dev", "180:0\n");
    hwtest::Put(root, "sys/class/usbmisc/hiddev0/dev", "180:96\n");
    hwtest::Put(root, "dev/usb/lp0", "");
}

QString Text(const char *field)
{
    return QString::fromUtf8(field);
}

} // namespace

class TestHwListing : public QObject
{
    Q_OBJECT

    using Machine = hwtest::Machine;

private slots:
    void listsPortsInTheKernelsOrderThenUsbCables()
    {
        Machine m(false);
        MakeListedMachine(m.dir.path());
        m.opener.Allow(m.Path("dev/parport1")); // parport0 refused: root's only

        const std::vector<PortInfo> ports = m.routes.List();
        QCOMPARE(ports.size(), size_t(3));

        QCOMPARE(Text(ports[0].name), "parport0");
        QCOMPARE(ports[0].kind, PortKindParport);
        QCOMPARE(ports[0].base, 0x378);
        QCOMPARE(ports[0].baseHi, 0x778);
        QCOMPARE(ports[0].irq, 7);
        QCOMPARE(Text(ports[0].modes), "PCSPP,TRISTATE,EPP");
        QCOMPARE(Text(ports[0].device), "/dev/parport0"); // as this computer names it
        QCOMPARE(Text(ports[0].holder), "lp0");
        QCOMPARE(ports[0].access, PortAccessNoGroupAccess);

        QCOMPARE(Text(ports[1].name), "parport1");
        QCOMPARE(ports[1].base, 0xD010);
        QCOMPARE(ports[1].irq, -1);
        QCOMPARE(Text(ports[1].holder), "");
        QCOMPARE(ports[1].access, PortAccessUsable);

        QCOMPARE(Text(ports[2].name), "lp0");
        QCOMPARE(ports[2].kind, PortKindUsbPrinter);
        QCOMPARE(ports[2].base, 0);
        QCOMPARE(ports[2].access, PortAccessNoRegisters);
        QCOMPARE(Text(ports[2].device), "/dev/usb/lp0");

        // Listing opens and closes the devices, claims nothing and touches no port.
        for (const QString &call : m.log.All())
            QVERIFY2(call.startsWith("open ") || call.startsWith("close ") || call.startsWith("ioperm 80 1"),
                     qPrintable(call));
    }

    void rawIoReachesEveryListedPort()
    {
        Machine m(true);
        MakeListedMachine(m.dir.path());
        for (const PortInfo &port : m.routes.List())
            QCOMPARE(port.access, port.kind == PortKindParport ? PortAccessUsable : PortAccessNoRegisters);
    }

    // What keeps the user from every port, when what the computer has is
    // no port with registers.
    void causeWhenNoPortHasRegisters_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("opens"); // the parport0 device opens
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("said");
        const QString usbCable = "sys/class/usbmisc/lp0/dev";
        const QString usbNode = "dev/usb/lp0";
        const QString zeroBase = "proc/sys/dev/parport/parport0/base-addr=0\t0\n";
        QTest::newRow("a USB printer cable")
            << QStringList{usbCable, usbNode} << false << int(Problem::UsbOnly)
            << "this computer's only parallel connection is a USB printer cable or adapter (lp0 (/dev/usb/lp0)): "
               "such an adapter passes print data only and gives no access to a port's registers; a register "
               "monitor needs a parallel port on the mainboard or on a PCI/PCIe card";
        QTest::newRow("an adapter registered at base 0, its device opens")
            << QStringList{zeroBase, "dev/parport0"} << true << int(Problem::UsbOnly)
            << "this computer's only parallel connection is a USB printer cable or adapter (parport0 (no I/O "
               "address)): such an adapter passes print data only and gives no access to a port's registers; a "
               "register monitor needs a parallel port on the mainboard or on a PCI/PCIe card";
        QTest::newRow("a USB cable without its node")
            << QStringList{usbCable} << false << int(Problem::UsbOnly)
            << "this computer's only parallel connection is a USB printer cable or adapter (lp0): such an adapter "
               "passes print data only and gives no access to a port's registers; a register monitor needs a "
               "parallel port on the mainboard or on a PCI/PCIe card";
        QTest::newRow("nothing at all")
            << QStringList{} << false << int(Problem::NoPort)
            << "the kernel knows no parallel port (nothing in /proc/sys/dev/parport): this machine has none, or its "
               "driver is not loaded (sudo modprobe parport_pc; is the port enabled in the BIOS/UEFI setup?)";
        QTest::newRow("a port with registers beside the cable: ppdev is what is missing")
            << QStringList{usbCable, usbNode, "proc/sys/dev/parport/parport0/base-addr=888\t0\n"} << false
            << int(Problem::NoPpdev)
            << "the kernel knows a parallel port but there is no /dev/parportN: the ppdev module is not loaded "
               "(sudo modprobe ppdev)";
    }
    void causeWhenNoPortHasRegisters()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, opens);
        QFETCH(int, problem);
        QFETCH(QString, said);
        Machine m(false);
        for (const QString &file : files) {
            const QStringList parts = file.split('=');
            hwtest::Put(m.dir.path(), parts[0], parts.value(1).toUtf8());
        }
        if (opens)
            m.opener.Allow(m.Path("dev/parport0"));
        QVERIFY(!m.routes.DriverInstalled());
        QCOMPARE(int(m.routes.LastProblem()), problem);
        QCOMPARE(m.said.value(0).remove(m.dir.path()), said); // paths as this computer names them
    }

    // A port registered without an I/O address is listed as such, and no
    // address maps to it: reading 0 opens nothing.
    void baseZeroIsListedButNeverMapped()
    {
        Machine m(false);
        hwtest::PutParport(m.dir.path(), 0, {"0\t0"});
        hwtest::Put(m.dir.path(), "dev/parport0", "");
        m.opener.Allow(m.Path("dev/parport0"));

        const std::vector<PortInfo> ports = m.routes.List();
        QCOMPARE(ports.size(), size_t(1));
        QCOMPARE(ports[0].kind, PortKindParport);
        QCOMPARE(ports[0].access, PortAccessNoRegisters);
        QCOMPARE(ports[0].base, 0);
        m.log.clear();

        QCOMPARE(m.routes.In(0), uint8_t(0xFF));
        // Nothing is opened; raw I/O is only asked for (this tree has no
        // /proc/ioports, so the guard asks whether it is had at all).
        QCOMPARE(m.log.All(), QStringList({"ioperm 80 1 on"}));
        QCOMPARE(m.routes.StateAt(0).state, PortStateNoPort);
        QVERIFY(!kelvanto::hw::FindByBase(kelvanto::hw::ReadParports(m.dir.path().toStdString()), 0));
    }

    // What the first access to a base found there.
    void stateAtWhatTheFirstAccessFound_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("access");
        QTest::addColumn<QString>("said"); // the first line on stderr, "" for none
        QTest::newRow("raw, a listed port") << true << 0x378 << int(PortStatePort) << 0 << "";
        QTest::newRow("raw, nothing listed there")
            << true << 0x2E8 << int(PortStateNotListed) << 0
            << "the kernel lists no port at 2E8h; this computer's ports are 378h (parport0), D010h (parport1)";
        QTest::newRow("ppdev, a port") << false << 0xD010 << int(PortStatePort) << 0 << "";
        QTest::newRow("no port there")
            << false << 0x3BC << int(PortStateNoPort) << 0
            << "no parallel port at 3BCh that this user can reach; reads give FFh; this computer's ports are 378h "
               "(parport0), D010h (parport1)";
        QTest::newRow("a port, its device refused")
            << false << 0x378 << int(PortStateNoAccess) << int(PortAccessNoGroupAccess) << "";
    }
    void stateAtWhatTheFirstAccessFound()
    {
        QFETCH(bool, raw);
        QFETCH(int, address);
        QFETCH(int, state);
        QFETCH(int, access);
        QFETCH(QString, said);
        Machine m(raw);
        MakeListedMachine(m.dir.path());
        hwtest::Put(m.dir.path(), hwtest::ProcPort("parport0", "devices/active"), "none\n");
        m.opener.Allow(m.Path("dev/parport1"));

        QCOMPARE(m.routes.StateAt(uint16_t(address)).state, PortStateUnknown); // not reached yet
        m.routes.In(uint16_t(address));
        for (int reg = 0; reg < 3; ++reg) {
            const PortState found = m.routes.StateAt(uint16_t(address + reg));
            QCOMPARE(int(found.state), state);
            QCOMPARE(int(found.access), access);
            QCOMPARE(int(found.base), address);
        }
        if (!said.isEmpty())
            QCOMPARE(m.said.value(0), said);
        m.routes.ReleaseAll();
        QCOMPARE(m.routes.StateAt(uint16_t(address)).state, PortStateUnknown);
    }
};

QTEST_GUILESS_MAIN(TestHwListing)
#include "tst_hw_listing.moc"
