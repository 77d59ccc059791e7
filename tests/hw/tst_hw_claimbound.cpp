// The real claim's time limit, on fixture files (never a device): a claim
// gives the caller back the signal mask it had, and one whose limit cannot be
// set up is never made. Built twice: as the program it is, and
// (KELVANTO_SIGNAL_TAKEN) as one that already handles SIGRTMAX itself.
#include "HwFakes.h"
#include "LinuxPorts.h"
#include "PortRoutes.h"

#include <QtTest>

#include <csignal>
#include <pthread.h>

using kelvanto::hw::PortRoutes;
using namespace std::chrono_literals;

class TestHwClaimBound : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static bool Blocked(int signal)
    {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        return sigismember(&mask, signal) == 1;
    }
    static void SetBlocked(int signal, bool blocked)
    {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &only, nullptr);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        hwtest::MakeTwoPortMachine(m_dir.path());
#ifdef KELVANTO_SIGNAL_TAKEN
        struct sigaction action = {};
        action.sa_handler = [](int){};
        sigemptyset(&action.sa_mask);
        QCOMPARE(sigaction(SIGRTMAX, &action, nullptr), 0);
#endif
    }

    // A plain file answers PPCLAIM with ENOTTY: that error shows the claim
    // reached the kernel.
    void claimOnAPlainFile_data()
    {
        QTest::addColumn<bool>("blockedBefore");
        QTest::newRow("caller blocks SIGRTMAX") << true;
        QTest::newRow("caller takes SIGRTMAX") << false;
    }
    void claimOnAPlainFile()
    {
        QFETCH(bool, blockedBefore);
        kelvanto::hw::PpdevOpener opener;
        auto file = opener.Open((m_dir.path() + "/dev/parport0").toStdString());
        QVERIFY(file);
        SetBlocked(SIGRTMAX, blockedBefore);
        errno = 0;
        QCOMPARE(file->Claim(50ms), -1);
#ifdef KELVANTO_SIGNAL_TAKEN
        QCOMPARE(errno, kelvanto::hw::kClaimUnbounded); // never asked of the kernel
#else
        QCOMPARE(errno, ENOTTY);
#endif
        QCOMPARE(Blocked(SIGRTMAX), blockedBefore);
        SetBlocked(SIGRTMAX, false);
    }

    // Through the routes: without a time limit the port is taken as held by
    // another program, said once; otherwise the claim is made and refused.
    void portWithoutTimeLimit()
    {
        QStringList messages;
        hwtest::CallLog log;
        hwtest::FakeRaw raw(log, false);
        kelvanto::hw::PpdevOpener opener;
        PortRoutes routes(m_dir.path().toStdString(), &raw, opener,
                          [&](const std::string &m) { messages << QString::fromStdString(m); });
        QCOMPARE(routes.In(0x379), uint8_t(0xFF));
        routes.Out(0x378, 0x55);
        QCOMPARE(routes.In(0x379), uint8_t(0xFF));
        QCOMPARE(messages.size(), 1);
#ifdef KELVANTO_SIGNAL_TAKEN
        QVERIFY2(messages[0].contains("time limit") && messages[0].contains("in use by another program"),
                 qPrintable(messages[0]));
        QCOMPARE(routes.RouteOf(0x378), PortRoutes::Route::Ppdev); // tried again while in use
#else
        QVERIFY2(messages[0].contains("cannot claim the port"), qPrintable(messages[0]));
        QCOMPARE(routes.RouteOf(0x378), PortRoutes::Route::None);
#endif
    }
};

QTEST_GUILESS_MAIN(TestHwClaimBound)
#include "tst_hw_claimbound.moc"
