// A ppdev port shared with other programs: a port held elsewhere reads FFh
// without stopping the caller and is taken soon after it is let go; a claim
// no call uses is released; a claim taken again finds the port as we left it.
#include "HwFakes.h"
#include "PortRoutes.h"

#include <QtTest>

using kelvanto::hw::PortRoutes;
using namespace std::chrono_literals;

class TestHwClaim : public QObject
{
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
    // checks only when the test calls Tick(), by the fake clock.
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
        QVERIFY(m_other->Claim());
        Make(10s); // the kernel shows the port held: nothing waits

        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        m_routes->Out(kBase, 0x55);
        m_routes->Out(kBase + 2, 0x20);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0], QString("378h (%1) is in use by another program: reads give FFh and writes are "
                                        "dropped until it lets go")
                                    .arg(Dev()));
        // No claim while the kernel shows the port held, no access to it.
        QCOMPARE(m_log.Take(), QStringList({"ioperm 378 3 on", "open " + Dev()}));

        // Tried again while in use: still held.
        m_routes->Tick();
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));

        m_other->Release();
        m_routes->Tick();
        QTRY_COMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        QCOMPARE(m_routes->In(kBase), uint8_t(0x00)); // the dropped write never reached the port
        QCOMPARE(m_log.All().filter("PPCLAIM"), QStringList({"PPCLAIM"}));
        QCOMPARE(m_messages.size(), 1);
    }

    // A claim that cannot be given its time limit is never made: the port is
    // taken as held by another program, said once, and nothing reaches it.
    void noTimeLimitNoClaim()
    {
        m_opener->Allow(Dev(), kelvanto::hw::kClaimUnbounded);
        Make(10s);
        const QString notMade = "claim without a time limit not made";

        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        m_routes->Out(kBase, 0x55);
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        QCOMPARE(m_log.All(), QStringList({"ioperm 378 3 on", "open " + Dev(), notMade}));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains("time limit") && m_messages[0].contains("in use by another program"),
                 qPrintable(m_messages[0]));

        // Tried again while in use, never with a claim; the file stays open,
        // as no claim of it waits in the kernel.
        m_routes->Tick();
        QTRY_COMPARE(m_log.All().count(notMade), 2);
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        QCOMPARE(m_log.All().filter(QRegularExpression("^PP|^close")), QStringList());
        QCOMPARE(Port().Data(), uint8_t(0x00)); // the write went nowhere
        QCOMPARE(m_messages.size(), 1);
    }

    void takenBetweenLookAndClaim()
    {
        QVERIFY(m_other->ClaimUnseen());
        Make(10ms);
        // The claim waits for at most the bound, then gives up and closes
        // the file: the kernel keeps an interrupted claim queued until then.
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        QTRY_COMPARE(m_log.All(), QStringList({"ioperm 378 3 on", "open " + Dev(), "PPCLAIM", "close " + Dev()}));
        QCOMPARE(m_messages.size(), 1);
        m_log.clear();

        m_other->Release();
        m_routes->Tick();
        QTRY_COMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        QCOMPARE(m_log.All().mid(0, 2), QStringList({"open " + Dev(), "PPCLAIM"}));
    }

    void notTriedWhenNotInUse()
    {
        QVERIFY(m_other->Claim());
        Make(10s);
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
        m_clock.Advance(1s);
        m_routes->Tick(); // unused for a second: given up
        m_other->Release();
        m_routes->Tick();
        QCOMPARE(m_log.All().filter("PPCLAIM"), QStringList());
        // The next access asks again, and gets it.
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
    }

    void eachEpisodeSaidOnce()
    {
        Make(10s);
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        for (int episode = 1; episode <= 2; ++episode) {
            m_routes->Tick(); // sees the use
            m_clock.Advance(1s);
            m_routes->Tick();
            QVERIFY(m_other->Claim());
            QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
            QCOMPARE(m_routes->In(kBase + 1), uint8_t(0xFF));
            QCOMPARE(m_messages.size(), episode);
            m_other->Release();
            m_routes->Tick();
            QTRY_COMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        }
    }

    void idleClaimIsReleased()
    {
        Make(10s);
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        m_clock.Advance(999ms);
        m_routes->Tick();
        QVERIFY(!m_log.All().contains("close " + Dev()));
        m_clock.Advance(1ms);
        m_routes->Tick();
        // Released by closing: no ioctl, so it goes through even while
        // another program's claim waits in the kernel (holding ppdev's mutex).
        QCOMPARE(m_log.All().mid(3), QStringList({"PPRSTATUS", "close " + Dev()}));

        QVERIFY(m_other->Claim());
        m_other->Release();

        // The next access opens and claims again.
        m_log.clear();
        QCOMPARE(m_routes->In(kBase + 1), uint8_t(0x7F));
        QCOMPARE(m_log.Take(), QStringList({"open " + Dev(), "PPCLAIM", "PPRSTATUS"}));
    }

    void claimInUseIsKept()
    {
        Make(10s);
        for (int i = 0; i < 10; ++i) {
            m_routes->In(kBase + 1);
            m_clock.Advance(600ms);
            m_routes->Tick();
        }
        QVERIFY(!m_log.All().contains("close " + Dev()));
        QCOMPARE(m_log.All().filter("PPCLAIM").size(), 1);
    }

    // A newly opened file's claim starts from Command 0Ch with the data lines
    // out; the library puts back the Command bits and the direction the
    // window last set. The Data latch is the port's, and shows what the
    // other program left there.
    void claimedAgainAsLeft()
    {
        Make(10s);
        m_routes->Out(kBase, 0x55);
        m_routes->Out(kBase + 2, 0x2B); // bit 5: data lines in
        m_routes->Tick();               // sees the use
        m_clock.Advance(1s);
        m_routes->Tick();
        QVERIFY(m_log.All().contains("close " + Dev()));

        QVERIFY(m_other->Claim());
        QVERIFY(!Port().DataReversed());
        Port().WriteControl(0x04);
        Port().SetData(0x33);
        m_other->Release();

        m_log.clear();
        QCOMPARE(m_routes->In(kBase + 2), uint8_t(0x2B));
        QCOMPARE(m_routes->In(kBase), uint8_t(0xFF));
        QCOMPARE(m_log.Take(),
                 QStringList({"open " + Dev(), "PPCLAIM", "PPWCONTROL B", "PPDATADIR 1", "PPRCONTROL", "PPRDATA"}));

        m_routes->Out(kBase + 2, 0x0B);
        QCOMPARE(m_routes->In(kBase), uint8_t(0x33));
    }

    void neverWrittenNothingPutBack()
    {
        Make(10s);
        m_routes->In(kBase + 1);
        m_clock.Advance(1s);
        m_routes->Tick();
        m_log.clear();
        QCOMPARE(m_routes->In(kBase + 2), uint8_t(0x0C));
        QCOMPARE(m_log.Take(), QStringList({"open " + Dev(), "PPCLAIM", "PPRCONTROL"}));
    }
};

QTEST_GUILESS_MAIN(TestHwClaim)
#include "tst_hw_claim.moc"
