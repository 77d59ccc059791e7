// The bare way to read a port's Status through ppdev, run in the QEMU guest
// as the yardstick of kelvanto-check record's loop there:
//   pprstatus DEV SECONDS   claims the port, reads Status with PPRSTATUS in a
//                           tight loop for that long, prints reads per second
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::ioctl(fd, PPCLAIM) != 0) {
        std::printf("pprstatus: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(std::atof(argv[2]));
    unsigned long long reads = 0;
    unsigned char status = 0, sink = 0;
    auto now = start;
    while (now < end) {
        for (int i = 0; i < 64; ++i) {
            ::ioctl(fd, PPRSTATUS, &status);
            sink ^= status;
        }
        reads += 64;
        now = Clock::now();
    }
    ::ioctl(fd, PPRELEASE);
    std::printf("pprstatus: %.0f reads/s (%u)\n", double(reads) / std::chrono::duration<double>(now - start).count(),
                unsigned(sink & 0));
    return 0;
}
