// What keeps the window's first paint cheap: it stays on the GUI thread and
// reads its pictures without Qt's image-format plugins. In a process of its
// own, since both are decided once per process.
#include "Unit1.h"
#include "fakeio.h"
#include "kit/FirstPaintStyle.h"
#include "testmain.h"

#include <QDir>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstring>
#include <link.h>

namespace {

int Threads()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

bool ImageFormatPluginLoaded()
{
    return dl_iterate_phdr([](dl_phdr_info *info, size_t,
                              void *) { return int(std::strstr(info->dlpi_name, "/imageformats/") != nullptr); },
                           nullptr);
}

} // namespace

class TestFirstPaint : public QObject
{
    Q_OBJECT

private slots:
    void firstPaintStartsNoThreadAndLoadsNoImagePlugin()
    {
        FakePort::Reset();
        const int threads = Threads();
        Application->CreateForm(&frmMain);
        QVERIFY(QTest::qWaitForWindowExposed(frmMain));
        frmMain->repaint(); // painted by now in any case
        QCOMPARE(Threads(), threads);
        QVERIFY(!ImageFormatPluginLoaded());
        delete frmMain;
        frmMain = nullptr;
    }

    // The same pixels as the style paints the plain way, each fill in one go
    // and Fusion's frame picture loaded by Qt: the window as it reaches the
    // screen (the offscreen platform's backing store), in both languages and
    // while Status is watched. That these are the pixels the window was
    // designed with, tst_windowpicture checks.
    void samePixelsAsPaintedPlainly()
    {
        const auto shown = [] {
            FakePort::Reset();
            FakePort::SetValue(0x379, 0x5a);
            Application->CreateForm(&frmMain);
            QList<QImage> shots;
            const auto shoot = [&shots] {
                frmMain->repaint();
                shots << QGuiApplication::primaryScreen()->grabWindow(frmMain->winId()).toImage();
            };
            if (!QTest::qWaitForWindowExposed(frmMain))
                return shots;
            shoot();
            frmMain->rbEN->click();
            shoot();
            QTimer::singleShot(50, frmMain->btnStart, &QPushButton::click); // stops the loop
            frmMain->btnStart->click();
            shoot();
            delete frmMain;
            frmMain = nullptr;
            return shots;
        };
        const QList<QImage> ours = shown();
        QApplication::setStyle(new TFirstPaintStyle(TFirstPaintStyle::Way::Plain));
        QPixmapCache::clear();
        const QList<QImage> plain = shown();
        QCOMPARE(ours.size(), 3);
        QCOMPARE(plain.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(ours[i] == plain[i], qPrintable(QStringLiteral("shot %1 differs").arg(i)));
    }
};

KELVANTO_TEST_MAIN(TestFirstPaint)
#include "tst_firstpaint.moc"
