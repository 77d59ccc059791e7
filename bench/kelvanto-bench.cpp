// Kelvanto's benchmark: how fast the polling loop samples the Status register,
// next to the bare port reads and the bare message pump, how often it paints,
// and how start-up time and memory compare with a bare Qt window that shows
// one label.
//
//   QT_QPA_PLATFORM=offscreen build/bin/kelvanto-bench [--rounds N] [--seconds S] [--only C]
//
// Everything runs offscreen on the benchmark's port library (the simulated
// port, see benchport.h). Each figure is the median of N rounds (default 7)
// of S seconds each (default 1); the spread over the rounds follows it.
// --only C runs case C (1 to 5) alone, e.g. under a profiler. The
// last line gives the ratios:
//   unchanged = polling loop with an unchanged Status / bare pump (passes)
//   changing  = polling loop with a Status changing on every read / bare pump
//   startup   = Kelvanto's time to its window shown / a bare window's with
//               one label
//   memory    = Kelvanto's peak resident memory then / that window's
// A window that shows any text pays for Qt's font database and text drawing,
// so the window with one label is the fair comparison; the bare window
// without it is shown beside them, for reference.
// It sets no pass or fail.
#include "Unit1.h"
#include "benchport.h"
#include "io.h"
#include "kit/Application.h"
#include "kit/FramePacer.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

extern char **environ;

namespace {

constexpr uint16_t StatusPort = 0x379;
constexpr int WarmUpMs = 100; // run before each measured stretch of a loop

struct Series
{
    const char *name;
    const char *unit;
    std::vector<double> values;

    double Median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    void Print() const
    {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        const double m = Median();
        const char *format = m >= 1000 ? "%-34s %12.0f %-22s (%.0f .. %.0f)\n" : "%-34s %12.1f %-22s (%.1f .. %.1f)\n";
        std::printf(format, name, m, unit, *lo, *hi);
    }
};

// Counts the paint events of each of a set of widgets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(const QList<QWidget *> &widgets)
        : m_widgets(widgets),
          m_counts(widgets.size(), 0)
    {
        for (QWidget *w : widgets)
            w->installEventFilter(this);
    }
    std::vector<uint64_t> Counts() const { return m_counts; }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_counts[m_widgets.indexOf(static_cast<QWidget *>(receiver))];
        return false;
    }

private:
    QList<QWidget *> m_widgets;
    std::vector<uint64_t> m_counts;
};

// Lets the program's event loop run for a while: pending repaints land.
void Settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        Application->ProcessMessages();
}

// 1. PortIn of the Status register in a tight loop: reads per second.
double PortReads(double seconds)
{
    BenchPort::SetMode(BenchPort::Mode::Steady);
    const qint64 duration = qint64(seconds * 1e9);
    uint8_t sink = 0;
    uint64_t reads = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 elapsed;
    do {
        for (int i = 0; i < 4096; ++i)
            sink ^= PortIn(StatusPort);
        reads += 4096;
    } while ((elapsed = clock.nsecsElapsed()) < duration);
    static volatile uint8_t keep;
    keep = sink;
    return reads * 1e9 / elapsed;
}

// A measured stretch inside a running loop: after the warm-up a first
// snapshot, `seconds` later a second one, then `stop` ends the loop. Under
// callgrind each snapshot ends a part of the profile, so that the stretch
// is a part of its own: its instructions divided by its count are those of
// one pass (the frames' paints included, far more of them per pass than at
// full speed, as the program runs many times slower there).
struct Stretch
{
    uint64_t count0 = 0, count1 = 0;
    std::vector<uint64_t> paints0, paints1;
    qint64 ns = 0;

    template <class Count, class Stop>
    void Arm(double seconds, const Count &count, const PaintCounter *paints, const Stop &stop)
    {
        static QElapsedTimer clock;
        QTimer::singleShot(WarmUpMs, Qt::PreciseTimer, frmMain, [=, this] {
            count0 = count();
            if (paints)
                paints0 = paints->Counts();
            CALLGRIND_DUMP_STATS_AT("warm-up");
            clock.start();
        });
        QTimer::singleShot(WarmUpMs + int(seconds * 1000), Qt::PreciseTimer, frmMain, [=, this] {
            count1 = count();
            ns = clock.nsecsElapsed();
            CALLGRIND_DUMP_STATS_AT("stretch");
            if (paints)
                paints1 = paints->Counts();
            stop();
        });
    }
    double PerSecond() const { return (count1 - count0) * 1e9 / ns; }
    // The most paints per second of any one widget.
    double MostPaintsPerSecond() const
    {
        uint64_t most = 0;
        for (size_t i = 0; i < paints0.size(); ++i)
            most = std::max(most, paints1[i] - paints0[i]);
        return most * 1e9 / ns;
    }
};

// 2. The message pump with nothing to do, stopped the way the polling loop
// is: by a flag that a timer clears.
double BarePump(double seconds)
{
    bool going = true;
    uint64_t passes = 0;
    Stretch s;
    const auto count = [&] { return passes; };
    const auto stop = [&] { going = false; };
    s.Arm(seconds, count, nullptr, stop);
    while (going) {
        Application->ProcessMessages();
        ++passes;
    }
    return s.PerSecond();
}

// 3 and 4. The window's own polling loop, started and stopped by clicks on
// its Start button; a pass is one Status read.
Stretch PollingLoop(double seconds, BenchPort::Mode mode, const PaintCounter &paints)
{
    BenchPort::SetMode(mode);
    Stretch s;
    const auto count = [] { return BenchPort::StatusReads(); };
    const auto stop = [] { frmMain->btnStart->click(); };
    s.Arm(seconds, count, &paints, stop);
    frmMain->btnStart->click(); // returns when the loop has ended
    BenchPort::SetMode(BenchPort::Mode::Steady);
    Settle(50);
    return s;
}

// 5. Starts `program` with `args`, offscreen, and waits for its "shown <kB>"
// line: milliseconds from the spawn to the line, and the peak memory it gives.
bool StartUp(const std::string &program, std::vector<std::string> args, double &ms, double &kb)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    // Its warnings would come between our lines; a failure shows as no "shown".
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    args.insert(args.begin(), program);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c;
    while (!failed && read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ms = clock.nsecsElapsed() / 1e6;
    close(out[0]);
    int status = 0;
    if (!failed)
        waitpid(pid, &status, 0);
    if (failed || line.rfind("shown ", 0) != 0) {
        std::fprintf(stderr, "kelvanto-bench: %s did not report its window\n", program.c_str());
        return false;
    }
    kb = std::stod(line.substr(6));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen always: no window on the desktop, and the same platform for
    // the programs started below.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int rounds = 7;
    double seconds = 1.0;
    int only = 0; // all cases
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(0.05, std::atof(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--only"))
            only = std::atoi(argv[i + 1]);
    }
    auto run = [only](int n) { return only == 0 || only == n; };

    Series reads{"1. port reads", "reads/s", {}};
    Series pump{"2. bare pump", "passes/s", {}};
    Series unchangedPasses{"3. loop, unchanged Status", "passes/s", {}};
    Series unchangedPaints{"3. loop, unchanged Status", "paints/s (busiest widget)", {}};
    Series changingPasses{"4. loop, changing Status", "passes/s", {}};
    Series changingPaints{"4. loop, changing Status", "paints/s (busiest widget)", {}};
    Series startOurs{"5. start-up, Kelvanto", "ms to window shown", {}};
    Series startBare{"5. start-up, bare window", "ms to window shown", {}};
    Series memOurs{"5. peak memory, Kelvanto", "kB resident", {}};
    Series memBare{"5. peak memory, bare window", "kB resident", {}};
    Series startLabel{"5. start-up, bare window + label", "ms to window shown", {}};
    Series memLabel{"5. peak memory, bare window + label", "kB resident", {}};

    // The window and the application are gone before the figures are
    // printed, so that nothing Qt says on its way out comes after them.
    {
        TApplication app(argc, argv);
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Kelvanto"));
        Application->CreateForm(&frmMain);
        Settle(200);

        QList<QWidget *> statusWidgets{frmMain->edStatReg};
        for (TLabel *cell : frmMain->StatCells())
            statusWidgets << cell;
        PaintCounter paints(statusWidgets);

        const std::string dir = QCoreApplication::applicationDirPath().toStdString();
        const std::string ours = dir + "/kelvanto-bench-startup";
        const std::string bare = dir + "/kelvanto-bench-bare";
        const std::vector<std::string> size{std::to_string(frmMain->width()), std::to_string(frmMain->height())};
        std::vector<std::string> withLabel = size;
        withLabel.push_back("label");

        std::printf("kelvanto-bench: %d rounds of %.2f s, frames at %.1f Hz, Qt %s, platform %s\n", rounds, seconds,
                    TFramePacer::Instance().FrameRate(), qVersion(), qPrintable(QGuiApplication::platformName()));
        std::fflush(stdout);
        for (int r = 0; r < rounds; ++r) {
            if (run(1))
                reads.values.push_back(PortReads(seconds));
            if (run(2))
                pump.values.push_back(BarePump(seconds));
            if (run(3)) {
                const Stretch unchanged = PollingLoop(seconds, BenchPort::Mode::Steady, paints);
                unchangedPasses.values.push_back(unchanged.PerSecond());
                unchangedPaints.values.push_back(unchanged.MostPaintsPerSecond());
            }
            if (run(4)) {
                const Stretch changing = PollingLoop(seconds, BenchPort::Mode::Changing, paints);
                changingPasses.values.push_back(changing.PerSecond());
                changingPaints.values.push_back(changing.MostPaintsPerSecond());
            }
            double ms, kb;
            if (run(5) && StartUp(ours, {}, ms, kb)) {
                startOurs.values.push_back(ms);
                memOurs.values.push_back(kb);
            }
            if (run(5) && StartUp(bare, size, ms, kb)) {
                startBare.values.push_back(ms);
                memBare.values.push_back(kb);
            }
            if (run(5) && StartUp(bare, withLabel, ms, kb)) {
                startLabel.values.push_back(ms);
                memLabel.values.push_back(kb);
            }
        }
        delete frmMain;
        frmMain = nullptr;
    }

    for (const Series *s : {&reads, &pump, &unchangedPasses, &unchangedPaints, &changingPasses, &changingPaints,
                            &startOurs, &startBare, &startLabel, &memOurs, &memBare, &memLabel})
        if (!s->values.empty())
            s->Print();
    auto ratio = [](const Series &a, const Series &b) {
        return a.values.empty() || b.values.empty() ? 0.0 : a.Median() / b.Median();
    };
    std::printf("ratios: unchanged=%.2f changing=%.2f startup=%.2f memory=%.2f\n", ratio(unchangedPasses, pump),
                ratio(changingPasses, pump), ratio(startOurs, startLabel), ratio(memOurs, memLabel));
    return 0;
}
