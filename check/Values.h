// The values a user types on kelvanto-check's command line, one parser for
// each kind, shared by every command: a register byte, a port address as a
// number, a duration, a count, a pin number, a level. Each takes the whole
// text or nothing, checks the full range, and says why it refused. Letters
// are taken in either case ("0X5A", "5ah", "HIGH", "5MS").
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanto::check {

// A value, or why the text is none.
template <typename T>
struct Parsed
{
    std::optional<T> value;
    std::string complaint; // without a value: what is wrong, in words

    explicit operator bool() const { return value.has_value(); }
    const T &operator*() const { return *value; }
    const T *operator->() const { return &*value; }
};

// Whether `a` and `b` are equal, ignoring the case of ASCII letters.
bool EqualNoCase(std::string_view a, std::string_view b);

// A byte as hex ("0x5A", "5Ah", "0Bh"), binary ("0b01011010") or decimal
// ("90"), 0 to 255.
Parsed<uint8_t> ParseByte(std::string_view text);

// The highest base address: a port's three registers must fit below 10000h.
constexpr uint16_t kHighestBase = 0xFFFD;

// A port's base address as a number, in hex: "378", "378h" or "0x378",
// 1 to FFFDh. (The names a port library lists are taken by
// ParsePortAddress in Reach.h.)
Parsed<uint16_t> ParseAddressNumber(std::string_view text);

// A duration with its unit: "100ns", "200us", "5ms", "2s", "1.5ms"; more than
// zero (or zero, also as a bare "0", with `zero`) and at most a day. A bare number is refused:
// its unit would be a guess.
Parsed<std::chrono::nanoseconds> ParseDuration(std::string_view text, bool zero = false);
constexpr std::chrono::nanoseconds kLongestDuration = std::chrono::hours(24);

// A count in decimal, 1 or more, up to 2^64 - 1: "5". No sign, no space.
Parsed<uint64_t> ParseCount(std::string_view text);

// A pin of the 25-pin connector by its number, 1 to 25.
Parsed<int> ParsePinNumber(std::string_view text);

// "high" or "low".
Parsed<bool> ParseLevel(std::string_view text);

// A duration as people read it, in the largest unit that keeps it above 1:
// "850 ns", "200.4 us", "5.003 ms", "2.000 s".
std::string DurationText(std::chrono::nanoseconds duration);

} // namespace kelvanto::check
