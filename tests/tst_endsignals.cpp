// TEndSignals takes over the three end signals only where they were not
// ignored, and gives each its previous action back: `nohup kelvanto &` and a
// shell's trap '' HUP keep the program alive when the terminal closes.
#include "kit/EndSignals.h"

#include <QCoreApplication>
#include <QTest>
#include <csignal>
#include <vector>

namespace {

enum class Before { Default, Ignored, Handled };

extern "C" void OwnHandler(int) {}

void (*HandlerFor(Before before))(int)
{
    switch (before) {
    case Before::Ignored:
        return SIG_IGN;
    case Before::Handled:
        return OwnHandler;
    case Before::Default:
        break;
    }
    return SIG_DFL;
}

// The signal's handler now, as a number QtTest can compare and print.
quintptr CurrentHandler(int signal)
{
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return reinterpret_cast<quintptr>(now.sa_handler);
}

quintptr Address(void (*handler)(int))
{
    return reinterpret_cast<quintptr>(handler);
}

// Sets the signal's action for one row and puts the test's own back after it.
class Action
{
public:
    Action(int signal, void (*handler)(int))
        : m_signal(signal)
    {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &m_saved);
    }
    ~Action() { sigaction(m_signal, &m_saved, nullptr); }

private:
    int m_signal;
    struct sigaction m_saved = {};
};

} // namespace

Q_DECLARE_METATYPE(Before)

class TestEndSignals : public QObject
{
    Q_OBJECT

private slots:
    void previousActionKept_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<Before>("before");
        const struct
        {
            const char *name;
            int signal;
        } signals_[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
        for (const auto &s : signals_) {
            QTest::addRow("%s default", s.name) << s.signal << Before::Default;
            QTest::addRow("%s ignored", s.name) << s.signal << Before::Ignored;
            QTest::addRow("%s own handler", s.name) << s.signal << Before::Handled;
        }
    }
    void previousActionKept()
    {
        QFETCH(int, signal);
        QFETCH(Before, before);
        const Action action(signal, HandlerFor(before));
        std::vector<int> received;
        {
            TEndSignals ends(nullptr, [&received](int s) { received.push_back(s); });
            if (before == Before::Ignored) {
                QCOMPARE(CurrentHandler(signal), Address(SIG_IGN));
                raise(signal); // must neither end the test nor reach the program
                QCoreApplication::processEvents();
                QVERIFY(received.empty());
            } else {
                QVERIFY(CurrentHandler(signal) != Address(HandlerFor(before)));
                raise(signal);
                QTRY_COMPARE(received, std::vector<int>{signal});
            }
        }
        QCOMPARE(CurrentHandler(signal), Address(HandlerFor(before)));
    }
};

// Without QtTest's handler of fatal signals, which would stand in for the
// default action of these signals.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::vector<char *> args(argv, argv + argc);
    char noCrashHandler[] = "-nocrashhandler";
    args.push_back(noCrashHandler);
    TestEndSignals tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, int(args.size()), args.data());
}
#include "tst_endsignals.moc"
