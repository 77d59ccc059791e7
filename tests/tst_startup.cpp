// Start-up and shutdown: the driver check, the first state of the window, and
// how the program ends, with the fake port library recording every call.
#include "InstallPaths.h"
#include "Unit1.h"
#include "boxwatcher.h"
#include "fakeio.h"
#include "io.h"
#include "testmain.h"

#include <QCloseEvent>

// Runs the program's start and end against a fake port library and checks the window or message
// box that appears, the exit code that Run returns and the exact port calls made. The tests share
// the globals frmMain and Application and the state of FakePort, so each begins by resetting the
// fake port, then creates the form and, where an ending is tested, runs the loop. Where a box is
// expected, or must not come, a BoxWatcher is built before the form and read afterwards. cleanup
// deletes the window between tests.
class TestStartup : public QObject
{
    Q_OBJECT

    // Does what the program's main does before its message loop, on a fresh
    // fake port with or without its driver: creates the main window (the
    // driver check runs inside) and shows it.
    void CreateMainWindow(bool driver)
    {
        // The reset comes first because tests compare the whole list of calls, which must begin
        // with this window's driver check. The driver state has to be set before CreateForm: the
        // check runs inside it, and a later setting would miss it.
        FakePort::Reset();
        FakePort::SetDriver(driver);
        Application->CreateForm(&frmMain);
    }

    // Half the difference of the sizes from the primary screen's top-left corner.
    static QPoint CentredOnDesktop(const QSize &size)
    {
        // The whole screen counts, panels and taskbars included, since geometry() does not leave
        // them out as availableGeometry() would. A 475 x 395 window on a 1920 x 1080 screen at 0,0
        // belongs at 722,342: the integer division drops the half pixel. The screen's own corner
        // is added because a primary screen need not start at 0,0.
        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        return desktop.topLeft() + QPoint((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2);
    }

private slots:
    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early, so no window is left over for the next one.
    void cleanup()
    {
        delete frmMain;
        // The pointer is global and outlives the window. FirstExpose tests it for null while the
        // next form is still being made, so a stale address here would be followed.
        frmMain = nullptr;
    }

    // The box names the cause the library gives and the remedy, in Hungarian
    // and then in English; a library without DriverProblem gets the general text.
    void driverMissingSaysWhyAndEndsWithFailure_data()
    {
        // The guide's path is the configured install's; the install tests
        // check that the file is there.
        const QString moreHu = QStringLiteral("\nBővebben: " KELVANTO_GUIDE_PATH "\n\n");
        // Without closing line breaks, unlike the Hungarian line: the English part ends the text,
        // while the Hungarian one needs an empty line after it to set the languages apart.
        const QString moreEn = QStringLiteral("\nMore: " KELVANTO_GUIDE_PATH);
        // Expected whenever no more exact text applies. The last three rows below share it, one
        // for each way to get there.
        const QString generalHu = QStringLiteral(
            "A program nem ér el párhuzamos portot. Linuxon ehhez a ppdev modul kell (sudo modprobe ppdev), és a "
            "felhasználónak az lp csoport tagjának kell lennie (sudo usermod -aG lp $USER, majd jelentkezzen be "
            "újra).");
        const QString generalEn = QStringLiteral(
            "The program cannot reach a parallel port. On Linux it needs the ppdev module (sudo modprobe ppdev) and "
            "a user in group lp (sudo usermod -aG lp $USER, then log in again).");
        QTest::addColumn<int>("problem");
        // Empty for every cause that comes without a group name.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("text");
        QTest::newRow("no port known to the kernel")
            << int(DriverProblemNoPort) << QString()
            << QStringLiteral("A program nem talál párhuzamos portot: a kernel egyet sem ismer. Vagy nincs port a "
                              "gépben, vagy nincs betöltve a meghajtója: sudo modprobe parport_pc (és nézze meg, hogy "
                              "a port be van-e kapcsolva a BIOS/UEFI beállításaiban).")
                   + moreHu
                   + QStringLiteral("The program finds no parallel port: the kernel knows none. Either this "
                                    "computer has no port, or its driver is not loaded: sudo modprobe parport_pc "
                                    "(and check that the port is enabled in the BIOS/UEFI setup).")
                   + moreEn;
        QTest::newRow("ppdev not loaded")
            << int(DriverProblemNoPpdev) << QString()
            << QStringLiteral("A kernel ismeri a párhuzamos portot, de nincs hozzá /dev/parport eszköz, mert a "
                              "ppdev modul nincs betöltve (sudo modprobe ppdev). Töltse be, majd indítsa újra a "
                              "programot.")
                   + moreHu
                   + QStringLiteral("The kernel knows the parallel port, but it has no /dev/parport device: the "
                                    "ppdev module is not loaded (sudo modprobe ppdev). Load it, then start the "
                                    "program again.")
                   + moreEn;
        QTest::newRow("not in group lp")
            << int(DriverProblemNotInGroup) << QStringLiteral("lp")
            << QStringLiteral("Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport eszközt csak a "
                              "csoportja (lp) tagjai nyithatják meg. Vegye fel a felhasználót a csoportba: sudo "
                              "usermod -aG lp $USER, majd jelentkezzen ki, és jelentkezzen be újra.")
                   + moreHu
                   + QStringLiteral("This user may not use the parallel port: the /dev/parport device opens only "
                                    "for members of group lp. Add the user to the group: sudo usermod -aG lp $USER, "
                                    "then log out and log in again.")
                   + moreEn;
        // The same cause with another group: uucp must appear in the sentence and in the usermod
        // command, in both languages. A text with lp written into it would pass the row above and
        // fail here.
        QTest::newRow("not in another distribution's group")
            << int(DriverProblemNotInGroup) << QStringLiteral("uucp")
            << QStringLiteral("Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport eszközt csak a "
                              "csoportja (uucp) tagjai nyithatják meg. Vegye fel a felhasználót a csoportba: sudo "
                              "usermod -aG uucp $USER, majd jelentkezzen ki, és jelentkezzen be újra.")
                   + moreHu
                   + QStringLiteral("This user may not use the parallel port: the /dev/parport device opens only "
                                    "for members of group uucp. Add the user to the group: sudo usermod -aG uucp "
                                    "$USER, then log out and log in again.")
                   + moreEn;
        QTest::newRow("device of root alone")
            << int(DriverProblemNoGroupAccess) << QString()
            << QStringLiteral("Ez a felhasználó nem használhatja a párhuzamos portot: a /dev/parport eszközt csak a "
                              "root nyithatja meg. Adja az lp csoportnak egy udev-szabállyal (0660-as jogokkal), és "
                              "vegye fel a felhasználót az lp csoportba.")
                   + moreHu
                   + QStringLiteral("This user may not use the parallel port: only root may open the /dev/parport "
                                    "device. Give it to group lp with a udev rule (mode 0660), and add the user to "
                                    "group lp.")
                   + moreEn;
        QTest::newRow("only a USB printer cable")
            << int(DriverProblemUsbOnly) << QString()
            << QStringLiteral("A gép egyetlen párhuzamos csatlakozása egy USB-s nyomtatókábel vagy -átalakító. Az "
                              "ilyen átalakító csak a nyomtatandó adatot továbbítja, a port regisztereihez nem ad "
                              "hozzáférést. Regisztermonitorhoz az alaplapon vagy egy PCI/PCIe kártyán lévő "
                              "párhuzamos port kell.")
                   + moreHu
                   + QStringLiteral("This computer's only parallel connection is a USB printer cable or adapter. Such "
                                    "an adapter passes print data only and gives no access to the port's registers. "
                                    "A register monitor needs a parallel port on the mainboard or on a PCI/PCIe card.")
                   + moreEn;
        QTest::newRow("cause unknown") << int(DriverProblemUnknown) << QString()
                                       << generalHu + moreHu + generalEn + moreEn;
        // This cause has a text of its own, but that text needs a name. With none given, the
        // general text is expected instead of one with empty brackets.
        QTest::newRow("group not named") << int(DriverProblemNotInGroup) << QString()
                                         << generalHu + moreHu + generalEn + moreEn;
        // 99 is none of the causes used above. It still fits the uint8_t that the test narrows it
        // to, so it reaches the program unchanged.
        QTest::newRow("cause from a newer library") << 99 << QString() << generalHu + moreHu + generalEn + moreEn;
    }
    void driverMissingSaysWhyAndEndsWithFailure()
    {
        QFETCH(int, problem);
        QFETCH(QString, group);
        QFETCH(QString, text);
        // Built before the form, so that it is in place whenever the box opens. Run can then
        // return with nobody there to press OK.
        BoxWatcher boxes;
        FakePort::Reset();
        FakePort::SetDriver(false);
        // The cause is stored before CreateForm, like the missing driver, so it is there whenever
        // the program asks for it.
        FakePort::SetProblem(uint8_t(problem), qPrintable(group));
        Application->CreateForm(&frmMain);
        QVERIFY(frmMain->isVisible()); // shown for a moment, as after every start
        QCOMPARE(Application->Run(), 1);

        // QCOMPARE leaves the function on a mismatch, so first() below is reached only with
        // exactly one box in the list.
        QCOMPARE(boxes.seen.size(), 1);
        const SeenBox &box = boxes.seen.first();
        QCOMPARE(box.title, QStringLiteral("Kelvanto"));
        QCOMPARE(box.text, text);
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(!box.buttonHasIcon);
        QVERIFY(box.modal);
        // The cause is asked after the one driver check, and no port is touched.
        QCOMPARE(FakePort::Calls(),
                 (std::vector<PortCall>{{PortCall::Driver, 0, 0}, {PortCall::Problem, 0, uint8_t(problem)}}));
    }

    // Once its size is known: Qt would place it before.
    void driverMessageIsCentredOnTheDesktop()
    {
        BoxWatcher boxes;
        CreateMainWindow(false);
        QCOMPARE(Application->Run(), 1);
        QCOMPARE(boxes.seen.size(), 1);
        // The box is measured against its own size, so the test holds for any text length, font or
        // window frame.
        const QRect box = boxes.seen.first().frame;
        QCOMPARE(box.topLeft(), CentredOnDesktop(box.size()));
    }

    // A window manager's frame is known before the window first appears, so
    // it appears where it stays: no jump once it is framed.
    void windowAppearsWhereItStays()
    {
        // Notes the main window's frame at the moment it first shows on screen, for comparison
        // with where it finally stands.
        struct FirstExpose : QObject
        {
            // Installed on the application because the window does not exist yet. An application
            // filter sees the events of the windows made later too. The filter goes when this
            // object does, at the end of the test and before cleanup deletes the window.
            FirstExpose() { qApp->installEventFilter(this); }
            QRect frame;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                // Expose events go to the QWindow, not to the widget, hence windowHandle(). They
                // also come when a window stops being exposed, so isExposed() is asked as well.
                // isNull() keeps the first frame and ignores later events.
                if (event->type() == QEvent::Expose && frame.isNull() && frmMain && watched == frmMain->windowHandle()
                    && frmMain->windowHandle()->isExposed())
                    frame = frmMain->frameGeometry();
                // The event is only watched: returning true would keep it from the window.
                return false;
            }
        } first;
        CreateMainWindow(true);
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        // Waits until the frame has settled in the centre. Only then does comparing it with the
        // first frame show whether the window has jumped.
        QTRY_COMPARE(frmMain->frameGeometry().topLeft(), CentredOnDesktop(frmMain->frameGeometry().size()));
        QCOMPARE(first.frame, frmMain->frameGeometry());
    }

    void driverPresentOpensIdleWindow()
    {
        BoxWatcher boxes;
        CreateMainWindow(true);
        QVERIFY(boxes.seen.isEmpty());
        // The whole record is compared: opening the window asks for the driver once and neither
        // reads nor writes a port.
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
        // Each try evaluates both sides again, so the centre is worked out for the frame's size at
        // that moment, not for the unframed window.
        QTRY_COMPARE(frmMain->frameGeometry().topLeft(), CentredOnDesktop(frmMain->frameGeometry().size()));
    }

    void closeBeforeStartEndsCleanlyWithoutPortAccess()
    {
        CreateMainWindow(true);
        // The zero timer puts the close into the message loop, so that it is handled inside Run,
        // as a user's click would be.
        QTimer::singleShot(0, frmMain, [] { frmMain->close(); });
        QCOMPARE(Application->Run(), 0);
        // Qt hides a window whose close event is accepted, so this holds only if the close asks
        // for the program's end and leaves the window shown.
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
        // Queued behind the click that throws. Run can return 0 through this close only if
        // messages are still handled after the exception.
        QTimer::singleShot(0, frmMain, [] { frmMain->close(); });
        QCOMPARE(Application->Run(), 0);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen.first().title, QStringLiteral("Kelvanto"));
        QCOMPARE(boxes.seen.first().text, QStringLiteral("port gone"));
        // Unlike the driver message, which has no icon.
        QCOMPARE(boxes.seen.first().icon, QMessageBox::Critical);
    }
};

// The .moc file must be included here because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object would be missing at link time.
KELVANTO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
