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
//
// With KELVANTO_PROBE_START=ADDRESS:MS the probe first chooses Other, types
// ADDRESS, presses Start, presses Stop MS milliseconds later, or once the
// Status field shows a read if that comes later (reporting the field and the
// time from /proc/uptime), and closes the window 3 s after that: message
// boxes that come at Start are reported the same way.
//
// KELVANTO_PROBE_STUCK_END=1 makes the application object's clean-up never
// finish, as Qt's Wayland client does when it deadlocks while disconnecting:
// the program must still end, with its own exit code.
#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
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
#include <unistd.h>

namespace {

constexpr int PollMs = 50;
constexpr int ShownForMs = 1000;
constexpr int StoppedForMs = 3000;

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

// Seconds since boot, as the guest's other programs can read them too.
QByteArray Uptime()
{
    QFile file(QStringLiteral("/proc/uptime"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0) : QByteArray("?");
}

void Press(QWidget *window, const char *name)
{
    if (auto *button = window->findChild<QAbstractButton *>(QLatin1String(name)))
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    else
        std::printf("probe: no %s\n", name);
}

// Start on the address, Stop after `ms` once the Status field shows a read
// (a loaded machine may take longer over the first), close 3 s later.
void MonitorThenClose(QWidget *window, const QString &address, int ms)
{
    if (auto *field = window->findChild<QLineEdit *>(QStringLiteral("edPortAddress")))
        field->setText(address);
    if (auto *other = window->findChild<QAbstractButton *>(QStringLiteral("rbOther")))
        other->click();
    auto *status = window->findChild<QLineEdit *>(QStringLiteral("edStatReg"));
    const QString before = status ? status->text() : QString();
    std::printf("probe: start on %s at %s\n", qPrintable(address), Uptime().constData());
    Press(window, "btnStart");
    constexpr int readWithinMs = 30000;
    QTimer::singleShot(ms, qApp, [guard = QPointer<QWidget>(window), status = QPointer<QLineEdit>(status), before] {
        QElapsedTimer waited;
        waited.start();
        auto *wait = new QTimer(qApp);
        wait->setInterval(PollMs);
        QObject::connect(wait, &QTimer::timeout, qApp, [guard, status, before, wait, waited] {
            if (guard && status && status->text() == before && !waited.hasExpired(readWithinMs))
                return;
            wait->stop();
            wait->deleteLater();
            if (!guard)
                return;
            if (status)
                std::printf("probe: status field %s\n", qPrintable(status->text()));
            std::printf("probe: stop at %s\n", Uptime().constData());
            Press(guard, "btnStart");
            QTimer::singleShot(StoppedForMs - ShownForMs, qApp, [guard] {
                if (guard)
                    CloseLater(guard);
            });
        });
        wait->start();
    });
}

void Watch()
{
    // Message boxes are answered for as long as the program runs.
    auto *boxes = new QTimer(qApp);
    boxes->setInterval(PollMs);
    QObject::connect(boxes, &QTimer::timeout, qApp, &DismissMessageBox);
    boxes->start();

    auto *timer = new QTimer(qApp);
    timer->setInterval(PollMs);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer] {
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
        const QString start = qEnvironmentVariable("KELVANTO_PROBE_START");
        if (!start.isEmpty()) {
            MonitorThenClose(window, start.section(u':', 0, 0), start.section(u':', 1).toInt());
            return;
        }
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
    if (qEnvironmentVariableIsSet("KELVANTO_PROBE_STUCK_END"))
        qAddPostRoutine([] {
            std::printf("probe: the clean-up is stuck\n");
            for (;;)
                pause();
        });
    QMetaObject::invokeMethod(QCoreApplication::instance(), &Watch, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
