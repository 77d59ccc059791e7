// A port library written in C (portlib.c) is taken by the programs' code: its
// three functions are linked, and its optional exports are found and read
// with the same record layout the C compiler gave them.
#include "PortKnowledge.h"
#include "io.h"

#include <QtTest>

// The test slots compare what the linked library answers with the constants hard-coded in
// portlib.c, so a change there must be matched here. Some call io.h directly; the others go
// through the kelvanto functions, whose results are checked with QVERIFY before being
// dereferenced, because a failed check leaves the slot at once. QtTest runs stateAt once for each
// row of stateAt_data.
class TestCLibrary : public QObject
{
    Q_OBJECT

private slots:
    void threeFunctions()
    {
        QCOMPARE(IsDriverInstalled(), uint8_t(1));
        PortOut(0x378, 0xA5);
        // The latch starts at 00h, so reading A5h back proves that the write arrived.
        QCOMPARE(PortIn(0x378), uint8_t(0xA5));
        QCOMPARE(PortIn(0x379), uint8_t(0x7F));
        QCOMPARE(PortIn(0x3BC), uint8_t(0xFF));
    }

    void portsListed()
    {
        const auto ports = kelvanto::ListPorts();
        QVERIFY(ports);
        QCOMPARE(ports->size(), size_t(1));
        const PortInfo &port = ports->front();
        QCOMPARE(port.kind, uint8_t(PortKindParport));
        QCOMPARE(port.access, uint8_t(PortAccessUsable));
        QCOMPARE(port.base, uint16_t(0x378));
        QCOMPARE(port.baseHi, uint16_t(0x778));
        QCOMPARE(port.irq, int16_t(7));
        // QByteArray stops at the first NUL, which copy_text guarantees, so the text is compared
        // without the rest of the array.
        QCOMPARE(QByteArray(port.name), QByteArray("parport0"));
        QCOMPARE(QByteArray(port.device), QByteArray("/dev/parport0"));
        QCOMPARE(QByteArray(port.modes), QByteArray("PCSPP,TRISTATE"));
        QCOMPARE(QByteArray(port.holder), QByteArray(""));
        QCOMPARE(QByteArray(port.group), QByteArray("lp"));
    }

    void stateAt_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("device");
        QTest::newRow("Data of the port") << 0x378 << int(PortStatePort) << 0x378 << "/dev/parport0";
        // 37Ah is the last of the three registers; the base must come back as 378h, not as the
        // address asked for.
        QTest::newRow("Command of the port") << 0x37A << int(PortStatePort) << 0x378 << "/dev/parport0";
        // PortStateAt zeroes its record first, hence base 0 and an empty device.
        QTest::newRow("no port there") << 0x3BC << int(PortStateNoPort) << 0 << "";
    }
    void stateAt()
    {
        QFETCH(int, address);
        QFETCH(int, state);
        QFETCH(int, base);
        QFETCH(QString, device);
        const auto answer = kelvanto::StateAt(uint16_t(address));
        QVERIFY(answer);
        QCOMPARE(int(answer->state), state);
        QCOMPARE(int(answer->base), base);
        QCOMPARE(QString(answer->device), device);
    }

    void driverProblem()
    {
        const auto answer = kelvanto::AskDriverProblem();
        QVERIFY(answer);
        QCOMPARE(answer->code, uint8_t(DriverProblemUnknown));
        QCOMPARE(answer->group, std::string());
    }
};

// No display is needed, as this main creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestCLibrary)
#include "tst_clibrary.moc"
