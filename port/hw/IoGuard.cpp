/*
 * Decides whether raw I/O may reach a base by comparing its registers with the ranges in
 * <root>/proc/ioports. GuardRefusal reads the list, ParseIoports splits it into entries and marks
 * which are leaves, and the first overlapping leaf that OtherDriver counts as another device's
 * becomes the Refusal. RefusedState turns that result into the record a caller sees. Nothing is
 * kept between calls, so each check reads the list afresh.
 */
#include "IoGuard.h"

#include "ParportMap.h"

#include <cctype>
#include <charconv>
#include <cstdio>

namespace kelvanto::hw {

namespace {

// The end check makes the whole text count: "60x" stops at the x and is rejected. The FFFFh limit
// lets GuardRefusal narrow range ends to 16 bits without loss.
std::optional<uint32_t> HexNumber(std::string_view text)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
        return std::nullopt;
    return value;
}

bool IsHex(std::string_view text)
{
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    return !text.empty();
}

// "0000:05:00.0": a PCI device's address, which the kernel puts on the
// ranges of a device whose driver has not claimed them.
bool PciAddress(std::string_view name)
{
    return name.size() == 12 && IsHex(name.substr(0, 4)) && name[4] == ':' && IsHex(name.substr(5, 2)) && name[7] == ':'
           && IsHex(name.substr(8, 2)) && name[10] == '.' && name[11] >= '0' && name[11] <= '7';
}

} // namespace

std::optional<std::vector<IoRange>> ParseIoports(std::string_view text)
{
    std::vector<IoRange> ranges;
    std::vector<size_t> depths;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty())
            continue;
        const size_t depth = line.find_first_not_of(' ');
        const size_t dash = line.find('-', depth);
        const size_t colon = line.find(" : ", depth);
        if (depth == std::string_view::npos || dash == std::string_view::npos || colon == std::string_view::npos
            || dash > colon)
            return std::nullopt;
        // In "  0060-0060 : keyboard" depth is 2, dash 6 and colon 11, so both numbers are four
        // characters long and the name starts at 14.
        const auto first = HexNumber(line.substr(depth, dash - depth));
        const auto last = HexNumber(line.substr(dash + 1, colon - dash - 1));
        if (!first || !last || *last < *first)
            return std::nullopt;
        // An entry indented deeper than the one before lies inside it.
        if (!ranges.empty() && depth > depths.back())
            ranges.back().leaf = false;
        // A leaf until the next line proves otherwise. Looking back one entry is enough, since a
        // parent's first child directly follows it.
        ranges.push_back({*first, *last, std::string(line.substr(colon + 3)), true});
        depths.push_back(depth);
    }
    if (ranges.empty())
        return std::nullopt;
    return ranges;
}

bool OtherDriver(std::string_view name)
{
    return !name.starts_with("parport") && !name.starts_with("PCI Bus ") && !PciAddress(name);
}

std::optional<Refusal> GuardRefusal(const std::string &root, uint32_t first, unsigned span, bool parport)
{
    const auto text = ReadProcFile(root + "/proc/ioports", 1u << 20);
    const auto ranges = text ? ParseIoports(*text) : std::nullopt;
    bool shown = false;
    for (const IoRange &range : ranges.value_or(std::vector<IoRange>()))
        shown |= range.last != 0;
    // A single malformed line ends here too: ParseIoports then gives nullopt and the loop sees no
    // ranges. Past this block `ranges` holds a value.
    if (!shown) {
        // Unreadable, or every range 0000-0000: a process without
        // CAP_SYS_ADMIN is not shown the addresses.
        if (parport)
            return std::nullopt;
        return Refusal{};
    }
    // Both ends are inclusive: span 3 at 378h ends at 37Ah, so a range 037a-037f overlaps and
    // 037b-037f does not.
    const uint32_t last = first + span - 1;
    for (const IoRange &range : *ranges)
        if (range.leaf && range.first <= last && first <= range.last && OtherDriver(range.name))
            return Refusal{range.name, uint16_t(range.first), uint16_t(range.last)};
    return std::nullopt;
}

PortState RefusedState(uint32_t base, const Refusal &refusal)
{
    PortState state{};
    state.state = PortStateForeign;
    state.base = uint16_t(base);
    std::snprintf(state.driver, sizeof state.driver, "%s", refusal.driver.c_str());
    state.first = refusal.first;
    state.last = refusal.last;
    return state;
}

} // namespace kelvanto::hw
