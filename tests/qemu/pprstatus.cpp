// The bare way to read a port's Status through ppdev, run in the QEMU guest
// as the yardstick of kelvanto-check record's loop there:
//   pprstatus DEV SECONDS   claims the port, reads Status with PPRSTATUS in a
//                           tight loop for that long, prints reads per second
//   pprstatus libio BASE SECONDS   the same loop of PortIn(BASE + 1) through
//                           the hardware libio.so (BASE in hex)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "io.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `read` in a tight loop for that long; reads per second.
template <typename Read>
double Loop(double seconds, Read read)
{
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    unsigned long long reads = 0;
    auto now = start;
    while (now < end) {
        for (int i = 0; i < 64; ++i)
            read();
        reads += 64;
        now = Clock::now();
    }
    return double(reads) / std::chrono::duration<double>(now - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    volatile unsigned char sink = 0;
    if (argc == 4 && std::strcmp(argv[1], "libio") == 0) {
        const auto status = uint16_t(std::strtoul(argv[2], nullptr, 16) + 1);
        PortIn(status); // the first read opens and claims the port
        std::printf("pprstatus: %.0f reads/s through libio.so\n",
                    Loop(std::atof(argv[3]), [&] { sink = sink ^ PortIn(status); }));
        return 0;
    }
    if (argc != 3)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::ioctl(fd, PPCLAIM) != 0) {
        std::printf("pprstatus: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    unsigned char status = 0;
    const double perSecond = Loop(std::atof(argv[2]), [&] {
        ::ioctl(fd, PPRSTATUS, &status);
        sink = sink ^ status;
    });
    ::ioctl(fd, PPRELEASE);
    std::printf("pprstatus: %.0f reads/s\n", perSecond);
    return 0;
}
