// What keeps the window's first paint cheap: it stays on the GUI thread and
// reads its pictures without Qt's image-format plugins. In a process of its
// own, since both are decided once per process.
#include "Unit1.h"
#include "fakeio.h"
#include "testmain.h"

#include <QDir>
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
};

KELVANTO_TEST_MAIN(TestFirstPaint)
#include "tst_firstpaint.moc"
