// Start-up and shutdown: the driver check, the first state of the window, and
// how the program ends, with the fake port library recording every call.
#include "Unit1.h"
#include "boxwatcher.h"
#include "fakeio.h"
#include "testmain.h"

#include <QCloseEvent>

class TestStartup : public QObject
{
    Q_OBJECT

    // Does what the program's main does before its message loop, on a fresh
    // fake port with or without its driver: creates the main window (the
    // driver check runs inside) and shows it.
    void CreateMainWindow(bool driver)
    {
        FakePort::Reset();
        FakePort::SetDriver(driver);
        Application->CreateForm(&frmMain);
    }

private slots:
    void cleanup()
    {
        delete frmMain;
        frmMain = nullptr;
    }

    void driverMissingSaysSoAndEndsWithFailure()
    {
        BoxWatcher boxes;
        CreateMainWindow(false);
        QVERIFY(frmMain->isVisible()); // shown for a moment, as after every start
        QCOMPARE(Application->Run(), 1);

        QCOMPARE(boxes.seen.size(), 1);
        const SeenBox &box = boxes.seen.first();
        QCOMPARE(box.title, QStringLiteral("Kelvanto"));
        QCOMPARE(box.text,
                 QStringLiteral("A program Windows 2000 vagy XP alatti futtatásához fel kell telepíteni egy kernel módú I/O drivert.\n"
                                "To run this program on Windows 2000 or XP please install a kernel mode I/O driver first."));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(!box.buttonHasIcon);
        QVERIFY(box.modal);
        QCOMPARE(FakePort::Calls(), (std::vector<PortCall>{{PortCall::Driver, 0, 0}}));
    }

    void driverPresentOpensIdleWindow()
    {
        BoxWatcher boxes;
        CreateMainWindow(true);
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(FakePort::Calls(), (std::vector<PortCall>{{PortCall::Driver, 0, 1}}));
        QCOMPARE(PortAddress, uint16_t(0x378));
        QVERIFY(!Running);
        QVERIFY(frmMain->rbLpt1->isChecked());
        QCOMPARE(frmMain->btnStart->text(), QStringLiteral("Start"));
        QVERIFY(frmMain->rbLpt1->isEnabled());
        QVERIFY(!frmMain->rbOther->isEnabled());
        QVERIFY(!frmMain->edDataReg->isEnabled());
        QVERIFY(!frmMain->lblD0->isEnabled());
        QVERIFY(!frmMain->btnDataSend->isEnabled());

        // Centred on the desktop, frame included.
        const QRect area = frmMain->screen()->availableGeometry();
        const QRect frame = frmMain->frameGeometry();
        QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 1);
    }

    void closeBeforeStartEndsCleanlyWithoutPortAccess()
    {
        CreateMainWindow(true);
        QTimer::singleShot(0, frmMain, [] { frmMain->close(); });
        QCOMPARE(Application->Run(), 0);
        QVERIFY(frmMain->isVisible()); // stays on screen until the program ends
        QCOMPARE(FakePort::Calls().size(), size_t(1));
        QCOMPARE(FakePort::Calls().front().kind, PortCall::Driver);
    }

    void exceptionFromHandlerShowsErrorAndLoopGoesOn()
    {
        BoxWatcher boxes;
        CreateMainWindow(true);
        // A port library that throws, as a broken one might.
        FakePort::SetReader([](uint16_t) -> uint8_t { throw std::runtime_error("port gone"); });
        QTimer::singleShot(0, frmMain, [] { frmMain->btnStart->click(); });
        QTimer::singleShot(0, frmMain, [] { frmMain->close(); });
        QCOMPARE(Application->Run(), 0);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Kelvanto"));
        QCOMPARE(boxes.seen.first().text, QStringLiteral("port gone"));
        QCOMPARE(boxes.seen.first().icon, QMessageBox::Critical);
    }
};

KELVANTO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
