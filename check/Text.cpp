/*
 * Turns numbers into hexadecimal text, reads port addresses back from it, and quotes strings with
 * JSON-style escapes; nothing is kept between calls.
 */
#include "Text.h"

#include <cstdio>

namespace kelvanto::check {

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::optional<uint16_t> ParseAddress(std::string_view text)
{
    if (text.ends_with('h') || text.ends_with('H'))
        text.remove_suffix(1);
    // Four digits at most keep the value within 16 bits, FFFF being 65535; a lone h is empty by
    // now and refused.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        // For 378h the value grows from 3 to 55 to 888, which is 0x378.
        value = value * 16 + unsigned(digit);
    }
    if (value == 0)
        return std::nullopt;
    return uint16_t(value);
}

std::string Quote(std::string_view text)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up, such as those of UTF-8 text, are not taken for
    // negative values below 0x20 and escaped.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

} // namespace kelvanto::check
