// The simulated port: a PC parallel port with a loopback plug, and an empty
// bus everywhere else.
#include "io.h"

#include <QTest>

class TestSimPort : public QObject
{
    Q_OBJECT

private slots:
    void driverIsPresent() { QVERIFY(IsDriverInstalled()); }

    // Status bits 7..3 follow Command bits 3..0 and Data bit 0 through the
    // plug, with the port's own inversions (Busy, nStrobe, nAutoFeed, nSelectIn).
    void loopback_data()
    {
        QTest::addColumn<uint>("data");
        QTest::addColumn<uint>("command");
        QTest::addColumn<uint>("status");
        QTest::newRow("all low") << 0x00u << 0x00u << 0x37u;
        QTest::newRow("nInit as the BIOS leaves it") << 0x00u << 0x0Cu << 0xF7u;
        QTest::newRow("C0 strobe -> S4 low") << 0x00u << 0x01u << 0x27u;
        QTest::newRow("C1 autofeed -> S5 low") << 0x00u << 0x02u << 0x17u;
        QTest::newRow("C2 init -> S6 high") << 0x00u << 0x04u << 0x77u;
        QTest::newRow("C3 select-in -> S7 high") << 0x00u << 0x08u << 0xB7u;
        QTest::newRow("D0 -> S3 high") << 0x01u << 0x00u << 0x3Fu;
        QTest::newRow("other data bits stay out") << 0xFEu << 0x00u << 0x37u;
        QTest::newRow("upper command bits stay out") << 0x00u << 0xF0u << 0x37u;
        QTest::newRow("everything") << 0xFFu << 0x0Fu << 0xCFu;
    }
    void loopback()
    {
        QFETCH(uint, data);
        QFETCH(uint, command);
        for (uint16_t base : {0x378, 0x278, 0x3BC}) {
            PortOut(base, uint8_t(data));
            PortOut(uint16_t(base + 2), uint8_t(command));
            QTEST(uint(PortIn(uint16_t(base + 1))), "status");
            QCOMPARE(uint(PortIn(base)), data);                                   // the latch reads back
            QCOMPARE(uint(PortIn(uint16_t(base + 2))), 0xC0u | (command & 0x3F)); // bits 7, 6 read 1
        }
    }

    void portsAreIndependentAndStatusIsReadOnly()
    {
        PortOut(0x378, 0x12);
        PortOut(0x278, 0x34);
        PortOut(0x379, 0x00); // the Status register takes no write
        QCOMPARE(PortIn(0x378), uint8_t(0x12));
        QCOMPARE(PortIn(0x278), uint8_t(0x34));
        QCOMPARE(PortIn(0x379) & 0x08, 0x00); // D0 = 0 of port 378h
    }

    void emptyBusElsewhere()
    {
        for (uint16_t port : {0x0000, 0x0001, 0x0377, 0x037B, 0x02F8, 0xFFFF}) {
            PortOut(port, 0x00);
            QCOMPARE(PortIn(port), uint8_t(0xFF));
        }
    }
};

QTEST_APPLESS_MAIN(TestSimPort)
#include "tst_simport.moc"
