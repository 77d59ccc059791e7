// The benchmark of kelvanto-check record: how many reads per second its loop
// makes, next to a bare loop of PortIn(379h) through the same library, and
// whether its memory stays where it was while it records.
//
//   build/bin/kelvanto-bench-record [--rounds N] [--seconds S] [--rss]
//
// On the benchmark's port library (the simulated port, see benchport.h),
// with its Status unchanged: each figure is the median of N rounds (default
// 7) of S seconds (default 1), bare and record taking turns; the spread over
// the rounds follows. --rss records for 61 s with a Status that changes on
// every read (an edge on every read: the most the file and the loop can be
// given) and prints the resident memory after 10 s and after 60 s.
// It sets no pass or fail.
#include "Record.h"
#include "benchport.h"
#include "io.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint16_t kBase = 0x378;

double BareReadsPerSecond(double seconds)
{
    volatile uint8_t sink = 0;
    uint64_t reads = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto now = start;
    while (now < end) {
        for (int i = 0; i < 4096; ++i)
            sink = sink ^ PortIn(kBase + 1);
        reads += 4096;
        now = Clock::now();
    }
    return double(reads) / std::chrono::duration<double>(now - start).count();
}

kelvanto::check::RecordSummary RecordFor(std::chrono::nanoseconds duration, int fd)
{
    static const volatile std::sig_atomic_t never = 0;
    kelvanto::check::RecordOptions options;
    options.base = kBase;
    options.forDuration = duration;
    return kelvanto::check::Record(options, fd, never);
}

struct Series
{
    const char *name;
    std::vector<double> values;
    void Print() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-36s %14.0f reads/s  [%.0f .. %.0f]\n", name, sorted[sorted.size() / 2], sorted.front(),
                    sorted.back());
    }
    double Median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

long RssKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void Rss(int fd)
{
    BenchPort::SetMode(BenchPort::Mode::Changing);
    kelvanto::check::RecordSummary summary;
    std::thread recorder([&] { summary = RecordFor(std::chrono::seconds(61), fd); });
    const auto start = Clock::now();
    std::this_thread::sleep_until(start + std::chrono::seconds(10));
    const long at10 = RssKb();
    std::this_thread::sleep_until(start + std::chrono::seconds(60));
    const long at60 = RssKb();
    recorder.join();
    BenchPort::SetMode(BenchPort::Mode::Steady);
    uint64_t edges = 0;
    for (uint64_t n : summary.edges)
        edges += n;
    std::printf("record, an edge on every read: %.0f reads/s, %llu edges written\n", summary.readsPerSecond,
                static_cast<unsigned long long>(edges));
    std::printf("resident memory after 10 s: %ld kB, after 60 s: %ld kB\n", at10, at60);
}

} // namespace

int main(int argc, char *argv[])
{
    int rounds = 7;
    double seconds = 1;
    bool rss = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(0.1, std::atof(argv[++i]));
        else if (!std::strcmp(argv[i], "--rss"))
            rss = true;
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--seconds S] [--rss]\n", argv[0]);
            return 64;
        }
    }
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Series bare{"bare PortIn(379h) loop", {}};
    Series record{"record loop (quiet Status)", {}};
    BareReadsPerSecond(0.2); // warm up
    for (int round = 0; round < rounds; ++round) {
        bare.values.push_back(BareReadsPerSecond(seconds));
        record.values.push_back(
            RecordFor(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)),
                      sink)
                .readsPerSecond);
    }
    bare.Print();
    record.Print();
    std::printf("record / bare: %.3f\n", record.Median() / bare.Median());
    if (rss)
        Rss(sink);
    ::close(sink);
    return 0;
}
