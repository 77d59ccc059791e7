#include "ParportMap.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kelvanto::hw {

namespace {

// One unsigned decimal number at text[pos], advancing pos past it. No sign,
// no blanks, nothing beyond 32 bits.
std::optional<uint32_t> Number(std::string_view text, size_t &pos)
{
    uint32_t value = 0;
    const char *first = text.data() + pos;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    pos += size_t(end - first);
    return value;
}

void SkipBlanks(std::string_view text, size_t &pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n'))
        ++pos;
}

// The names in a folder; none when it cannot be read. A folder that fails
// partway gives the names read until then.
std::vector<std::string> Names(const std::string &dir)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// N from "parportN"; procfs also holds "default", which is no port.
std::optional<int> PortNumber(std::string_view name)
{
    constexpr std::string_view prefix = "parport";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    size_t pos = prefix.size();
    const auto n = Number(name, pos);
    if (!n || pos != name.size() || *n > 255)
        return std::nullopt;
    return int(*n);
}

// The text of a one-line procfs file without its line end; empty when it
// cannot be read.
std::string ReadLine(const std::string &path)
{
    std::string text = ReadProcFile(path, 1024).value_or(std::string());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// The kernel prints a port's irq as "%d\n", -1 for none.
int ReadIrq(const std::string &path)
{
    const std::string text = ReadLine(path);
    int irq = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), irq);
    return error == std::errc() && end == text.data() + text.size() ? irq : -1;
}

template <class Entry>
void SortByNumber(std::vector<Entry> &entries, int Entry::*number)
{
    std::sort(entries.begin(), entries.end(),
              [number](const Entry &a, const Entry &b) { return a.*number < b.*number; });
}

} // namespace

std::optional<uint32_t> ParseBaseAddr(std::string_view text, uint32_t *baseHi)
{
    size_t pos = 0;
    SkipBlanks(text, pos);
    const auto base = Number(text, pos);
    if (!base || pos >= text.size() || (text[pos] != ' ' && text[pos] != '\t'))
        return std::nullopt;
    SkipBlanks(text, pos);
    const auto hi = Number(text, pos);
    SkipBlanks(text, pos);
    if (!hi || pos != text.size() || *base > 0xFFFF)
        return std::nullopt;
    if (baseHi)
        *baseHi = uint32_t(*hi);
    return uint32_t(*base);
}

std::vector<Parport> ReadParports(const std::string &root)
{
    std::vector<Parport> ports;
    const std::string dir = root + "/proc/sys/dev/parport";
    for (const std::string &name : Names(dir)) {
        const auto number = PortNumber(name);
        if (!number)
            continue;
        const auto text = ReadProcFile(dir + "/" + name + "/base-addr", 1024);
        if (!text)
            continue;
        Parport port;
        const auto base = ParseBaseAddr(*text, &port.baseHi);
        if (!base)
            continue;
        port.number = *number;
        port.base = *base;
        port.irq = ReadIrq(dir + "/" + name + "/irq");
        port.modes = ReadLine(dir + "/" + name + "/modes");
        port.device = root + "/dev/" + name;
        ports.push_back(std::move(port));
    }
    SortByNumber(ports, &Parport::number);
    return ports;
}

std::vector<UsbPrinter> ReadUsbPrinters(const std::string &root)
{
    struct Found
    {
        int number;
        UsbPrinter printer;
    };
    std::vector<Found> found;
    for (const std::string &name : Names(root + "/sys/class/usbmisc")) {
        // usbmisc also holds other classes' devices (hiddev0, ...): only
        // usblp's lpN are printers.
        size_t pos = 2;
        const auto n = name.starts_with("lp") ? Number(name, pos) : std::nullopt;
        if (!n || pos != name.size())
            continue;
        UsbPrinter printer;
        printer.name = name;
        const std::string device = root + "/dev/usb/" + printer.name;
        if (::access(device.c_str(), F_OK) == 0)
            printer.device = device;
        found.push_back({int(*n), std::move(printer)});
    }
    SortByNumber(found, &Found::number);
    std::vector<UsbPrinter> printers;
    for (Found &f : found)
        printers.push_back(std::move(f.printer));
    return printers;
}

std::vector<std::string> ListDevices(const std::string &root)
{
    std::vector<std::string> devices;
    const std::string dir = root + "/dev";
    for (const std::string &name : Names(dir))
        if (PortNumber(name))
            devices.push_back(dir + "/" + name);
    return devices;
}

std::string Holder(const std::string &root, int number)
{
    std::string text = ReadLine(root + "/proc/sys/dev/parport/parport" + std::to_string(number) + "/devices/active");
    return text == "none" ? std::string() : text;
}

bool PortHeld(const std::string &root, int number)
{
    return !Holder(root, number).empty();
}

const Parport *FindByBase(const std::vector<Parport> &ports, uint32_t base)
{
    for (const Parport &port : ports)
        if (port.base == base && port.base != 0)
            return &port;
    return nullptr;
}

// A procfs file, whole, of at most `limit` bytes; nullopt when it cannot be
// read, when a read fails partway (half a base-addr line is no address) and
// when it is longer than any such file is.
std::optional<std::string> ReadProcFile(const std::string &path, size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[4096];
    std::string text;
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0 || text.size() > limit;
        if (n <= 0 || failed)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return text;
}

} // namespace kelvanto::hw
