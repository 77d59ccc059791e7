// Port addresses as the programs write and read them: upper-case
// hexadecimal, with the "h" that stands behind the window's address field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanto {

// Upper-case hexadecimal without prefix or suffix, at least `digits` digits:
// "378", "0C".
std::string Hex(unsigned value, int digits = 1);

// An address as the window shows it: "378h".
std::string AddressText(uint16_t address);

// A base address as typed into the window's address field: 1 to 4 hex
// digits, 1 to FFFF. Lower case and an "h" suffix are taken too.
std::optional<uint16_t> ParseAddress(std::string_view text);

} // namespace kelvanto
