// The window as its form lays it out: every control's name, class, parent,
// place, size, text and enabled state, the tab order, fonts and pictures.
#include "Unit1.h"
#include "caption.h"
#include "fakeio.h"
#include "testmain.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Checks the form twice over: first as it stands after construction, by reading its widgets'
// properties, then as it looks and behaves after Create. The drawing tests grab the form or a
// label as a picture and count its pixels by colour with Colours, where these two colours mark the
// highlight and the text of disabled labels. init makes a fresh form for every test and data row
// and cleanup deletes it, so a test may change texts, states and selections freely, but has to
// call Create itself when it needs the running state.
const QRgb White = qRgb(255, 255, 255), Shadow = qRgb(128, 128, 128);

// How many pixels of each colour a picture holds.
QHash<QRgb, int> Colours(const QImage &image)
{
    // The alpha byte is forced to FFh so that a pixel matches colours made with qRgb, which are
    // opaque: 00808080h and FF808080h are counted together. A colour that does not occur has no
    // entry, and value() then gives 0, so callers can ask for it without checking.
    QHash<QRgb, int> count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++count[image.pixel(x, y) | 0xff000000];
    return count;
}

} // namespace

// Each private slot is a test, except init, cleanup and the _data functions, which feed the test
// of the same name. form is owned here and is valid only between init and cleanup.
class TestWindow : public QObject
{
    Q_OBJECT

    TfrmMain *form = nullptr;

private slots:
    void init()
    {
        // The fake port's state is global, so what an earlier test left there is cleared before
        // the form is made.
        FakePort::Reset();
        form = new TfrmMain; // as stored: before create and show run
    }
    // Runs after a failed check too, since such a check merely returns from the test function.
    void cleanup() { delete form; }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // The name is used twice, as the row's title and as the value to search for. The rectangle
        // is relative to the parent, as geometry() gives it. Enabled is the default, so only the
        // three controls that are stored disabled say so.
        auto row = [](const char *name, const char *cls, const char *parent, QRect g, QString text,
                      bool enabled = true) { QTest::newRow(name) << name << cls << parent << g << text << enabled; };
        const char *win = "TfrmMain";
        row("gbParPort", "QGroupBox", win, {8, 8, 113, 113}, "Párhuzamos port");
        row("gbRegs", "QGroupBox", win, {128, 8, 193, 113}, "Regiszterek");
        row("gbPortStat", "QGroupBox", win, {8, 128, 457, 257}, "Port állapot");
        row("gbControl", "QGroupBox", win, {328, 8, 137, 49}, "Vezérlés");
        row("lblPrgname", "TLabel", win, {328, 60, 137, 18}, "KELVANTO v1.00", false);
        row("lblCopr", "TLabel", win, {328, 76, 137, 17}, "© 2026 Kelvanto", false);
        row("lnkHomePage", "TWebLink", win, {328, 90, 137, 13}, "www.kelvanto.hu");
        row("rbHU", "TRadioButton", win, {328, 106, 41, 17}, "HU");
        row("imHU", "TImage", win, {369, 106, 16, 16}, "");
        row("rbEN", "TRadioButton", win, {392, 106, 56, 17}, "EN-US");
        row("imEN", "TImage", win, {448, 106, 16, 16}, "");
        row("rbLpt1", "TRadioButton", "gbParPort", {8, 16, 81, 17}, "LPT1 (378h)");
        row("rbLpt2", "TRadioButton", "gbParPort", {8, 40, 81, 17}, "LPT2 (278h)");
        row("rbLpt3", "TRadioButton", "gbParPort", {8, 64, 81, 17}, "LPT3 (3BCh)");
        row("rbOther", "TRadioButton", "gbParPort", {8, 88, 55, 17}, "Egyéb:", false);
        row("edPortAddress", "TEdit", "gbParPort", {64, 86, 33, 21}, "");
        row("lblOtherH", "TLabel", "gbParPort", {100, 90, 6, 13}, "h");
        row("lblDataReg", "TLabel", "gbRegs", {8, 20, 69, 13}, "Adatregiszter:");
        row("lblCmdReg", "TLabel", "gbRegs", {8, 52, 84, 13}, "Parancsregiszter:");
        row("lblStatReg", "TLabel", "gbRegs", {8, 84, 82, 13}, "Státuszregiszter:");
        row("edDataReg", "TEdit", "gbRegs", {104, 16, 27, 21}, "0");
        row("edCmdReg", "TEdit", "gbRegs", {104, 48, 27, 21}, "0");
        row("edStatReg", "TEdit", "gbRegs", {104, 80, 27, 21}, "0");
        row("lblDataH", "TLabel", "gbRegs", {134, 20, 6, 13}, "h");
        row("lblCmdH", "TLabel", "gbRegs", {134, 52, 6, 13}, "h");
        row("lblStatH", "TLabel", "gbRegs", {134, 84, 6, 13}, "h");
        row("btnDataSend", "TButton", "gbRegs", {144, 16, 41, 21}, "Küld");
        row("btnCmdSend", "TButton", "gbRegs", {144, 48, 41, 21}, "Küld");
        row("btnStart", "TButton", "gbControl", {8, 16, 121, 25}, "Start");
        // A plain QLabel, unlike the flags imHU and imEN: the class name is compared exactly.
        row("imPortStat", "QLabel", "gbPortStat", {8, 16, 437, 229}, "");
        row("lblDataSign", "TLabel", "gbPortStat", {64, 36, 76, 13}, "Adatregiszter >");
        row("lblStatSign", "TLabel", "gbPortStat", {17, 200, 89, 13}, "Státuszregiszter ^");
        row("lblCmdSign", "TLabel", "gbPortStat", {82, 231, 91, 13}, "Parancsregiszter >");
        // The positions are written out because they follow no even step: from 146 to 179 is 33,
        // from 212 to 243 is 31. Each list runs from left to right, and its widths belong to the
        // same places.
        const int dataX[] = {146, 179, 212, 243, 276, 308, 340, 370}, dataW[] = {32, 32, 30, 32, 31, 31, 29, 31};
        const int statX[] = {17, 50, 83, 114, 147, 179, 211, 243}, statW[] = {32, 32, 30, 32, 31, 31, 31, 31};
        const int cmdX[] = {179, 211, 243, 275, 308, 340, 372, 402}, cmdW[] = {31, 31, 31, 32, 31, 31, 29, 31};
        for (int i = 0; i < 8; ++i) {
            // The highest bit stands on the left: i = 0 gives lblD7 at x 146 and i = 7 gives lblD0
            // at x 370.
            const int bit = 7 - i;
            // Held in variables because row takes bare pointers, which must stay valid during the
            // call.
            const QByteArray d = "lblD" + QByteArray::number(bit), s = "lblS" + QByteArray::number(bit),
                             c = "lblC" + QByteArray::number(bit);
            row(d.constData(), "TLabel", "gbPortStat", {dataX[i], 17, dataW[i], 32}, "0");
            row(s.constData(), "TLabel", "gbPortStat", {statX[i], 163, statW[i], 32}, "0");
            row(c.constData(), "TLabel", "gbPortStat", {cmdX[i], 212, cmdW[i], 32}, "0");
        }
    }

    void controls()
    {
        QFETCH(QString, name);
        // The search goes through all levels, so a control in the wrong box is found as well; the
        // parent check below catches that.
        auto *w = form->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        // The name comes from the meta-object, so a kit class without Q_OBJECT would show up here
        // under its base class's name.
        QTEST(QString(w->metaObject()->className()), "cls");
        QTEST(w->parentWidget()->objectName(), "parent");
        QTEST(w->geometry(), "geometry");
        QTEST(CaptionOf(w), "text");
        // isEnabled() is false also when a parent is disabled, so a row that expects true vouches
        // for the group box around the control as well.
        QTEST(w->isEnabled(), "enabled");
    }

    void everyControlIsListed()
    {
        // 33 named controls and 24 cells, and nothing else that a user could see.
        int named = 0;
        // Counts the form's children and grandchildren, each condition adding 1 or 0. Widgets
        // without a name, and those whose name starts with qt_, are internal to Qt and left out.
        for (QWidget *w : form->findChildren<QWidget *>())
            named += w->parentWidget() && (w->parentWidget() == form || w->parentWidget()->parentWidget() == form)
                     && !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_");
        // The figure is not taken from the table, so a new control needs both a row in
        // controls_data and a higher number here. The 24 cells are three registers of 8 bits.
        QCOMPARE(named, 33 + 24);
    }

    void windowSettings()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Kelvanto"));
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        form->Create();
        QCOMPARE(form->size(), QSize(475, 395));
        QCOMPARE(form->minimumSize(), form->maximumSize()); // cannot be resized
        // A title bar that offers to maximise anyway (Qt's own on Wayland)
        // changes nothing: the request is taken back.
        for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
            // Both states are tried in turn; each must be gone, and the size back, as soon as the
            // call returns.
            form->setWindowState(state);
            QCOMPARE(form->windowState(), Qt::WindowNoState);
            QCOMPARE(form->size(), QSize(475, 395));
        }
        // One selection in each of two independent groups, the port and the language.
        QVERIFY(form->rbLpt1->isChecked() && form->rbHU->isChecked());
        QVERIFY(!form->rbLpt2->isChecked() && !form->rbEN->isChecked());
        // The limits follow from the values: four hex digits hold a 16-bit address up to FFFFh,
        // two hold a register byte up to FFh.
        QCOMPARE(form->edPortAddress->maxLength(), 4);
        QCOMPARE(form->edDataReg->maxLength(), 2);
        QCOMPARE(form->edCmdReg->maxLength(), 2);
        QVERIFY(form->edStatReg->isReadOnly());
        QCOMPARE(form->lblD0->Color(), QColor(255, 255, 0));
        QCOMPARE(form->lblC7->Color(), QColor(255, 255, 0)); // yellow over the picture's white box
        QCOMPARE(form->lblS0->Color(), QColor(255, 255, 255));
        QCOMPARE(form->lnkHomePage->Address(), QUrl(QStringLiteral("https://www.kelvanto.hu/")));
        for (const char *pic : {"imPortStat", "imHU", "imEN"}) {
            auto *image = form->findChild<QLabel *>(pic);
            QVERIFY2(!image->pixmap().isNull(), pic);
            // Equal sizes mean that the picture is neither cut off nor surrounded by empty ground.
            QCOMPARE(image->pixmap().size(), image->size());
            // kept with their colour tables, a quarter of the memory of 32-bit pixels
            QCOMPARE(image->pixmap().toImage().format(), QImage::Format_Indexed8);
        }
        // Qt draws siblings in the order of children(), so the first one lies lowest. If the
        // picture came later, it would cover the labels and cells made before it.
        QCOMPARE(form->imPortStat, form->gbPortStat->children().first()); // under the labels
    }

    void fontsAreSizedInPixels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("bold");
        QTest::newRow("window") << "TfrmMain" << 11 << false;
        QTest::newRow("plain label") << "lblDataReg" << 11 << false;
        QTest::newRow("program name") << "lblPrgname" << 13 << true;
        QTest::newRow("maker") << "lblCopr" << 11 << true;
        QTest::newRow("start") << "btnStart" << 11 << true;
        QTest::newRow("cell") << "lblD0" << 19 << true;
    }

    void fontsAreSizedInPixels()
    {
        QFETCH(QString, name);
        form->Create();
        // findChild looks only below the form, so the form itself needs a case of its own.
        QWidget *w = name == u"TfrmMain" ? form : form->findChild<QWidget *>(name);
        // pixelSize() gives -1 for a font set in points, so this also proves that the size was set
        // in pixels and does not grow with the screen's resolution.
        QTEST(w->font().pixelSize(), "pixelSize");
        QTEST(w->font().bold(), "bold");
        // family() is the name asked for, not the font found, so this passes without Tahoma
        // installed.
        QCOMPARE(w->font().family(), QStringLiteral("Tahoma"));
    }

    // The form's font stands in for the application's only while the form's
    // controls are made: message boxes keep the system's font.
    void otherWindowsKeepTheApplicationFont()
    {
        const QFont before = QGuiApplication::font();
        // Still alive during the checks below: the application's font must be back once the
        // constructor is done, not only when the form goes.
        TfrmMain other;
        QCOMPARE(other.font().pixelSize(), 11);
        QCOMPARE(QGuiApplication::font(), before);
        QCOMPARE(QMessageBox().font(), before);
    }

    void tahomaGivesTheDesignedTextWidths()
    {
        // Another font would step in for a missing Tahoma and bring its own widths. A mismatch
        // would then say nothing about the form, so the test is skipped, not failed.
        if (!QFontDatabase::families().contains(QStringLiteral("Tahoma")))
            QSKIP("Wine's Tahoma is not installed (Debian package fonts-wine)");
        form->Create();
        for (TLabel *l : {form->lblDataReg, form->lblCmdReg, form->lblStatReg})
            QCOMPARE(l->fontMetrics().horizontalAdvance(l->Caption()), l->width());
    }

    void disabledLabelsAreEngraved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("register name") << "lblDataReg";
        QTest::newRow("program name, bold") << "lblPrgname";
        QTest::newRow("right-aligned sign") << "lblCmdSign";
        QTest::newRow("yellow bit cell") << "lblD0";
    }

    // The text once in white one pixel right and down, then in the shadow
    // grey in place: every grey pixel has white or grey beneath it to the right.
    void disabledLabelsAreEngraved()
    {
        QFETCH(QString, name);
        form->Create();
        auto *label = form->findChild<TLabel *>(name);
        QVERIFY(!label->isEnabled()); // as the idle window shows it
        // Draws the label alone, so no neighbour can add pixels in the two colours.
        const QImage image = label->grab().toImage();
        const QHash<QRgb, int> colours = Colours(image);
        QVERIFY2(colours.value(Shadow) > 0, "no text in the shadow grey");
        QVERIFY2(colours.value(White) > 0, "no highlight");
        // The last row and column are left out, because the pixel one to the right and down would
        // lie outside the picture.
        for (int y = 0; y + 1 < image.height(); ++y)
            for (int x = 0; x + 1 < image.width(); ++x)
                if ((image.pixel(x, y) | 0xff000000) == Shadow) {
                    // Grey is allowed because the grey text is drawn second: inside a stroke it
                    // covers the highlight of its neighbour. If 5,5 and 6,6 both belong to the
                    // text, the white put at 6,6 for 5,5 ends up grey.
                    const QRgb below = image.pixel(x + 1, y + 1) | 0xff000000;
                    QVERIFY2(below == White || below == Shadow, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
                }

        label->setEnabled(true); // enabled text is plain, in the window-text colour
        const QHash<QRgb, int> plain = Colours(label->grab().toImage());
        QCOMPARE(plain.value(Shadow), 0);
        // Proves that text was drawn at all; an empty label would pass the check for no grey as
        // well.
        QVERIFY(plain.value(label->palette().color(QPalette::Active, QPalette::WindowText).rgb()) > 0);
    }

    void labelsTakeTheirGroupBoxFace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");
        // Chosen from the layout. In gbRegs, y 42 lies between the first row's label, which ends
        // at 32, and the next at 52. In gbPortStat, y 250 is below the picture, which starts at
        // 16, is 229 high and so ends at 244.
        QTest::addColumn<QPoint>("emptySpot"); // in the group box, where nothing else is drawn
        QTest::newRow("register name") << "lblDataReg"
                                       << "gbRegs" << QPoint(50, 42);
        QTest::newRow("h of a register") << "lblStatH"
                                         << "gbRegs" << QPoint(50, 42);
        QTest::newRow("h of the address") << "lblOtherH"
                                          << "gbParPort" << QPoint(100, 50);
        // This label lies on the picture, so it must cover it with the box's colour and not let
        // the picture show through.
        QTest::newRow("sign over the picture") << "lblDataSign"
                                               << "gbPortStat" << QPoint(200, 250);
        QTest::newRow("sign under the status row") << "lblStatSign"
                                                   << "gbPortStat" << QPoint(200, 250);
    }

    // A label's ground is the colour that fills most of it.
    void labelsTakeTheirGroupBoxFace()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        QFETCH(QPoint, emptySpot);
        form->Create();
        auto *label = form->findChild<TLabel *>(name);
        auto *group = form->findChild<QGroupBox *>(box);
        // The whole form is drawn, not the label alone, so that the label's ground and the box's
        // face come from the same picture.
        const QImage window = form->grab().toImage();
        const QRgb face = window.pixel(group->mapTo(form, emptySpot));
        const QHash<QRgb, int> colours = Colours(window.copy(QRect(label->mapTo(form, QPoint()), label->size())));
        // Finds the entry with the highest count. The label's text covers less of it than the
        // ground does, so the most frequent colour is the ground.
        const QRgb ground = std::max_element(colours.keyValueBegin(), colours.keyValueEnd(), [](auto a, auto b) {
                                return a.second < b.second;
                            })->first;
        // Compared as QColor, so that a failure prints colours instead of bare numbers.
        QCOMPARE(QColor(ground), QColor(face));
    }

    void bitCellsKeepTheirOwnColour()
    {
        form->Create();
        const QImage window = form->grab().toImage();
        // One cell from each register, sampled just inside the corner, away from the digit. All
        // three have a colour of their own that differs from what the labels above must show.
        for (TLabel *cell : {form->lblD0, form->lblS0, form->lblC7})
            QCOMPARE(window.pixelColor(cell->mapTo(form, QPoint(1, 1))), cell->Color());
    }

    void boldTextHasBoldStrokes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("bit cell 0, 19 px") << "lblD0"
                                           << "0";
        // The narrow digit is tried as well as the round one, since strokes of different shape
        // gain differently from bold.
        QTest::newRow("bit cell 1, 19 px") << "lblD0"
                                           << "1";
        QTest::newRow("program name, 13 px") << "lblPrgname"
                                             << "KELVANTO v1.00";
        QTest::newRow("maker, 11 px") << "lblCopr"
                                      << "© 2026 Kelvanto";
    }

    // Ink (the text's pixels) of a bold label against the same label in the
    // regular face: bold strokes ink clearly more, but not doubly thickened.
    void boldTextHasBoldStrokes()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        form->Create();
        auto *label = form->findChild<TLabel *>(name);
        label->setText(caption);
        QVERIFY(label->font().bold());
        TLabel regular;
        // Both labels must be in the same state, because the ink is counted in the grey that
        // disabled text is drawn with. Enabled text would count as 0.
        regular.setEnabled(label->isEnabled());
        regular.setAlignment(label->alignment());
        regular.setColor(label->Color());
        // A copy of the font with only the weight changed, so size and family cannot cause the
        // difference.
        QFont font = label->font();
        font.setBold(false);
        regular.setFont(font);
        regular.resize(label->size());
        regular.setText(caption);
        const int bold = Colours(label->grab().toImage()).value(Shadow);
        const int plain = Colours(regular.grab().toImage()).value(Shadow);
        // Whole-number form of "at least 1.3 times": with 100 regular pixels, bold needs 130 or
        // more, and the check below keeps it under 200. Without any regular ink this line would
        // pass with 0 on both sides, but the next one fails, since nothing is below 0.
        QVERIFY2(bold * 10 >= plain * 13, qPrintable(QStringLiteral("%1 bold, %2 regular").arg(bold).arg(plain)));
        QVERIFY2(bold < plain * 2, qPrintable(QStringLiteral("%1 bold, %2 regular").arg(bold).arg(plain)));
    }

    void tabOrder()
    {
        form->Create();
        // Keyboard focus needs an active window; without one focusWidget() is null and the lines
        // below would follow a null pointer.
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->rbLpt1->setFocus();
        QStringList visited{QApplication::focusWidget()->objectName()};
        // Four steps over four stops lead back to the start, so the wrap-around is checked too.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // Only the selected radio button of a group is a tab stop; disabled controls are skipped.
        QCOMPARE(visited, QStringList({"rbLpt1", "edPortAddress", "btnStart", "rbHU", "rbLpt1"}));

        // The group's tab stop must move along with its selection, here in both groups.
        form->rbLpt2->setChecked(true);
        form->rbEN->setChecked(true);
        form->btnStart->setFocus();
        QTest::keyClick(form->btnStart, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->rbEN);
        QTest::keyClick(form->rbEN, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->rbLpt2);
    }

    void tabOrderWhileMonitoring()
    {
        form->Create();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Puts the window into its monitoring state by hand, without the loop behind btnStart, so
        // that the test keeps control and can send keys.
        Running = true;
        form->SetStatus(true);
        form->btnStart->setFocus();
        QStringList visited;
        // Seven steps pass the six other stops and return to btnStart. The controls of the port
        // box are not among them, while edStatReg is a stop although it is read-only.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        // Reset before the comparison, because QCOMPARE returns from the function on a mismatch
        // and the global flag would then stay set for later tests.
        Running = false;
        QCOMPARE(visited,
                 QStringList({"rbHU", "edDataReg", "edCmdReg", "edStatReg", "btnDataSend", "btnCmdSend", "btnStart"}));
    }
};

KELVANTO_TEST_MAIN(TestWindow)
#include "tst_window.moc"
