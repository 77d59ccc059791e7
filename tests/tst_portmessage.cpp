// What the window tells of this computer's ports, from a port library with
// the optional exports (the fake's build that has them): the box at Start
// for an address with no port this user reaches, and the tooltip that lists
// the ports.
#include "InstallPaths.h"
#include "boxwatcher.h"
#include "session.h"
#include "testmain.h"

#include <QHelpEvent>
#include <cerrno>
#include <cstring>

namespace {

// N is deduced from the array itself, so each field is limited by its own size and nobody has to
// pass a length. A plain pointer does not match this parameter, which keeps a wrong size from
// slipping in. The text must not be null.
template <size_t N>
void Put(char (&field)[N], const char *text)
{
    // snprintf cuts a text that is too long and still ends it with a zero byte. Going through "%s"
    // keeps a percent sign in the text from being read as a format.
    std::snprintf(field, N, "%s", text);
}

// Builds one entry of the port list. The kind follows from the base: 0x378 gives a parport, 0
// gives a USB printer. A parport without an address therefore has to come from BaseZero. Unless a
// row says otherwise, the port is open to this user.
PortInfo Port(const char *name, uint16_t base, const char *device, uint8_t access = PortAccessUsable)
{
    PortInfo port{};
    port.kind = base ? PortKindParport : PortKindUsbPrinter;
    port.base = base;
    port.access = access;
    port.irq = -1;
    Put(port.name, name);
    Put(port.device, device);
    return port;
}

// Port takes base 0 for a USB printer, so the kind is set again after the call. The result differs
// from a printer cable only in its kind, which is what the tooltip rows tell apart.
PortInfo BaseZero(const char *name, const char *device)
{
    PortInfo port = Port(name, 0, device, PortAccessNoRegisters);
    port.kind = PortKindParport;
    return port;
}

// Builds the library's answer for one address. The fields it has no parameter for (driver, first,
// last, error) stay zero, and Foreign and Refused fill them in afterwards.
PortState State(uint8_t code, uint16_t base, const char *device = "", uint8_t access = 0, const char *detail = "")
{
    PortState state{};
    state.state = code;
    state.base = base;
    state.access = access;
    Put(state.device, device);
    // One parameter serves two fields: for PortStateHeld the detail is the holder, such as "lp1",
    // and for every other code it is the group, such as "lp". The default leaves both empty, and
    // some rows depend on that.
    Put(code == PortStateHeld ? state.holder : state.group, detail);
    return state;
}

// What the hardware library's guard says of a base with another driver's
// registers; no driver: it cannot tell.
PortState Foreign(uint16_t base, const char *driver, uint16_t first = 0, uint16_t last = 0)
{
    PortState state = State(PortStateForeign, base);
    Put(state.driver, driver);
    // Both ends belong to the range: first and last of 0x60 are shown as 60h-60h, a single
    // register.
    state.first = first;
    state.last = last;
    return state;
}

// Takes the state by value and returns the changed copy, so a data row can wrap it around State in
// one expression.
PortState Refused(PortState state, int error)
{
    state.error = error;
    return state;
}

// A machine with a PCIe card at D010h and the mainboard's port at 378h.
std::vector<PortInfo> CardAndMainboard()
{
    // The order matters to the expected texts: the card comes first and is open to this user, so
    // the box suggests D010 and not 378.
    return {Port("parport0", 0xD010, "/dev/parport0"), Port("parport1", 0x378, "/dev/parport1")};
}

// The address has to go in first: with an empty field the Other choice is disabled, and click() on
// a disabled button does nothing.
void ChooseOther(TfrmMain *form, const QString &address)
{
    form->edPortAddress->setText(address);
    form->rbOther->click();
}

// Asks for the tooltip as Qt does when the mouse rests on a widget. sendEvent returns only after
// the event is handled, so toolTip() is read after the window has had its chance to write the
// current list into it.
QString TipOf(QWidget *widget)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(widget, &help);
    return widget->toolTip();
}

// The guide path is joined to its neighbours by the preprocessor, so KELVANTO_GUIDE_PATH has to be
// a string literal. The Hungarian line ends with an empty line because the English half of the box
// follows it; the English line is the last one.
const QString MoreHu = QStringLiteral("\nBővebben: " KELVANTO_GUIDE_PATH "\n\n");
const QString MoreEn = QStringLiteral("\nMore: " KELVANTO_GUIDE_PATH);

} // namespace

// QTest columns can carry only types known to Qt's meta-type system. The declarations stand
// outside the unnamed namespace and before the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(PortState)
Q_DECLARE_METATYPE(std::vector<PortInfo>)

class TestPortMessage : public QObject
{
    Q_OBJECT

private slots:
    // Start on an address where the library found no port this user
    // reaches: one box, Hungarian then English, with this computer's ports
    // and how to choose one; then monitoring goes on.
    void startTellsWhatStandsAtTheAddress_data()
    {
        // The address is typed into the window as text, while the state is filed under its own
        // base. Both columns of a row must name the same port, as "2E8" and 0x2E8 do, or the
        // window would ask about an address that has no state set.
        QTest::addColumn<QString>("address");
        QTest::addColumn<PortState>("state");
        QTest::addColumn<QStringList>("fragments"); // in this order in the box
        // What CardAndMainboard must look like in the box, with the advice after it. D010h is none
        // of the LPT choices, so the advice is to type it under Other.
        const QString cardHu = QStringLiteral("A gép párhuzamos portjai:\n  D010h (parport0, /dev/parport0)\n  378h "
                                              "(parport1, /dev/parport1)\nVálassza az „Egyéb” lehetőséget, és írja "
                                              "be: D010.");
        const QString cardEn = QStringLiteral("This computer's parallel ports:\n  D010h (parport0, /dev/parport0)\n  "
                                              "378h (parport1, /dev/parport1)\nChoose Other and type D010.");
        // The pieces are joined with + into a single fragment, so this row fixes the wording
        // without a gap from the first Hungarian sentence to the English guide line. Rows with
        // several fragments leave the text between them open.
        QTest::newRow("no port there")
            << "2E8" << State(PortStateNoPort, 0x2E8)
            << QStringList{QStringLiteral("A(z) 2E8h címen nincs párhuzamos port, amelyet ez a felhasználó "
                                          "elérhetne: a kernel ott nem ismer portot. Minden regiszter FFh-t mutat, "
                                          "ahogy az üres busz.\n")
                           + cardHu + MoreHu
                           + QStringLiteral("There is no parallel port at 2E8h that this user can reach: the "
                                            "kernel knows no port there. Every register reads FFh, as an empty "
                                            "bus does.\n")
                           + cardEn + MoreEn};
        // Gone while monitoring was stopped: Start says so, and that it comes back by itself.
        QTest::newRow("went away since it was used")
            << "378" << State(PortStateGone, 0x378, "/dev/parport1")
            << QStringList{QStringLiteral("A(z) 378h címen lévő párhuzamos port (/dev/parport1) eltűnt: kihúzták a "
                                          "kártyáját"),
                           QStringLiteral("The parallel port at 378h (/dev/parport1) went away: its card was pulled, "
                                          "or its driver unbound or unloaded. Until the kernel lists a port at that "
                                          "address again, every register reads FFh")};
        // Here the lists are fragments of their own, so each language must give its sentence first
        // and its list of ports later.
        QTest::newRow("raw I/O, not listed")
            << "2E8" << State(PortStateNotListed, 0x2E8)
            << QStringList{QStringLiteral("A kernel nem ismer párhuzamos portot a(z) 2E8h címen."), cardHu,
                           QStringLiteral("The kernel lists no parallel port at 2E8h."), cardEn};
        // The last argument lands in the group field, and the box must repeat it both in the
        // sentence and in the usermod command.
        QTest::newRow("not in the group")
            << "378" << State(PortStateNoAccess, 0x378, "/dev/parport1", PortAccessNotInGroup, "lp")
            << QStringList{QStringLiteral("A(z) 378h címen lévő párhuzamos port (/dev/parport1) ennek a "
                                          "felhasználónak nem érhető el: csak a(z) lp csoport tagjai"),
                           QStringLiteral("Amíg ez így van, minden regiszter FFh-t mutat."),
                           QStringLiteral("The parallel port at 378h (/dev/parport1) is not open to this user: "
                                          "only members of group lp may use it (sudo usermod -aG lp $USER"),
                           QStringLiteral("Until this is fixed, every register reads FFh."),
                           QStringLiteral("Choose Other and type D010.")};
        // No group is passed: the access code alone must lead to the wording about root.
        QTest::newRow("root only") << "378" << State(PortStateNoAccess, 0x378, "/dev/parport1", PortAccessNoGroupAccess)
                                   << QStringList{QStringLiteral("csak a root nyithatja meg"),
                                                  QStringLiteral("only root may open it")};
        // The holder's name decides the explanation after it: "lp1" is described as the kernel's
        // printer driver, while the ppdev names in other rows are described as a program using the
        // device.
        QTest::newRow("held by the printer driver")
            << "378" << State(PortStateHeld, 0x378, "/dev/parport1", 0, "lp1")
            << QStringList{QStringLiteral("A(z) 378h címen lévő párhuzamos portot (/dev/parport1) most más "
                                          "használja: lp1, a kernel nyomtatómeghajtója."),
                           QStringLiteral("The parallel port at 378h (/dev/parport1) is in use by another program: "
                                          "lp1, the kernel's printer driver. Until it lets go, every register reads "
                                          "FFh and writes are dropped; then monitoring goes on by itself.")};
        QTest::newRow("held through ppdev")
            << "378" << State(PortStateHeld, 0x378, "/dev/parport1", 0, "ppdev1")
            << QStringList{QStringLiteral("ppdev1, egy program a /dev/parport1 eszközön át"),
                           QStringLiteral("ppdev1, a program using /dev/parport1")};
        // States that io.h allows and that a library may well send: each one
        // a whole sentence, without an empty group or empty parentheses.
        QTest::newRow("not in a group the library names")
            << "378" << State(PortStateNoAccess, 0x378, "/dev/parport1", PortAccessNotInGroup)
            << QStringList{QStringLiteral("nem érhető el: csak az eszköz csoportjának tagjai használhatják (az ls -l "
                                          "megmutatja, melyik az; sudo usermod -aG CSOPORT $USER"),
                           QStringLiteral("is not open to this user: only members of the device's group may use it "
                                          "(ls -l shows which; sudo usermod -aG GROUP $USER, then log in again). "
                                          "Until this is fixed")};
        // The error stays 0, so the sentence must end right after "refused it", with no
        // parentheses.
        QTest::newRow("refused, no errno")
            << "378" << State(PortStateNoAccess, 0x378, "/dev/parport1", PortAccessRefused)
            << QStringList{QStringLiteral("nem érhető el: a kernel elutasította. Amíg ez így van"),
                           QStringLiteral("is not open to this user: the kernel refused it. Until this is fixed")};
        // The reason is taken from strerror at run time, because its wording belongs to the C
        // library and the locale. fromLocal8Bit turns it into a QString before it is put into the
        // expected text.
        QTest::newRow("refused, busy")
            << "378" << Refused(State(PortStateNoAccess, 0x378, "/dev/parport1", PortAccessRefused), EBUSY)
            << QStringList{
                   QStringLiteral("a kernel elutasította (%1). Amíg").arg(QString::fromLocal8Bit(strerror(EBUSY))),
                   QStringLiteral("the kernel refused it (%1). Until").arg(QString::fromLocal8Bit(strerror(EBUSY)))};
        // The device is empty as well, so "378h" must be followed directly by the rest of the
        // sentence, without parentheses for a device.
        QTest::newRow("no registers")
            << "378" << State(PortStateNoAccess, 0x378, "", PortAccessNoRegisters)
            << QStringList{QStringLiteral("A(z) 378h címen lévő párhuzamos port ennek a felhasználónak nem érhető el: "
                                          "nem érhetők el a regiszterei (a kernel nem ad I/O-címet ennek a portnak)."),
                           QStringLiteral("The parallel port at 378h is not open to this user: no register access "
                                          "(the kernel gives this port no I/O address). Until this is fixed")};
        // ppdev numbers its holders in hexadecimal.
        QTest::newRow("held through ppdev, port 10")
            << "378" << State(PortStateHeld, 0x378, "/dev/parport10", 0, "ppdeva")
            << QStringList{QStringLiteral("ppdeva, egy program a /dev/parport10 eszközön át"),
                           QStringLiteral("ppdeva, a program using /dev/parport10.")};
        // As root: the guard keeps raw I/O off another driver's registers.
        QTest::newRow("another device's registers")
            << "60" << Foreign(0x60, "keyboard", 0x60, 0x60)
            << QStringList{QStringLiteral("A(z) 60h címen a billentyűzetvezérlő található (meghajtó: `keyboard`, "
                                          "60h-60h): a Kelvanto nem nyúl más eszköz regisztereihez. Minden regiszter "
                                          "FFh-t mutat, és a program semmit sem ír oda.\n")
                           + cardHu + MoreHu
                           + QStringLiteral("60h belongs to the keyboard controller (driver `keyboard`, 60h-60h): "
                                            "Kelvanto does not touch another device's registers. Every register "
                                            "reads FFh, and nothing is written there.\n")
                           + cardEn + MoreEn};
        // The chosen base lies below the driver's range, but its Command register does not: 3F6h +
        // 2 = 3F8h, the first address of 3F8h-3FFh. The driver's name must still appear, with
        // "another device" in place of a description.
        QTest::newRow("a driver without words of its own")
            << "3F6" << Foreign(0x3F6, "w83627hf", 0x3F8, 0x3FF)
            << QStringList{QStringLiteral("A(z) 3F6h címen egy másik eszköz található (meghajtó: `w83627hf`"),
                           QStringLiteral("3F6h belongs to another device (driver `w83627hf`, 3F8h-3FFh)")};
        // An empty driver name is what marks this case; first and last stay 0.
        QTest::newRow("the guard cannot tell")
            << "2E8" << Foreign(0x2E8, "")
            << QStringList{QStringLiteral("A Kelvanto nem tudja megállapítani, hogy a(z) 2E8h cím nem más eszközé-e"),
                           cardHu,
                           QStringLiteral("Kelvanto cannot tell whether 2E8h belongs to another device "
                                          "(/proc/ioports cannot be read, or hides its addresses from this process)"),
                           cardEn};
        // With an empty holder the sentence has to close after "another program", without a colon
        // or a name.
        QTest::newRow("held, holder unknown")
            << "378" << State(PortStateHeld, 0x378, "/dev/parport1")
            << QStringList{QStringLiteral("most más használja. Amíg el nem engedi"),
                           QStringLiteral("is in use by another program. Until it lets go")};
    }
    // Sets up the ports and the state, starts monitoring on the address, and then checks the box,
    // its text and the reads that followed.
    void startTellsWhatStandsAtTheAddress()
    {
        QFETCH(QString, address);
        QFETCH(PortState, state);
        QFETCH(QStringList, fragments);
        // Many rows use 378h or 2E8h again, and each expects a box of its own. The test therefore
        // relies on a new Session starting with no address told yet.
        Session s;
        FakePort::SetPorts(CardAndMainboard());
        // Filed under the state's own base, which has to be the address typed on the next line.
        FakePort::SetState(state.base, state);
        ChooseOther(s.form, address);
        // The watcher has to exist before Monitor, since the box comes up during Start.
        BoxWatcher boxes;
        int readsAfterBox = 0;
        // The action runs while the loop is polling, after a Status read. Status is at base + 1,
        // so for 2E8h this counts the reads of 2E9h.
        s.Monitor({[&] { readsAfterBox = FakePort::Count(PortCall::In, PortAddress + 1); }});

        // Both languages must share one box; a box for each would give 2.
        QCOMPARE(boxes.seen.size(), 1);
        const SeenBox &box = boxes.seen.first();
        QCOMPARE(box.title, QStringLiteral("Kelvanto"));
        QCOMPARE(box.buttons, QStringList{"OK"});
        qsizetype at = 0;
        for (const QString &fragment : fragments) {
            const qsizetype found = box.text.indexOf(fragment, at);
            QVERIFY2(found >= 0, qPrintable("no \"" + fragment + "\" (in order) in:\n" + box.text));
            // The next search begins behind the fragment just found. A fragment that appears only
            // earlier in the box fails, and so does one that overlaps the previous match.
            at = found + fragment.size();
        }
        // Monitoring went on after the box: Status was read on.
        QVERIFY(readsAfterBox >= 1);
        // Data and Command are read first, as at an address with a port: for 2E8 the log begins
        // with "in 2E8", "in 2EA". The typed address is compared as it stands, so the rows must
        // give it in capitals and without leading zeros.
        QCOMPARE(s.Log().mid(0, 2), QStringList({"in " + address, "in " + Hex(PortAddress + 2)}));
    }

    // Once per address in a run of the program; another address is told on
    // its own; an address with a port is never told.
    void toldOncePerAddress()
    {
        // Counts boxes over several runs in one Session, because the record of addresses already
        // told has to last from one Start to the next.
        Session s;
        FakePort::SetPorts(CardAndMainboard());
        FakePort::SetState(0x2E8, State(PortStateNoPort, 0x2E8));
        FakePort::SetState(0x3E8, State(PortStateNoPort, 0x3E8));
        // A state is set for this address too, so the silence later on comes from PortStatePort
        // and not from an unknown state.
        FakePort::SetState(0x378, State(PortStatePort, 0x378, "/dev/parport1"));
        BoxWatcher boxes;
        ChooseOther(s.form, "2E8");
        s.Monitor();
        // The second Start on the same address must leave the count at 1.
        s.Monitor();
        QCOMPARE(boxes.seen.size(), 1);
        ChooseOther(s.form, "3E8");
        s.Monitor();
        QCOMPARE(boxes.seen.size(), 2);
        QVERIFY(boxes.seen[1].text.startsWith(QStringLiteral("A(z) 3E8h címen")));
        // Returning to 2E8h after 3E8h shows that all told addresses are remembered, not just the
        // latest. The count of 2 at the end covers this run and the LPT1 run together.
        ChooseOther(s.form, "2E8");
        s.Monitor();
        s.form->rbLpt1->click();
        s.Monitor();
        QCOMPARE(boxes.seen.size(), 2);
    }

    // The port the box suggests is one this user reaches, where there is one,
    // even when the kernel lists a closed one first.
    void choiceIsAPortThisUserReaches()
    {
        Session s;
        // The first port is closed to this user and the second is open by Port's default, so
        // taking simply the first entry would suggest D010.
        FakePort::SetPorts({Port("parport0", 0xD010, "/dev/parport0", PortAccessNotInGroup),
                            Port("parport1", 0x278, "/dev/parport1")});
        FakePort::SetState(0x2E8, State(PortStateNoPort, 0x2E8));
        BoxWatcher boxes;
        ChooseOther(s.form, "2E8");
        s.Monitor();
        QCOMPARE(boxes.seen.size(), 1);
        // The line breaks on both sides make the advice a line of its own. 278h has its own choice
        // in the window, so the box names LPT2 instead of telling the user to type an address.
        QVERIFY2(boxes.seen[0].text.contains(QStringLiteral("\nChoose LPT2 (278h).\n")),
                 qPrintable(boxes.seen[0].text));
    }

    // A library that cannot yet say (PortStateUnknown) gets no box.
    void nothingToldWhenTheLibraryCannotSay()
    {
        Session s;
        // Ports are listed but no state is set for 2E8h, which leaves it unknown. With the list
        // filled, the silence can only come from the state.
        FakePort::SetPorts(CardAndMainboard());
        BoxWatcher boxes;
        ChooseOther(s.form, "2E8");
        s.Monitor();
        QCOMPARE(boxes.seen.size(), 0);
    }

    // The choice and the field that take an address list the ports, in the
    // window's language at the moment the tooltip is asked for.
    void tooltipListsThePorts_data()
    {
        // Unlike the fragments of the box, these texts are compared whole, so a row must give the
        // complete tooltip, without a line break at its end.
        QTest::addColumn<std::vector<PortInfo>>("ports");
        QTest::addColumn<QString>("hungarian");
        QTest::addColumn<QString>("english");
        QTest::newRow("card and mainboard")
            << CardAndMainboard()
            << QStringLiteral("A gép párhuzamos portjai:\n  D010h (parport0, /dev/parport0)\n  378h (parport1, "
                              "/dev/parport1)")
            << QStringLiteral("This computer's parallel ports:\n  D010h (parport0, /dev/parport0)\n  378h (parport1, "
                              "/dev/parport1)");
        // The remark about access follows the closing parenthesis of the entry, and the port stays
        // in the list although this user cannot open it.
        QTest::newRow("not open to this user")
            << std::vector<PortInfo>{Port("parport0", 0x378, "/dev/parport0", PortAccessNotInGroup)}
            << QStringLiteral("A gép párhuzamos portjai:\n  378h (parport0, /dev/parport0), ez a felhasználó nem "
                              "érheti el")
            << QStringLiteral("This computer's parallel ports:\n  378h (parport0, /dev/parport0), not open to this "
                              "user");
        // An empty list still gives a sentence. An empty tooltip would mean something else: a
        // library that cannot report ports at all.
        QTest::newRow("none") << std::vector<PortInfo>{}
                              << QStringLiteral(
                                     "A kernel ezen a gépen nem ismer regiszterekkel elérhető párhuzamos portot.")
                              << QStringLiteral("The kernel knows no parallel port with registers on this computer.");
        // Both entries have base 0, so the opening sentence is the same as for an empty list. The
        // lines below it differ by kind: the parport is described as an adapter, the USB printer
        // as a cable.
        QTest::newRow("USB cable and a port without address")
            << std::vector<PortInfo>{BaseZero("parport0", "/dev/parport0"),
                                     Port("lp0", 0, "/dev/usb/lp0", PortAccessNoRegisters)}
            << QStringLiteral("A kernel ezen a gépen nem ismer regiszterekkel elérhető párhuzamos portot.\n  "
                              "parport0, /dev/parport0: nincs I/O-címe (USB-s átalakító), regiszterei nem érhetők "
                              "el\n  lp0, /dev/usb/lp0: USB-s nyomtatókábel, csak nyomtatandó adatot visz")
            << QStringLiteral("The kernel knows no parallel port with registers on this computer.\n  parport0, "
                              "/dev/parport0: no I/O address (a USB adapter), no register access\n  lp0, "
                              "/dev/usb/lp0: a USB printer cable, print data only");
    }
    // The ports are set once and only the language changes between the checks, so each tooltip has
    // to be made up anew when it is asked for.
    void tooltipListsThePorts()
    {
        QFETCH(std::vector<PortInfo>, ports);
        QFETCH(QString, hungarian);
        QFETCH(QString, english);
        Session s;
        FakePort::SetPorts(ports);
        // The casts give both elements one type; a braced list of two different pointer types
        // could not be deduced for the loop.
        for (QWidget *w : {static_cast<QWidget *>(s.form->rbOther), static_cast<QWidget *>(s.form->edPortAddress)}) {
            // The first widget's round leaves the window in English, so for the second one this
            // click also checks the way back to Hungarian.
            s.form->rbHU->click();
            QCOMPARE(TipOf(w), hungarian);
            s.form->rbEN->click();
            QCOMPARE(TipOf(w), english);
        }
    }

    // The list is read when the tooltip is asked for: a port that came
    // after the window opened is in it.
    void tooltipIsNeverStale()
    {
        Session s;
        FakePort::SetPorts({Port("parport0", 0x378, "/dev/parport0")});
        // This first request matters: a text kept from it would lack D010h and make the check
        // after the change fail.
        QVERIFY(!TipOf(s.form->edPortAddress).contains(u"D010h"));
        FakePort::SetPorts(CardAndMainboard());
        QVERIFY(TipOf(s.form->edPortAddress).contains(u"D010h"));
    }

private:
    // Matches the form of the addresses in the call log: capitals, no prefix and no padding, so
    // 0x37A gives "37A" and 0x62 gives "62".
    static QString Hex(int value) { return QString::number(value, 16).toUpper(); }
};

// The test class with its Q_OBJECT is defined in this .cpp, so moc's output is included at the
// end, where the class is already complete.
KELVANTO_TEST_MAIN(TestPortMessage)
#include "tst_portmessage.moc"
