// The port status box as it is drawn: every bit cell covers exactly the
// inside of its box in the connector picture, so the box's one-pixel black
// outline shows all around the cell and no picture grey shows inside it.
#include "Unit1.h"
#include "fakeio.h"
#include "testmain.h"

class TestPortPicture : public QObject
{
    Q_OBJECT

    TfrmMain *form = nullptr;
    QImage rendered;

private slots:
    void initTestCase()
    {
        FakePort::Reset();
        form = new TfrmMain;
        form->Create();
        rendered = form->gbPortStat->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    void cleanupTestCase() { delete form; }

    void cellsCoverTheirBoxes_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("index");
        const char *rows[] = {"D", "S", "C"};
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 8; ++i)
                QTest::addRow("lbl%s%d", rows[r], 7 - i) << r << i;
    }
    void cellsCoverTheirBoxes()
    {
        QFETCH(int, row);
        QFETCH(int, index);
        const TfrmMain::CellRow *rows[] = {&form->DataCells(), &form->StatCells(), &form->CmdCells()};
        TLabel *cell = (*rows[row])[index];
        const QRect inside = cell->geometry();
        const QRect ring = inside.adjusted(-1, -1, 1, 1);

        int notBlack = 0;
        for (int x = ring.left(); x <= ring.right(); ++x)
            for (int y : {ring.top(), ring.bottom()})
                notBlack += rendered.pixel(x, y) != qRgb(0, 0, 0);
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x : {ring.left(), ring.right()})
                notBlack += rendered.pixel(x, y) != qRgb(0, 0, 0);
        QCOMPARE(notBlack, 0);

        const QRgb face = form->palette().color(QPalette::Window).rgb();
        int grey = 0, fill = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb p = rendered.pixel(x, y);
                grey += p == qRgb(192, 192, 192) || p == face;
                fill += p == cell->Color().rgb();
            }
        QCOMPARE(grey, 0);
        QVERIFY(fill > inside.width() * inside.height() * 3 / 4); // the rest is the digit
    }

    void backgroundIsTransparent()
    {
        const QImage picture = form->imPortStat->pixmap().toImage();
        QCOMPARE(picture.size(), QSize(437, 229));
        QCOMPARE(qAlpha(picture.pixel(0, picture.height() - 1)), 0); // bottom left: the background
        // Where the picture draws nothing (left of the status row, under the
        // connector), the group box's face shows, as it does beside the picture.
        const QPoint besidePicture(form->imPortStat->geometry().right() + 5, 100);
        const QPoint emptySpot = form->imPortStat->geometry().topLeft() + QPoint(4, 140);
        QCOMPARE(picture.pixelColor(4, 140).alpha(), 0);
        QCOMPARE(rendered.pixel(emptySpot), rendered.pixel(besidePicture));
    }
};

KELVANTO_TEST_MAIN(TestPortPicture)
#include "tst_portpicture.moc"
