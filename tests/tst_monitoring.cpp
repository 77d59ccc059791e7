// Monitoring: what Start reads and in which order, how Stop and the close end
// the polling loop, the enabled states, the display formats, the read-back
// after a write, and that an unchanged Status costs no repaint.
#include "boxwatcher.h"
#include "paintcounter.h"
#include "session.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QHelpEvent>

namespace {

QStringList Repeat(const QString &s, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out;
}

} // namespace

class TestMonitoring : public QObject
{
    Q_OBJECT

private slots:
    void startReadsDataThenCommandThenStatusOnly()
    {
        Session s;
        s.Monitor({[] {}, [] {}, [] {}, [] {}});
        // Four actions, then the Stop: the Stop is queued after the fifth read.
        QCOMPARE(Session::Log(), QStringList({"in 378", "in 37A"}) + Repeat("in 379", 5));
        QVERIFY(!Running && !Polling);
        QCOMPARE(s.form->btnStart->text(), QStringLiteral("Start"));
    }

    void stopWaitingBeforeStartEndsAfterOneRead()
    {
        Session s;
        Session::QueueClick(s.form->btnStart); // waiting when Start is clicked
        s.form->btnStart->click();
        QCOMPARE(Session::Log(), QStringList({"in 378", "in 37A", "in 379"}));
        QCOMPARE(s.form->btnStart->text(), QStringLiteral("Start"));
    }

    void afterStopValuesStayGreyedAndNextStartReadsAfresh()
    {
        Session s;
        FakePort::SetValue(0x378, 0x5A);
        FakePort::SetValue(0x379, 0x87);
        FakePort::SetValue(0x37A, 0x04);
        s.Monitor();
        QCOMPARE(s.form->edDataReg->Text(), QStringLiteral("5A"));
        QCOMPARE(s.form->edStatReg->Text(), QStringLiteral("87"));
        QCOMPARE(s.form->edCmdReg->Text(), QStringLiteral("4"));
        QCOMPARE(Session::Bits(s.form->DataCells()), QStringLiteral("01011010"));
        QVERIFY(!s.form->edDataReg->isEnabled() && !s.form->lblD0->isEnabled() && !s.form->lblS7->isEnabled());
        QCOMPARE(DataValue, uint8_t(0x5A));
        QCOMPARE(CmdValue, uint8_t(0x04));

        FakePort::ClearCalls();
        FakePort::SetValue(0x378, 0x01);
        s.Monitor();
        QCOMPARE(Session::Log(), QStringList({"in 378", "in 37A", "in 379"}));
        QCOMPARE(s.form->edDataReg->Text(), QStringLiteral("01"));
    }

    void displayFormats_data()
    {
        QTest::addColumn<int>("data");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("fields"); // Data, Status, Command
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("05 everywhere") << 0x05 << 0x05 << 0x05 << QStringList{"05", "05", "5"}
                                       << QStringList{"00000101", "00000101", "00000101"};
        QTest::newRow("zero") << 0 << 0 << 0 << QStringList{"00", "00", "0"}
                              << QStringList{"00000000", "00000000", "00000000"};
        QTest::newRow("status bit 7 is not inverted")
            << 0 << 0x80 << 0 << QStringList{"00", "80", "0"} << QStringList{"00000000", "10000000", "00000000"};
        QTest::newRow("two-digit command")
            << 0xFF << 0xC3 << 0x1C << QStringList{"FF", "C3", "1C"} << QStringList{"11111111", "11000011", "00011100"};
    }
    void displayFormats()
    {
        QFETCH(int, data);
        QFETCH(int, status);
        QFETCH(int, command);
        Session s;
        FakePort::SetValue(0x378, uint8_t(data));
        FakePort::SetValue(0x379, uint8_t(status));
        FakePort::SetValue(0x37A, uint8_t(command));
        s.Monitor();
        QTEST(QStringList({s.form->edDataReg->Text(), s.form->edStatReg->Text(), s.form->edCmdReg->Text()}), "fields");
        QTEST(QStringList({Session::Bits(s.form->DataCells()), Session::Bits(s.form->StatCells()),
                           Session::Bits(s.form->CmdCells())}),
              "cells");
    }

    // Within one run each read is shown whole, whichever bits it changed,
    // a repeated value included, and again after a Stop and a new Start.
    void statusReadsShownBitByBit()
    {
        const uint8_t reads[] = {0x00, 0x81, 0x81, 0x7E, 0x7F, 0xFF, 0x10, 0x00};
        Session s;
        QStringList shown, expected;
        for (int run = 0; run < 2; ++run) {
            FakePort::SetValue(0x379, reads[0]);
            std::vector<std::function<void()>> actions;
            for (size_t i = 0; i < std::size(reads); ++i) {
                expected << QStringLiteral("%1 %2")
                                .arg(reads[i], 2, 16, QLatin1Char('0'))
                                .arg(reads[i], 8, 2, QLatin1Char('0'))
                                .toUpper();
                actions.push_back([&, i] {
                    shown << s.form->edStatReg->Text() + u' ' + Session::Bits(s.form->StatCells());
                    FakePort::SetValue(0x379, reads[(i + 1) % std::size(reads)]);
                });
            }
            s.Monitor(actions);
        }
        QCOMPARE(shown, expected);
    }

    void writeShowsTheReadBackOfBothRegisters()
    {
        Session s;
        // A port whose Data register does not hold what is written to it.
        FakePort::SetReader([](uint16_t port) -> uint8_t { return port == 0x37A ? 0x0C : 0x00; });
        s.Monitor({[&] {
                       FakePort::ClearCalls();
                       s.form->edDataReg->setText(QStringLiteral("0F"));
                       s.form->btnDataSend->click();
                   },
                   [&] {
                       QCOMPARE(Session::Log().mid(0, 3), QStringList({"out 378=0F", "in 378", "in 37A"}));
                       QCOMPARE(s.form->edDataReg->Text(), QStringLiteral("00"));
                       QCOMPARE(Session::Bits(s.form->DataCells()), QStringLiteral("00000000"));
                       FakePort::ClearCalls();
                       s.form->edCmdReg->setText(QStringLiteral("A"));
                       s.form->btnCmdSend->click();
                   },
                   [&] {
                       QCOMPARE(Session::Log().mid(0, 3), QStringList({"out 37A=0A", "in 378", "in 37A"}));
                       QCOMPARE(s.form->edCmdReg->Text(), QStringLiteral("C"));
                       QCOMPARE(Session::Bits(s.form->CmdCells()), QStringLiteral("00001100"));
                   }});
        QCOMPARE(FakePort::Count(PortCall::Out), 1); // the Command write, since the last clear
        QCOMPARE(FakePort::Count(PortCall::Out, 0x379), 0);
    }

    void closeDuringMonitoringEndsTheProgram()
    {
        Session s;
        size_t callsAtClose = 0;
        s.Monitor({[] {},
                   [&] {
                       s.form->close();
                       callsAtClose = FakePort::Calls().size();
                   }});
        QVERIFY(!Polling);
        QCOMPARE(FakePort::Calls().size(), callsAtClose); // no Status read after the close
        QVERIFY(Running);                                 // nothing looks at it any more
        QCOMPARE(Application->Run(), 0);
    }

    void startQueuedBehindStopRunsNested()
    {
        Session s;
        int depth = 0, deepest = 0;
        s.Monitor({[&] {
            // Stop and Start waiting together: the Start runs inside this pump.
            FakePort::ClearCalls();
            Session::QueueClick(s.form->btnStart);
            Session::QueueClick(s.form->btnStart);
            QTimer::singleShot(0, s.form, [&] {
                deepest = std::max(deepest, ++depth);
                QCOMPARE(s.form->btnStart->text(), QStringLiteral("Stop"));
            });
        }});
        // One more pass, then the nested run reads Data and Command afresh and
        // Status once; the next Stop ends both loops without another read.
        QCOMPARE(Session::Log(), QStringList({"in 379", "in 378", "in 37A", "in 379"}));
        QCOMPARE(deepest, 1);
        QVERIFY(!Running && !Polling);
        QCOMPARE(s.form->btnStart->text(), QStringLiteral("Start"));
    }

    void enabledStates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("monitoring");
        for (const char *n : {"rbLpt1", "rbLpt2", "rbLpt3", "edPortAddress", "lblOtherH"})
            QTest::newRow(n) << n << true << false;
        QTest::newRow("rbOther") << "rbOther" << false << false; // empty field
        for (const char *n :
             {"lblDataReg", "lblCmdReg", "lblStatReg", "edDataReg", "edCmdReg", "edStatReg", "lblDataH", "lblCmdH",
              "lblStatH", "btnDataSend", "btnCmdSend", "lblDataSign", "lblCmdSign", "lblStatSign"})
            QTest::newRow(n) << n << false << true;
        for (const char row : {'D', 'C', 'S'})
            for (int bit = 7; bit >= 0; --bit) {
                const QString n = QStringLiteral("lbl%1%2").arg(row).arg(bit);
                QTest::newRow(qPrintable(n)) << n << false << true;
            }
        for (const char *n : {"btnStart", "rbHU", "rbEN", "imHU", "imEN", "lnkHomePage", "gbParPort", "gbRegs",
                              "gbPortStat", "gbControl", "imPortStat"})
            QTest::newRow(n) << n << true << true;
        for (const char *n : {"lblPrgname", "lblCopr"})
            QTest::newRow(n) << n << false << false;
    }
    void enabledStates()
    {
        QFETCH(QString, name);
        Session s;
        QWidget *w = s.form->findChild<QWidget *>(name);
        QVERIFY(w);
        QTEST(w->isEnabled(), "idle"); // as the window is first shown
        bool during = false;
        s.Monitor({[&] { during = w->isEnabled(); }});
        QTEST(during, "monitoring");
        QTEST(w->isEnabled(), "idle"); // after Stop
    }

    // A port library with only the three functions (and DriverProblem), as a
    // third party's may be, knows nothing of where the ports are: Start on
    // any address shows no box, and the address has no tooltip.
    void libraryWithoutPortExportsTellsNothing()
    {
        Session s;
        s.form->edPortAddress->setText(QStringLiteral("2E8"));
        s.form->rbOther->click();
        BoxWatcher boxes;
        s.Monitor();
        QCOMPARE(boxes.seen.size(), 0);
        QCOMPARE(s.Log().mid(0, 3), QStringList({"in 2E8", "in 2EA", "in 2E9"}));
        for (QWidget *w : {static_cast<QWidget *>(s.form->rbOther), static_cast<QWidget *>(s.form->edPortAddress)}) {
            QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
            QCoreApplication::sendEvent(w, &help);
            QCOMPARE(w->toolTip(), QString());
        }
    }

    void otherChoiceFollowsFieldAfterStop()
    {
        Session s;
        s.form->edPortAddress->setText(QStringLiteral("2F8"));
        QVERIFY(s.form->rbOther->isEnabled());
        bool during = true;
        s.Monitor({[&] { during = s.form->rbOther->isEnabled(); }});
        QVERIFY(!during);
        QVERIFY(s.form->rbOther->isEnabled());
    }

    void sendButtonsFollowFieldsOnlyWhileMonitoring()
    {
        Session s;
        QVERIFY(!s.form->btnDataSend->isEnabled() && !s.form->btnCmdSend->isEnabled()); // "0" is valid, but idle
        bool bothOn = false;
        s.Monitor({[&] { bothOn = s.form->btnDataSend->isEnabled() && s.form->btnCmdSend->isEnabled(); }});
        QVERIFY(bothOn);
    }

    void unchangedStatusRepaintsNothing()
    {
        Session s;
        QVERIFY(QTest::qWaitForWindowExposed(s.form));
        QList<QWidget *> statusWidgets{s.form->edStatReg};
        for (TLabel *cell : s.form->StatCells())
            statusWidgets << cell;
        PaintCounter counter(statusWidgets);
        int passes = 0, settledAt = -1, paintsWhenSettled = 0;
        QElapsedTimer clock;
        FakePort::SetValue(0x379, 0xA5);
        s.Monitor({[&] {
            // The first value and the enabling paint once; after a few frames
            // the display is settled, and the same Status must paint nothing.
            clock.start();
            FakePort::SetAfterCall([&](const PortCall &c) {
                if (c.port != 0x379)
                    return;
                ++passes;
                if (settledAt < 0 && clock.elapsed() > 100) {
                    settledAt = passes;
                    paintsWhenSettled = counter.Paints();
                }
                if (settledAt > 0 && passes == settledAt + 20000)
                    Session::QueueClick(s.form->btnStart);
            });
        }});
        QVERIFY(paintsWhenSettled > 0);
        QCOMPARE(counter.Paints(), paintsWhenSettled);
    }
};

KELVANTO_TEST_MAIN(TestMonitoring)
#include "tst_monitoring.moc"
