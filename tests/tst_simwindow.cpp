// The window on the simulated ports follows what another program does to
// them: while it monitors, a kelvanto-check-sim set in another process shows
// in its Status field and cells, through the port file they share.
#include "Unit1.h"
#include "io.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

class TestSimWindow : public QObject
{
    Q_OBJECT

private slots:
    void followsAnotherProgram_data()
    {
        QTest::addColumn<QStringList>("assignments");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("cells"); // Status bits 7 to 0
        QTest::newRow("pin 17 high: Busy low")
            << QStringList({"pin=17:high"}) << QStringLiteral("77") << QStringLiteral("01110111");
        QTest::newRow("Data bit 0: nError high")
            << QStringList({"data=0x01"}) << QStringLiteral("FF") << QStringLiteral("11111111");
        QTest::newRow("Command 0: every loopback input turned")
            << QStringList({"command=0"}) << QStringLiteral("37") << QStringLiteral("00110111");
    }
    void followsAnotherProgram()
    {
        QFETCH(QStringList, assignments);
        QFETCH(QString, status);
        PortOut(0x378, 0x00); // as a machine starts: Status F7h
        PortOut(0x37A, 0x0C);
        Polling = false;
        TfrmMain form;
        form.Create();
        QProcess set;
        // Once the window monitors, the other program sets the port; the
        // window is stopped once its Status shows the result, or once it
        // plainly never will.
        const QDeadlineTimer giveUp(120000);
        QTimer watch;
        connect(&watch, &QTimer::timeout, &form, [&] {
            if (set.state() == QProcess::NotRunning && set.exitCode() == 0 && !set.arguments().isEmpty()
                && form.edStatReg->Text() == status)
                form.btnStart->click();
            else if (giveUp.hasExpired())
                form.btnStart->click();
        });
        QString before;
        QTimer::singleShot(0, &form, [&] {
            before = form.edStatReg->Text();
            set.start(QStringLiteral(KELVANTO_CHECK_SIM), QStringList{QStringLiteral("set")} + assignments);
            watch.start(1);
        });
        form.btnStart->click(); // returns when monitoring stops
        QCOMPARE(before, QStringLiteral("F7"));
        QVERIFY(set.state() == QProcess::NotRunning || set.waitForFinished(60000));
        QCOMPARE(set.exitCode(), 0);
        QCOMPARE(form.edStatReg->Text(), status);
        QString cells;
        for (TLabel *cell : form.StatCells())
            cells += cell->Caption();
        QTEST(cells, "cells");
    }
};

KELVANTO_TEST_MAIN(TestSimWindow)
#include "tst_simwindow.moc"
