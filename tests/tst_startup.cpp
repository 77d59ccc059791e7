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

    // Starts the program as its main does and returns the exit status.
    int RunProgram(bool driver)
    {
        FakePort::Reset();
        FakePort::SetDriver(driver);
        Application->CreateForm(&frmMain);
        return 0;
    }

    // Half the difference of the sizes from the primary screen's top-left corner.
    static QPoint CentredOnDesktop(const QSize &size)
    {
        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        return desktop.topLeft() + QPoint((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2);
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
        RunProgram(false);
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

    // Once its size is known: Qt would place it before.
    void driverMessageIsCentredOnTheDesktop()
    {
        BoxWatcher boxes;
        RunProgram(false);
        QCOMPARE(Application->Run(), 1);
        QCOMPARE(boxes.seen.size(), 1);
        const QRect box = boxes.seen.first().frame;
        QCOMPARE(box.topLeft(), CentredOnDesktop(box.size()));
    }

    // A window manager's frame is known before the window first appears, so
    // it appears where it stays: no jump once it is framed.
    void windowAppearsWhereItStays()
    {
        struct FirstExpose : QObject
        {
            FirstExpose() { qApp->installEventFilter(this); }
            QRect frame;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Expose && frame.isNull() && frmMain
                    && watched == frmMain->windowHandle() && frmMain->windowHandle()->isExposed())
                    frame = frmMain->frameGeometry();
                return false;
            }
        } first;
        RunProgram(true);
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        QTRY_COMPARE(frmMain->frameGeometry().topLeft(), CentredOnDesktop(frmMain->frameGeometry().size()));
        QCOMPARE(first.frame, frmMain->frameGeometry());
    }

    void driverPresentOpensIdleWindow()
    {
        BoxWatcher boxes;
        RunProgram(true);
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

        // Centred on the desktop, the primary screen, frame included: half the
        // difference of the sizes from its top-left corner. A window manager
        // frames the window only once it is mapped.
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        QTRY_COMPARE(frmMain->frameGeometry().topLeft(), CentredOnDesktop(frmMain->frameGeometry().size()));
    }

    void closeBeforeStartEndsCleanlyWithoutPortAccess()
    {
        RunProgram(true);
        QTimer::singleShot(0, frmMain, [] { frmMain->close(); });
        QCOMPARE(Application->Run(), 0);
        QVERIFY(frmMain->isVisible()); // stays on screen until the program ends
        QCOMPARE(FakePort::Calls().size(), size_t(1));
        QCOMPARE(FakePort::Calls().front().kind, PortCall::Driver);
    }

    void exceptionFromHandlerShowsErrorAndLoopGoesOn()
    {
        BoxWatcher boxes;
        RunProgram(true);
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
