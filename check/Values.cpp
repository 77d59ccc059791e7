#include "Values.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

namespace kelvanto::check {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if ((text[i] | 0x20) != prefix[i])
            return false;
    return true;
}

// The whole of `text` as a number in `base`, nothing left over.
std::optional<uint64_t> Whole(std::string_view text, int base)
{
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<uint8_t> ParseByte(std::string_view text)
{
    std::optional<uint64_t> value;
    if (StartsWithNoCase(text, "0x"))
        value = Whole(text.substr(2), 16);
    else if (StartsWithNoCase(text, "0b"))
        value = Whole(text.substr(2), 2);
    else if (!text.empty() && (text.back() == 'h' || text.back() == 'H'))
        value = Whole(text.substr(0, text.size() - 1), 16);
    else
        value = Whole(text, 10);
    if (!value || *value > 0xFF)
        return std::nullopt;
    return uint8_t(*value);
}

std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text)
{
    using namespace std::chrono;
    static constexpr std::array<std::pair<std::string_view, int64_t>, 4> units{
        {{"ns", 1}, {"us", 1'000}, {"ms", 1'000'000}, {"s", 1'000'000'000}}};
    for (const auto &[suffix, scale] : units) {
        if (!text.ends_with(suffix))
            continue;
        std::string_view number = text.substr(0, text.size() - suffix.size());
        std::string_view fraction;
        if (const size_t dot = number.find('.'); dot != std::string_view::npos) {
            fraction = number.substr(dot + 1);
            number = number.substr(0, dot);
            if (fraction.empty())
                return std::nullopt;
        }
        const auto whole = Whole(number, 10);
        if (!whole || *whole > uint64_t(86'400) * 1'000'000'000 / uint64_t(scale))
            return std::nullopt;
        int64_t total = int64_t(*whole) * scale;
        int64_t place = scale;
        for (char c : fraction) {
            if (c < '0' || c > '9')
                return std::nullopt;
            place /= 10;
            total += (c - '0') * place; // digits below a nanosecond are dropped
        }
        if (total <= 0 || total > int64_t(86'400) * 1'000'000'000)
            return std::nullopt;
        return nanoseconds(total);
    }
    return std::nullopt;
}

std::string DurationText(std::chrono::nanoseconds duration)
{
    const int64_t ns = duration.count();
    char text[32];
    // Each bound is where the smaller unit would round up to 1000.
    if (ns < 1'000)
        std::snprintf(text, sizeof text, "%lld ns", static_cast<long long>(ns));
    else if (ns < 999'950)
        std::snprintf(text, sizeof text, "%.1f us", double(ns) / 1e3);
    else if (ns < 999'999'500)
        std::snprintf(text, sizeof text, "%.3f ms", double(ns) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.3f s", double(ns) / 1e9);
    return text;
}

} // namespace kelvanto::check
