// The values a user types on kelvanto-check's command line: register bytes
// and durations.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanto::check {

// A byte as hex ("0x5A", "5Ah"), binary ("0b01011010") or decimal ("90"),
// 0 to 255; nothing for anything else.
std::optional<uint8_t> ParseByte(std::string_view text);

// A duration with its unit: "100ns", "200us", "5ms", "2s", "1.5ms"; more than
// zero and at most a day. A bare number is refused: its unit would be a guess.
std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text);

// A duration as people read it, in the largest unit that keeps it above 1:
// "850 ns", "200.4 us", "5.003 ms", "2.000 s".
std::string DurationText(std::chrono::nanoseconds duration);

} // namespace kelvanto::check
