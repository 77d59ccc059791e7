// The program takes no command line: options that Qt itself would act on
// change nothing about the window.
#include "Unit1.h"
#include "fakeio.h"
#include "kit/Application.h"

#include <QProxyStyle>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        delete frmMain;
        frmMain = nullptr;
    }

    void optionsChangeNothing()
    {
        FakePort::Reset();
        Application->CreateForm(&frmMain);
        QCOMPARE(frmMain->windowTitle(), QStringLiteral("Kelvanto"));
        QCOMPARE(frmMain->windowHandle()->title(), QStringLiteral("Kelvanto"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(frmMain->layoutDirection(), Qt::LeftToRight);
        // The style that draws: the application's style wraps the platform's.
        const auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name(), QStringLiteral("fusion"));
        QCOMPARE(QCoreApplication::arguments().size(), 1);
    }
};

// The application object is made as the program makes it, but from a command
// line full of Qt's own options.
int main(int, char *argv[])
{
    char title[] = "-title", qtitle[] = "-qwindowtitle", other[] = "Other", reverse[] = "-reverse", style[] = "-style",
         windows[] = "Windows";
    char *args[] = {argv[0], title, other, qtitle, other, reverse, style, windows, nullptr};
    int count = 8;
    TApplication app(count, args);
    app.Initialize();
    app.SetTitle(QStringLiteral("Kelvanto"));
    TestCommandLine tc;
    char *testArgs[] = {argv[0], nullptr};
    return QTest::qExec(&tc, 1, testArgs);
}
#include "tst_commandline.moc"
