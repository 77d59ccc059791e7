// Driving the port: bit clicks and Send, the field rules, typed and pasted
// text, the port choice, and the language switch.
#include "FieldRules.h"
#include "caption.h"
#include "session.h"
#include "testmain.h"

#include <QClipboard>
#include <QSignalSpy>

namespace {

// Drives the window as a user would and checks what reaches the fake port, what the window shows
// and which controls are enabled. A test makes its own Session, prepares port values, and then
// either acts on the idle window or hands actions to `Monitor`, which runs them while the polling
// loop is going. The log of port calls is the main evidence: it is cleared just before an action,
// so that it holds that action's calls in their order. Values, captions and the chosen
// `PortAddress` are compared afterwards.
void Click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

class TestEditing : public QObject
{
    Q_OBJECT

private slots:
    // The new value is built from what the port was last known to hold, not from the field: 81h
    // with bit 3 flipped is 89h, while the typed 7 would have given 0Fh. After the write, Data and
    // Command are read back, and this replaces the typed text.
    void dataBitClickWritesAllEightCells()
    {
        Session s;
        // Set before monitoring starts, since the first read fills the cells that the click then
        // flips.
        FakePort::SetValue(0x378, 0x81);
        // A failing QCOMPARE in a lambda returns from that lambda alone; the test is still marked
        // as failed, but the code after `Monitor` runs on.
        s.Monitor({[&] {
                       s.form->edDataReg->setText(QStringLiteral("7")); // typed, never sent
                       FakePort::ClearCalls();
                       Click(s.form->lblD3);
                       QCOMPARE(Session::Log(), QStringList({"out 378=89", "in 378", "in 37A"}));
                       QCOMPARE(s.form->edDataReg->Text(), QStringLiteral("89"));
                       QCOMPARE(Session::Bits(s.form->DataCells()), QStringLiteral("10001001"));
                   },
                   [&] {
                       FakePort::ClearCalls();
                       // The second action builds on the first: 89h with bit 7 cleared is 09h.
                       Click(s.form->lblD7); // a "1" becomes "0"
                       QCOMPARE(Session::Log(), QStringList({"out 378=09", "in 378", "in 37A"}));
                   }});
    }

    // A Command click writes Command alone, 04h with bit 0 set giving 05h, yet reads both
    // registers back. The Data row therefore picks up 3Ch from the port and loses the typed FF.
    // The Command field shows "5" without a leading zero, unlike the two-digit Data field.
    void commandBitClickRewritesBothRows()
    {
        Session s;
        FakePort::SetValue(0x37A, 0x04);
        s.Monitor({[&] {
            FakePort::SetValue(0x378, 0x3C);                  // changed by the hardware meanwhile
            s.form->edDataReg->setText(QStringLiteral("FF")); // typed, never sent
            FakePort::ClearCalls();
            Click(s.form->lblC0);
            QCOMPARE(Session::Log(), QStringList({"out 37A=05", "in 378", "in 37A"}));
            QCOMPARE(s.form->edCmdReg->Text(), QStringLiteral("5"));
            QCOMPARE(s.form->edDataReg->Text(), QStringLiteral("3C"));
            QCOMPARE(Session::Bits(s.form->DataCells()), QStringLiteral("00111100"));
        }});
    }

    // Qt sends the second press of a double click as its own event type, and by default a widget
    // treats it like a press. Were it taken as another click, there would be two writes and the
    // cell would be back at "0".
    void doubleClickFlipsOnce()
    {
        Session s;
        s.Monitor({[&] {
            FakePort::ClearCalls();
            QTest::mouseClick(s.form->lblD0, Qt::LeftButton);
            // Built by hand so that the order is exactly press, release, double click, release.
            // `sendEvent` delivers it before returning, so the event may live on the stack.
            QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5), s.form->lblD0->mapToGlobal(QPointF(5, 5)),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(s.form->lblD0, &second);
            QTest::mouseRelease(s.form->lblD0, Qt::LeftButton);
            QCOMPARE(FakePort::Count(PortCall::Out), 1);
            QCOMPARE(s.form->lblD0->Caption(), QStringLiteral("1"));
        }});
    }

    // Without monitoring, clicks cause no port call at all, not even a read, and the cell keeps
    // its caption.
    void nothingWritesWhileIdle()
    {
        Session s;
        // The casts give the list one element type, as the controls are of different classes.
        for (QWidget *w : {static_cast<QWidget *>(s.form->lblD0), static_cast<QWidget *>(s.form->lblC3),
                           static_cast<QWidget *>(s.form->lblS7), static_cast<QWidget *>(s.form->btnDataSend),
                           static_cast<QWidget *>(s.form->btnCmdSend), static_cast<QWidget *>(s.form->imPortStat)})
            Click(w);
        QVERIFY(FakePort::Calls().empty());
        QCOMPARE(s.form->lblD0->Caption(), QStringLiteral("0"));
    }

    // One typed digit is written as a full byte and comes back padded: "A" goes out as 0A and is
    // shown as "0A".
    void sendWritesTheTypedValue_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one digit") << "A"
                                   << "out 378=0A"
                                   << "0A";
        QTest::newRow("two digits") << "C3"
                                    << "out 378=C3"
                                    << "C3";
        QTest::newRow("zero") << "00"
                              << "out 378=00"
                              << "00";
    }
    void sendWritesTheTypedValue()
    {
        QFETCH(QString, typed);
        Session s;
        s.Monitor({[&] {
            // The field already shows the value read at Start; selecting it makes the keys replace
            // that text instead of adding to it.
            s.form->edDataReg->selectAll();
            QTest::keyClicks(s.form->edDataReg, typed);
            FakePort::ClearCalls();
            Click(s.form->btnDataSend);
            // The write must come first in the log; the calls after it are not compared here.
            QTEST(Session::Log().first(), "written");
            QTEST(s.form->edDataReg->Text(), "shown");
        }});
    }

    // The field rules, for the register fields (Send) and the address field (Other).
    void fieldRules_data()
    {
        // Both rules go by value and accept upper-case hex digits alone. A register takes 0 to
        // FFh, an address 1 to FFFFh, so "0000" suits a register but not an address, and "3BC"
        // (956) the reverse.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("registerValid");
        QTest::addColumn<bool>("addressValid");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("0") << "0" << true << false;
        QTest::newRow("00") << "00" << true << false;
        QTest::newRow("FF") << "FF" << true << true;
        QTest::newRow("1G") << "1G" << false << false;
        QTest::newRow("ff pasted") << "ff" << false << false;
        QTest::newRow("3BC") << "3BC" << false << true;
        QTest::newRow("0000") << "0000" << true << false;
        QTest::newRow("FFFF") << "FFFF" << false << true;
        QTest::newRow("space") << "1 " << false << false;
        QTest::newRow("0x prefix") << "0x" << false << false;
        QTest::newRow("h suffix") << "Fh" << false << false;
        QTest::newRow("accented") << "É" << false << false;
        // More digits than 32 bits hold: the value does not wrap into range.
        QTest::newRow("nine digits, last eight zero") << "100000000" << false << false;
        // Cut to 32 bits this would be FFh and pass both rules, which is why the row expects false
        // for both.
        QTest::newRow("nine digits ending FF") << "1000000FF" << false << false;
        QTest::newRow("leading zeros beyond eight") << "000000000FF" << true << true;
    }
    // Tests the rules twice: first as functions on the whole text, then through the controls that
    // they enable. The controls see the text after the field's length limit, so the two answers
    // can differ for long texts.
    void fieldRules()
    {
        QFETCH(QString, text);
        QFETCH(bool, registerValid);
        QFETCH(bool, addressValid);
        QCOMPARE(RegisterFieldValid(text), registerValid);
        QCOMPARE(AddressFieldValid(text), addressValid);

        Session s;
        QGuiApplication::clipboard()->setText(text);
        for (TEdit *e : {s.form->edDataReg, s.form->edCmdReg, s.form->edPortAddress}) {
            e->setEnabled(true);
            e->selectAll();
            e->paste(); // as a user would; pasted text is taken as it is
            QCOMPARE(e->Text(), text.left(e->maxLength()));
        }
        QCOMPARE(s.form->btnDataSend->isEnabled(), false); // idle: never
        // The address field holds four characters: "100000000" arrives as "1000", which is a valid
        // address although the whole text is not.
        QCOMPARE(s.form->rbOther->isEnabled(), AddressFieldValid(text.left(4)));
        // `otherOn` starts as true, the opposite of what is expected, so the check below fails if
        // the action did not run.
        bool sendOn = false, otherOn = true;
        s.Monitor({[&] {
            // `setText` obeys the length limit too: "3BC" becomes "3B", a valid register value, so
            // Send is enabled although the row calls the whole text invalid.
            s.form->edDataReg->setText(text); // the read-back rewrote it at Start
            sendOn = s.form->btnDataSend->isEnabled();
            otherOn = s.form->rbOther->isEnabled();
        }});
        // The register field holds two characters: longer texts arrive cut.
        QCOMPARE(sendOn, text.size() <= 2 ? registerValid : RegisterFieldValid(text.left(2)));
        QCOMPARE(otherOn, false); // monitoring: never
    }

    // Typing changes case but filters nothing: "g" becomes "G" and stays in the field, and it is
    // left to the field rules to refuse it. Letters outside ASCII keep their case.
    void typedLettersBecomeUpperCase_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("a") << "a"
                           << "A";
        QTest::newRow("g") << "g"
                           << "G";
        QTest::newRow("3bc") << "3bc"
                             << "3BC";
        QTest::newRow("digits and upper case") << "9F"
                                               << "9F";
        QTest::newRow("z") << "z"
                           << "Z";
        QTest::newRow("accented letter unchanged") << "é"
                                                   << "é";
        QTest::newRow("punctuation") << "-."
                                     << "-.";
    }
    void typedLettersBecomeUpperCase()
    {
        QFETCH(QString, keys);
        Session s;
        s.form->edPortAddress->setFocus();
        for (const QChar c : keys) // explicit text, so accented letters arrive as typed
            QTest::sendKeyEvent(QTest::Click, s.form->edPortAddress, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTEST(s.form->edPortAddress->Text(), "text");
        const QString typed = s.form->edPortAddress->Text();
        QTest::keyClick(s.form->edPortAddress, Qt::Key_Backspace); // passes through unchanged
        QCOMPARE(s.form->edPortAddress->Text(), typed.chopped(1));
    }

    // The address rule knows upper-case digits alone, so the pasted "3bc" leaves Other disabled,
    // while the same keys typed one by one become a valid "3BC".
    void pastedTextIsNotUpperCased()
    {
        Session s;
        QGuiApplication::clipboard()->setText(QStringLiteral("3bc"));
        s.form->edPortAddress->paste();
        QCOMPARE(s.form->edPortAddress->Text(), QStringLiteral("3bc"));
        QVERIFY(!s.form->rbOther->isEnabled());
    }

    void portChoice()
    {
        Session s;
        // LPT2 comes first because 378h is the address at the start; choosing LPT1 then has
        // something to change.
        Click(s.form->rbLpt2);
        QCOMPARE(PortAddress, uint16_t(0x278));
        Click(s.form->rbLpt1);
        QCOMPARE(PortAddress, uint16_t(0x378));
        Click(s.form->rbLpt3);
        QCOMPARE(PortAddress, uint16_t(0x3BC));

        s.form->edPortAddress->setFocus();
        QTest::keyClicks(s.form->edPortAddress, QStringLiteral("3bc"));
        // LPT3 left `PortAddress` at 3BCh, the very address typed into the field. Going back to
        // 378h first proves that Other is what sets it.
        Click(s.form->rbLpt1);
        s.form->rbOther->click();
        QCOMPARE(PortAddress, uint16_t(0x3BC));
        QVERIFY(FakePort::Calls().empty()); // choosing reaches no port
    }

    // A base at the top of the I/O space has no register past FFFFh: the
    // address never wraps to 0000h (the DMA controller), on any port
    // library. Such a register reads FFh and a click on it writes nothing;
    // the registers below FFFFh are read and written as anywhere.
    void noRegisterPastTheTopOfTheIoSpace_data()
    {
        // Status lies one above the base and Command two. From FFFFh they would be at 10000h and
        // 10001h, from FFFEh at FFFFh and 10000h, so Command is out of reach in both rows and
        // Status in the first.
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("status"); // Status at FFFFh, read by the polling loop
        QTest::newRow("FFFF: Status and Command past the top") << "FFFF" << false;
        QTest::newRow("FFFE: Command past the top") << "FFFE" << true;
    }
    void noRegisterPastTheTopOfTheIoSpace()
    {
        QFETCH(QString, field);
        QFETCH(bool, status);
        Session s;
        s.form->edPortAddress->setText(field);
        s.form->rbOther->click();
        QCOMPARE(PortAddress, uint16_t(field.toUInt(nullptr, 16)));
        // The actions follow the Data reads: Status may have no read at all.
        // A Data bit, then a Command bit, then Stop.
        std::vector<std::function<void()>> actions{[&] { Click(s.form->lblD0); }, [&] { Click(s.form->lblC0); },
                                                   [&] { Session::QueueClick(s.form->btnStart); }};
        size_t next = 0;
        // A Data read releases the next action: the read at Start releases the bit click, the
        // read-back after it the Command click, and the read-back after that the Stop. The zero
        // timer lets the action run from the event loop and not from inside the port call.
        FakePort::SetAfterCall([&](const PortCall &call) {
            if (call.kind == PortCall::In && call.port == PortAddress && next < actions.size())
                QTimer::singleShot(0, s.form, actions[next++]);
        });
        // Returns when monitoring has ended, since the queued actions, Stop included, run inside
        // this call.
        s.form->btnStart->click();
        // The hook holds references to locals of this test, so it is removed before they go out of
        // scope.
        FakePort::SetAfterCall(nullptr);
        // Proves that all three actions were released and that monitoring did not end early.
        QCOMPARE(next, actions.size());

        const QStringList all = Session::Log();
        QStringList seen; // all but Status reads, as many as the loop made
        int statusReads = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            // The log and the call list run in parallel: entry i of one describes call i of the
            // other.
            const PortCall &call = FakePort::Calls()[size_t(i)];
            QVERIFY2(call.port >= PortAddress, qPrintable(all.join(", "))); // nothing wrapped below 100h
            // The sum is wider than 16 bits, so for base FFFFh it is 10000h and cannot match a
            // wrapped 0000h.
            if (call.kind == PortCall::In && call.port == uint32_t(PortAddress) + 1)
                ++statusReads;
            else
                seen << all[i];
        }
        // How many polls fit in depends on timing, so it matters only whether there were any.
        QCOMPARE(statusReads > 0, status);
        // The Command click leaves no "out", yet still causes a read-back of Data. That makes
        // three Data reads: at Start, after the bit click and after the Command click.
        QCOMPARE(seen, QStringList({"in " + field, "out " + field + "=01", "in " + field, "in " + field}));
        QCOMPARE(s.form->edCmdReg->text(), QStringLiteral("FF"));
    }

    // With "Other" chosen, the field is the port: an edit takes effect at
    // once, and an invalid field stops Start from reaching a port it doesn't show.
    void otherFollowsTheFieldWhileChosen()
    {
        Session s;
        s.form->edPortAddress->setText(QStringLiteral("300"));
        s.form->rbOther->click();
        QCOMPARE(PortAddress, uint16_t(0x300));
        s.form->edPortAddress->selectAll();
        // Typed letters become upper case, so the field passes through "2", "2F" and "2F8", and
        // the last one is the port.
        QTest::keyClicks(s.form->edPortAddress, QStringLiteral("2f8"));
        QCOMPARE(PortAddress, uint16_t(0x2F8));
        s.Monitor();
        QCOMPARE(Session::Log().first(), QStringLiteral("in 2F8"));

        // An invalid edit leaves Other checked but disabled, turns Start off and keeps the last
        // valid address, 2F8h. A valid edit turns Start on again.
        s.form->edPortAddress->setText(QStringLiteral("2G8"));
        QVERIFY(s.form->rbOther->isChecked() && !s.form->rbOther->isEnabled());
        QVERIFY(!s.form->btnStart->isEnabled());
        QCOMPARE(PortAddress, uint16_t(0x2F8));
        s.form->edPortAddress->setText(QStringLiteral("278"));
        QVERIFY(s.form->btnStart->isEnabled());
        s.form->edPortAddress->setText(QStringLiteral(""));
        QVERIFY(!s.form->btnStart->isEnabled());
        // The field is still empty here; with LPT1 chosen its content has no say in whether Start
        // is enabled.
        Click(s.form->rbLpt1);
        QVERIFY(s.form->btnStart->isEnabled());
        QCOMPARE(PortAddress, uint16_t(0x378));

        // Edits no longer matter once another port is chosen.
        s.form->edPortAddress->setText(QStringLiteral("2BC"));
        QCOMPARE(PortAddress, uint16_t(0x378));
    }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hu");
        QTest::addColumn<QString>("en");
        QTest::newRow("gbParPort") << "gbParPort"
                                   << "Párhuzamos port"
                                   << "Parallel port";
        QTest::newRow("rbOther") << "rbOther"
                                 << "Egyéb:"
                                 << "Other:";
        QTest::newRow("gbRegs") << "gbRegs"
                                << "Regiszterek"
                                << "Registers";
        QTest::newRow("lblDataReg") << "lblDataReg"
                                    << "Adatregiszter:"
                                    << "Data register:";
        QTest::newRow("lblCmdReg") << "lblCmdReg"
                                   << "Parancsregiszter:"
                                   << "Command register:";
        QTest::newRow("lblStatReg") << "lblStatReg"
                                    << "Státuszregiszter:"
                                    << "Status register:";
        QTest::newRow("btnDataSend") << "btnDataSend"
                                     << "Küld"
                                     << "Send";
        QTest::newRow("btnCmdSend") << "btnCmdSend"
                                    << "Küld"
                                    << "Send";
        QTest::newRow("gbControl") << "gbControl"
                                   << "Vezérlés"
                                   << "Control";
        QTest::newRow("gbPortStat") << "gbPortStat"
                                    << "Port állapot"
                                    << "Port status";
        QTest::newRow("lblDataSign") << "lblDataSign"
                                     << "Adatregiszter >"
                                     << "Data register >";
        QTest::newRow("lblStatSign") << "lblStatSign"
                                     << "Státuszregiszter ^"
                                     << "Status register ^";
        QTest::newRow("lblCmdSign") << "lblCmdSign"
                                    << "Parancsregiszter >"
                                    << "Command register >";
        // Null strings mark captions that do not change with the language. They must be null and
        // not just empty, as the test asks `isNull`.
        for (const char *same : {"rbLpt1", "rbLpt2", "rbLpt3", "rbHU", "rbEN", "lblOtherH", "btnStart", "lblPrgname",
                                 "lblCopr", "lnkHomePage"})
            QTest::newRow(same) << same << QString() << QString();
    }
    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, hu);
        QFETCH(QString, en);
        Session s;
        QWidget *w = s.form->findChild<QWidget *>(name);
        // Read before any switch, so this is the caption in Hungarian, the language the window
        // starts in.
        const QString stored = CaptionOf(w);
        if (hu.isNull())
            hu = en = stored; // the same in both languages
        QCOMPARE(stored, hu);
        // The way to English goes through the image and the way back through the radio button, so
        // both kinds of control are covered.
        Click(s.form->imEN);
        QVERIFY(s.form->rbEN->isChecked() && !s.form->rbHU->isChecked());
        QCOMPARE(CaptionOf(w), en);
        Click(s.form->rbHU);
        QCOMPARE(CaptionOf(w), hu);
    }

    // `Click` is fired by a change of choice, not by the mouse click itself: three clicks on
    // English controls give one signal, and those on the language already shown give none.
    void choosingTheShownLanguageFiresNothing()
    {
        Session s;
        QSignalSpy hu(s.form->rbHU, &TRadioButton::Click), en(s.form->rbEN, &TRadioButton::Click);
        Click(s.form->rbHU);
        Click(s.form->imHU);
        QCOMPARE(hu.count() + en.count(), 0);
        Click(s.form->imEN);
        Click(s.form->imEN);
        Click(s.form->rbEN);
        QCOMPARE(en.count(), 1);
        QCOMPARE(hu.count(), 0);
    }

    // "Start" and "Stop" share one button, so a switch that reset its caption would show "Start"
    // while the loop runs. The second action looks after the switch, and two Status reads by then
    // show that polling went on.
    void languageDuringMonitoringKeepsStop()
    {
        Session s;
        QString caption;
        int statusReads = 0;
        s.Monitor({[&] { Click(s.form->imEN); },
                   [&] {
                       caption = s.form->btnStart->text();
                       statusReads = FakePort::Count(PortCall::In, 0x379);
                   }});
        QCOMPARE(caption, QStringLiteral("Stop"));
        QCOMPARE(statusReads, 2);
        QCOMPARE(s.form->lblDataReg->Caption(), QStringLiteral("Data register:"));
        QCOMPARE(s.form->btnStart->text(), QStringLiteral("Start"));
    }

    void signLabelsStaySixPixelsBeforeTheirRows()
    {
        Session s;
        // English comes first as a real change from Hungarian; the sequence then covers both
        // directions, with captions growing and shrinking.
        for (TRadioButton *lang : {s.form->rbEN, s.form->rbHU, s.form->rbEN}) {
            Click(lang);
            // `right()` is the last pixel inside the label, hence the + 1: a label at x = 10 and
            // 50 wide has right() 59, ends at 60, and its row starts at 66.
            QCOMPARE(s.form->lblDataSign->geometry().right() + 1 + 6, s.form->lblD7->x());
            QCOMPARE(s.form->lblCmdSign->geometry().right() + 1 + 6, s.form->lblC7->x());
            for (TLabel *l : {s.form->lblDataSign, s.form->lblCmdSign, s.form->lblStatSign, s.form->lblDataReg})
                QCOMPARE(l->width(), l->fontMetrics().horizontalAdvance(l->Caption()));
            // This label and the one below are held at their left edge, so a longer caption grows
            // to the right, while the two signs above move left to keep their gap.
            QCOMPARE(s.form->lblStatSign->x(), s.form->lblS7->x());
            QCOMPARE(s.form->lblDataReg->x(), 8);
        }
    }
};

// These tests need widgets, focus and the clipboard, so they run with the program's own
// application object.
KELVANTO_TEST_MAIN(TestEditing)
#include "tst_editing.moc"
