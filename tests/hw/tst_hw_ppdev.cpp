// The ppdev calls, in order, for what the window does: Start, a Data write
// and its read-back, Command writes with bit 5 set and cleared.
#include "HwFakes.h"
#include "PortRoutes.h"

#include <QtTest>

#include <thread>

using kelvanto::hw::PortRoutes;

class TestHwPpdev : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    hwtest::CallLog m_log;
    std::unique_ptr<hwtest::FakeRaw> m_raw;
    std::unique_ptr<hwtest::FakeOpener> m_opener;
    std::unique_ptr<PortRoutes> m_routes;

    static constexpr uint16_t kBase = 0x378;

    hwtest::FakeParport &Port() { return m_opener->Port(m_dir.path() + "/dev/parport0"); }

    // What the window reads after every write: Data, then Command.
    std::pair<uint8_t, uint8_t> ReadBack()
    {
        const uint8_t data = m_routes->In(kBase);
        return {data, m_routes->In(kBase + 2)};
    }
    QStringList Take() { return m_log.Take(); }

private slots:
    void init()
    {
        hwtest::MakeTwoPortMachine(m_dir.path());
        m_log.clear();
        m_raw = std::make_unique<hwtest::FakeRaw>(m_log, false);
        m_opener = std::make_unique<hwtest::FakeOpener>(m_log);
        m_opener->Allow(m_dir.path() + "/dev/parport0");
        m_routes = std::make_unique<PortRoutes>(m_dir.path().toStdString(), m_raw.get(), *m_opener);
    }
    void cleanup()
    {
        m_routes.reset();
        // Nothing ever asks the kernel to reverse the data lines through
        // PPWCONTROL: that would not be undone by clearing bit 5.
        for (const QString &call : m_log.All().filter("PPWCONTROL"))
            QVERIFY2(!(call.section(' ', 1).toUInt(nullptr, 16) & 0x20), qPrintable(call));
    }

    void startThenPoll()
    {
        const QString dev = m_dir.path() + "/dev/parport0";
        QCOMPARE(ReadBack(), std::make_pair(uint8_t(0x00), uint8_t(0x0C))); // the claim left 0Ch
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        QCOMPARE(Take(), QStringList({"ioperm 378 3 on", "open " + dev, "PPCLAIM", "PPRDATA", "PPRCONTROL", "PPRSTATUS",
                                      "PPRSTATUS"}));
        m_routes.reset();
        QCOMPARE(Take(), QStringList({"close " + dev})); // closing releases the claim
    }

    void dataWriteAndReadBack()
    {
        ReadBack();
        Take();
        m_routes->Out(kBase, 0x55);
        QCOMPARE(ReadBack(), std::make_pair(uint8_t(0x55), uint8_t(0x0C)));
        QCOMPARE(Take(), QStringList({"PPWDATA 55", "PPRDATA", "PPRCONTROL"}));
    }

    void commandBit5SetAndCleared()
    {
        ReadBack();
        m_routes->Out(kBase, 0x55);
        Take();

        // Bit 5 set: the low bits through PPWCONTROL, the direction through PPDATADIR.
        m_routes->Out(kBase + 2, 0x2B);
        QCOMPARE(ReadBack(), std::make_pair(uint8_t(0xFF), uint8_t(0x2B))); // data lines now input
        QCOMPARE(Take(), QStringList({"PPWCONTROL B", "PPDATADIR 1", "PPRDATA", "PPRCONTROL"}));
        QVERIFY(Port().DataReversed());

        // Bit 5 unchanged: no PPDATADIR.
        m_routes->Out(kBase + 2, 0x25);
        QCOMPARE(ReadBack().second, uint8_t(0x25));
        QCOMPARE(Take(), QStringList({"PPWCONTROL 5", "PPRDATA", "PPRCONTROL"}));

        // Bit 5 cleared: PPDATADIR 0 switches the lines back to output.
        m_routes->Out(kBase + 2, 0x0B);
        QCOMPARE(ReadBack(), std::make_pair(uint8_t(0x55), uint8_t(0x0B)));
        QCOMPARE(Take(), QStringList({"PPWCONTROL B", "PPDATADIR 0", "PPRDATA", "PPRCONTROL"}));
        QVERIFY(!Port().DataReversed());
    }

    void firstCommandWriteSetsTheDirection()
    {
        m_routes->Out(kBase + 2, 0x04);
        QCOMPARE(Take().mid(3), QStringList({"PPWCONTROL 4", "PPDATADIR 0"}));
        m_routes->Out(kBase + 2, 0x05);
        QCOMPARE(Take(), QStringList({"PPWCONTROL 5"}));
    }

    void bits4To7()
    {
        // Bit 4 is dropped by the kernel and reads 0; bits 6-7 read as written.
        m_routes->Out(kBase + 2, 0xD4);
        QCOMPARE(m_routes->In(kBase + 2), uint8_t(0xC4));
    }

    void statusIsReadOnly()
    {
        m_routes->In(kBase);
        Take();
        m_routes->Out(kBase + 1, 0xFF);
        QCOMPARE(Take(), QStringList());
    }

    // Interrupts are counted only on a claim that is held, and only at the
    // base; each count starts from the last; a wait ends at the first.
    void interruptsCounted()
    {
        using std::chrono::milliseconds;
        QCOMPARE(m_routes->Interrupts(kBase, milliseconds(0)), std::nullopt); // not reached yet: no claim
        m_routes->In(kBase);
        Port().Interrupt(3);
        Take();
        QCOMPARE(m_routes->Interrupts(kBase, milliseconds(0)), std::optional(3));
        QCOMPARE(m_routes->Interrupts(kBase, milliseconds(0)), std::optional(0));
        QCOMPARE(m_routes->Interrupts(kBase + 1, milliseconds(0)), std::nullopt);
        QCOMPARE(Take(), QStringList({"PPCLRIRQ", "PPCLRIRQ"}));

        std::thread later([this] {
            std::this_thread::sleep_for(milliseconds(20));
            Port().Interrupt();
        });
        const auto count = m_routes->Interrupts(kBase, milliseconds(60000));
        later.join();
        QCOMPARE(count, std::optional(1));
        QCOMPARE(Take(), QStringList({"PPCLRIRQ", "poll", "PPCLRIRQ"}));
    }
};

QTEST_GUILESS_MAIN(TestHwPpdev)
#include "tst_hw_ppdev.moc"
