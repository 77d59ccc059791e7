// Small text helpers of kelvanto-check: hexadecimal as the window writes it,
// and JSON strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanto::check {

// Upper-case hexadecimal without prefix or suffix, at least `digits` digits:
// "378", "0C".
std::string Hex(unsigned value, int digits = 1);

// A base address as typed into the window's address field: 1 to 4 hex
// digits, 1 to FFFF. Lower case and an "h" suffix are taken too.
std::optional<uint16_t> ParseAddress(std::string_view text);

// The text as a JSON string, quotes included.
std::string Quote(std::string_view text);

} // namespace kelvanto::check
