#include "LinuxPorts.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The thread a SIGEV_THREAD_ID timer signals: the kernel's name for the field
// (asm-generic/siginfo.h), which some C libraries (glibc 2.36 among them) do
// not define.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KELVANTO_HAS_IOPERM 1
#endif

namespace kelvanto::hw {

namespace {

#ifdef KELVANTO_HAS_IOPERM
class X86RawPorts : public RawPorts
{
public:
    bool Grant(uint16_t first, unsigned count) override { return ::ioperm(first, count, 1) == 0; }
    void Revoke(uint16_t first, unsigned count) override { ::ioperm(first, count, 0); }
    uint8_t In(uint16_t port) override { return ::inb(port); }
    void Out(uint16_t port, uint8_t value) override { ::outb(value, port); }
};
#endif

// The signal that ends a claim's wait: the last real-time one, with a
// handler that does nothing and no SA_RESTART, so the claim's ioctl returns
// EINTR. Taken only if the program (or a library in it) has not put a
// handler of its own there; then 0, and no claim is ever attempted (see
// Claim).
int ClaimSignal()
{
    static const int signal = [] {
        const int candidate = SIGRTMAX;
        struct sigaction current = {};
        if (sigaction(candidate, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return 0;
        struct sigaction action = {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        return sigaction(candidate, &action, nullptr) == 0 ? candidate : 0;
    }();
    return signal;
}

class PpdevFile : public ParportDevice
{
public:
    explicit PpdevFile(int fd)
        : m_fd(fd)
    {
    }
    ~PpdevFile() override { ::close(m_fd); }
    PpdevFile(const PpdevFile &) = delete;
    PpdevFile &operator=(const PpdevFile &) = delete;

    int Ioctl(unsigned long request, void *arg) override { return ::ioctl(m_fd, request, arg); }
    int Descriptor() const override { return m_fd; }

    bool WaitForInterrupt(std::chrono::milliseconds wait) override
    {
        pollfd file{m_fd, POLLIN, 0};
        return ::poll(&file, 1, int(wait.count())) > 0 && (file.revents & POLLIN);
    }

    // A timer signals this thread every `bound` while the claim waits. One
    // that comes before the ioctl begins is lost, and the next one ends it.
    // Without its timer a claim could wait as long as another program holds
    // the port, and with it every ppdev call in the system (see
    // ClaimKeeper.h): then it is not attempted at all.
    int Claim(std::chrono::milliseconds bound) override
    {
        const int signal = ClaimSignal();
        if (!signal) {
            errno = kClaimUnbounded;
            return -1;
        }
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal;
        event.sigev_notify_thread_id = ::gettid();
        timer_t timer{};
        if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
            errno = kClaimUnbounded;
            return -1;
        }
        const auto ns = std::chrono::nanoseconds(bound).count();
        const timespec period{time_t(ns / 1000000000), long(ns % 1000000000)};
        const itimerspec every{period, period};
        sigset_t only, previous;
        sigemptyset(&only);
        sigaddset(&only, signal);
        if (timer_settime(timer, 0, &every, nullptr) != 0 || pthread_sigmask(SIG_UNBLOCK, &only, &previous) != 0) {
            timer_delete(timer);
            errno = kClaimUnbounded;
            return -1;
        }
        const int result = ::ioctl(m_fd, PPCLAIM);
        const int error = errno;
        // Deleted while the signal is still unblocked: one already on its
        // way is taken here, none is left pending for the caller.
        timer_delete(timer);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        errno = error;
        return result;
    }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<RawPorts> MakeRawPorts()
{
#ifdef KELVANTO_HAS_IOPERM
    return std::make_unique<X86RawPorts>();
#else
    return nullptr;
#endif
}

std::unique_ptr<ParportDevice> PpdevOpener::Open(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PpdevFile>(fd);
}

} // namespace kelvanto::hw
