// A port library whose Status register at 378h follows a scripted timeline
// in real time, for the tests and the benchmark of `record`:
//   KELVANTO_TEST_TIMELINE=0:78,10000:38,10050:78   microseconds after the
//       timeline's start : the Status byte from then on
// The timeline starts when the program asks PortStateAt after more than one
// read of Status. `record` reads Status once before it asks whether the
// port is held, then measures its pace, takes the first sample of its file
// and asks again: the timeline's 0 is the file's, however long the program
// took to get there on a loaded machine. Until then Status reads the first
// byte.
//   KELVANTO_TEST_TIMELINE_REPEAT=20000             the timeline starts over
//       every that many microseconds (for long runs)
//   KELVANTO_TEST_TIMELINE_CLOCK=reads              the times count Status
//       reads from the start instead: every change is there to be seen, however the
//       reading program is descheduled
//   KELVANTO_TEST_TIMELINE_GONE=30000:40000:60000   the port goes away at the
//       first time (every register reads 00h, as through ppdev), the library
//       notices at the second (reads give FFh, PortStateAt says Gone and
//       counts a loss), and it is back at the third (a loss counted, never
//       seen as Gone, when the last two are equal); not repeated
//   KELVANTO_TEST_TIMELINE_SLOW=20:100000:500       every read of Status
//       takes 20 us after it found its value, and the first one at or after
//       the second time takes 500 us: the reading program paused right
//       after a read; not repeated
// Data and Command are those of the simulated port; Status of the other
// simulated ports is theirs too. Nothing is written anywhere by reading.
#include "io.h"

#include "LoopbackPorts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kStatus = 0x379;

struct Step
{
    int64_t us;
    uint8_t status;
};

int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

class Timeline
{
public:
    Timeline()
    {
        const char *text = std::getenv("KELVANTO_TEST_TIMELINE");
        for (const char *p = text ? text : ""; *p;) {
            char *end = nullptr;
            const long long us = std::strtoll(p, &end, 10);
            if (*end != ':')
                break;
            const unsigned long status = std::strtoul(end + 1, &end, 16);
            m_steps.push_back({us, uint8_t(status)});
            p = *end == ',' ? end + 1 : end;
            if (*end != ',')
                break;
        }
        if (const char *repeat = std::getenv("KELVANTO_TEST_TIMELINE_REPEAT"))
            m_repeatUs = std::strtoll(repeat, nullptr, 10);
        const char *clock = std::getenv("KELVANTO_TEST_TIMELINE_CLOCK");
        m_byReads = clock && std::string(clock) == "reads";
        if (const char *gone = std::getenv("KELVANTO_TEST_TIMELINE_GONE"))
            m_goes = std::sscanf(gone, "%lld:%lld:%lld", &m_gone, &m_noticed, &m_back) == 3;
        if (const char *slow = std::getenv("KELVANTO_TEST_TIMELINE_SLOW"))
            m_slow = std::sscanf(slow, "%lld:%lld:%lld", &m_readUs, &m_stallAt, &m_stallUs) == 3;
    }

    bool Scripted() const { return !m_steps.empty(); }

    // What the port answers at its registers (kernel's 00h, library's FFh)
    // while it is gone; nothing otherwise.
    std::optional<uint8_t> Gone(uint16_t port)
    {
        if (!m_goes || m_start < 0 || uint16_t(port - 0x378) > 2)
            return std::nullopt;
        const int64_t t = Time(false);
        if (t < m_gone || t >= m_back)
            return std::nullopt;
        m_reads += port == kStatus && m_byReads;
        return t < m_noticed ? 0x00 : 0xFF;
    }

    // As the library would say it, once the port was read. The first
    // question after more than one read of Status starts the timeline.
    PortState State(uint16_t address)
    {
        PortState state{};
        if (m_start < 0 && m_statusReads > 1)
            m_start = m_byReads ? 0 : NowUs();
        if (!m_goes || uint16_t(address - 0x378) > 2 || m_start < 0)
            return state;
        const int64_t t = Time(false);
        state.state = t >= m_noticed && t < m_back ? PortStateGone : PortStatePort;
        state.base = 0x378;
        state.losses = t >= m_noticed;
        return state;
    }

    uint8_t Status()
    {
        m_statusReads += m_statusReads < 2;
        int64_t t = Time(true);
        if (m_slow)
            Linger(t);
        if (m_repeatUs > 0) {
            t %= m_repeatUs;
            if (t < m_steps[m_next].us)
                m_next = 0; // started over
        }
        while (m_next + 1 < m_steps.size() && m_steps[m_next + 1].us <= t)
            ++m_next;
        return m_steps[m_next].status;
    }

    kelvanto::sim::LoopbackPorts ports;

private:
    // A read that found its value at `t` takes a while longer to return.
    void Linger(int64_t t)
    {
        int64_t until = NowUs() + m_readUs;
        if (m_stallAt >= 0 && t >= m_stallAt) {
            until += m_stallUs - m_readUs;
            m_stallAt = -1;
        }
        while (NowUs() < until) {}
    }

    // The timeline's time, 0 until it starts; a read of Status counts with
    // the reads clock.
    int64_t Time(bool read)
    {
        if (m_start < 0)
            return 0;
        const int64_t now = m_byReads ? m_reads : NowUs();
        m_reads += read && m_byReads;
        return now - m_start;
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    int64_t m_start = -1;  // not started
    int m_statusReads = 0; // up to 2
    int64_t m_repeatUs = 0;
    bool m_byReads = false;
    int64_t m_reads = 0;
    bool m_goes = false;
    long long m_gone = 0, m_noticed = 0, m_back = 0;
    bool m_slow = false;
    long long m_readUs = 0, m_stallAt = -1, m_stallUs = 0;
};

Timeline timeline;

} // namespace

extern "C" {

uint8_t IsDriverInstalled(void)
{
    return 1;
}

uint8_t PortIn(uint16_t port)
{
    if (const auto gone = timeline.Gone(port))
        return *gone;
    return port == kStatus && timeline.Scripted() ? timeline.Status() : timeline.ports.In(port);
}

void PortOut(uint16_t port, uint8_t value)
{
    if (!timeline.Gone(port))
        timeline.ports.Out(port, value);
}

uint8_t PortStateAt(uint16_t address, PortState *state, uint32_t size)
{
    const PortState answer = timeline.State(address);
    if (state)
        std::memcpy(state, &answer, std::min<size_t>(size, sizeof answer));
    return answer.state;
}
}
