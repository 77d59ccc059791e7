// Random event storms: seeded sequences of a user's actions on the window,
// run on the fake port library. Each action is an event from the queue (a
// zero timer), so it arrives wherever the program happens to be: its main
// loop, the polling loop's pump (nested runs included), an error box's loop.
// The action sends its mouse and key events through the application's event
// delivery at once, or posts them to the queue to be taken later, in a bunch
// (disabled widgets get them too, and ignore them). Clicks on every control,
// typed and pasted text, Start and Stop in quick succession, port choices,
// language switches, and a close at a random moment; some seeds give random
// bytes from every read, some a library that throws now and then.
//
// Every port call is checked as it happens against what the program promises:
//   - no port call before the first Start, and none while not monitoring;
//   - only base + 0, 1 and 2 of the port the window showed at Start, which
//     stays in force until the next Start;
//   - the Status register is never written;
//   - Start reads Data, then Command, then polls Status; every write is
//     followed at once by the read-back of Data, then Command; nothing else;
//   - a write sends what the window shows (the field's value, the cells).
// Between events the window is checked too: enabled states, the field rules
// (by an independent pattern), the captions of the chosen language, and the
// fields and cells showing the last values read.
//
// Seeds: a fixed list; KELVANTO_STRESS_SEED=<n>[,<n>...] adds seeds ("random"
// adds a time-based one, printed), KELVANTO_STRESS_STEPS sets the number of
// actions per seed. A failure names its seed; replay it with
//   KELVANTO_STRESS_SEED=<n> tst_stress "storm:seed <n>"
#include "boxwatcher.h"
#include "session.h"
#include "testmain.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QGroupBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <deque>

namespace {

const QList<quint32> FixedSeeds{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr int DefaultSteps = 2000;

// The field rules, as patterns: upper-case hexadecimal, value 0 to FFh for a
// register, 1 to FFFFh for an address (leading zeros allowed).
bool RegisterText(const QString &text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("0*[0-9A-F]{1,2}")));
    return re.match(text).hasMatch();
}
bool AddressText(const QString &text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("0*[1-9A-F][0-9A-F]{0,3}")));
    return re.match(text).hasMatch();
}

QString Hex2(int v)
{
    return QString::asprintf("%02X", v);
}
QString Bits(int v)
{
    return QString::number(v, 2).rightJustified(8, u'0');
}
QString CallText(const PortCall &c)
{
    if (c.kind == PortCall::Out)
        return QStringLiteral("out %1=%2").arg(QString::number(c.port, 16).toUpper(), Hex2(c.value));
    return QStringLiteral("in %1").arg(QString::number(c.port, 16).toUpper());
}

struct PortFault : std::runtime_error
{
    PortFault()
        : std::runtime_error("port library failure")
    {
    }
};

// Takes the web link's clicks instead of a browser.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    int opened = 0;
public slots:
    void open(const QUrl &) { ++opened; }
};

enum class PortModel { Registers, RandomBytes, Throwing };

class Storm : public QObject
{
public:
    Storm(quint32 seed, int steps)
        : m_gen(seed),
          m_portGen(~seed),
          m_steps(steps)
    {
        m_model = PortModel(seed % 3);
        m_closeAt = m_gen.bounded(2) ? int(m_gen.bounded(steps)) : -1; // half the seeds close early
        for (TEdit *e : {f()->edDataReg, f()->edCmdReg})
            connect(e, &QLineEdit::textEdited, this,
                    [this, e] { (e == f()->edDataReg ? m_dataEdited : m_cmdEdited) = true; });
        f()->rbLpt1->installEventFilter(this);
        FakePort::SetReader([this](uint16_t port) { return Read(port); });
        FakePort::SetAfterCall([this](const PortCall &c) { OnCall(c); });
    }
    ~Storm() override
    {
        f()->rbLpt1->removeEventFilter(this);
        FakePort::SetReader(nullptr);
        FakePort::SetAfterCall(nullptr);
    }

    // Runs the storm inside the program's own main loop; returns its exit code.
    int Run()
    {
        Next();
        return Application->Run();
    }

    QString failure;
    QStringList summary() const
    {
        return {QStringLiteral("steps %1").arg(m_step),    QStringLiteral("starts %1").arg(m_starts),
                QStringLiteral("writes %1").arg(m_writes), QStringLiteral("status reads %1").arg(m_statusReads),
                QStringLiteral("errors %1").arg(m_throws), QStringLiteral("closed at step %1").arg(m_closedAtStep)};
    }
    int throws() const { return m_throws; }

private:
    TfrmMain *f() const { return m_session.form; }

    // ---- the port ----

    uint8_t Read(uint16_t port)
    {
        if (m_model == PortModel::Throwing && m_portGen.bounded(150) == 0)
            Throw();
        if (m_model == PortModel::Registers && uint16_t(port - m_base) != 1)
            return m_registers[port];
        return uint8_t(m_portGen.bounded(256));
    }

    // The library fails; a write or read-back in progress is cut short, and
    // what the window shows is no longer what was read.
    [[noreturn]] void Throw()
    {
        ++m_throws;
        m_expect.clear();
        m_needStatus = false;
        m_data = m_cmd = -1;
        throw PortFault();
    }

    void Violation(const QString &what)
    {
        if (!failure.isEmpty())
            return;
        failure = QStringLiteral("step %1: %2\n  recent actions: %3").arg(m_step).arg(what, m_recent.join(u"; "));
        m_stop = true; // at the next step, which comes after whatever the current action queued
        Note(QStringLiteral("violation"));
    }

    void OnStart()
    {
        ++m_starts;
        m_started = true;
        uint16_t shown = 0;
        if (f()->rbLpt1->isChecked())
            shown = 0x378;
        else if (f()->rbLpt2->isChecked())
            shown = 0x278;
        else if (f()->rbLpt3->isChecked())
            shown = 0x3BC;
        else if (AddressText(f()->edPortAddress->Text()))
            shown = uint16_t(f()->edPortAddress->Text().toUInt(nullptr, 16));
        else
            Violation(QStringLiteral("Start with \"Other\" chosen and no valid address in the field"));
        if (PortAddress != shown)
            Violation(QStringLiteral("Start reaches port %1h, the window shows %2h")
                          .arg(PortAddress, 0, 16)
                          .arg(shown, 0, 16));
        if (!m_expect.empty())
            Violation(QStringLiteral("Start while a write's read-back is due"));
        m_base = shown;
        m_expect = {{PortCall::In, m_base}, {PortCall::In, uint16_t(m_base + 2)}};
        m_needStatus = true;
    }

    void OnCall(const PortCall &c)
    {
        if (c.kind == PortCall::Driver)
            return Violation(QStringLiteral("driver check after start-up"));
        const QString call = CallText(c);
        const auto offset = uint16_t(c.port - m_base);
        if (!m_started)
            return Violation(QStringLiteral("%1 before the first Start").arg(call));
        if (!Running)
            Violation(QStringLiteral("%1 while not monitoring").arg(call));
        if (offset > 2)
            Violation(QStringLiteral("%1 outside the port chosen at Start (%2h)").arg(call).arg(m_base, 0, 16));
        if (PortAddress != m_base)
            Violation(QStringLiteral("port address changed to %1h while monitoring").arg(PortAddress, 0, 16));
        if (c.kind == PortCall::Out && offset == 1)
            Violation(QStringLiteral("%1: the Status register written").arg(call));

        if (!m_expect.empty()) {
            const Expected e = m_expect.front();
            m_expect.pop_front();
            if (c.kind != e.kind || c.port != e.port)
                Violation(QStringLiteral("%1 where in %2 was due").arg(call, QString::number(e.port, 16).toUpper()));
        } else if (m_needStatus && !(c.kind == PortCall::In && offset == 1)) {
            Violation(QStringLiteral("%1 where Start's first Status read was due").arg(call));
        } else if (c.kind == PortCall::Out) {
            ++m_writes;
            CheckWrite(c, offset);
            m_expect = {{PortCall::In, m_base}, {PortCall::In, uint16_t(m_base + 2)}};
        } else if (offset != 1) {
            Violation(QStringLiteral("%1 outside Start and a write's read-back").arg(call));
        } else if (!Polling) {
            Violation(QStringLiteral("%1 outside the polling loop").arg(call));
        }

        if (c.kind == PortCall::In) {
            if (offset == 0) {
                m_data = c.value;
                m_dataEdited = false;
            } else if (offset == 1) {
                m_status = c.value;
                ++m_statusReads;
                m_needStatus = false;
            } else if (offset == 2) {
                m_cmd = c.value;
                m_cmdEdited = false;
            }
        } else {
            m_registers[c.port] = c.value;
            if (m_model == PortModel::Throwing && m_portGen.bounded(20) == 0)
                Throw(); // after the byte went out
        }
    }

    // The byte written is the one the window shows: the cells, and the field
    // (typed and sent, or rewritten from the cells).
    void CheckWrite(const PortCall &c, uint16_t offset)
    {
        const auto &cells = offset == 0 ? f()->DataCells() : f()->CmdCells();
        const TEdit *field = offset == 0 ? f()->edDataReg : f()->edCmdReg;
        if (Session::Bits(cells) != Bits(c.value))
            Violation(QStringLiteral("%1 while the cells show %2").arg(CallText(c), Session::Bits(cells)));
        if (!RegisterText(field->Text()) || field->Text().toUInt(nullptr, 16) != c.value)
            Violation(QStringLiteral("%1 while the field shows \"%2\"").arg(CallText(c), field->Text()));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Start disables the port choice first of all.
        if (watched == f()->rbLpt1 && event->type() == QEvent::EnabledChange && !f()->rbLpt1->isEnabled())
            OnStart();
        return false;
    }

    // ---- the window between events ----

    void CheckWindow()
    {
        TfrmMain *w = f();
        auto expect = [this](bool ok, const QString &what) {
            if (!ok)
                Violation(what);
        };
        const int ports =
            w->rbLpt1->isChecked() + w->rbLpt2->isChecked() + w->rbLpt3->isChecked() + w->rbOther->isChecked();
        expect(ports == 1, QStringLiteral("%1 port choices checked").arg(ports));
        expect(w->rbHU->isChecked() != w->rbEN->isChecked(), QStringLiteral("language choice"));
        const bool en = w->rbEN->isChecked();
        expect(w->lblDataReg->Caption() == (en ? u"Data register:" : u"Adatregiszter:")
                   && w->btnCmdSend->text() == (en ? u"Send" : u"Küld")
                   && w->gbParPort->title() == (en ? u"Parallel port" : u"Párhuzamos port"),
               QStringLiteral("captions not in the chosen language"));

        expect(w->btnStart->text() == (Running ? u"Stop" : u"Start"),
               QStringLiteral("Start button says %1").arg(w->btnStart->text()));
        expect(!Polling || Running, QStringLiteral("polling while not monitoring"));
        for (QWidget *c : std::initializer_list<QWidget *>{w->rbLpt1, w->rbLpt2, w->rbLpt3, w->edPortAddress})
            expect(c->isEnabled() == !Running,
                   QStringLiteral("%1 enabled: %2").arg(c->objectName()).arg(c->isEnabled()));
        for (QWidget *c :
             std::initializer_list<QWidget *>{w->edDataReg, w->edCmdReg, w->edStatReg, w->lblD0, w->lblC7, w->lblS3})
            expect(c->isEnabled() == Running,
                   QStringLiteral("%1 enabled: %2").arg(c->objectName()).arg(c->isEnabled()));
        const QString address = w->edPortAddress->Text();
        expect(w->btnDataSend->isEnabled() == (Running && RegisterText(w->edDataReg->Text())),
               QStringLiteral("Data Send enabled %1 for \"%2\"")
                   .arg(w->btnDataSend->isEnabled())
                   .arg(w->edDataReg->Text()));
        expect(w->btnCmdSend->isEnabled() == (Running && RegisterText(w->edCmdReg->Text())),
               QStringLiteral("Command Send enabled %1 for \"%2\"")
                   .arg(w->btnCmdSend->isEnabled())
                   .arg(w->edCmdReg->Text()));
        expect(w->rbOther->isEnabled() == (!Running && AddressText(address)),
               QStringLiteral("Other enabled %1 for \"%2\"").arg(w->rbOther->isEnabled()).arg(address));
        expect(w->btnStart->isEnabled() == (Running || !w->rbOther->isChecked() || AddressText(address)),
               QStringLiteral("Start enabled %1 for \"%2\"").arg(w->btnStart->isEnabled()).arg(address));

        if (Running) {
            expect(PortAddress == m_base,
                   QStringLiteral("port address %1h while monitoring %2h").arg(PortAddress, 0, 16).arg(m_base, 0, 16));
        } else {
            int shown = w->rbLpt1->isChecked()   ? 0x378
                        : w->rbLpt2->isChecked() ? 0x278
                        : w->rbLpt3->isChecked() ? 0x3BC
                                                 : -1;
            if (w->rbOther->isChecked() && AddressText(address))
                shown = int(address.toUInt(nullptr, 16));
            expect(shown < 0 || PortAddress == shown,
                   QStringLiteral("port address %1h, the window shows %2h").arg(PortAddress, 0, 16).arg(shown, 0, 16));
        }

        if (m_status >= 0)
            expect(w->edStatReg->Text() == Hex2(m_status) && Session::Bits(w->StatCells()) == Bits(m_status),
                   QStringLiteral("Status shows %1 %2, last read %3")
                       .arg(w->edStatReg->Text(), Session::Bits(w->StatCells()), Hex2(m_status)));
        if (m_data >= 0) {
            expect(Session::Bits(w->DataCells()) == Bits(m_data) && DataValue == m_data
                       && (m_dataEdited || w->edDataReg->Text() == Hex2(m_data)),
                   QStringLiteral("Data shows \"%1\" %2, last read %3")
                       .arg(w->edDataReg->Text(), Session::Bits(w->DataCells()), Hex2(m_data)));
        }
        if (m_cmd >= 0) {
            expect(Session::Bits(w->CmdCells()) == Bits(m_cmd) && CmdValue == m_cmd
                       && (m_cmdEdited || w->edCmdReg->Text() == QString::number(m_cmd, 16).toUpper()),
                   QStringLiteral("Command shows \"%1\" %2, last read %3")
                       .arg(w->edCmdReg->Text(), Session::Bits(w->CmdCells()), Hex2(m_cmd)));
        }
    }

    // ---- the user ----

    static bool BoxOpen()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(w))
                return true;
        return false;
    }

    // Each step is a zero timer of its own: the timers are served by every
    // pump, nested ones included (a posted event would wait behind the
    // event whose handler runs the pump, until something else is posted).
    void Next() { startTimer(0); }
    void timerEvent(QTimerEvent *event) override
    {
        killTimer(event->timerId());
        Step();
    }

    void Step()
    {
        if (m_finishing) { // until the program ends: runs of the loop that
            f()->close();  // clicks still waiting in the queue start end too
            Next();
            return;
        }
        if (BoxOpen() || (m_idle > 0 && --m_idle > 0)) { // reading the error box (it is
            Next();                                      // dismissed for the user), or waiting
            return;
        }
        if (!m_stop)
            CheckWindow();
        if (m_stop || ++m_step > m_steps)
            return Finish();
        Next(); // queued before acting: the action may start a loop that pumps
        if (m_step == m_closeAt) {
            Note(QStringLiteral("close"));
            m_closedAtStep = m_step;
            return Close();
        }
        Act();
    }

    // The last action: the user closes the window, which ends every run of
    // the polling loop and then the program.
    void Finish()
    {
        m_finishing = true;
        Note(QStringLiteral("finish"));
        if (m_closedAtStep < 0)
            m_closedAtStep = m_step;
        Next();
    }

    void Close()
    {
        if (m_gen.bounded(2))
            QCoreApplication::postEvent(f(), new QCloseEvent);
        else
            QMetaObject::invokeMethod(f(), &QWidget::close, Qt::QueuedConnection);
    }

    void Note(const QString &action)
    {
        m_recent << QStringLiteral("%1:%2").arg(m_step).arg(action);
        static const bool trace = qEnvironmentVariableIsSet("KELVANTO_STRESS_TRACE");
        if (trace)
            qInfo("%s running=%d polling=%d", qPrintable(m_recent.last()), Running, Polling);
        if (m_recent.size() > 16)
            m_recent.removeFirst();
    }

    template <class T>
    T *Pick(std::initializer_list<T *> items)
    {
        return items.begin()[m_gen.bounded(int(items.size()))];
    }

    QPoint PointIn(QWidget *w)
    {
        if (m_gen.bounded(4))
            return w->rect().center();
        return {int(m_gen.bounded(std::max(1, w->width()))), int(m_gen.bounded(std::max(1, w->height())))};
    }

    // A click: straight through the application's event delivery when the
    // widget takes it, or posted to the queue (also to disabled widgets,
    // which ignore it as they ignore a real click).
    void Click(QWidget *w, bool dbl = false)
    {
        const QPoint at = PointIn(w);
        const bool coin = m_gen.bounded(3) == 0; // drawn whatever the state, so a seed's actions never vary
        const bool posted = !w->isEnabled() || coin;
        Note(QStringLiteral("%1 %2%3").arg(posted ? u"post" : u"click", w->objectName(), dbl ? u" double" : u""));
        if (!posted) {
            if (dbl)
                QTest::mouseDClick(w, Qt::LeftButton, {}, at);
            else
                QTest::mouseClick(w, Qt::LeftButton, {}, at);
            return;
        }
        std::vector<QEvent::Type> types{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
        if (dbl)
            types.insert(types.end(), {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease});
        for (QEvent::Type t : types)
            QCoreApplication::postEvent(
                w, new QMouseEvent(t, at, w->mapToGlobal(at), Qt::LeftButton,
                                   t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier));
    }

    void Key(QWidget *w, Qt::Key key, const QString &text, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const bool coin = m_gen.bounded(2);
        if (w->isEnabled() && coin) {
            QTest::sendKeyEvent(QTest::Press, w, key, text, mods);
            QTest::sendKeyEvent(QTest::Release, w, key, text, mods);
        } else {
            QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, mods, text));
            QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
        }
    }

    QString RandomText()
    {
        static const QString alphabet = QStringLiteral("0123456789ABCDEFabcdefGgXxZ -.\u00E9\u00C1\uFF11\n");
        const int length = m_gen.bounded(8) == 0 ? int(m_gen.bounded(40)) : int(m_gen.bounded(6));
        QString text;
        for (int i = 0; i < length; ++i)
            text += m_gen.bounded(30) == 0 ? QStringLiteral("\U0001F600")
                                           : QString(alphabet[m_gen.bounded(int(alphabet.size()))]);
        return text;
    }

    TEdit *AnyField() { return Pick({f()->edPortAddress, f()->edDataReg, f()->edCmdReg, f()->edStatReg}); }

    void Act()
    {
        TfrmMain *w = f();
        const auto &row = Pick({&w->DataCells(), &w->CmdCells(), &w->StatCells()});
        const int choice = int(m_gen.bounded(100));
        if (choice < 22) {
            Click((*row)[m_gen.bounded(8)]);
        } else if (choice < 25) {
            Click((*row)[m_gen.bounded(8)], true);
        } else if (choice < 33) {
            Click(Pick({w->btnDataSend, w->btnCmdSend}));
        } else if (choice < 41) {
            if (m_gen.bounded(4)) {
                Click(w->btnStart);
            } else {
                Note(QStringLiteral("space on btnStart"));
                Key(w->btnStart, Qt::Key_Space, QStringLiteral(" "));
            }
        } else if (choice < 45) { // Start and Stop in quick succession
            const int n = 2 + int(m_gen.bounded(3));
            Note(QStringLiteral("%1 quick clicks on btnStart").arg(n));
            for (int i = 0; i < n; ++i) {
                const QPoint at = w->btnStart->rect().center();
                for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                    QCoreApplication::postEvent(
                        w->btnStart,
                        new QMouseEvent(t, at, w->btnStart->mapToGlobal(at), Qt::LeftButton,
                                        t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
            }
        } else if (choice < 53) {
            TRadioButton *port = Pick({w->rbLpt1, w->rbLpt2, w->rbLpt3, w->rbOther});
            if (m_gen.bounded(4)) {
                Click(port);
            } else { // arrow keys move the choice within the group
                static constexpr Qt::Key arrows[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
                Note(QStringLiteral("arrow on %1").arg(port->objectName()));
                Key(port, arrows[m_gen.bounded(4)], {});
            }
        } else if (choice < 68) {
            TEdit *field = AnyField();
            if (m_gen.bounded(3) == 0 && field->isEnabled())
                field->selectAll(); // as a user's triple click would
            const int n = 1 + int(m_gen.bounded(5));
            QString typed;
            for (int i = 0; i < n; ++i) {
                switch (m_gen.bounded(8)) {
                case 0:
                    typed += u"⌫";
                    Key(field, Qt::Key_Backspace, {});
                    break;
                case 1:
                    typed += u"⌦";
                    Key(field, Qt::Key_Delete, {});
                    break;
                case 2: {
                    static constexpr Qt::Key moves[] = {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right};
                    typed += u"⇤";
                    Key(field, moves[m_gen.bounded(4)], {});
                    break;
                }
                default: {
                    const QString text = RandomText().left(1);
                    const QChar c = text.isEmpty() ? QChar(u'7') : text[0];
                    typed += c;
                    const Qt::Key key =
                        c.isLetterOrNumber() && c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
                    Key(field, key, QString(c));
                }
                }
            }
            Note(QStringLiteral("type \"%1\" into %2").arg(typed, field->objectName()));
        } else if (choice < 74) {
            TEdit *field = AnyField();
            const QString text = RandomText();
            QGuiApplication::clipboard()->setText(text);
            Note(QStringLiteral("paste \"%1\" into %2").arg(text, field->objectName()));
            if (m_gen.bounded(2) && field->isEnabled())
                field->selectAll();
            Key(field, Qt::Key_V, QStringLiteral("v"), Qt::ControlModifier);
        } else if (choice < 82) {
            Click(Pick<QWidget>({w->rbHU, w->rbEN, w->imHU, w->imEN}));
        } else if (choice < 88) {
            Click(Pick<QWidget>({w->lnkHomePage, w->imPortStat, w->lblPrgname, w->lblCopr, w->gbRegs, w->gbPortStat,
                                 w->lblDataReg, w->lblOtherH, w->lblStatSign, w, w->edStatReg}));
        } else if (choice < 91) {
            Note(QStringLiteral("tab"));
            Key(w, m_gen.bounded(2) ? Qt::Key_Tab : Qt::Key_Backtab, {});
        } else {
            m_idle = 1 + int(m_gen.bounded(40));
            Note(QStringLiteral("wait %1").arg(m_idle)); // the polling loop runs on
        }
    }

    struct Expected
    {
        PortCall::Kind kind;
        uint16_t port;
    };

    Session m_session;
    QRandomGenerator m_gen;     // the user's actions
    QRandomGenerator m_portGen; // what the port returns, and when it fails
    int m_steps;
    PortModel m_model;
    int m_closeAt;
    int m_step = 0;
    int m_closedAtStep = -1;
    bool m_finishing = false;
    bool m_stop = false;
    int m_idle = 0;
    QStringList m_recent;

    std::array<uint8_t, 65536> m_registers{};
    bool m_started = false;
    uint16_t m_base = 0;
    std::deque<Expected> m_expect;
    bool m_needStatus = false;
    int m_data = -1, m_cmd = -1, m_status = -1;
    bool m_dataEdited = false, m_cmdEdited = false;
    int m_starts = 0, m_writes = 0, m_statusReads = 0, m_throws = 0;
};

int StepsPerSeed()
{
    const int steps = qEnvironmentVariableIntValue("KELVANTO_STRESS_STEPS");
    return steps > 0 ? steps : DefaultSteps;
}

} // namespace

class TestStress : public QObject
{
    Q_OBJECT

private slots:
    void storm_data()
    {
        QTest::addColumn<quint32>("seed");
        QList<quint32> seeds = FixedSeeds;
        for (const QString &s : qEnvironmentVariable("KELVANTO_STRESS_SEED").split(u',', Qt::SkipEmptyParts))
            seeds << (s == u"random" ? quint32(QDateTime::currentMSecsSinceEpoch()) : s.toUInt());
        for (quint32 seed : seeds)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void storm()
    {
        QFETCH(quint32, seed);
        BoxWatcher boxes;
        LinkCatcher links;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
        const int steps = StepsPerSeed();
        int code = -1;
        QString failure, summary;
        int throws = 0;
        {
            Storm storm(seed, steps);
            code = storm.Run();
            failure = storm.failure;
            summary = storm.summary().join(u", ");
            throws = storm.throws();
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        qInfo("seed %u: %s; replay: KELVANTO_STRESS_SEED=%u tst_stress \"storm:seed %u\"", seed, qPrintable(summary),
              seed, seed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(code, 0);
        QCOMPARE(boxes.seen.size(), throws); // one error box for each failure of the library
        for (const SeenBox &box : std::as_const(boxes.seen)) {
            QCOMPARE(box.text, QStringLiteral("port library failure"));
            QCOMPARE(box.icon, QMessageBox::Critical);
        }
    }
};

KELVANTO_TEST_MAIN(TestStress)
#include "tst_stress.moc"
