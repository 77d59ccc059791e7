#include "RecordWriter.h"

#include <algorithm>

namespace kelvanto::check {

RecordWriter::RecordWriter(int fd, int64_t unitNs, int64_t lagNs, const std::vector<std::string> &names,
                           const std::string &version, RecordSummary &summary)
    : m_vcd(fd, unitNs, names, version),
      m_unitNs(unitNs),
      m_lagTicks(uint64_t(lagNs / unitNs)),
      m_pins(names.size() - 1),
      m_gapBit(uint32_t(1) << m_pins),
      m_summary(summary)
{
    m_summary.edges.assign(m_pins, 0);
}

void RecordWriter::Begin(int64_t t0, uint32_t levels)
{
    m_t0 = t0;
    m_vcd.Begin(levels);
    m_fileLevels = levels;
    if (levels & m_gapBit)
        Gap(true, t0);
}

// A wire that changes twice in one step of the file has its second change a
// step later, so that a pulse shorter than a step is seen. A wire that goes
// on changing that fast would push the file's time ever further ahead of the
// clock: once it is ahead by the gap threshold, the changes are left out
// under a gap, which ends with the levels of the time the clock has caught
// up.
void RecordWriter::Change(int64_t t, uint32_t levels)
{
    const uint64_t tick = Tick(t);
    m_latest = levels;
    if (!m_behind && m_vcd.LastTick() > tick + m_lagTicks) {
        m_behind = true;
        Put(m_vcd.LastTick(), m_fileLevels | m_gapBit, t);
    }
    if (!m_behind || tick > m_vcd.LastTick()) {
        m_behind = false;
        Put(tick, levels, t);
    }
}

void RecordWriter::CatchUp(int64_t now)
{
    if (m_behind && Tick(now) > m_vcd.LastTick()) {
        m_behind = false;
        Put(Tick(now), m_latest, now);
    }
}

void RecordWriter::Put(uint64_t tick, uint32_t levels, int64_t t)
{
    const uint32_t changed = levels ^ m_fileLevels;
    for (size_t i = 0; i < m_pins; ++i)
        m_summary.edges[i] += changed >> i & 1;
    if (changed & m_gapBit)
        Gap(levels & m_gapBit, t);
    m_vcd.Change(tick, levels);
    m_fileLevels = levels;
}

void RecordWriter::Gap(bool begins, int64_t t)
{
    if (begins) {
        ++m_summary.gaps;
        m_gapStart = t;
    } else {
        m_summary.longestGapNs = std::max(m_summary.longestGapNs, t - m_gapStart);
    }
}

void RecordWriter::Finish(int64_t t)
{
    if (m_behind) { // the last levels, a step after the changes before them at the latest
        m_behind = false;
        Put(std::max(Tick(t), m_vcd.LastTick()), m_latest, t);
    }
    if (m_fileLevels & m_gapBit)
        Gap(false, t);
    m_vcd.End(Tick(t));
    m_summary.durationNs = int64_t(m_vcd.LastTick()) * m_unitNs;
    m_summary.bytes = m_vcd.Bytes();
}

} // namespace kelvanto::check
