// Put into the installed kelvanto-sim with LD_PRELOAD by run_offscreen.sh.
// Once the program's main window is on screen it reports the window and the
// port library the program has loaded, lets the window live for a moment,
// then closes it as a window manager's close button does: a close event to
// the window. Everything after that is up to the program, which must end by
// itself with exit code 0. A message box (the start-up message of a program
// that reaches no port) is reported with its text and dismissed with its
// button, as a user would.
//
// KELVANTO_PROBE=watch leaves the window open and reports each click of a
// push button ("probe: clicked btnStart"); KELVANTO_PROBE=start clicks Start
// as well, for a test that ends the program from outside while it monitors.
// Either way "probe: normal end" is reported if the process ends through
// exit(), where the port library releases its ports.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <link.h>

namespace {

constexpr int PollMs = 50;
constexpr int ShownForMs = 1000;

int ReportPortLibrary(dl_phdr_info *info, size_t, void *)
{
    const char *name = info->dlpi_name;
    const char *slash = name ? std::strrchr(name, '/') : nullptr;
    if (slash && std::strcmp(slash, "/libio.so") == 0)
        std::printf("probe: port library %s\n", name);
    return 0;
}

// The program's own top-level window once it is shown and exposed.
QWidget *ShownMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowType() == Qt::Window && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed())
            return w;
    }
    return nullptr;
}

void CloseLater(QWidget *window)
{
    QTimer::singleShot(ShownForMs, qApp, [guard = QPointer<QWidget>(window)] {
        if (!guard) {
            std::printf("probe: the window went away by itself\n");
            return;
        }
        QPointer<QWindow> handle = guard->windowHandle();
        std::printf("probe: closing the window\n");
        QCloseEvent close;
        QCoreApplication::sendEvent(handle, &close);
        // The window may take the close as a request to end the program and
        // ignore the event itself; either way the program has to end.
        std::printf("probe: close event delivered (%s by the window)\n", close.isAccepted() ? "accepted" : "ignored");
    });
}

// Reports a shown message box once, on one line, and presses its first button.
void DismissMessageBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box || !box->isVisible() || box->property("probeSeen").toBool() || box->buttons().isEmpty())
            continue;
        box->setProperty("probeSeen", true);
        QString text = box->text();
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        std::printf("probe: message box: title \"%s\", text \"%s\"\n", box->windowTitle().toUtf8().constData(),
                    text.toUtf8().constData());
        box->buttons().first()->click();
    }
}

void Watch()
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(PollMs);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer] {
        DismissMessageBox();
        QWidget *window = ShownMainWindow();
        if (!window)
            return;
        timer->stop();
        timer->deleteLater();
        const QSize size = window->size();
        std::printf("probe: window shown: title \"%s\", object %s, %dx%d\n", qPrintable(window->windowTitle()),
                    qPrintable(window->objectName()), size.width(), size.height());
        dl_iterate_phdr(ReportPortLibrary, nullptr);
        const QByteArray mode = qgetenv("KELVANTO_PROBE");
        if (mode.isEmpty()) {
            CloseLater(window);
            return;
        }
        for (QAbstractButton *button : window->findChildren<QPushButton *>())
            QObject::connect(button, &QAbstractButton::clicked, qApp,
                             [button] { std::printf("probe: clicked %s\n", qPrintable(button->objectName())); });
        if (mode == "start")
            QTimer::singleShot(0, window, [window] {
                // Taken by the polling loop's own message pump.
                QTimer::singleShot(0, qApp, [] { std::printf("probe: monitoring\n"); });
                // Returns only once monitoring stops.
                window->findChild<QPushButton *>(QStringLiteral("btnStart"))->click();
            });
    });
    timer->start();
}

// Runs inside the application object's constructor: the watch starts once
// the program's event loop runs.
void Start()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("probe: loaded\n");
    std::atexit([] { std::printf("probe: normal end\n"); });
    QMetaObject::invokeMethod(QCoreApplication::instance(), &Watch, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
