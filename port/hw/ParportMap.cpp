#include "ParportMap.h"

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kelvanto::hw {

namespace {

// One unsigned decimal number at text[pos], advancing pos past it.
std::optional<uint64_t> Number(std::string_view text, size_t &pos)
{
    const size_t start = pos;
    uint64_t value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + uint64_t(text[pos] - '0');
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return value;
}

void SkipBlanks(std::string_view text, size_t &pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n'))
        ++pos;
}

// A small procfs file, whole; nullopt when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[128];
    std::string text;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() > 1024) // a base-addr file is ~12 bytes
            break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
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
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return ports;
    while (const dirent *entry = ::readdir(d)) {
        const auto number = PortNumber(entry->d_name);
        if (!number)
            continue;
        const std::string name = entry->d_name;
        const auto text = ReadSmallFile(dir + "/" + name + "/base-addr");
        if (!text)
            continue;
        Parport port;
        const auto base = ParseBaseAddr(*text, &port.baseHi);
        if (!base)
            continue;
        port.number = *number;
        port.base = *base;
        port.device = root + "/dev/" + name;
        ports.push_back(std::move(port));
    }
    ::closedir(d);
    return ports;
}

std::vector<std::string> ListDevices(const std::string &root)
{
    std::vector<std::string> devices;
    const std::string dir = root + "/dev";
    DIR *d = ::opendir(dir.c_str());
    if (!d)
        return devices;
    while (const dirent *entry = ::readdir(d))
        if (PortNumber(entry->d_name))
            devices.push_back(dir + "/" + entry->d_name);
    ::closedir(d);
    return devices;
}

bool PortHeld(const std::string &root, int number)
{
    const auto text =
        ReadSmallFile(root + "/proc/sys/dev/parport/parport" + std::to_string(number) + "/devices/active");
    return text && !text->empty() && *text != "none\n" && *text != "none";
}

const Parport *FindByBase(const std::vector<Parport> &ports, uint32_t base)
{
    for (const Parport &port : ports)
        if (port.base == base)
            return &port;
    return nullptr;
}

} // namespace kelvanto::hw
