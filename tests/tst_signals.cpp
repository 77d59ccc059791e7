// SIGTERM, SIGINT and SIGHUP end the program as a close of its window does:
// idle, while the polling loop pumps messages inside the Start handler, and
// while a message box waits; the program's loop then ends with 0.
#include "session.h"
#include "testmain.h"

#include <QMessageBox>
#include <csignal>
#include <vector>

class TestSignals : public QObject
{
    Q_OBJECT

    static void endSignals()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

private slots:
    void idleWindowEnds_data() { endSignals(); }
    void idleWindowEnds()
    {
        QFETCH(int, signal);
        Session s;
        raise(signal);
        QTRY_VERIFY(Application->Terminated());
        QCOMPARE(Application->Run(), 0);
        QVERIFY(s.form->isVisible()); // no hiding: the window goes with the program
    }

    // The polling loop stops by itself (no Stop is queued), and the end
    // request waits for the Start handler to return.
    void monitoringStopsAndEnds_data() { endSignals(); }
    void monitoringStopsAndEnds()
    {
        QFETCH(int, signal);
        Session s;
        int reads = 0;
        FakePort::SetAfterCall([&](const PortCall &call) {
            if (call.kind == PortCall::In && call.port == 0x379 && ++reads == 3)
                raise(signal);
        });
        s.form->btnStart->click();
        FakePort::SetAfterCall(nullptr);
        QVERIFY(!Polling);
        QVERIFY(reads >= 3);
        QCOMPARE(Application->Run(), 0);
    }

    // A signal while a message box waits for its button dismisses it.
    void messageBoxIsDismissed()
    {
        Session s;
        QTimer::singleShot(0, s.form, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            raise(SIGTERM);
        });
        Application->MessageBox(QStringLiteral("waiting"));
        QCOMPARE(Application->Run(), 0);
    }
};

// As the program runs, but without QtTest's handler of fatal signals, which
// would take these signals before the program's own handler.
int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    app.Initialize();
    app.SetTitle(QStringLiteral("Kelvanto"));
    std::vector<char *> args(argv, argv + argc);
    char noCrashHandler[] = "-nocrashhandler";
    args.push_back(noCrashHandler);
    TestSignals tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, int(args.size()), args.data());
}
#include "tst_signals.moc"
