// For profiling the polling loop under callgrind, which runs a program some
// hundred times slower: preloaded, it makes the monotonic clocks run
// SLOWCLOCK times slower (default 200), so that the frames fall as rarely
// among the passes as they do at full speed (docs/performance.md).
//   g++ -O2 -shared -fPIC -o /tmp/slowclock.so bench/slowclock.cpp -ldl
//   SLOWCLOCK=200 LD_PRELOAD=/tmp/slowclock.so QT_QPA_PLATFORM=offscreen \
//     valgrind --tool=callgrind build/bin/kelvanto-bench --only 4 --rounds 1 --seconds 0.03
// Not built with the program; never used outside a profiler.
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec *);

bool Monotonic(clockid_t id)
{
    return id == CLOCK_MONOTONIC || id == CLOCK_MONOTONIC_RAW || id == CLOCK_MONOTONIC_COARSE || id == CLOCK_BOOTTIME;
}

} // namespace

extern "C" int clock_gettime(clockid_t id, timespec *ts)
{
    static const auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    static const double factor = std::getenv("SLOWCLOCK") ? std::atof(std::getenv("SLOWCLOCK")) : 200.0;
    static long long start[16] = {};
    const int result = real(id, ts);
    if (result != 0 || !Monotonic(id) || factor <= 1 || id >= 16)
        return result;
    long long ns = ts->tv_sec * 1000000000LL + ts->tv_nsec;
    if (start[id] == 0)
        start[id] = ns;
    ns = start[id] + static_cast<long long>(double(ns - start[id]) / factor);
    ts->tv_sec = ns / 1000000000LL;
    ts->tv_nsec = ns % 1000000000LL;
    return 0;
}
