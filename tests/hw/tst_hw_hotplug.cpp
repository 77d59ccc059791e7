// A port that goes away while in use (its card pulled, its driver unbound)
// and comes back: reads give FFh and writes go nowhere while the kernel lists
// no port at its base, each change is said once, the dead file is closed,
// and once the kernel lists a port there again, under any parportN, the base
// uses it without writing anything back.
#include "HwFakes.h"
#include "PortRoutes.h"

#include <QtTest>

#include <atomic>
#include <thread>

using kelvanto::hw::PortRoutes;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kBase = 0x378;

// The kernel's list: "N=base" per parportN, each with its /dev/parportN.
void SetPorts(const QString &root, const QStringList &ports)
{
    QDir(root + "/proc/sys/dev/parport").removeRecursively();
    for (const QString &name : QDir(root + "/dev").entryList({"parport*"}, QDir::System | QDir::Files))
        QFile::remove(root + "/dev/" + name);
    for (const QString &port : ports) {
        const QStringList parts = port.split('=');
        hwtest::Put(root, "proc/sys/dev/parport/parport" + parts[0] + "/base-addr", parts[1].toLatin1() + "\t0\n");
        hwtest::Put(root, "dev/parport" + parts[0], "");
    }
}

} // namespace

class TestHwHotplug : public QObject
{
    Q_OBJECT

    hwtest::Rig m_rig;

    QString Dev(int n) const { return QString("%1/dev/parport%2").arg(m_rig.dir.path()).arg(n); }
    QString Shown(int n) const { return QString("/dev/parport%1").arg(n); }

    void Make(bool raw, std::chrono::milliseconds idleCheck = 0ms, PortRoutes::Clock clock = {})
    {
        PortRoutes::Timing timing;
        timing.claimWait = 10s; // a free port is never taken as held on a loaded machine
        timing.idleCheck = idleCheck;
        m_rig.Make(raw, timing, clock);
    }

    uint8_t Status() { return m_rig.routes->In(kBase + 1); }
    PortState State() { return m_rig.routes->StateAt(kBase); }

    // This process's threads, as the kernel counts them.
    static int ThreadCount()
    {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("Threads:"))
                return line.mid(8).trimmed().toInt();
        return -1;
    }

    static QString GoneText(int n)
    {
        return QString("378h (/dev/parport%1) went away: the kernel no longer lists a port there (its card pulled, "
                       "or its driver unbound or unloaded); reads give FFh and writes are dropped until it comes back")
            .arg(n);
    }
    static QString BackText(int n)
    {
        return QString("378h is back, as parport%1 (/dev/parport%1): reads and writes reach it again; Data and "
                       "Command are as the kernel left them")
            .arg(n);
    }

private slots:
    void init()
    {
        QVERIFY(m_rig.dir.isValid());
        SetPorts(m_rig.dir.path(), {"0=888", "1=56320"});
        m_rig.log.clear();
        m_rig.messages.clear();
        m_rig.opener = std::make_unique<hwtest::FakeOpener>(m_rig.log);
        for (int n = 0; n < 4; ++n) {
            m_rig.opener->Allow(Dev(n));
            m_rig.opener->Port(Dev(n)).SetStatus(uint8_t(0x10 + n)); // which port answers
        }
    }
    void cleanup()
    {
        m_rig.routes.reset();
        m_rig.opener.reset();
    }

    void goneAndBack_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("idleFirst");   // its claim let go before it went
        QTest::addColumn<QStringList>("gone"); // the kernel's list while it is gone; empty: never looked at
        QTest::addColumn<QStringList>("back"); // ... once it is back; empty: gone for good
        QTest::addColumn<int>("backAs");

        const QStringList card{"1=56320"};
        const QStringList renumbered{"1=56320", "2=888"};
        const QStringList otherAtOld{"0=632", "1=56320"};
        for (bool raw : {false, true}) {
            const char *route = raw ? "raw" : "ppdev";
            QTest::addRow("%s: back under a new number", route) << raw << false << card << renumbered << 2;
            QTest::addRow("%s: gone for good", route) << raw << false << card << QStringList() << -1;
            QTest::addRow("%s: another base at the old number", route)
                << raw << false << otherAtOld << QStringList{"0=632", "1=56320", "3=888"} << 3;
            QTest::addRow("%s: renumbered between two looks", route)
                << raw << false << QStringList() << renumbered << 2;
        }
        QTest::addRow("ppdev: gone while its claim was let go") << false << true << card << renumbered << 2;
        QTest::addRow("ppdev: gone for good while its claim was let go")
            << false << true << card << QStringList() << -1;
    }
    // A program that words the causes itself learns of the loss from
    // PortStateAt alone: nothing reaches the logger.
    void goneAndBackToldByTheCaller_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("ppdev") << false;
        QTest::newRow("raw") << true;
    }
    void goneAndBackToldByTheCaller()
    {
        QFETCH(bool, raw);
        Make(raw);
        m_rig.routes->CallerSaysCauses(true);
        Status();
        SetPorts(m_rig.dir.path(), {"1=56320"});
        m_rig.routes->Tick();
        QCOMPARE(Status(), uint8_t(0xFF));
        QCOMPARE(State().state, uint8_t(PortStateGone));
        SetPorts(m_rig.dir.path(), {"1=56320", "2=888"});
        m_rig.routes->Tick();
        QTRY_COMPARE(Status(), uint8_t(raw ? 0x79 : 0x12));
        QCOMPARE(State().state, uint8_t(PortStatePort));
        QCOMPARE(State().losses, 1u);
        QCOMPARE(m_rig.messages, QStringList());
    }

    void goneAndBack()
    {
        QFETCH(bool, raw);
        QFETCH(bool, idleFirst);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, back);
        QFETCH(int, backAs);
        Make(raw);
        const uint8_t before = raw ? 0x79 : 0x10; // the fake raw port answers its address
        QCOMPARE(Status(), before);
        m_rig.routes->Out(kBase, 0x5A);
        m_rig.routes->Out(kBase + 2, 0x2C); // data lines in: a claim of the old port would put that back
        if (idleFirst) {
            m_rig.routes->Tick(); // sees the use
            m_rig.clock.Advance(1s);
            m_rig.routes->Tick();
            QTRY_VERIFY(m_rig.log.All().contains("close " + Dev(0)));
        }
        m_rig.log.clear();

        if (!gone.isEmpty()) {
            SetPorts(m_rig.dir.path(), gone);
            m_rig.routes->Tick();
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(Status(), uint8_t(0xFF));
                QCOMPARE(m_rig.routes->In(kBase), uint8_t(0xFF));
                m_rig.routes->Out(kBase, 0xA5);
                m_rig.routes->Tick();
            }
            QCOMPARE(m_rig.messages, QStringList{GoneText(0)});
            QCOMPARE(State().state, uint8_t(PortStateGone));
            QCOMPARE(State().losses, 1u);
            QCOMPARE(QString(State().device), Shown(0));
            // The dead file is closed (ppdev), and nothing reaches the port
            // or any other: no ioctl, no in or out.
            const QStringList touched = m_rig.log.All().filter(QRegularExpression("^(PP|in |out |open )"));
            QCOMPARE(touched, QStringList());
            QCOMPARE(m_rig.log.All().contains("close " + Dev(0)), !raw && !idleFirst);
        }
        if (back.isEmpty())
            return;

        m_rig.log.clear();
        SetPorts(m_rig.dir.path(), back);
        m_rig.routes->Tick();
        const uint8_t now = raw ? 0x79 : uint8_t(0x10 + backAs);
        QTRY_COMPARE(Status(), now);
        QCOMPARE(m_rig.messages, QStringList({GoneText(0), BackText(backAs)}));
        QCOMPARE(State().state, uint8_t(PortStatePort));
        QCOMPARE(State().losses, 1u);
        QCOMPARE(QString(State().device), Shown(backAs));
        // Data and Command stay as the kernel left them: nothing written
        // back, no direction set.
        QCOMPARE(m_rig.log.All().filter(QRegularExpression("^(PPW|PPDATADIR|out )")), QStringList());
        if (!raw) {
            QCOMPARE(m_rig.log.All().filter("open "), QStringList{"open " + Dev(backAs)});
            QCOMPARE(m_rig.routes->In(kBase + 2), uint8_t(0x0C));
        }
        // Writes reach it again.
        m_rig.routes->Out(kBase, 0x33);
        if (raw)
            QCOMPARE(m_rig.log.All().last(), QString("out 378 33"));
        else
            QCOMPARE(m_rig.routes->In(kBase), uint8_t(0x33));
        m_rig.routes->Tick();
        QCOMPARE(m_rig.messages.size(), 2);
    }

    // The raw route has no thread: its calls look at the kernel's list
    // themselves, once per Timing::idleCheck by the clock.
    void rawCallsLookByTheClock()
    {
        Make(true, 250ms);
        QCOMPARE(Status(), uint8_t(0x79));
        SetPorts(m_rig.dir.path(), {"1=56320"});
        m_rig.clock.Advance(249ms);
        QCOMPARE(Status(), uint8_t(0x79)); // not looked yet: costs no more than a clock read
        m_rig.clock.Advance(1ms);
        QCOMPARE(Status(), uint8_t(0xFF));
        QCOMPARE(m_rig.messages, QStringList{GoneText(0)});
        SetPorts(m_rig.dir.path(), {"1=56320", "2=888"});
        m_rig.clock.Advance(250ms);
        QCOMPARE(Status(), uint8_t(0x79));
        QCOMPARE(m_rig.messages, QStringList({GoneText(0), BackText(2)}));
    }

    // The keeper thread looks by itself, with a real clock.
    void keeperLooksByItself()
    {
        Make(false, 5ms, std::chrono::steady_clock::now);
        QCOMPARE(Status(), uint8_t(0x10));
        SetPorts(m_rig.dir.path(), {"1=56320"});
        QTRY_COMPARE(Status(), uint8_t(0xFF));
        QTRY_VERIFY(m_rig.log.All().contains("close " + Dev(0)));
        SetPorts(m_rig.dir.path(), {"1=56320", "2=888"});
        QTRY_COMPARE(Status(), uint8_t(0x12));
        QCOMPARE(m_rig.messages, QStringList({GoneText(0), BackText(2)}));
    }

    // A kept claim: once it is held, its keeper ends, and the process runs
    // on the caller's thread alone. The claim outlasts any pause, StateAt
    // looks for the port in the keeper's place (once per Timing::idleCheck
    // by the clock), and a keeper claims the port again when it is back.
    // Given back to a keeper, an unused claim is let go again.
    void keptClaimRunsWithoutKeeper()
    {
        const int threads = ThreadCount();
        Make(false, 250ms);
        m_rig.routes->KeepClaims(true);
        QCOMPARE(Status(), uint8_t(0x10));
        QTRY_COMPARE(ThreadCount(), threads);
        m_rig.clock.Advance(5s); // far past Timing::idleRelease
        QCOMPARE(State().state, uint8_t(PortStatePort));
        QCOMPARE(Status(), uint8_t(0x10));
        QVERIFY(!m_rig.log.All().contains("close " + Dev(0)));

        SetPorts(m_rig.dir.path(), {"1=56320"});
        m_rig.clock.Advance(249ms);
        QCOMPARE(State().state, uint8_t(PortStatePort)); // not looked yet
        m_rig.clock.Advance(1ms);
        QCOMPARE(State().state, uint8_t(PortStateGone));
        QCOMPARE(Status(), uint8_t(0xFF));
        QVERIFY(m_rig.log.All().contains("close " + Dev(0)));
        SetPorts(m_rig.dir.path(), {"1=56320", "2=888"});
        m_rig.clock.Advance(250ms);
        QCOMPARE(State().losses, 1u);
        QTRY_COMPARE(Status(), uint8_t(0x12));
        QCOMPARE(m_rig.messages, QStringList({GoneText(0), BackText(2)}));
        QTRY_COMPARE(ThreadCount(), threads);

        m_rig.routes->KeepClaims(false);
        QCOMPARE(ThreadCount(), threads + 1);
        m_rig.routes->Tick(); // sees the calls so far
        m_rig.clock.Advance(1s);
        m_rig.routes->Tick();
        QTRY_VERIFY(m_rig.log.All().contains("close " + Dev(2)));
    }

    // Another thread reads Status the fast way, without any lock, all the
    // while the port goes away and comes back under another number, over
    // and over: each of its reads is a whole read of the port there was
    // (never of a file closed meanwhile), and the gone port is read FFh.
    void fastReadsBesideGoneAndBack()
    {
        Make(false);
        QCOMPARE(Status(), uint8_t(0x10)); // claimed: the fast way is open
        std::atomic<bool> stop = false;
        std::atomic<int> fast = 0;
        std::atomic<int> wrong = 0;
        std::thread reader([&] {
            // Bounded, as each read adds a line to the log.
            while (!stop && fast < 200000) {
                const auto value = m_rig.routes->FastIn(kBase + 1);
                if (!value)
                    continue;
                ++fast;
                if (*value != 0x10 && *value != 0x12)
                    ++wrong;
            }
        });
        for (int round = 0; round < 20; ++round) {
            const int number = round % 2 ? 0 : 2;
            SetPorts(m_rig.dir.path(), {"1=56320"});
            m_rig.routes->Tick();
            QCOMPARE(Status(), uint8_t(0xFF));
            SetPorts(m_rig.dir.path(), {QString("%1=888").arg(number), "1=56320"});
            m_rig.routes->Tick();
            QTRY_COMPARE(Status(), uint8_t(0x10 + number));
        }
        stop = true;
        reader.join();
        qInfo("%d reads the fast way", fast.load());
        QVERIFY(fast > 0);
        QCOMPARE(wrong.load(), 0);
        QVERIFY(!m_rig.log.All().contains("unclaimed ioctl"));
        QCOMPARE(m_rig.messages.filter("went away").size(), 20);
    }

    // Back in the kernel's list, but its new device not open to this user
    // yet (udev gives it its group a moment later): still gone, said once,
    // and taken as soon as it opens.
    void backBeforeItsDeviceOpens()
    {
        m_rig.opener = std::make_unique<hwtest::FakeOpener>(m_rig.log);
        m_rig.opener->Allow(Dev(0));
        m_rig.opener->Port(Dev(2)).SetStatus(0x12);
        Make(false);
        QCOMPARE(Status(), uint8_t(0x7F));
        SetPorts(m_rig.dir.path(), {"1=56320"});
        m_rig.routes->Tick();
        QCOMPARE(Status(), uint8_t(0xFF));
        SetPorts(m_rig.dir.path(), {"1=56320", "2=888"});
        for (int i = 0; i < 3; ++i) {
            m_rig.routes->Tick();
            QTRY_VERIFY(m_rig.log.All().count("open " + Dev(2)) == i + 1);
            QCOMPARE(Status(), uint8_t(0xFF));
        }
        QCOMPARE(State().state, uint8_t(PortStateGone));
        QCOMPARE(m_rig.messages, QStringList{GoneText(0)});
        m_rig.opener->Allow(Dev(2));
        m_rig.routes->Tick();
        QTRY_COMPARE(Status(), uint8_t(0x12));
        QCOMPARE(m_rig.messages, QStringList({GoneText(0), BackText(2)}));
    }
};

QTEST_GUILESS_MAIN(TestHwHotplug)
#include "tst_hw_hotplug.moc"
