// What the window tells of the ports over the simulated port library: its
// three ports are listed, an address beside them is told at Start, and none
// of the three is.
#include "InstallPaths.h"
#include "Unit1.h"
#include "boxwatcher.h"
#include "testmain.h"

#include <QHelpEvent>

// Each test gets a fresh main window from init() and drives it through its own widgets. The
// address test picks a port, starts and stops polling twice, and compares the message boxes that
// BoxWatcher recorded with the expected count and text. The tooltip test sends a help event to the
// radio button and reads the port list back. Both expect the same three simulated ports in the
// same order.
class TestPortMessageSim : public QObject
{
    Q_OBJECT

    TfrmMain *form = nullptr;

    void StartAndStop()
    {
        // Stop is queued first: it runs in the polling loop's first pump,
        // after the box (if any) was answered.
        QMetaObject::invokeMethod(form->btnStart, &QAbstractButton::click, Qt::QueuedConnection);
        // This click returns only once polling has ended, so the stopping click must already be in
        // the event queue; queued afterwards, it would come too late to end the loop.
        form->btnStart->click();
        QVERIFY(!Running);
    }

private slots:
    void init()
    {
        // Polling is a global that outlives the window, so a value left by an earlier test is
        // cleared before the new form exists.
        Polling = false;
        form = new TfrmMain;
        form->Create();
    }
    void cleanup()
    {
        delete form;
        form = nullptr;
    }

    void addressBesideThePortsIsTold_data()
    {
        QTest::addColumn<QString>("other"); // "": LPT1
        QTest::addColumn<int>("boxes");
        QTest::newRow("LPT1") << QString() << 0;
        QTest::newRow("LPT3 typed") << "3BC" << 0;
        QTest::newRow("2E8") << "2E8" << 1;
        QTest::newRow("Status register of LPT1 as a base") << "379" << 0;
    }
    void addressBesideThePortsIsTold()
    {
        QFETCH(QString, other);
        QFETCH(int, boxes);
        // The LPT1 row leaves the form as Create() set it up. For the others the text is in place
        // before the radio button is clicked.
        if (!other.isEmpty()) {
            form->edPortAddress->setText(other);
            form->rbOther->click();
        }
        BoxWatcher watcher;
        StartAndStop();
        // The second run shows that an address is told once: 2E8 must still give one box after two
        // Starts, not two.
        StartAndStop();
        QCOMPARE(watcher.seen.size(), boxes);
        // The count was compared first, so first() has an element here. The text names 2E8h
        // outright, so another row with a box would need its own expected text.
        if (boxes)
            QCOMPARE(watcher.seen.first().text,
                     QStringLiteral("A(z) 2E8h címen nincs párhuzamos port, amelyet ez a felhasználó elérhetne: a "
                                    "kernel ott nem ismer portot. Minden regiszter FFh-t mutat, ahogy az üres busz.\n"
                                    "A gép párhuzamos portjai:\n  378h (sim0)\n  278h (sim1)\n  3BCh (sim2)\n"
                                    "Válassza ezt: LPT1 (378h).\n"
                                    "Bővebben: " KELVANTO_GUIDE_PATH "\n\n"
                                    "There is no parallel port at 2E8h that this user can reach: the kernel knows no "
                                    "port there. Every register reads FFh, as an empty bus does.\n"
                                    "This computer's parallel ports:\n  378h (sim0)\n  278h (sim1)\n  3BCh (sim2)\n"
                                    "Choose LPT1 (378h).\n"
                                    "More: " KELVANTO_GUIDE_PATH));
    }

    void tooltipListsTheSimulatedPorts()
    {
        // English is chosen first because the expected tooltip is in English alone, unlike the
        // box, which carries both languages.
        form->rbEN->click();
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), form->rbOther->mapToGlobal(QPoint(2, 2)));
        // sendEvent delivers the event before it returns, so the tooltip can be read at once, with
        // no hover delay.
        QCoreApplication::sendEvent(form->rbOther, &help);
        QCOMPARE(form->rbOther->toolTip(),
                 QStringLiteral("This computer's parallel ports:\n  378h (sim0)\n  278h (sim1)\n  3BCh (sim2)"));
    }
};

KELVANTO_TEST_MAIN(TestPortMessageSim)
#include "tst_portmessage_sim.moc"
