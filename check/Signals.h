// The signals that end kelvanto-check early: Ctrl+C (SIGINT), SIGTERM, and
// SIGHUP when the terminal closes. Each is caught for as long as a command
// holds the port, so that the command can put the port back, finish the file
// it writes and say so. What the process then ends with depends on what the
// signal meant to the command, one rule for all of them:
// - a command the signal cuts short (loopback, pulse) ends the way the
//   signal would have ended it (EndBySignal), so that a shell or make sees
//   the interruption for what it is;
// - a command that runs until it is stopped (record) ends with 0 and a
//   complete file: the signal is its ordinary end, not an interruption.
// The manual's EXIT STATUS lists each command's.
#pragma once

#include <csignal>
#include <signal.h>

namespace kelvanto::check {

class EndSignals
{
public:
    // Catches the three with SA_RESTART (a second Ctrl+C interrupts no write
    // and is only counted), except any that the process was started with
    // ignored: `nohup kelvanto-check ...` goes on when the terminal closes.
    EndSignals();
    // The actions there were before come back.
    ~EndSignals();
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    // The first of them caught, or 0; read it between two port calls.
    static const volatile std::sig_atomic_t &Caught();
};

// Holds the three back (blocks them) while it lives, and lets them through
// only inside Sleep(): a signal that comes between a look at Caught() and
// the sleep then ends the sleep at once, instead of being caught just after
// the look and leaving the sleep to run its full length.
class HeldBack
{
public:
    HeldBack();
    ~HeldBack(); // the mask there was before comes back, and a signal held back meanwhile is caught
    HeldBack(const HeldBack &) = delete;
    HeldBack &operator=(const HeldBack &) = delete;

    // Sleeps for `nanoseconds` at most (0: only lets a waiting signal be
    // caught), returning early when a signal is caught.
    void Sleep(long long nanoseconds) const;

private:
    sigset_t m_before;
};

// Ends the process as `signal` does by default (128 + signal to a shell).
[[noreturn]] void EndBySignal(int signal);

} // namespace kelvanto::check
