/*
 * Turns the three ending signals into a flag that a command polls. While an EndSignals lives, the
 * handler stores the first signal in `caught`; HeldBack blocks the three outside its sleep, and
 * EndBySignal lets one take its default effect after all. The saved actions are shared by the
 * whole file, so two EndSignals must not overlap in time.
 */
#include "Signals.h"

#include <array>
#include <cstdlib>
#include <poll.h>
#include <time.h>

namespace kelvanto::check {

namespace {

constexpr std::array<int, 3> kEnding{SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t caught = 0;

extern "C" void Catch(int signal)
{
    if (!caught)
        caught = signal;
}

std::array<struct sigaction, kEnding.size()> previous{};
std::array<bool, kEnding.size()> installed{};

} // namespace

EndSignals::EndSignals()
{
    struct sigaction action = {};
    action.sa_handler = Catch;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // The handler runs with all three blocked, so none of them can come between its test of
    // `caught` and the store.
    for (int signal : kEnding)
        sigaddset(&action.sa_mask, signal);
    for (size_t i = 0; i < kEnding.size(); ++i) {
        installed[i] = false;
        if (sigaction(kEnding[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
            continue;
        installed[i] = sigaction(kEnding[i], &action, nullptr) == 0;
    }
}

EndSignals::~EndSignals()
{
    for (size_t i = 0; i < kEnding.size(); ++i)
        if (installed[i])
            sigaction(kEnding[i], &previous[i], nullptr);
}

const volatile std::sig_atomic_t &EndSignals::Caught()
{
    return caught;
}

HeldBack::HeldBack()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : kEnding)
        sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &m_before);
}

HeldBack::~HeldBack()
{
    sigprocmask(SIG_SETMASK, &m_before, nullptr);
}

void HeldBack::Sleep(long long nanoseconds) const
{
    // ppoll sets the mask and sleeps in one step, and is never restarted
    // after a handler ran (SA_RESTART or not): it returns EINTR then.
    const timespec timeout{time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
    ppoll(nullptr, 0, &timeout, &m_before);
}

void EndBySignal(int signal)
{
    // The order matters: with Catch still installed or the signal still blocked, raise would
    // return and the process would exit with a plain status, 130 for SIGINT, instead of dying by
    // the signal.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal); // only if the default action did not end it
}

} // namespace kelvanto::check
