/*
 * Turns a word of text into a checked number, duration or level, or into a sentence saying why it
 * was refused. Digits are read by Whole, for bytes and addresses by way of Marked, which first
 * settles the base; the parser then checks the range and returns a Parsed with either a value or a
 * complaint. No state is kept between calls, so their order does not matter. DurationText goes the
 * other way, from nanoseconds to words.
 */
#include "Values.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

namespace kelvanto::check {

namespace {

// ASCII only and free of the locale: other bytes, such as those of UTF-8 letters, must match
// exactly.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction is unsigned: for a text shorter than the
    // suffix it would wrap, and substr would throw.
    return text.size() >= suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The whole of `text` as a number in `base`: nothing left over, no sign, no
// space (from_chars takes none of them for an unsigned type).
struct Number
{
    bool valid = false;    // digits of the base, all of it
    bool tooLarge = false; // valid, but beyond 2^64 - 1
    uint64_t value = 0;
};

Number Whole(std::string_view text, int base)
{
    Number number;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number.value, base);
    // An `end` short of the text means something was left over, as in "12x". Out of range passes,
    // so that callers can tell a number too large from no number.
    if (text.empty() || end != text.data() + text.size()
        || (error != std::errc() && error != std::errc::result_out_of_range))
        return number;
    number.valid = true;
    // On overflow from_chars leaves `value` alone, so it is still 0: callers must look at
    // `tooLarge` before they believe the value.
    number.tooLarge = error == std::errc::result_out_of_range;
    return number;
}

// A number as the user writes one: hex with a trailing h or a leading 0x,
// binary with a leading 0b where `binary` allows it, else in `base`. The
// trailing h is looked at first: "0Bh" is 0Bh, not binary.
Number Marked(std::string_view text, int base, bool binary)
{
    // A lone "h" has no digits and falls through to be refused below. Both marks at once are
    // refused too: "0x5Ah" leaves "0x5A", and from_chars stops at the x.
    if (text.size() > 1 && EndsWithNoCase(text, "h"))
        return Whole(text.substr(0, text.size() - 1), 16);
    if (StartsWithNoCase(text, "0x"))
        return Whole(text.substr(2), 16);
    // Without `binary`, "0b1" goes on to the last line, where base 16 reads it as B1h.
    if (binary && StartsWithNoCase(text, "0b"))
        return Whole(text.substr(2), 2);
    return Whole(text, base);
}

template <typename T>
Parsed<T> Refused(std::string complaint)
{
    return {std::nullopt, std::move(complaint)};
}

} // namespace

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

Parsed<uint8_t> ParseByte(std::string_view text)
{
    const Number number = Marked(text, 10, true);
    const std::string shown(text);
    if (!number.valid)
        return Refused<uint8_t>("not a byte: " + shown + " (0x5A, 5Ah, 0b01011010 or 90; 0 to 255)");
    if (number.tooLarge || number.value > 0xFF)
        return Refused<uint8_t>(shown + " is more than a byte holds (0 to 255, FFh)");
    return {uint8_t(number.value), {}};
}

Parsed<uint16_t> ParseAddressNumber(std::string_view text)
{
    const Number number = Marked(text, 16, false);
    const std::string shown(text);
    if (!number.valid)
        return Refused<uint16_t>("not a port address: " + shown
                                 + " (hex: 378, 378h or 0x378, or a port's name as the ports command lists it)");
    // FFFDh takes FFFDh, FFFEh and FFFFh; a base of FFFEh would need 10000h.
    if (number.tooLarge || number.value > kHighestBase)
        return Refused<uint16_t>("not a port address: " + shown
                                 + " is above FFFDh, and a port's three registers "
                                   "must fit below 10000h");
    if (number.value == 0)
        return Refused<uint16_t>("not a port address: " + shown + " (1 to FFFDh)");
    return {uint16_t(number.value), {}};
}

Parsed<std::chrono::nanoseconds> ParseDuration(std::string_view text, bool zero)
{
    using std::chrono::nanoseconds;
    // "s" must stay last: the other units end in it too, and "5ms" would be cut to "5m" and
    // refused.
    static constexpr std::array<std::pair<std::string_view, int64_t>, 4> units{
        {{"ns", 1}, {"us", 1'000}, {"ms", 1'000'000}, {"s", 1'000'000'000}}};
    const std::string shown(text);
    const auto invalid = [&shown] {
        return Refused<nanoseconds>("not a duration: " + shown + " (a number and its unit: 500us, 200ms, 2s, 1.5ms)");
    };
    const auto tooLong = [&shown] {
        return Refused<nanoseconds>(shown + " is longer than a day, the longest duration taken (86400s)");
    };
    if (zero && text == "0")
        return {nanoseconds(0), {}}; // nothing, in any unit
    for (const auto &[suffix, scale] : units) {
        if (!EndsWithNoCase(text, suffix))
            continue;
        std::string_view number = text.substr(0, text.size() - suffix.size());
        std::string_view fraction;
        // Split at the first dot; a second one lands in the fraction and fails the digit test.
        // ".5s" leaves no whole part, which Whole refuses.
        if (const size_t dot = number.find('.'); dot != std::string_view::npos) {
            fraction = number.substr(dot + 1);
            number = number.substr(0, dot);
            if (fraction.empty())
                return invalid();
        }
        const Number whole = Whole(number, 10);
        if (!whole.valid)
            return invalid();
        // For "1.5ms" the scale is 1,000,000, so the 5 counts 100,000 each: 500,000 in `parts`,
        // 1,500,000 ns in all. Once `place` reaches 0 further digits add nothing but are still
        // checked.
        int64_t place = scale, parts = 0;
        for (char c : fraction) {
            if (c < '0' || c > '9')
                return invalid();
            place /= 10;
            parts += (c - '0') * place; // digits below a nanosecond are dropped
        }
        const uint64_t most = uint64_t(kLongestDuration.count());
        // Dividing the limit instead of multiplying the input keeps the product below from
        // overflowing. For seconds the quotient is 86,400.
        if (whole.tooLarge || whole.value > most / uint64_t(scale))
            return tooLong();
        const int64_t total = int64_t(whole.value) * scale + parts;
        // The fraction can still go past the day: "86400.5s" passes the test above and stops here.
        if (total > int64_t(most))
            return tooLong();
        // Also reached by a fraction too small to count: "0.5ns" comes to 0.
        if (total == 0 && !zero)
            return Refused<nanoseconds>(shown + " is no duration: give more than zero");
        return {nanoseconds(total), {}};
    }
    return invalid();
}

Parsed<uint64_t> ParseCount(std::string_view text)
{
    // Whole rather than Marked, so "10h" and "0x10" are refused.
    const Number number = Whole(text, 10);
    const std::string shown(text);
    if (!number.valid)
        return Refused<uint64_t>("not a number: " + shown + " (1 or more, in decimal)");
    // Before the test for zero, since an overflowed number also has the value 0.
    if (number.tooLarge)
        return Refused<uint64_t>(shown + " is more than the most taken, 18446744073709551615");
    if (number.value == 0)
        return Refused<uint64_t>("not a number: 0 (1 or more)");
    return {number.value, {}};
}

Parsed<int> ParsePinNumber(std::string_view text)
{
    const Number number = Whole(text, 10);
    if (!number.valid || number.tooLarge || number.value < 1 || number.value > 25)
        return Refused<int>("no pin " + std::string(text) + ": the connector's pins are 1 to 25");
    return {int(number.value), {}};
}

Parsed<bool> ParseLevel(std::string_view text)
{
    if (EqualNoCase(text, "high"))
        return {true, {}};
    // Low is a value of false, not a refusal: callers test the Parsed itself, then read its value.
    if (EqualNoCase(text, "low"))
        return {false, {}};
    return Refused<bool>("not a level: " + std::string(text) + " (high or low)");
}

std::string DurationText(std::chrono::nanoseconds duration)
{
    // 999,949 ns gives "999.9 us", and 999,950 ns gives "1.000 ms".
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
