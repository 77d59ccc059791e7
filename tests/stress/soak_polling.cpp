// Soak run of the polling loop: the program's window, offscreen, monitoring
// the simulated port for millions of passes while a user clicks a Command or
// Data bit cell every few hundred passes, so the Status register keeps
// changing through the simulated loopback plug. Resident memory is sampled
// along the way and must stay flat once warmed up.
//
//   soak_polling [passes]        default 10000000
//
// Each pass of the loop reads the Status register once; to count them, this
// program is its own port library: the three functions of io.h over the
// simulated ports of port/sim, counting Status reads. Everything else is the
// real program: the window, its handlers and its loop.
#include "LoopbackPorts.h"
#include "Unit1.h"
#include "io.h"
#include "kit/Application.h"
#include "procstatus.h"
#include "uGeneral.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

constexpr uint64_t ClickEvery = 500; // passes between two clicks on a bit cell
constexpr int Samples = 20;          // resident-memory samples over the run

kelvanto::sim::LoopbackPorts ports;
uint64_t target = 10'000'000;
uint64_t passes = 0;
uint64_t statusChanges = 0;
uint64_t clicks = 0;
int lastStatus = -1;

struct Sample
{
    uint64_t passes;
    double seconds;
    long rssKiB;
};
std::vector<Sample> samples;
QElapsedTimer runClock;

// A user's click on the widget, through the event queue.
void PostClick(QWidget *w)
{
    const QPointF at = QRectF(w->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(w, new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton,
                                                       type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                       Qt::NoModifier));
}

void OnStatusRead(uint8_t status)
{
    ++passes;
    statusChanges += lastStatus >= 0 && status != lastStatus;
    lastStatus = status;
    if (passes % ClickEvery == 0) {
        // Command bits 0-3 and Data bit 0 each reach a Status bit.
        TLabel *const cells[] = {frmMain->lblC0, frmMain->lblC1, frmMain->lblC2, frmMain->lblC3, frmMain->lblD0};
        PostClick(cells[clicks++ % std::size(cells)]);
    }
    if (passes % (target / Samples) == 0)
        samples.push_back({passes, runClock.elapsed() / 1000.0, ProcStatusKb("VmRSS")});
    if (passes == target) {
        PostClick(frmMain->btnStart);                             // Stop
        QTimer::singleShot(0, frmMain, [] { frmMain->close(); }); // and end the program
    }
}

} // namespace

extern "C" {

uint8_t IsDriverInstalled(void)
{
    return 1;
}

uint8_t PortIn(uint16_t port)
{
    const uint8_t value = ports.In(port);
    if (Running && port == uint16_t(PortAddress + 1))
        OnStatusRead(value);
    return value;
}

void PortOut(uint16_t port, uint8_t value)
{
    ports.Out(port, value);
}
}

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    if (argc > 1)
        target = std::max<uint64_t>(QByteArray(argv[1]).toULongLong(), Samples);
    app.Initialize();
    app.SetTitle(QStringLiteral("Kelvanto"));
    Application->CreateForm(&frmMain);
    QTimer::singleShot(0, frmMain, [] {
        runClock.start();
        samples.push_back({0, 0, ProcStatusKb("VmRSS")});
        PostClick(frmMain->btnStart); // Start
    });
    const int code = Application->Run();
    const double seconds = runClock.elapsed() / 1000.0;

    std::printf("passes %llu in %.1f s: %.0f passes/s; %llu cell clicks, %llu Status changes\n",
                static_cast<unsigned long long>(passes), seconds, passes / seconds,
                static_cast<unsigned long long>(clicks), static_cast<unsigned long long>(statusChanges));
    std::printf("%12s %10s %10s\n", "passes", "seconds", "VmRSS KiB");
    for (const Sample &s : samples)
        std::printf("%12llu %10.1f %10ld\n", static_cast<unsigned long long>(s.passes), s.seconds, s.rssKiB);

    QStringList failures;
    if (code != 0)
        failures << QStringLiteral("exit code %1").arg(code);
    if (passes != target)
        failures << QStringLiteral("%1 passes, not %2").arg(passes).arg(target);
    if (statusChanges < clicks / 2)
        failures << QStringLiteral("the Status register changed only %1 times").arg(statusChanges);
    const QString shown = PadStr(IntToHexStr(uint8_t(lastStatus)), 2, u'0', false);
    if (frmMain->edStatReg->Text() != shown)
        failures << QStringLiteral("Status field shows %1, last read %2").arg(frmMain->edStatReg->Text(), shown);
    // Warmed up after a tenth of the run: from there to the end, memory may
    // move by noise, not grow.
    if (samples.size() >= 3) {
        const long warm = samples[2].rssKiB, end = samples.back().rssKiB;
        const long growth = end - warm;
        std::printf("VmRSS from %llu passes to the end: %+ld KiB (%+.1f%%)\n",
                    static_cast<unsigned long long>(samples[2].passes), growth, 100.0 * growth / warm);
        if (growth > std::max(8L * 1024, warm / 10))
            failures << QStringLiteral("resident memory grew by %1 KiB").arg(growth);
    } else {
        failures << QStringLiteral("too few memory samples");
    }
    delete frmMain;
    for (const QString &f : failures)
        std::fprintf(stderr, "FAIL: %s\n", qPrintable(f));
    return failures.isEmpty() ? 0 : 1;
}
