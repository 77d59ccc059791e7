// Which route each base takes: raw I/O when allowed, else ppdev, else an
// empty bus; and what IsDriverInstalled answers in each case.
#include "HwFakes.h"
#include "InstallPaths.h"
#include "LinuxPorts.h"
#include "PortRoutes.h"

#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using kelvanto::hw::PortRoutes;
using Route = PortRoutes::Route;
using kelvanto::hw::Problem;

class TestHwRoutes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;

    std::string Root() const { return m_root.toStdString(); }
    QString Dev(int n) const { return QString("%1/dev/parport%2").arg(m_root).arg(n); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path();
        hwtest::MakeTwoPortMachine(m_root);
    }

    void nothingHappensBeforeTheFirstCall()
    {
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, true);
        hwtest::FakeOpener opener(log);
        opener.Allow(Dev(0));
        {
            PortRoutes routes(Root(), &raw, opener);
        }
        QCOMPARE(log.All(), QStringList());
    }

    void rawAllowed()
    {
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, true);
        hwtest::FakeOpener opener(log);
        opener.Allow(Dev(0));
        PortRoutes routes(Root(), &raw, opener);

        // The probe asks and gives back; no port is read or written.
        QVERIFY(routes.DriverInstalled());
        QCOMPARE(log.All(), QStringList({"ioperm 80 1 on", "ioperm 80 1 off"}));
        log.clear();

        // Start: exactly the three ports of the base, then exact registers.
        QCOMPARE(routes.In(0x378), uint8_t(0x78));
        QCOMPARE(routes.In(0x37A), uint8_t(0x7A));
        routes.Out(0x37A, 0x2B); // bit 5 too: raw I/O writes what it is given
        QCOMPARE(routes.In(0x379), uint8_t(0x79));
        QCOMPARE(log.All(), QStringList({"ioperm 378 3 on", "in 378", "in 37A", "out 37A 2B", "in 379"}));
        QCOMPARE(routes.RouteOf(0x379), Route::Raw);
        log.clear();

        // Any address, with or without a parport there; nothing is opened.
        QCOMPARE(routes.In(0x2E8), uint8_t(0xE8));
        QCOMPARE(log.All(), QStringList({"ioperm 2E8 3 on", "in 2E8"}));
        log.clear();

        routes.ReleaseAll();
        QCOMPARE(log.All(), QStringList({"ioperm 378 3 off", "ioperm 2E8 3 off"}));
        log.clear();
        QCOMPARE(routes.In(0x378), uint8_t(0xFF));
        QCOMPARE(log.All(), QStringList());
    }

    void rawAtTheTopOfTheIoSpace()
    {
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, true);
        hwtest::FakeOpener opener(log);
        PortRoutes routes(Root(), &raw, opener);
        routes.Out(0xFFFE, 1);
        routes.Out(0xFFFF, 2);
        QCOMPARE(log.All(), QStringList({"ioperm FFFE 2 on", "out FFFE 1", "out FFFF 2"}));
    }

    void ppdevOnly()
    {
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, false);
        hwtest::FakeOpener opener(log);
        opener.Allow(Dev(0));
        opener.Allow(Dev(1));
        PortRoutes routes(Root(), &raw, opener);

        // Some /dev/parportN opens: installed. Opened and closed, never claimed.
        QVERIFY(routes.DriverInstalled());
        QVERIFY(log.All().startsWith("ioperm 80 1 on"));
        QVERIFY(log.All().contains("close " + Dev(0)) || log.All().contains("close " + Dev(1)));
        QVERIFY(!log.All().contains("PPCLAIM"));
        log.clear();

        // The first access maps the base and claims; here it is Status.
        QCOMPARE(routes.In(0x379), uint8_t(0x7F));
        QCOMPARE(log.All(), QStringList({"ioperm 378 3 on", "open " + Dev(0), "PPCLAIM", "PPRSTATUS"}));
        QCOMPARE(routes.RouteOf(0x378), Route::Ppdev);
        log.clear();

        // The PCIe card by its base, not by base_hi.
        QCOMPARE(routes.In(0xDC01), uint8_t(0x7F));
        QCOMPARE(log.All(), QStringList({"ioperm DC00 3 on", "open " + Dev(1), "PPCLAIM", "PPRSTATUS"}));
        log.clear();
        QCOMPARE(routes.In(0xD800), uint8_t(0xFF));
        QCOMPARE(routes.RouteOf(0xD800), Route::None);
        log.clear();

        // Cached: later calls are the ioctl alone.
        routes.In(0x379);
        routes.In(0xDC01);
        routes.In(0x379);
        QCOMPARE(log.All(), QStringList({"PPRSTATUS", "PPRSTATUS", "PPRSTATUS"}));
    }

    void releasedAtTheEnd()
    {
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, false);
        hwtest::FakeOpener opener(log);
        opener.Allow(Dev(0));
        {
            PortRoutes routes(Root(), &raw, opener);
            routes.In(0x378);
            log.clear();
        }
        QCOMPARE(log.All(), QStringList({"close " + Dev(0)})); // closing releases the claim
    }

    void neither()
    {
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, false);
        hwtest::FakeOpener opener(log); // every open fails: not in group lp
        PortRoutes routes(Root(), &raw, opener);
        QVERIFY(!routes.DriverInstalled());
        QVERIFY(!log.All().filter("open ").isEmpty());

        // Should it be called anyway: an empty bus, nothing written anywhere.
        log.clear();
        QCOMPARE(routes.In(0x378), uint8_t(0xFF));
        routes.Out(0x378, 0x55);
        routes.Out(0x37A, 0x20);
        QCOMPARE(routes.In(0x37A), uint8_t(0xFF));
        QCOMPARE(log.All(), QStringList({"ioperm 378 3 on", "open " + Dev(0)}));
        QCOMPARE(routes.RouteOf(0x378), Route::None);
    }

    void neitherWithoutIoperm()
    {
        // A build with no ioperm (raw route absent) and no ppdev devices.
        QTemporaryDir empty;
        hwtest::CallLog log;
        hwtest::FakeOpener opener(log);
        PortRoutes routes(empty.path().toStdString(), nullptr, opener);
        QVERIFY(!routes.DriverInstalled());
        QCOMPARE(routes.In(0x378), uint8_t(0xFF));
        QCOMPARE(log.All(), QStringList());
    }

    // A base that no route reaches reads FFh, takes writes silently, is not
    // tried again, and says once what the user can do about it.
    void unreachableBaseSaysWhyOnce_data()
    {
        QTest::addColumn<bool>("deviceNodes"); // false: procfs lists parport0, /dev has no node
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("claimError");       // -1: opening parport0 is refused
        QTest::addColumn<QStringList>("log");      // of the fake opener; none for the real one
        QTest::addColumn<bool>("driverInstalled"); // some port can be opened
        QTest::addColumn<QString>("hint");
        QTest::newRow("no parport at that base")
            << true << 0x278 << 0 << QStringList{"ioperm 278 3 on"} << true << "278h"; // parport0 stays untouched
        QTest::newRow("claim refused: the port is gone or held exclusively")
            << true << 0x378 << ENXIO << QStringList{"ioperm 378 3 on", "open @0", "PPCLAIM", "close @0"} << true
            << "holds it for itself";
        QTest::newRow("open refused") << true << 0x378 << -1 << QStringList{"ioperm 378 3 on", "open @0"} << false
                                      << "group lp";
        QTest::newRow("no device node: ppdev is not loaded")
            << false << 0x378 << 0 << QStringList{"ioperm 378 3 on"} << false << "modprobe ppdev";
    }
    void unreachableBaseSaysWhyOnce()
    {
        QFETCH(bool, deviceNodes);
        QFETCH(int, base);
        QFETCH(int, claimError);
        QFETCH(QStringList, log);
        QFETCH(bool, driverInstalled);
        QFETCH(QString, hint);
        QTemporaryDir noNodes;
        std::string root = Root();
        if (!deviceNodes) {
            hwtest::PutParport(noNodes.path(), 0, {"888\t1912"});
            root = noNodes.path().toStdString();
        }
        hwtest::CallLog calls;
        QStringList messages;
        hwtest::FakeRaw raw(calls, false);
        hwtest::FakeOpener fakeOpener(calls);
        if (claimError >= 0)
            fakeOpener.Allow(Dev(0), claimError);
        kelvanto::hw::PpdevOpener realOpener;
        kelvanto::hw::DeviceOpener &opener =
            deviceNodes ? static_cast<kelvanto::hw::DeviceOpener &>(fakeOpener) : realOpener;
        PortRoutes routes(root, &raw, opener, [&](const std::string &m) { messages << QString::fromStdString(m); });
        const auto port = uint16_t(base);
        QCOMPARE(routes.In(port), uint8_t(0xFF));
        routes.Out(port, 0xAA);
        routes.Out(uint16_t(port + 2), 0x04);
        QCOMPARE(routes.In(uint16_t(port + 1)), uint8_t(0xFF));
        QCOMPARE(calls.All(), log.replaceInStrings("@0", Dev(0)));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(hint), qPrintable(messages[0]));
        QCOMPARE(routes.DriverInstalled(), driverInstalled);

        // A program that words the cause itself hears nothing of it here,
        // and still finds it at the address.
        QStringList told;
        PortRoutes quiet(root, &raw, opener, [&](const std::string &m) { told << QString::fromStdString(m); });
        quiet.CallerSaysCauses(true);
        QCOMPARE(quiet.In(port), uint8_t(0xFF));
        QCOMPARE(quiet.DriverInstalled(), driverInstalled);
        QCOMPARE(told, QStringList());
        QCOMPARE(quiet.StateAt(port).state, routes.StateAt(port).state);
    }

    // What IsDriverInstalled finds in the way, in the order a person fixes it.
    void diagnosis_data()
    {
        QTest::addColumn<QString>("machine"); // "none", "procfs only", or the mode of /dev/parport0
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("said");
        QTest::newRow("no parport driver, or no port") << "none" << int(Problem::NoPort) << "modprobe parport_pc";
        QTest::newRow("ports but no ppdev") << "procfs only" << int(Problem::NoPpdev) << "sudo modprobe ppdev";
        QTest::newRow("device of a group, user not in it") << "0660" << int(Problem::NotInGroup) << "usermod -aG";
        QTest::newRow("device of no group") << "0600" << int(Problem::NoGroupAccess) << "udev rule";
        QTest::newRow("device readable by its group only") << "0640" << int(Problem::NoGroupAccess) << "udev rule";
    }
    void diagnosis()
    {
        QFETCH(QString, machine);
        QFETCH(int, problem);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString root = dir.path();
        QString owner;
        if (machine != "none")
            hwtest::PutParport(root, 0, {"888\t1912"});
        if (machine.startsWith('0')) {
            const QString dev = root + "/dev/parport0";
            hwtest::Put(root, "dev/parport0", "");
            QVERIFY(::chmod(qPrintable(dev), mode_t(machine.toUInt(nullptr, 8))) == 0);
            // Root's own group is no remedy: as root, give the node to lp.
            if (QFileInfo(dev).groupId() == 0) {
                const struct group *lp = ::getgrnam("lp");
                if (!lp)
                    QSKIP("running as root on a system without group lp");
                QVERIFY(::chown(qPrintable(dev), uid_t(-1), lp->gr_gid) == 0);
            }
            owner = QFileInfo(dev).group();
        }
        QStringList messages;
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, false);
        hwtest::FakeOpener opener(log); // refuses every device with EACCES
        PortRoutes routes(root.toStdString(), &raw, opener,
                          [&](const std::string &m) { messages << QString::fromStdString(m); });
        QVERIFY(!routes.DriverInstalled());
        std::string named;
        QCOMPARE(int(routes.LastProblem(&named)), problem);
        QCOMPARE(QString::fromStdString(named), problem == int(Problem::NotInGroup) ? owner : QString());
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages[0].contains(said), qPrintable(messages[0]));
        if (problem == int(Problem::NotInGroup))
            QVERIFY2(messages[0].contains("group " + owner + " ") && messages[0].contains("log in again"),
                     qPrintable(messages[0]));
        QCOMPARE(messages[1], QString("more in " KELVANTO_GUIDE_PATH));
        QCOMPARE(log.All().filter("PPCLAIM"), QStringList());

        // A program that words the cause itself from DriverProblem.
        QStringList told;
        PortRoutes quiet(root.toStdString(), &raw, opener,
                         [&](const std::string &m) { told << QString::fromStdString(m); });
        quiet.CallerSaysCauses(true);
        QVERIFY(!quiet.DriverInstalled());
        QCOMPARE(int(quiet.LastProblem()), problem);
        QCOMPARE(told, QStringList());
    }

    void installedSaysNothing()
    {
        QStringList messages;
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, false);
        hwtest::FakeOpener opener(log);
        opener.Allow(Dev(1));
        PortRoutes routes(Root(), &raw, opener, [&](const std::string &m) { messages << QString::fromStdString(m); });
        QVERIFY(routes.DriverInstalled());
        QCOMPARE(int(routes.LastProblem()), int(Problem::Unknown));
        QCOMPARE(messages, QStringList());
    }

    void realOpenerOnAPlainFile()
    {
        // The real open/ioctl code on fixture files (not devices): opening
        // works, the claim fails with ENOTTY, and the base reads FFh.
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, false);
        kelvanto::hw::PpdevOpener opener;
        PortRoutes routes(Root(), &raw, opener);
        QVERIFY(routes.DriverInstalled());
        QCOMPARE(routes.In(0x378), uint8_t(0xFF));
        QCOMPARE(routes.RouteOf(0x378), Route::None);
    }
};

QTEST_GUILESS_MAIN(TestHwRoutes)
#include "tst_hw_routes.moc"
