// Frame-paced painting: a Status that changes on every pass of the polling
// loop repaints each of its widgets at most about once per frame interval,
// and the last value read is the one on screen once the loop has stopped.
// Counts only, measured against the frame intervals that really elapsed.
#include "caption.h"
#include "paintcounter.h"
#include "session.h"
#include "testmain.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <map>

namespace {

// Runs its action when it receives an event.
class EventProbe : public QObject
{
public:
    explicit EventProbe(std::function<void()> action)
        : m_action(std::move(action))
    {
    }

protected:
    bool event(QEvent *) override
    {
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

QList<QWidget *> StatusWidgets(TfrmMain *form)
{
    QList<QWidget *> widgets{form->edStatReg};
    for (TLabel *cell : form->StatCells())
        widgets << cell;
    return widgets;
}

} // namespace

class TestPacing : public QObject
{
    Q_OBJECT

private slots:
    void changingStatusPaintsAtMostOncePerFrame()
    {
        Session s;
        QVERIFY(QTest::qWaitForWindowExposed(s.form));
        const QList<QWidget *> widgets = StatusWidgets(s.form);
        PaintCounter log(widgets);

        // Every read inverts all eight bits, so the field and every cell
        // change on every pass; the last read gives C3h, seen only then.
        constexpr int MinPasses = 20000;
        constexpr qint64 MinFrames = 20;
        const qint64 frameNs = TFramePacer::Instance().FrameIntervalNs();
        bool inverted = false, last = false;
        FakePort::SetReader([&](uint16_t port) -> uint8_t {
            if (port != 0x379)
                return 0x00;
            if (last)
                return 0xC3;
            inverted = !inverted;
            return inverted ? 0xA5 : 0x5A;
        });

        int passes = 0;
        bool stopped = false;
        std::map<QWidget *, int> paintsAtStart, paintsAtEnd;
        QElapsedTimer clock;
        qint64 elapsedNs = 0;
        s.Monitor({[&] {
            // From the second pass on: the window is monitoring.
            for (QWidget *w : widgets)
                paintsAtStart[w] = log.Paints(w);
            clock.start();
            FakePort::SetAfterCall([&](const PortCall &c) {
                if (stopped || c.kind != PortCall::In || c.port != 0x379)
                    return;
                ++passes;
                if (last) {
                    // C3h was just read: Stop is handled in this pass's pump.
                    stopped = true;
                    elapsedNs = clock.nsecsElapsed();
                    for (QWidget *w : widgets)
                        paintsAtEnd[w] = log.Paints(w);
                    Session::QueueClick(s.form->btnStart);
                } else if (passes >= MinPasses && clock.nsecsElapsed() >= MinFrames * frameNs) {
                    last = true;
                }
            });
        }});
        QVERIFY(!Polling);
        QCOMPARE(s.form->edStatReg->Text(), QStringLiteral("C3"));
        QCOMPARE(Session::Bits(s.form->StatCells()), QStringLiteral("11000011"));

        // One paint per frame slot that the loop touched: the whole slots in
        // its time, and one partly used at each end (the pacer's slots do not
        // begin with this clock); and one for a repaint of Qt's own.
        const qint64 frames = elapsedNs / frameNs + 1;
        QVERIFY2(passes > 10 * frames, qPrintable(QStringLiteral("%1 passes in %2 frames").arg(passes).arg(frames)));
        for (QWidget *w : widgets) {
            const int paints = paintsAtEnd[w] - paintsAtStart[w];
            QVERIFY2(paints >= 1 && paints <= frames + 2,
                     qPrintable(QStringLiteral("%1: %2 paints in %3 frames, %4 passes")
                                    .arg(w->objectName())
                                    .arg(paints)
                                    .arg(frames)
                                    .arg(passes)));
        }

        // Once the loop has stopped, the last value comes on screen, with at
        // most two more paints of each widget: its greying by Stop, and the
        // frame that was due.
        for (QWidget *w : widgets)
            QTRY_COMPARE(log.Painted(w), CaptionOf(w));
        for (QWidget *w : widgets)
            QVERIFY(log.Paints(w) - paintsAtEnd[w] <= 2);
    }

    void framePacedFieldGivesItsNewTextAtOnceAndLaysOutOnlyTheLast()
    {
        QWidget window;
        TEdit field(&window);
        field.setReadOnly(true);
        field.SetFramePaced(true);
        field.setFocusPolicy(Qt::NoFocus); // no repaints of focus or cursor
        field.SetText(QStringLiteral("00"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TFramePacer::Instance().Flush();
        QSignalSpy changes(&field, &TEdit::Change);
        QSignalSpy laidOut(&field, &QLineEdit::textChanged);
        PaintCounter log({&field});
        const int before = log.Paints(&field);

        // Many changes with no event between them: each is read and reported
        // at once, and only the last is laid out and drawn.
        for (int i = 1; i <= 300; ++i)
            field.SetText(QString::number(i % 100, 16));
        QCOMPARE(field.Text(), QString::number(300 % 100, 16));
        QCOMPARE(changes.count(), 300);
        QCOMPARE(laidOut.count(), 0);
        QTRY_COMPARE(log.Painted(&field), field.Text());
        QCOMPARE(log.Paints(&field) - before, 1);
        QCOMPARE(laidOut.count(), 1);
        QCOMPARE(changes.count(), 300); // taking the text in is no change of its own

        // A change, then the old text again: both are reported, and there is
        // nothing new to lay out or draw.
        const QString shown = field.Text();
        const int settled = log.Paints(&field);
        field.SetText(QStringLiteral("7F"));
        field.SetText(shown);
        QCOMPARE(changes.count(), 302);
        TFramePacer::Instance().Flush();
        QCoreApplication::processEvents();
        QCOMPARE(log.Paints(&field), settled);
        QCOMPARE(laidOut.count(), 1);
    }

    // Whatever reads a frame-paced field runs from some event, which finds
    // the latest text in the line edit.
    void everyReaderFindsTheLatestText_data()
    {
        QTest::addColumn<int>("reader");
        QTest::newRow("the line edit's text()") << 0;
        QTest::newRow("the text property") << 1;
        QTest::newRow("accessibility") << 2;
        QTest::newRow("a key on the field: select all") << 3;
    }
    void everyReaderFindsTheLatestText()
    {
        QFETCH(int, reader);
        QWidget window;
        TEdit field(&window);
        field.setReadOnly(true);
        field.SetFramePaced(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field.SetText(QStringLiteral("C3"));
        field.SetText(QStringLiteral("5A"));
        QString seen;
        EventProbe probe([&] {
            switch (reader) {
            case 0:
                seen = field.text();
                break;
            case 1:
                seen = field.property("text").toString();
                break;
            case 2:
                QAccessible::setActive(true); // as the platform tells Qt when a screen reader starts
                seen = QAccessible::queryAccessibleInterface(&field)->text(QAccessible::Value);
                QAccessible::setActive(false);
                break;
            default:
                QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
                seen = field.selectedText();
            }
        });
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&probe, &event); // before any frame
        QCOMPARE(seen, QStringLiteral("5A"));
    }

    void aTextGivenToTheLineEditIsInPlaceAtOnce()
    {
        QWidget window;
        TEdit typedInto(&window), paced(&window);
        paced.SetFramePaced(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A field that is not frame-paced takes the program's text at once.
        typedInto.SetText(QStringLiteral("3C"));
        QCOMPARE(typedInto.text(), QStringLiteral("3C"));
        // The line edit's own setText is newer than a text still waiting.
        paced.SetText(QStringLiteral("5A"));
        paced.setText(QStringLiteral("3C"));
        QCOMPARE(paced.Text(), QStringLiteral("3C"));
        TFramePacer::Instance().Flush();
        QCoreApplication::processEvents();
        QCOMPARE(paced.text(), QStringLiteral("3C"));
    }

    // A handler run by the polling loop's pump, reading the Status field as
    // any QLineEdit, finds the value of the last Status read.
    void aHandlerDuringMonitoringReadsTheLatestStatus()
    {
        Session s;
        uint8_t status = 0;
        FakePort::SetReader([&](uint16_t port) -> uint8_t { return port == 0x379 ? ++status : 0x00; });
        QStringList seen, read;
        auto look = [&] {
            seen << CaptionOf(s.form->edStatReg);
            read << QString::asprintf("%02X", status);
        };
        s.Monitor({look, look, look});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen, read);
    }

    void aWidgetGoneBeforeItsFrameIsSkipped()
    {
        QWidget window;
        auto *label = new TLabel(&window);
        auto *field = new TEdit(&window);
        field->SetFramePaced(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        label->setText(QStringLiteral("1"));
        field->SetText(QStringLiteral("FF"));
        delete label;
        delete field;
        TFramePacer::Instance().Flush();
        QCoreApplication::processEvents();
    }
};

KELVANTO_TEST_MAIN(TestPacing)
#include "tst_pacing.moc"
