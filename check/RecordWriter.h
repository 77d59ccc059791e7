// record's writer: the filter's levels into the VCD file, in steps of the
// file's time, and what the file holds counted for the summary: the edges
// of each pin and the gaps. A wire that changes faster than the steps can
// show is written under a gap rather than ever further ahead of the clock.
#pragma once

#include "Record.h"
#include "RecordFilter.h"
#include "Vcd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvanto::check {

class RecordWriter final : public LevelsSink
{
public:
    // To the open file `fd`, in steps of `unitNs`; the file's time may run
    // ahead of the clock by `lagNs` (the gap threshold) before changes are
    // left out under a gap. `names`: the wires, the gap's last (see
    // RecordedPins). `summary`: its edges, gaps, duration and bytes are
    // counted here.
    RecordWriter(int fd, int64_t unitNs, int64_t lagNs, const std::vector<std::string> &names,
                 const std::string &version, RecordSummary &summary);

    void Begin(int64_t t0, uint32_t levels) override;
    void Change(int64_t t, uint32_t levels) override;

    // Whether changes are left out under a gap until the clock catches up:
    // the loop then hands CatchUp every look at the clock.
    bool Behind() const { return m_behind; }
    void CatchUp(int64_t now);

    // The file ends at `t`, with the last levels passed on.
    void Finish(int64_t t);

    int Error() const { return m_vcd.Error(); }
    uint64_t Bytes() const { return m_vcd.Bytes(); }

private:
    void Put(uint64_t tick, uint32_t levels, int64_t t);
    void Gap(bool begins, int64_t t);
    uint64_t Tick(int64_t t) const { return uint64_t(std::max<int64_t>(0, t - m_t0) / m_unitNs); }

    VcdWriter m_vcd;
    int64_t m_unitNs;
    uint64_t m_lagTicks; // how far the file's time may run ahead of the clock
    size_t m_pins;
    uint32_t m_gapBit;
    RecordSummary &m_summary;
    int64_t m_t0 = 0;          // the file's time 0
    uint32_t m_fileLevels = 0; // as last written
    uint32_t m_latest = 0;     // the levels last passed on, written or not
    bool m_behind = false;     // changes left out under a gap until the clock catches up
    int64_t m_gapStart = 0;
};

} // namespace kelvanto::check
