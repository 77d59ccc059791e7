// The toolkit layer's promises that the window's handlers rely on.
#include "kit/Application.h"
#include "kit/Edit.h"
#include "kit/FramePacer.h"
#include "kit/Image.h"
#include "kit/Label.h"
#include "kit/RadioButton.h"
#include "kit/WebLink.h"
#include "paintcounter.h"
#include "testmain.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGroupBox>
#include <QMouseEvent>
#include <QSignalSpy>

namespace {

// Drives the kit's controls with made-up mouse, key and clipboard input, and the application
// object with queued calls, then checks the signals, texts, repaints and exit codes that result.
// Gestures travel through the data table as int and are turned back into this type in the test's
// switch. Clicks from all controls meet in m_clicks: labels and images add to it through their
// Click signal, links through the URL handler Opened, which is registered for the whole run. Tests
// that use the count set it to 0 first.
enum class Gesture {
    Click,
    TwoClicks,
    DoubleClick,
    ReleasedElsewhere,
    RightClick,
    DisabledWhilePressed,
    WhileDisabled
};

// An address that the link hands to this test, not to the desktop.
const QUrl OpenedHere(QStringLiteral("kelvanto-test:home"));

// Brings pending painting to an end, so that paint counts can be compared. The pacer is flushed
// first so that what it releases is still delivered by processEvents in the same call.
void Settle()
{
    TFramePacer::Instance().Flush();
    QCoreApplication::processEvents();
}

} // namespace

class TestToolkit : public QObject
{
    Q_OBJECT

public slots:
    // Adds 1 for the expected address and 0 for another one. Qt calls it by name, so it must be a
    // slot taking a QUrl; as a public slot it is not run as a test, which the private ones are.
    void Opened(const QUrl &url) { m_clicks += url == OpenedHere; }

private:
    // One test object serves all rows, so the count carries over unless a test clears it.
    int m_clicks = 0;

private slots:
    // Only this scheme is diverted to the test; other addresses would still go to the desktop.
    void initTestCase() { QDesktopServices::setUrlHandler(OpenedHere.scheme(), this, "Opened"); }
    // Qt keeps a pointer to the handler object, so it is taken back before the test object goes.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(OpenedHere.scheme()); }

    void radioFiresOnlyWhenItBecomesSelected()
    {
        QWidget window;
        QGroupBox box(&window);
        // Radio buttons exclude each other among children of the same parent, so the parent alone
        // decides the group.
        TRadioButton a(&box), b(&box);         // one group
        TRadioButton hu(&window), en(&window); // another, one level up
        a.setText(QStringLiteral("a"));
        b.setText(QStringLiteral("b"));
        a.setGeometry(0, 0, 50, 20);
        b.setGeometry(0, 20, 50, 20);
        a.setChecked(true);
        hu.setChecked(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The spies start after the first selections above, so the counts begin at 0.
        QSignalSpy aClick(&a, &TRadioButton::Click), bClick(&b, &TRadioButton::Click);
        bool aClearedFirst = false;
        // Looks at a from inside b's handler: a handler that asks which button is selected must
        // not find two. The flag starts as false, so a signal that never comes fails too.
        connect(&b, &TRadioButton::Click, this, [&] { aClearedFirst = !a.isChecked(); });

        a.setChecked(true); // already selected
        QTest::mouseClick(&a, Qt::LeftButton);
        QCOMPARE(aClick.count(), 0);

        QTest::mouseClick(&b, Qt::LeftButton); // by the user
        QCOMPARE(bClick.count(), 1);
        QVERIFY(aClearedFirst);

        // Selecting by code fires just as a user's click does, but only for the button that
        // becomes selected.
        a.setChecked(true); // by the program
        QCOMPARE(aClick.count(), 1);
        QCOMPARE(bClick.count(), 1); // cleared: nothing fires

        // The groups stay apart although one lies inside the other's parent.
        en.setChecked(true);
        QVERIFY(a.isChecked() && !b.isChecked());
        QVERIFY(en.isChecked() && !hu.isChecked());
        // The same check from the inner group: b clears a, while en, chosen before, stays
        // selected.
        QTest::mouseClick(&b, Qt::LeftButton);
        QVERIFY(b.isChecked() && en.isChecked() && !a.isChecked() && !hu.isChecked());
    }

    // Every clickable control of the kit takes a click the same way.
    void clickIsOnePressAndReleaseOnTheControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("gesture");
        QTest::addColumn<int>("clicks");
        // Written once and crossed with the three controls below, which gives 3 x 7 = 21 rows with
        // names such as "label, right button".
        const struct
        {
            const char *name;
            Gesture gesture;
            int clicks;
        } gestures[] = {{"a click", Gesture::Click, 1},
                        {"two clicks count twice", Gesture::TwoClicks, 2},
                        {"a double click counts once", Gesture::DoubleClick, 1},
                        {"released elsewhere", Gesture::ReleasedElsewhere, 0},
                        {"right button", Gesture::RightClick, 0},
                        {"disabled and enabled while pressed", Gesture::DisabledWhilePressed, 0},
                        {"clicked while disabled", Gesture::WhileDisabled, 0}};
        for (const char *control : {"label", "image", "link"})
            for (const auto &g : gestures)
                QTest::addRow("%s, %s", control, g.name) << control << int(g.gesture) << g.clicks;
    }
    void clickIsOnePressAndReleaseOnTheControl()
    {
        QFETCH(QString, control);
        QFETCH(int, gesture);
        QWidget window;
        QWidget *w;
        // Without this the clicks of the rows before would be counted again.
        m_clicks = 0;
        if (control == u"label") {
            auto *label = new TLabel(&window);
            label->setGeometry(10, 10, 30, 30);
            connect(label, &TLabel::Click, this, [this] { ++m_clicks; });
            w = label;
        } else if (control == u"image") {
            auto *image = new TImage(&window);
            image->setPixmap(QPixmap(20, 13));
            image->setGeometry(10, 10, 20, 13);
            connect(image, &TImage::Click, this, [this] { ++m_clicks; });
            w = image;
        } else {
            auto *link = new TWebLink(&window);
            link->setGeometry(0, 0, 137, 13);
            link->setText(QStringLiteral("www.kelvanto.hu"));
            link->setAddress(OpenedHere);
            w = link;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A link reacts over its text only, so it is hit at the text's centre. The others are hit
        // at the widget's centre, 14,14 for the 30 x 30 label.
        const QPoint at = control == u"link" ? static_cast<TWebLink *>(w)->TextRect().center() : w->rect().center();

        switch (Gesture(gesture)) {
        case Gesture::Click:
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
            break;
        case Gesture::TwoClicks:
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
            break;
        case Gesture::DoubleClick: {
            // As Qt delivers it to a widget: press, release, double-press, release.
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
            // The first press and release make the one click expected. A control that took this
            // double press for an ordinary press would count a second one at the release that
            // follows.
            QMouseEvent doublePress(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                    Qt::NoModifier);
            QCoreApplication::sendEvent(w, &doublePress);
            QTest::mouseRelease(w, Qt::LeftButton, {}, at);
            break;
        }
        case Gesture::ReleasedElsewhere:
            QTest::mousePress(w, Qt::LeftButton, {}, at);
            // The release still goes to the pressed control, but at a point outside it: the
            // largest of the three is 137 x 13.
            QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(200, 200));
            break;
        case Gesture::RightClick:
            QTest::mouseClick(w, Qt::RightButton, {}, at);
            break;
        case Gesture::DisabledWhilePressed:
            QTest::mousePress(w, Qt::LeftButton, {}, at);
            // Disabling must make the control forget the press. It is enabled again before the
            // release, so only the forgotten press can keep the count at 0.
            w->setEnabled(false);
            w->setEnabled(true);
            QTest::mouseRelease(w, Qt::LeftButton, {}, at);
            break;
        case Gesture::WhileDisabled:
            w->setEnabled(false);
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
            break;
        }
        QTEST(m_clicks, "clicks");
    }

    void autoSizedLabelKeepsItsAnchorEdge()
    {
        QWidget window;
        TLabel left(&window), right(&window);
        for (TLabel *l : {&left, &right}) {
            l->setAutoSize(true);
            // From x 40 with width 60, so the right edge is at 100. That is the anchor of the
            // right-aligned label; the left one is anchored at 40.
            l->setGeometry(40, 0, 60, 13);
        }
        right.setAlignment(Qt::AlignRight | Qt::AlignTop);
        // The texts change width in both directions, so an anchor that drifts as the label grows
        // or shrinks shows up. A text 76 wide puts the left label at 40 and the right one at 100 -
        // 76 = 24.
        for (const QString &text : QStringList{"Data register >", "Adatregiszter >", "x"}) {
            left.setText(text);
            right.setText(text);
            const int width = left.fontMetrics().horizontalAdvance(text);
            QCOMPARE(left.geometry(), QRect(40, 0, width, 13));
            QCOMPARE(right.geometry(), QRect(100 - width, 0, width, 13));
        }
    }

    void unchangedTextCostsNoEventAndNoPaint()
    {
        QWidget window;
        TLabel label(&window);
        TEdit edit(&window);
        // Moved off the label, so that repainting one does not repaint the other and spoil the
        // separate counts.
        edit.move(0, 40);
        label.setText(QStringLiteral("0"));
        edit.SetText(QStringLiteral("00"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first painting after showing must be over before the counter starts.
        Settle();
        PaintCounter paints({&label, &edit});
        QSignalSpy changes(&edit, &TEdit::Change);

        for (int i = 0; i < 1000; ++i) {
            label.setText(QStringLiteral("0"));
            label.setEnabled(true);
            edit.SetText(QStringLiteral("00"));
            // Events are handled in every round, so that a needless repaint is not merged with
            // that of the next round.
            QCoreApplication::processEvents();
        }
        Settle();
        QCOMPARE(paints.Paints(&label), 0);
        QCOMPARE(paints.Paints(&edit), 0);
        QCOMPARE(changes.count(), 0);

        label.setText(QStringLiteral("1"));
        edit.SetText(QStringLiteral("01"));
        Settle();
        // Exactly one: the counter does see paints, so the zeros above mean something.
        QCOMPARE(paints.Paints(&label), 1);
        QCOMPARE(paints.Paints(&edit), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(edit.Text(), QStringLiteral("01")); // in place at once, before any repaint
    }

    void editChangeFiresOnRealChangesOnly()
    {
        TEdit edit;
        edit.SetText(QStringLiteral("3BC"));
        QSignalSpy changes(&edit, &TEdit::Change);
        QGuiApplication::clipboard()->setText(QStringLiteral("3BC"));
        edit.selectAll();
        edit.paste(); // the same text over itself: Qt reports it, we do not
        QCOMPARE(changes.count(), 0);
        // Differs in case only, which counts as a real change.
        QGuiApplication::clipboard()->setText(QStringLiteral("3bc"));
        edit.selectAll();
        edit.paste();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(edit.Text(), QStringLiteral("3bc"));
    }

    void keyPressHandlerMayReplaceTheTypedCharacter()
    {
        TEdit edit;
        // Room for all three characters, so the limit does not shape the result.
        edit.setMaxLength(4);
        QStringList seen;
        // The key comes by reference, and what the handler leaves in it is typed. seen notes it
        // before the change, hence "x" there but "Y" in the text.
        connect(&edit, &TEdit::KeyPress, this, [&](QChar &key) {
            seen << QString(key);
            if (key == u'x')
                key = u'Y';
        });
        QTest::keyClicks(&edit, QStringLiteral("axb"));
        QCOMPARE(edit.Text(), QStringLiteral("aYb"));
        QCOMPARE(seen, QStringList({"a", "x", "b"}));
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.Text(), QStringLiteral("aY"));
        QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier); // a shortcut, not a character
        QCOMPARE(seen.size(), 4);                               // Backspace was seen, Ctrl+A was not
    }

    void endRequestIsQueuedAndTakenOnce()
    {
        // Taken by a pump inside a handler before the loop runs: Run() still ends at once.
        Application->Terminate(3);
        Application->Terminate(0); // the first request counts
        // Terminate only queues the request; the flag is set once messages are handled.
        QVERIFY(!Application->Terminated());
        Application->ProcessMessages();
        QVERIFY(Application->Terminated());
        QCOMPARE(Application->Run(), 3);
        // Run has used up the request and cleared the flag, so the next Run starts afresh and does
        // not return 3 again.
        QVERIFY(!Application->Terminated());

        // Taken by the loop itself.
        bool ranAfter = false;
        QTimer::singleShot(0, this, [] { Application->Terminate(0); });
        // The end request is queued while the first timer runs, so it lands behind this one, which
        // therefore still gets its turn.
        QTimer::singleShot(0, this, [&] { ranAfter = true; }); // queued before the end is taken
        QCOMPARE(Application->Run(), 0);
        QVERIFY(ranAfter);
    }

    void pumpInsideHandlerRunsNestedHandlers()
    {
        int nested = 0;
        bool polling = true;
        QTimer::singleShot(0, this, [&] { ++nested; });
        QTimer::singleShot(0, this, [&] { polling = false; });
        // Stands for a handler that polls the port. Only the second timer can end the loop, so it
        // would never finish if ProcessMessages did not run other handlers.
        while (polling)
            Application->ProcessMessages();
        QCOMPARE(nested, 1);
    }

    void linkOpensOnlyOverItsText()
    {
        QWidget window;
        TWebLink link(&window);
        link.setGeometry(0, 0, 137, 13);
        link.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        link.setText(QStringLiteral("www.kelvanto.hu"));
        link.setAddress(OpenedHere);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect text = link.TextRect();
        // Makes sure there is bare ground on the left; otherwise the point 1,5 used below could
        // lie on the text.
        QVERIFY(text.width() < link.width() && text.left() > 0);

        // Sends the move straight to the link with no button held, so the result does not depend
        // on where the real pointer is.
        auto moveTo = [&link](QPoint p) {
            QMouseEvent move(QEvent::MouseMove, p, link.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&link, &move);
            return link.cursor().shape();
        };
        QCOMPARE(moveTo(QPoint(1, 5)), Qt::ArrowCursor);
        QCOMPARE(moveTo(text.center()), Qt::PointingHandCursor);
        // right() is the last column inside the rectangle, so + 1 is already outside and + 2
        // leaves one pixel to spare.
        QCOMPARE(moveTo(QPoint(text.right() + 2, 5)), Qt::ArrowCursor);

        m_clicks = 0;
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(1, 5)); // beside the text
        // The press is on the text but the release beside it, still inside the widget: both ends
        // of the click must be over the text.
        QTest::mousePress(&link, Qt::LeftButton, {}, text.center());
        QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(text.right() + 2, 5));
        QCOMPARE(m_clicks, 0);
        QVERIFY(!link.Visited());
        QTest::mouseClick(&link, Qt::LeftButton, {}, text.center());
        QCOMPARE(m_clicks, 1);
        QVERIFY(link.Visited());
        QCOMPARE(QApplication::overrideCursor(), nullptr); // the hourglass is gone again
    }
};

KELVANTO_TEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
