// The keyboard on the window's push buttons and fields: Enter and the
// keypad's Enter press a focused button exactly as Space and a click do (one
// clicked signal, the same writes), holding a key presses once, and Enter in
// a field or with a modifier does nothing.
#include "session.h"
#include "testmain.h"

#include <QSignalSpy>

namespace {

// The key of a row: what is sent to the focused control.
struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void Press(QWidget *target, Key k, bool autoRepeat = false)
{
    target->setFocus();
    const QString text = k.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, text, autoRepeat);
    QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

Q_DECLARE_METATYPE(Qt::Key)

class TestKeyboard : public QObject
{
    Q_OBJECT

    void keys()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("presses");
        QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers() << true;
        QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
        QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers() << true;
        QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("Alt+keypad Enter")
            << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::AltModifier | Qt::KeypadModifier) << false;
    }

private slots:
    // Each key on each Send button: the field's value goes out once.
    void sendButtonsWriteTheirRegisterOnce_data() { keys(); }
    void sendButtonsWriteTheirRegisterOnce()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, presses);
        for (const char *name : {"btnDataSend", "btnCmdSend"}) {
            Session s;
            const bool data = QByteArray(name) == "btnDataSend";
            TEdit *field = data ? s.form->edDataReg : s.form->edCmdReg;
            auto *button = s.form->findChild<QPushButton *>(name);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            s.Monitor({[&] { field->SetText(QStringLiteral("A5")); }, [&] { Press(button, {key, modifiers}); }});
            const QString write = data ? QStringLiteral("out 378=A5") : QStringLiteral("out 37A=A5");
            QCOMPARE(Session::Log().count(write), presses ? 1 : 0);
            QCOMPARE(clicked.count(), presses ? 1 : 0);
        }
    }

    void startAndStopByKey_data() { keys(); }
    void startAndStopByKey()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, presses);
        Session s;
        QPushButton *start = s.form->btnStart;
        QSignalSpy clicked(start, &QAbstractButton::clicked);
        int reads = 0;
        // The second press, from inside the polling loop, is the Stop.
        FakePort::SetAfterCall([&](const PortCall &call) {
            if (call.kind == PortCall::In && call.port == 0x379 && ++reads == 1)
                QTimer::singleShot(0, start, [&] { Press(start, {key, modifiers}); });
        });
        Press(start, {key, modifiers});
        FakePort::SetAfterCall(nullptr);
        QCOMPARE(clicked.count(), presses ? 2 : 0);
        QCOMPARE(reads, presses ? 1 : 0);
        QVERIFY(!Running && !Polling);
        QCOMPARE(start->text(), QStringLiteral("Start"));
    }

    // Held down, the key repeats; the button is pressed once, as with Space.
    void heldEnterPressesOnce()
    {
        Session s;
        QSignalSpy clicked(s.form->btnDataSend, &QAbstractButton::clicked);
        s.Monitor({[&] {
            Press(s.form->btnDataSend, {Qt::Key_Return, Qt::NoModifier});
            for (int i = 0; i < 3; ++i)
                Press(s.form->btnDataSend, {Qt::Key_Return, Qt::NoModifier}, true);
        }});
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(FakePort::Count(PortCall::Out), 1);
    }

    // In a field Enter does nothing: no button is pressed, nothing is written,
    // the text stays.
    void enterInFieldsDoesNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Qt::Key>("key");
        for (const char *field : {"edDataReg", "edCmdReg", "edStatReg", "edPortAddress"}) {
            QTest::newRow(QByteArray(field) + " Return") << field << Qt::Key_Return;
            QTest::newRow(QByteArray(field) + " keypad Enter") << field << Qt::Key_Enter;
        }
    }
    void enterInFieldsDoesNothing()
    {
        QFETCH(QString, field);
        QFETCH(Qt::Key, key);
        Session s;
        auto *edit = s.form->findChild<TEdit *>(field);
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QList<QSignalSpy *> spies;
        for (QPushButton *b : s.form->findChildren<QPushButton *>())
            spies << new QSignalSpy(b, &QAbstractButton::clicked);
        QString before;
        if (field == u"edPortAddress") {
            before = edit->Text();
            Press(edit, {key, modifiers});
        } else {
            s.Monitor({[&] {
                before = edit->Text();
                Press(edit, {key, modifiers});
            }});
        }
        QCOMPARE(edit->Text(), before);
        QCOMPARE(FakePort::Count(PortCall::Out), 0);
        int clicks = 0;
        for (QSignalSpy *spy : spies)
            clicks += spy->count();
        qDeleteAll(spies);
        QCOMPARE(clicks, field == u"edPortAddress" ? 0 : 2); // the session's Start and Stop
    }
};

KELVANTO_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
