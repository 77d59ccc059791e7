/*
 * Streams the dump through one buffer to a file descriptor. Begin comes first: it writes the
 * header and sets the levels and tick that Change compares with. Change writes only the wires that
 * differ, and End adds the last timestamp and flushes what the buffer still holds. After a failed
 * write the output is dropped, and Error tells why.
 */
#include "Vcd.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace kelvanto::check {

namespace {

// The short name of wire i in the file: '!', '"', '#', ...
char Code(size_t i)
{
    // With at most 32 wires the codes run from '!' to '@', each one printable character.
    return char('!' + i);
}

std::string Timescale(int64_t unitNs)
{
    static const char *const units[] = {"ns", "us", "ms", "s"};
    int unit = 0;
    // Exact for powers of ten: 10,000 becomes "10 us".
    while (unitNs >= 1000 && unit < 3) {
        unitNs /= 1000;
        ++unit;
    }
    return std::to_string(unitNs) + " " + units[unit];
}

} // namespace

VcdWriter::VcdWriter(int fd, int64_t unitNs, const std::vector<std::string> &names, const std::string &version)
    : m_fd(fd),
      m_unitNs(unitNs),
      m_names(names),
      m_version(version)
{
    // Here rather than in Begin, which may come at a trigger in the middle
    // of the loop: the first call of localtime reads the time zone's file.
    char date[64] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %z", std::localtime(&now));
    m_date = date;
}

void VcdWriter::Begin(uint32_t levels)
{
    Put("$date " + m_date + " $end\n");
    Put("$version " + m_version + " $end\n");
    Put("$timescale " + Timescale(m_unitNs) + " $end\n");
    Put("$scope module parport $end\n");
    for (size_t i = 0; i < m_names.size(); ++i)
        Put(std::string("$var wire 1 ") + Code(i) + " " + m_names[i] + " $end\n");
    Put("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n");
    for (size_t i = 0; i < m_names.size(); ++i) {
        Put(levels >> i & 1 ? '1' : '0');
        Put(Code(i));
        Put('\n');
    }
    Put("$end\n");
    m_levels = levels;
    m_tick = 0;
    m_changedAtTick = ~0u; // nothing more at #0: the first levels are its levels
}

void VcdWriter::Change(uint64_t tick, uint32_t levels)
{
    const uint32_t changed = levels ^ m_levels;
    if (!changed)
        return;
    if (tick < m_tick)
        tick = m_tick;
    // If wire 0 rises and falls at tick 5, the fall goes under #6; another wire changing alone at
    // 5 shares #5. One repeated wire moves the whole change.
    if (tick == m_tick && (changed & m_changedAtTick))
        tick = m_tick + 1;
    if (tick != m_tick) {
        PutTick(tick);
        m_tick = tick;
        m_changedAtTick = 0;
    }
    for (size_t i = 0; i < m_names.size(); ++i)
        if (changed >> i & 1) {
            Put(levels >> i & 1 ? '1' : '0');
            Put(Code(i));
            Put('\n');
        }
    m_changedAtTick |= changed;
    m_levels = levels;
}

void VcdWriter::End(uint64_t tick)
{
    // Strictly after the last tick, so that the last levels have a length: after a change at 7,
    // End(5) writes #8.
    m_tick = tick > m_tick ? tick : m_tick + 1;
    PutTick(m_tick);
    Flush();
}

void VcdWriter::PutTick(uint64_t tick)
{
    Put('#');
    Put(std::to_string(tick));
    Put('\n');
}

void VcdWriter::Put(const std::string &text)
{
    for (char c : text)
        Put(c);
}

void VcdWriter::Put(char c)
{
    // Flush always leaves the buffer empty, even after an error, so there is room for the
    // character.
    if (m_used == m_buffer.size())
        Flush();
    m_buffer[m_used++] = c;
}

void VcdWriter::Flush()
{
    size_t done = 0;
    // write may take only part of the data, so the rest is tried again from `done`; an interrupted
    // call is repeated. Once m_error is set, nothing more is written.
    while (done < m_used && !m_error) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_used - done);
        if (n > 0) {
            done += size_t(n);
            m_written += uint64_t(n);
        } else if (n < 0 && errno != EINTR)
            m_error = errno;
    }
    m_used = 0;
}

} // namespace kelvanto::check
