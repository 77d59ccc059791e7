#include "PortAddress.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace kelvanto {

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string AddressText(uint16_t address)
{
    return Hex(address) + "h";
}

std::optional<uint16_t> ParseAddress(std::string_view text)
{
    if (text.ends_with('h') || text.ends_with('H'))
        text.remove_suffix(1);
    // from_chars alone would take a sign or "0x" as no digit and stop: only
    // hex digits, all of them, count.
    if (text.empty() || text.size() > 4 || !std::isxdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return uint16_t(value);
}

} // namespace kelvanto
