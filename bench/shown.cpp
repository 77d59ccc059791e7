// For the start-up figures: a program linked with this reports, on its
// standard output, the moment its window has been painted for the first time,
// with its peak resident memory up to then, and ends at once. It hooks in as
// the application object is made, so the program's own main runs unchanged.

#include "procstatus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void CopySmaps(const char *to)
{
    QFile in(QStringLiteral("/proc/self/smaps"));
    QFile out(QString::fromLocal8Bit(to));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll());
}

// Installed on the application as it is made. After the first paint of a
// top-level window has been handled (children included, as they paint in the
// same pass) it prints "shown <kB>" and ends the process without tearing
// anything down: the benchmark takes its clock reading from that line. With
// SHOWN_SMAPS=<file> it then copies /proc/self/smaps to that file: what each
// mapping holds resident at the first paint (docs/performance.md).
class ShownReporter : public QObject
{
public:
    ShownReporter() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && receiver->isWidgetType()
            && static_cast<QWidget *>(receiver)->isWindow()) {
            m_painted = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("shown %ld\n", ProcStatusKb("VmHWM"));
                    if (const char *to = std::getenv("SHOWN_SMAPS"))
                        CopySmaps(to);
                    std::fflush(stdout);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_painted = false;
};

void InstallShownReporter()
{
    new ShownReporter; // lives until the process ends
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallShownReporter)
