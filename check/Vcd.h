// A value change dump (IEEE 1364 VCD) of 1-bit wires, streamed: the header
// once, then only the wires that change, each under its time. Written so
// that both sigrok (PulseView, sigrok-cli) and GTKWave read it: no comments
// among the values, the first levels under $dumpvars, a final timestamp so
// that the last levels have a length, and a newline at the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvanto::check {

class VcdWriter
{
public:
    // Writes to the open file `fd` (not closed here), in steps of `unitNs`
    // nanoseconds (1 to 1e9, a power of ten); wire i is bit i of a levels word
    // (at most 32 wires).
    VcdWriter(int fd, int64_t unitNs, const std::vector<std::string> &names, const std::string &version);

    // The header and the first levels, at time 0.
    void Begin(uint32_t levels);
    // The levels at `tick` (in units, from time 0). Ticks never go back: a
    // change at an earlier tick than the last is written at the last one, and
    // a wire that changes twice in one tick gets the next tick for its second
    // change, so that even a pulse shorter than a unit is seen.
    void Change(uint64_t tick, uint32_t levels);
    // The final timestamp (after the last change); flushes.
    void End(uint64_t tick);

    // The tick of the last change written; after End, the final one.
    uint64_t LastTick() const { return m_tick; }
    // The errno of the first write that failed, or 0.
    int Error() const { return m_error; }
    // The bytes written so far, those still in the buffer included.
    uint64_t Bytes() const { return m_written + m_used; }

private:
    void Put(const std::string &text);
    void Put(char c);
    void PutTick(uint64_t tick);
    void Flush();

    int m_fd;
    int64_t m_unitNs;
    std::vector<std::string> m_names;
    std::string m_version;
    std::string m_date; // when the recording started
    uint32_t m_levels = 0;
    uint64_t m_tick = 0;
    uint32_t m_changedAtTick = 0; // the wires that changed at m_tick
    int m_error = 0;
    std::array<char, 1 << 16> m_buffer{};
    size_t m_used = 0;
    uint64_t m_written = 0;
};

} // namespace kelvanto::check
