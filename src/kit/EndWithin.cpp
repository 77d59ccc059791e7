/*
 * Puts a deadline on the program's end: the message is formatted beforehand, so the SIGALRM
 * handler needs only the async-signal-safe write and _exit.
 */
#include "kit/EndWithin.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Set before the alarm is, read only by its handler.
volatile std::sig_atomic_t endCode = 0;
char endMessage[96];
size_t endMessageSize = 0;

extern "C" void EndNow(int)
{
    if (::write(STDERR_FILENO, endMessage, endMessageSize) < 0) {
        // Nothing left to tell it to.
    }
    ::_exit(endCode);
}

} // namespace

void EndWithin(std::chrono::seconds limit, int exitCode)
{
    const int size =
        std::snprintf(endMessage, sizeof endMessage, "kelvanto: the end did not finish within %llds; ending now\n",
                      static_cast<long long>(limit.count()));
    // snprintf returns the untruncated length, so it is capped at the 95 characters stored.
    endMessageSize = size > 0 ? std::min(size_t(size), sizeof endMessage - 1) : 0;
    endCode = exitCode;
    struct sigaction action = {};
    action.sa_handler = EndNow;
    sigfillset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    // alarm(0) would set no alarm, so a limit of 0 or less becomes 1 second.
    alarm(unsigned(limit.count() > 0 ? limit.count() : 1));
}
