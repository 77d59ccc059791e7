#include "LinuxPorts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KELVANTO_HAS_IOPERM 1
#endif

namespace kelvanto::hw {

namespace {

#ifdef KELVANTO_HAS_IOPERM
class X86RawPorts : public RawPorts {
public:
    bool Grant(uint16_t first, unsigned count) override { return ::ioperm(first, count, 1) == 0; }
    void Revoke(uint16_t first, unsigned count) override { ::ioperm(first, count, 0); }
    uint8_t In(uint16_t port) override { return ::inb(port); }
    void Out(uint16_t port, uint8_t value) override { ::outb(value, port); }
};
#endif

class PpdevFile : public ParportDevice {
public:
    explicit PpdevFile(int fd) : m_fd(fd) {}
    ~PpdevFile() override { ::close(m_fd); }
    PpdevFile(const PpdevFile &) = delete;
    PpdevFile &operator=(const PpdevFile &) = delete;

    int Ioctl(unsigned long request, void *arg) override
    {
        int result;
        do // PPCLAIM sleeps while another driver holds the port; a signal may wake it
            result = ::ioctl(m_fd, request, arg);
        while (result != 0 && errno == EINTR);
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
