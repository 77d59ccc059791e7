#include "kit/EndSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

const int TEndSignals::Caught[3] = {SIGTERM, SIGINT, SIGHUP};

namespace {

// The pipe from the handler to the message loop: [0] read, [1] write.
int Pipe[2] = {-1, -1};

// Runs in the middle of whatever the program was doing, so it does nothing
// but the one async-signal-safe call that hands the signal on. A full pipe
// (a flood of signals nobody has read yet) loses nothing that matters: one
// byte waiting is enough to end.
extern "C" void OnEndSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = write(Pipe[1], &byte, 1);
    errno = saved;
}

// What each caught signal did before: put back at the end. A signal the
// program was started with ignored (nohup, a trap '' in the shell) is left
// ignored: whoever started it asked that the program outlive it.
struct sigaction Previous[std::size(TEndSignals::Caught)];
bool Installed[std::size(TEndSignals::Caught)];

void Install()
{
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls of Qt's and the port library's go on.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(TEndSignals::Caught); ++i) {
        const int signal = TEndSignals::Caught[i];
        Installed[i] = sigaction(signal, nullptr, &Previous[i]) == 0 && Previous[i].sa_handler != SIG_IGN
                       && sigaction(signal, &action, nullptr) == 0;
    }
}

void Restore()
{
    for (size_t i = 0; i < std::size(TEndSignals::Caught); ++i)
        if (Installed[i])
            sigaction(TEndSignals::Caught[i], &Previous[i], nullptr);
}

} // namespace

TEndSignals::TEndSignals(QObject *parent, std::function<void(int)> onSignal)
    : QObject(parent),
      m_onSignal(std::move(onSignal))
{
    // Close-on-exec: a browser that the home-page link starts inherits
    // nothing of it. Non-blocking: neither the handler nor the loop waits.
    if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default action
    m_notifier = new QSocketNotifier(Pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TEndSignals::Drain);
    Install();
}

TEndSignals::~TEndSignals()
{
    if (!m_notifier)
        return;
    Restore();
    delete m_notifier;
    close(Pipe[0]);
    close(Pipe[1]);
    Pipe[0] = Pipe[1] = -1;
}

void TEndSignals::Drain()
{
    unsigned char byte;
    while (read(Pipe[0], &byte, 1) == 1)
        m_onSignal(byte);
}
