// A port library that misbehaves must not break the window: every byte value
// from every register is shown as read, and an exception thrown by the library
// at any point of a write, a read-back or a Status read reaches the error box,
// after which the window goes on working.
#include "boxwatcher.h"
#include "session.h"
#include "testmain.h"

#include <QSignalSpy>

namespace {

void Click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void Type(TEdit *field, const QString &text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The display forms, computed independently of the program's conversions.
QString Hex2(int v)
{
    return QString::asprintf("%02X", v);
}
QString Hex(int v)
{
    return QString::asprintf("%X", v);
}
QString Bits(int v)
{
    return QString::number(v, 2).rightJustified(8, u'0');
}

// The Status value of the port under test for each Data value: with Data,
// Status and Command each a one-to-one function of it, a sweep of the 256
// Data values shows every byte in every register.
uint8_t StatusFor(int v)
{
    return uint8_t(v ^ 0xA5);
}
uint8_t CommandFor(int v)
{
    return uint8_t(255 - v);
}

// Clicks Start and runs the steps, one after each Status read, then Stop, as
// Session::Monitor does; `afterCall` sees every port call first.
void Monitor(Session &s, std::vector<std::function<void()>> steps,
             std::function<void(const PortCall &)> afterCall = nullptr)
{
    size_t next = 0;
    FakePort::SetAfterCall([&](const PortCall &call) {
        if (afterCall)
            afterCall(call);
        if (call.kind != PortCall::In || call.port != uint16_t(PortAddress + 1) || next > steps.size())
            return;
        if (next < steps.size())
            QTimer::singleShot(0, s.form, steps[next]);
        else
            Session::QueueClick(s.form->btnStart);
        ++next;
    });
    Click(s.form->btnStart); // as a user does: through the application's event delivery
    FakePort::SetAfterCall(nullptr);
}

// What a user sees of the monitoring state: the Start button's caption and
// every control's enabled state.
QStringList MonitoringState(TfrmMain *form)
{
    QStringList state{form->btnStart->text()};
    for (QWidget *w : form->findChildren<QWidget *>())
        if (!w->objectName().isEmpty())
            state << w->objectName() + QLatin1String(w->isEnabled() ? " on" : " off");
    return state;
}

struct PortFault : std::runtime_error
{
    PortFault()
        : std::runtime_error("port library failure")
    {
    }
};

} // namespace

class TestPortFaults : public QObject
{
    Q_OBJECT

private slots:
    // Every byte value read from each register, and written to Data and
    // Command from the fields, shows and goes out exactly.
    void everyByteValue()
    {
        Session s;
        int v = 0;
        FakePort::SetReader([&](uint16_t port) -> uint8_t {
            switch (port) {
            case 0x378:
                return uint8_t(v);
            case 0x379:
                return StatusFor(v);
            default:
                return CommandFor(v);
            }
        });
        auto checkShown = [&] {
            QCOMPARE(s.form->edDataReg->Text(), Hex2(v));
            QCOMPARE(s.form->edStatReg->Text(), Hex2(StatusFor(v)));
            QCOMPARE(s.form->edCmdReg->Text(), Hex(CommandFor(v)));
            QCOMPARE(Session::Bits(s.form->DataCells()), Bits(v));
            QCOMPARE(Session::Bits(s.form->StatCells()), Bits(StatusFor(v)));
            QCOMPARE(Session::Bits(s.form->CmdCells()), Bits(CommandFor(v)));
            QCOMPARE(DataValue, uint8_t(v));
            QCOMPARE(CmdValue, CommandFor(v));
        };
        std::vector<std::function<void()>> steps;
        for (int next = 0; next < 256; ++next)
            steps.push_back([&, next] {
                checkShown(); // the value of the step before, Status read since
                v = next;
                Type(s.form->edDataReg, Hex2(v));
                Click(s.form->btnDataSend);
                QCOMPARE(FakePort::Calls().end()[-3], (PortCall{PortCall::Out, 0x378, uint8_t(v)}));
                Type(s.form->edCmdReg, Hex(v));
                Click(s.form->btnCmdSend);
                QCOMPARE(FakePort::Calls().end()[-3], (PortCall{PortCall::Out, 0x37A, uint8_t(v)}));
                QCOMPARE(FakePort::Calls().back(), (PortCall{PortCall::In, 0x37A, CommandFor(v)}));
            });
        Monitor(s, steps);
        QCOMPARE(v, 255);
        checkShown();
        QCOMPARE(FakePort::Count(PortCall::Out), 512);
    }

    // The library throws at one port call; the user's action is the one that
    // ran into it. The error box shows the exception's text, the click is
    // over for Qt as for any click, and the window goes on: monitoring
    // continues where a write failed; where a read of Start or of the loop
    // failed, monitoring has stopped as a Stop click stops it. A new Start
    // works.
    void throwingLibrary_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("failing"); // "out 378" fails after the byte went out
        QTest::addColumn<bool>("pollingGoesOn");
        const struct
        {
            const char *action;
            std::vector<const char *> failing;
        } writes[] = {{"data cell", {"out 378", "in 378", "in 37A"}},
                      {"command cell", {"out 37A", "in 378", "in 37A"}},
                      {"data send", {"out 378", "in 378", "in 37A"}},
                      {"command send", {"out 37A", "in 378", "in 37A"}}};
        for (const auto &w : writes)
            for (const char *f : w.failing)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(w.action, f))) << w.action << f << true;
        // A read of Start or of the loop itself ends that run of the loop.
        QTest::newRow("start, in 378") << "start"
                                       << "in 378" << false;
        QTest::newRow("start, in 37A") << "start"
                                       << "in 37A" << false;
        QTest::newRow("polling, in 379") << "none"
                                         << "in 379" << false;
    }
    void throwingLibrary()
    {
        QFETCH(QString, action);
        QFETCH(QString, failing);
        QFETCH(bool, pollingGoesOn);
        BoxWatcher boxes;
        Session s;
        bool armed = action == u"start";
        int throws = 0;
        auto fail = [&](PortCall::Kind kind, uint16_t port) {
            const QString call =
                QString::fromUtf16(kind == PortCall::In ? u"in " : u"out ") + QString::number(port, 16).toUpper();
            if (!armed || call != failing)
                return;
            armed = false;
            ++throws;
            throw PortFault();
        };
        FakePort::SetReader([&](uint16_t port) -> uint8_t {
            fail(PortCall::In, port);
            return 0x5A;
        });
        auto afterCall = [&](const PortCall &c) {
            if (c.kind == PortCall::Out)
                fail(PortCall::Out, c.port); // the byte went out, then the library failed
        };

        QWidget *target = action == u"data cell"      ? static_cast<QWidget *>(s.form->lblD2)
                          : action == u"command cell" ? static_cast<QWidget *>(s.form->lblC2)
                          : action == u"data send"    ? static_cast<QWidget *>(s.form->btnDataSend)
                          : action == u"command send" ? static_cast<QWidget *>(s.form->btnCmdSend)
                                                      : static_cast<QWidget *>(s.form->btnStart);
        // A receiver of the click that comes after the window's handler.
        QSignalSpy clicked(target, action.endsWith(u"cell") ? SIGNAL(Click()) : SIGNAL(clicked(bool)));
        int readsAtThrow = -1;
        std::vector<std::function<void()>> steps{[&] {
            armed = true;
            if (target != s.form->btnStart)
                Click(target);
        }};
        if (pollingGoesOn)
            steps.insert(steps.end(), {[&] { readsAtThrow = FakePort::Count(PortCall::In, 0x379); }, [] {}, [] {}});
        Monitor(s, steps, afterCall);

        QCOMPARE(throws, 1);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().text, QStringLiteral("port library failure"));
        QCOMPARE(boxes.seen.first().icon, QMessageBox::Critical);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Kelvanto"));
        QCOMPARE(clicked.count(), 1); // the exception did not cut Qt's handling of the click short
        if (pollingGoesOn)
            QVERIFY(FakePort::Count(PortCall::In, 0x379) > readsAtThrow); // Status read again after the box
        QVERIFY(!Running && !Polling);
        QCOMPARE(s.form->btnStart->text(), QStringLiteral("Start"));
        QVERIFY(s.form->rbLpt1->isEnabled() && !s.form->lblD0->isEnabled());
        const QStringList afterFault = MonitoringState(s.form);

        // A new run reads afresh and polls, and its Stop leaves the window
        // as the fault did.
        FakePort::ClearCalls();
        Monitor(s, {[] {}});
        QCOMPARE(Session::Log(), QStringList({"in 378", "in 37A", "in 379", "in 379"}));
        QCOMPARE(s.form->edDataReg->Text(), QStringLiteral("5A"));
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(afterFault, MonitoringState(s.form));
    }

    // A library that throws at every read: each Start shows one box and
    // leaves the window stopped, its cells off, ready for the next try.
    void alwaysThrowingLibrary()
    {
        BoxWatcher boxes;
        Session s;
        FakePort::SetReader([](uint16_t) -> uint8_t { throw PortFault(); });
        for (int round = 1; round <= 3; ++round) {
            Click(s.form->btnStart);
            QCOMPARE(boxes.seen.size(), round);
            QCOMPARE(s.form->btnStart->text(), QStringLiteral("Start"));
            QVERIFY(!Running && !Polling);
            Click(s.form->lblC0); // off: nothing is written
        }
        QCOMPARE(Session::Log(), QStringList());
    }
};

KELVANTO_TEST_MAIN(TestPortFaults)
#include "tst_portfaults.moc"
