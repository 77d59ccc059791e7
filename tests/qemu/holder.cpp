// Another program that uses a port through ppdev, run in the QEMU guest.
//   holder hold DEV    claims the port, says "holder: holding", keeps it until
//                      SIGTERM, then releases it and says "holder: released"
//   holder claim DEV   claims the port (giving up after 10 s), says how long
//                      the claim took, leaves its own marks on the port (data
//                      lines out, Command 04h, Data 33h) and releases it
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int Fail(const char *what)
{
    std::printf("holder: %s: %s\n", what, std::strerror(errno));
    return 1;
}

void OnAlarm(int) {}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc != 3)
        return 2;
    const bool hold = std::strcmp(argv[1], "hold") == 0;
    const int fd = ::open(argv[2], O_RDWR);
    if (fd < 0)
        return Fail(argv[2]);

    if (hold) {
        // SIGTERM is taken by sigwait, not by its default action.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        sigprocmask(SIG_BLOCK, &term, nullptr);
        if (::ioctl(fd, PPCLAIM) != 0)
            return Fail("PPCLAIM");
        std::printf("holder: holding\n");
        int signal = 0;
        sigwait(&term, &signal);
        ::ioctl(fd, PPRELEASE);
        std::printf("holder: released\n");
        return 0;
    }

    // A claim that waits in the kernel ends with EINTR when the alarm rings.
    struct sigaction action = {};
    action.sa_handler = OnAlarm;
    sigaction(SIGALRM, &action, nullptr);
    alarm(10);
    const auto start = std::chrono::steady_clock::now();
    if (::ioctl(fd, PPCLAIM) != 0)
        return Fail("PPCLAIM");
    const auto waited = std::chrono::steady_clock::now() - start;
    alarm(0);
    std::printf("holder: claimed after %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    int forward = 0;
    unsigned char control = 0x04, data = 0x33;
    ::ioctl(fd, PPDATADIR, &forward);
    ::ioctl(fd, PPWCONTROL, &control);
    ::ioctl(fd, PPWDATA, &data);
    ::ioctl(fd, PPRELEASE);
    return 0;
}
