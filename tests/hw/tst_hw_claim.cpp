// A ppdev port shared with other programs: a port held elsewhere reads FFh
// without stopping the caller and is taken the moment it is let go; a claim
// no call uses is released; a claim taken again finds the port as we left it.
#include "HwFakes.h"
#include "PortRoutes.h"

#include <QtTest>

using kelvanto::hw::PortRoutes;
using namespace std::chrono_literals;

class TestHwClaim : public QObject {
    Q_OBJECT

    static constexpr uint16_t kBase = 0x378;

    QTemporaryDir m_dir;
    hwtest::CallLog m_log;
    QStringList m_messages;
    hwtest::FakeClock m_clock;
    std::unique_ptr<hwtest::FakeRaw> m_raw;
    std::unique_ptr<hwtest::FakeOpener> m_opener;
    std::unique_ptr<hwtest::OtherProgram> m_other;
    std::unique_ptr<PortRoutes> m_routes;

    QString Dev() const { return m_dir.path() + "/dev/parport0"; }
    hwtest::FakeParport &Port() { return m_opener->Port(Dev()); }

    // claimWait: long where the port is free, so that a loaded machine never
    // makes a free port look held; short where a claim is to wait. Idle
    // checks only when the test calls ReleaseIdle(), by the fake clock.
    void Make(std::chrono::milliseconds claimWait)
    {
        PortRoutes::Timing timing;
        timing.claimWait = claimWait;
        timing.idleCheck = 0ms;
        m_routes = std::make_unique<PortRoutes>(
            m_dir.path().toStdString(), m_raw.get(), *m_opener,
            [this](const std::string &m) { m_messages << QString::fromStdString(m); }, timing, m_clock.Function());
    }

private slots:
    void init()
    {
        hwtest::MakeTwoPortMachine(m_dir.path());
        m_log.clear();
        m_messages.clear();
        m_raw = std::make_unique<hwtest::FakeRaw>(m_log, false);
        m_opener = std::make_unique<hwtest::FakeOpener>(m_log);
        m_opener->Allow(Dev());
        m_other = std::make_unique<hwtest::OtherProgram>(Port());
    }
    void cleanup()
    {
        m_other.reset(); // lets go first: a claim waiting in the kernel ends
        m_routes.reset();
        m_opener.reset();
    }

    void heldByAnotherProgram()
    {
        m_other->Claim();
        Make(10ms);

        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        m_routes->Out(kBase, 0x55);
        m_routes->Out(kBase + 2, 0x20);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        QTRY_COMPARE(Port().Waiting(), 1); // the claim waits on, away from the caller
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0], QString("378h (%1) is in use by another program: reads give FFh and writes are "
                                        "dropped until it lets go").arg(Dev()));
        // One claim, and no access to the port while it is held elsewhere.
        QCOMPARE(m_log.Take(), QStringList({"ioperm 378 3 on", "open " + Dev(), "PPCLAIM"}));

        m_other->Release();
        QTRY_COMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        QCOMPARE(m_routes->In(kBase), uint8_t(0x00)); // the dropped write never reached the port
        QCOMPARE(m_log.All().filter("PPCLAIM"), QStringList());
        QCOMPARE(m_messages.size(), 1);
    }

    void eachEpisodeSaidOnce()
    {
        Make(10ms);
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        for (int episode = 1; episode <= 2; ++episode) {
            m_routes->ReleaseIdle();
            m_clock.Advance(1s);
            m_routes->ReleaseIdle();
            QCOMPARE(m_log.All().filter("PPRELEASE").size(), episode);
            m_other->Claim();
            QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
            QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
            QCOMPARE(m_messages.size(), episode);
            QTRY_COMPARE(Port().Waiting(), 1);
            m_other->Release();
            QTRY_COMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        }
    }

    void idleClaimIsReleased()
    {
        Make(10s);
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        m_routes->ReleaseIdle(); // sees the use
        m_clock.Advance(999ms);
        m_routes->ReleaseIdle();
        QCOMPARE(m_log.All().filter("PPRELEASE"), QStringList());
        m_clock.Advance(1ms);
        m_routes->ReleaseIdle();
        QCOMPARE(m_log.All().filter("PPRELEASE"), QStringList({"PPRELEASE"}));

        // Another program's claim goes through, while our device stays open.
        m_other->Claim();
        m_other->Release();
        QVERIFY(!m_log.All().contains("close " + Dev()));

        // The next access claims again.
        m_log.clear();
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        QCOMPARE(m_log.Take(), QStringList({"PPCLAIM", "PPRSTATUS"}));
    }

    void claimInUseIsKept()
    {
        Make(10s);
        for (int i = 0; i < 10; ++i) {
            m_routes->In(kBase + 1);
            m_clock.Advance(600ms);
            m_routes->ReleaseIdle();
        }
        QCOMPARE(m_log.All().filter("PPRELEASE"), QStringList());
        QCOMPARE(m_log.All().filter("PPCLAIM").size(), 1);
    }

    // The kernel keeps the Command register and the data direction of a
    // released file and puts them back at its next claim; the Data latch is
    // the port's, and shows what the other program left there.
    void claimedAgainAsLeft()
    {
        Make(10s);
        m_routes->Out(kBase, 0x55);
        m_routes->Out(kBase + 2, 0x2B); // bit 5: data lines in
        m_routes->ReleaseIdle();
        m_clock.Advance(1s);
        m_routes->ReleaseIdle();
        QCOMPARE(m_log.All().filter("PPRELEASE").size(), 1);

        m_other->Claim(); // a claimant of its own: the port starts from 0Ch, lines out
        QVERIFY(!Port().DataReversed());
        Port().WriteControl(0x04);
        Port().SetData(0x33);
        m_other->Release();

        m_log.clear();
        QCOMPARE(m_routes->In(kBase + 2), uint8_t(0x2B));
        QCOMPARE(m_routes->In(kBase), uint8_t(0xFF));
        QCOMPARE(m_log.Take(), QStringList({"PPCLAIM", "PPRCONTROL", "PPRDATA"}));

        m_routes->Out(kBase + 2, 0x0B);
        QCOMPARE(m_routes->In(kBase), uint8_t(0x33));
    }

    void releaseAllWhileTheClaimWaits()
    {
        m_other->Claim();
        Make(10ms);
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        QTRY_COMPARE(Port().Waiting(), 1);
        m_routes->ReleaseAll(); // at exit: returns at once
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        QVERIFY(!m_log.All().contains("close " + Dev()));

        // When the wait ends, the port goes straight back.
        m_other->Release();
        QTRY_VERIFY(m_log.All().contains("close " + Dev()));
        QCOMPARE(m_log.All().mid(3), QStringList({"PPRELEASE", "close " + Dev()}));
        m_other->Claim();
    }
};

QTEST_GUILESS_MAIN(TestHwClaim)
#include "tst_hw_claim.moc"
