// What a screen reader learns of the window through Qt's accessibility:
// every control has a name, in the captions' language and following the
// language switch; fields, Send buttons and bit cells are told apart by their
// register; a bit cell says its value as shown and, where a click writes, is
// a button that can be pressed.
#include "session.h"
#include "testmain.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace {

QAccessibleInterface *Of(QObject *control)
{
    return QAccessible::queryAccessibleInterface(control);
}

QString NameOf(QObject *control)
{
    return Of(control)->text(QAccessible::Name);
}

// Every interface below `root`, depth first.
void Collect(QAccessibleInterface *root, QList<QAccessibleInterface *> &out)
{
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        out << child;
        Collect(child, out);
    }
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // A screen reader listens, as the platform tells Qt when one starts.
    void initTestCase() { QAccessible::setActive(true); }
    void cleanupTestCase() { QAccessible::setActive(false); }

    // While none listens, Qt is given empty placeholders; a reader that
    // starts later finds every control as one that was there from the start.
    void aReaderThatStartsLaterFindsEveryControl()
    {
        QAccessible::setActive(false);
        Session s;
        QCOMPARE(Of(s.form->lblS0)->role(), QAccessible::NoRole);
        QVERIFY(Of(s.form->edStatReg)->text(QAccessible::Name).isEmpty());
        QAccessible::setActive(true);
        QList<QAccessibleInterface *> all;
        Collect(Of(s.form), all);
        QCOMPARE(all.size(), s.form->findChildren<QWidget *>().size());
        for (QAccessibleInterface *a : all)
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(a->object()->objectName()));
        QCOMPARE(Of(s.form->lblS0)->role(), QAccessible::StaticText);
        QCOMPARE(NameOf(s.form->edStatReg), QStringLiteral("Státuszregiszter"));
    }

    void namesInTheWindowsLanguage_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("hu");
        QTest::addColumn<QString>("en");
        auto row = [](const char *control, const char16_t *hu, const char16_t *en) {
            QTest::newRow(control) << control << QString::fromUtf16(hu) << QString::fromUtf16(en);
        };
        row("edDataReg", u"Adatregiszter", u"Data register");
        row("edCmdReg", u"Parancsregiszter", u"Command register");
        row("edStatReg", u"Státuszregiszter", u"Status register");
        row("edPortAddress", u"Egyéb", u"Other");
        row("btnDataSend", u"Küld (Adatregiszter)", u"Send (Data register)");
        row("btnCmdSend", u"Küld (Parancsregiszter)", u"Send (Command register)");
        row("btnStart", u"Start", u"Start");
        row("lblD7", u"Adatregiszter 7. bit: 0", u"Data register bit 7: 0");
        row("lblC0", u"Parancsregiszter 0. bit: 0", u"Command register bit 0: 0");
        row("lblS3", u"Státuszregiszter 3. bit: 0", u"Status register bit 3: 0");
        row("lblDataReg", u"Adatregiszter:", u"Data register:");
        row("lblStatSign", u"Státuszregiszter bitjei", u"Status register bits");
        row("lblDataH", u"h", u"h");
        row("lblPrgname", u"KELVANTO v1.00", u"KELVANTO v1.00");
        row("lnkHomePage", u"www.kelvanto.hu", u"www.kelvanto.hu");
        row("imHU", u"Magyar", u"Hungarian");
        row("imEN", u"Angol", u"English");
        row("imPortStat", u"A port csatlakozója", u"The port's connector");
        row("gbRegs", u"Regiszterek", u"Registers");
        row("rbOther", u"Egyéb:", u"Other:");
    }
    void namesInTheWindowsLanguage()
    {
        QFETCH(QString, control);
        QFETCH(QString, hu);
        QFETCH(QString, en);
        Session s;
        QObject *c = s.form->findChild<QObject *>(control);
        QVERIFY(c);
        QCOMPARE(NameOf(c), hu);
        s.form->rbEN->click();
        QCOMPARE(NameOf(c), en);
        s.form->imHU->setEnabled(true);
        s.form->rbHU->click();
        QCOMPARE(NameOf(c), hu);
    }

    // Walked as a screen reader walks it, in both languages: nothing without
    // a name, and no two controls that take the focus or a click alike.
    void everyControlNamedAndToldApart_data()
    {
        QTest::addColumn<bool>("english");
        QTest::newRow("Hungarian") << false;
        QTest::newRow("English") << true;
    }
    void everyControlNamedAndToldApart()
    {
        QFETCH(bool, english);
        Session s;
        if (english)
            s.form->rbEN->click();
        QList<QAccessibleInterface *> all;
        Collect(Of(s.form), all);
        QCOMPARE(all.size(), s.form->findChildren<QWidget *>().size());
        QSet<QString> acting;
        for (QAccessibleInterface *a : all) {
            const QString name = a->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), qPrintable(a->object()->objectName()));
            const QAccessible::Role role = a->role();
            if (role == QAccessible::EditableText || role == QAccessible::Button) {
                QVERIFY2(!acting.contains(name), qPrintable(name));
                acting.insert(name);
            }
        }
        QCOMPARE(acting.size(), 4 + 2 + 1 + 16); // fields, Send, Start, writable cells
    }

    // The name follows the value as the polling loop and the clicks change
    // it; a cell that a click writes is a button whose press action clicks it.
    void cellsSayTheirValue()
    {
        Session s;
        FakePort::SetValue(0x379, 0x01);
        QAccessibleInterface *d0 = Of(s.form->lblD0), *s0 = Of(s.form->lblS0);
        QCOMPARE(d0->role(), QAccessible::Button);
        QCOMPARE(s0->role(), QAccessible::StaticText);
        QVERIFY(!s0->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QString afterPress;
        s.Monitor({[&] { d0->actionInterface()->doAction(QAccessibleActionInterface::pressAction()); },
                   [&] { afterPress = d0->text(QAccessible::Name); }});
        QCOMPARE(afterPress, QStringLiteral("Adatregiszter 0. bit: 1"));
        QCOMPARE(d0->text(QAccessible::Value), QStringLiteral("1"));
        QCOMPARE(s0->text(QAccessible::Name), QStringLiteral("Státuszregiszter 0. bit: 1"));
        QCOMPARE(Session::Log().count(QStringLiteral("out 378=01")), 1);
        // Idle, the cells are disabled: pressing does nothing, as a click.
        FakePort::ClearCalls();
        d0->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(FakePort::Count(PortCall::Out), 0);
        QCOMPARE(d0->text(QAccessible::Name), QStringLiteral("Adatregiszter 0. bit: 1"));
    }

    void descriptions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("en");
        QTest::newRow("edDataReg") << "edDataReg"
                                   << "value in hexadecimal";
        QTest::newRow("edPortAddress") << "edPortAddress"
                                       << "The port's base address in hexadecimal";
        QTest::newRow("imPortStat") << "imPortStat"
                                    << "The 25-pin connector and its wiring, with the registers' bits over it";
        QTest::newRow("lblC5") << "lblC5"
                               << "A click flips the bit and writes the register";
    }
    void descriptions()
    {
        QFETCH(QString, control);
        QFETCH(QString, en);
        Session s;
        s.form->rbEN->click();
        QCOMPARE(Of(s.form->findChild<QObject *>(control))->text(QAccessible::Description), en);
    }
};

KELVANTO_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
