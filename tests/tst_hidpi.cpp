// The window on a screen of another device pixel ratio (QT_SCALE_FACTOR, set
// for each run of this test): the pictures are drawn for the ratio and shown
// one drawn pixel a device pixel, the bit cells meet the box outlines of the
// port picture without a seam, nothing is blended between two pixels, and at
// ratio 2 the port status picture with its cells is exactly the committed
// reference.
//
// KELVANTO_WRITE_PICTURES=DIR writes what the window paints at ratio 2 there,
// under the reference's name, to look at and, once seen right, to commit.
#include "Drawings.h"
#include "session.h"
#include "testmain.h"

#include <QDir>
#include <QLabel>

namespace {

// The window as painted at the screens' ratio, with the bit cells' captions
// and the texts over the port picture taken away: what is left is the
// picture and the cells' fills, the same with every FreeType.
QImage PaintedWithoutTexts(TfrmMain *form)
{
    for (const auto *row : {&form->DataCells(), &form->StatCells(), &form->CmdCells()})
        for (TLabel *cell : *row)
            cell->setText(QString());
    for (QWidget *sign : {form->lblDataSign, form->lblStatSign, form->lblCmdSign})
        sign->hide();
    TFramePacer::Instance().Flush();
    return form->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Where a widget's top-left corner lies in the window's device pixels.
QPoint DeviceOrigin(const QWidget *w, qreal ratio)
{
    const QPoint at = w->mapTo(w->window(), QPoint(0, 0));
    return {Drawings::Edge(ratio, at.x()), Drawings::Edge(ratio, at.y())};
}

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT

    qreal ratio = 1;

private slots:
    void initTestCase()
    {
        ratio = qApp->devicePixelRatio();
        qInfo("device pixel ratio %g", ratio);
    }

    // Each picture is its drawing for the ratio, device pixel for device
    // pixel: not the 1x picture enlarged, and not resampled on its way.
    void picturesAreDrawnForTheRatio_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("resource");
        QTest::newRow("port picture") << "imPortStat"
                                      << ":/res/portstat.png";
        QTest::newRow("Hungarian flag") << "imHU"
                                        << ":/res/flag_hu.png";
        QTest::newRow("English flag") << "imEN"
                                      << ":/res/flag_en.png";
    }
    void picturesAreDrawnForTheRatio()
    {
        QFETCH(QString, widget);
        QFETCH(QString, resource);
        Session s;
        auto *label = s.form->findChild<QLabel *>(widget);
        QVERIFY(label);
        QCOMPARE(label->pixmap().devicePixelRatio(), ratio);
        const QPixmap grabbed = label->grab();
        QCOMPARE(grabbed.devicePixelRatio(), ratio);
        const QImage painted = grabbed.toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = Drawings::ForResource(resource, ratio).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(painted.size(), drawn.size());
        // Where the drawing is clear, the face behind the label shows: the
        // same colour as at the drawing's bottom-left corner, which is clear.
        const QPoint clear(0, drawn.height() - 1);
        QCOMPARE(qAlpha(drawn.pixel(clear)), 0);
        const QRgb face = painted.pixel(clear);
        int differ = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb d = drawn.pixel(x, y);
                differ += painted.pixel(x, y) != (qAlpha(d) == 0 ? face : d);
            }
        if (differ != 0)
            painted.save(QDir::current().filePath(QStringLiteral("painted-%1.png").arg(widget)));
        QCOMPARE(differ, 0);
    }

    // Every bit cell fills exactly the inside of its box: its fill is one
    // rectangle of whole device pixels, with black all around it, so that
    // no seam of the picture or the face shows between cell and outline. And
    // nothing lands between two pixels: every pixel over the picture is one
    // of its flat colours, a cell's or the face's, none a blend of two.
    void cellsMeetTheOutlines()
    {
        Session s;
        const QImage painted = PaintedWithoutTexts(s.form);
        QCOMPARE(painted.devicePixelRatio(), ratio);
        const QRect picture(DeviceOrigin(s.form->imPortStat, ratio),
                            QSize(Drawings::Edge(ratio, 437), Drawings::Edge(ratio, 229)));
        // Where the picture is drawn (not clear: there the group box shows
        // through), each pixel is one of its colours, which the cells have too.
        const QImage drawn = Drawings::PortPicture(ratio).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.size(), picture.size());
        int blended = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb p = painted.pixel(picture.topLeft() + QPoint(x, y));
                blended +=
                    qAlpha(drawn.pixel(x, y)) != 0 && (p == Drawings::Silver || !Drawings::PortColours.contains(p));
            }
        QCOMPARE(blended, 0);

        const TfrmMain *f = s.form;
        for (const auto *row : {&f->DataCells(), &f->StatCells(), &f->CmdCells()})
            for (TLabel *cell : *row) {
                const QRgb fill = cell->Color().rgb();
                // The cell's fill, found from its middle outwards.
                const QPoint middle = DeviceOrigin(cell, ratio)
                                      + QPoint(qRound(cell->width() * ratio / 2), qRound(cell->height() * ratio / 2));
                QRect r(middle, QSize(1, 1));
                while (painted.pixel(r.left() - 1, middle.y()) == fill)
                    r.setLeft(r.left() - 1);
                while (painted.pixel(r.right() + 1, middle.y()) == fill)
                    r.setRight(r.right() + 1);
                while (painted.pixel(middle.x(), r.top() - 1) == fill)
                    r.setTop(r.top() - 1);
                while (painted.pixel(middle.x(), r.bottom() + 1) == fill)
                    r.setBottom(r.bottom() + 1);
                int notFill = 0, notBlack = 0;
                for (int y = r.top() - 1; y <= r.bottom() + 1; ++y)
                    for (int x = r.left() - 1; x <= r.right() + 1; ++x) {
                        const bool ring = !r.contains(x, y);
                        const QRgb p = painted.pixel(x, y);
                        notFill += !ring && p != fill;
                        notBlack += ring && p != qRgb(0, 0, 0);
                    }
                const QByteArray where = cell->objectName().toLatin1() + " at device " + QByteArray::number(r.x()) + ","
                                         + QByteArray::number(r.y()) + " " + QByteArray::number(r.width()) + "x"
                                         + QByteArray::number(r.height());
                QVERIFY2(notFill == 0, where.constData());
                QVERIFY2(notBlack == 0, where.constData());
                // The whole cell, not a part of it cut off by a line through it.
                QVERIFY2(qAbs(r.width() - cell->width() * ratio) <= 1, where.constData());
                QVERIFY2(qAbs(r.height() - cell->height() * ratio) <= 1, where.constData());
            }
    }

    // At ratio 2, the port picture with its cells is the committed picture.
    void sameAsTheReference()
    {
        if (ratio != 2)
            QSKIP("the reference is of ratio 2");
        Session s;
        const QImage window = PaintedWithoutTexts(s.form);
        const QRect area(DeviceOrigin(s.form->imPortStat, ratio), s.form->imPortStat->size() * ratio);
        const QImage painted = window.copy(area);
        const QString name = QStringLiteral("port-status@2x.png");
        if (const QByteArray out = qgetenv("KELVANTO_WRITE_PICTURES"); !out.isEmpty()) {
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(out)));
            const QString dir = QString::fromLocal8Bit(out);
            QVERIFY(painted.save(QDir(dir).filePath(name)));
            QVERIFY(window.save(QDir(dir).filePath(QStringLiteral("window-without-texts@2x.png"))));
        }
        const QString referencePath = QStringLiteral(KELVANTO_WINDOW_PICTURES "/") + name;
        const QImage reference = QImage(referencePath, "PNG").convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!reference.isNull(), qPrintable(referencePath));
        QCOMPARE(painted.size(), reference.size());
        QRect differ;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x)
                if (painted.pixel(x, y) != reference.pixel(x, y))
                    differ |= QRect(x, y, 1, 1);
        if (!differ.isEmpty())
            painted.save(QDir::current().filePath(QStringLiteral("painted-") + name));
        QVERIFY2(differ.isEmpty(),
                 qPrintable(QStringLiteral("pixels differ within x %1-%2, y %3-%4; painted- %5 beside")
                                .arg(differ.left())
                                .arg(differ.right())
                                .arg(differ.top())
                                .arg(differ.bottom())
                                .arg(name)));
    }
};

KELVANTO_TEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
