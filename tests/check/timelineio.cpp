// A port library whose Status register at 378h follows a scripted timeline
// in real time, for the tests and the benchmark of `record`:
//   KELVANTO_TEST_TIMELINE=0:78,10000:38,10050:78   microseconds after the
//       first Status read : the Status byte from then on
//   KELVANTO_TEST_TIMELINE_REPEAT=20000             the timeline starts over
//       every that many microseconds (for long runs)
//   KELVANTO_TEST_TIMELINE_CLOCK=reads              the times count Status
//       reads instead: every change is there to be seen, however the
//       reading program is descheduled
// Data and Command are those of the simulated port; Status of the other
// simulated ports is theirs too. Nothing is written anywhere by reading.
#include "io.h"

#include "LoopbackPorts.h"

#include <chrono>
#include <cstdlib>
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
    }

    bool Scripted() const { return !m_steps.empty(); }

    uint8_t Status()
    {
        const int64_t now = m_byReads ? m_reads++ : NowUs();
        if (m_start < 0)
            m_start = now;
        int64_t t = now - m_start;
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
    std::vector<Step> m_steps;
    size_t m_next = 0;
    int64_t m_start = -1;
    int64_t m_repeatUs = 0;
    bool m_byReads = false;
    int64_t m_reads = 0;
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
    return port == kStatus && timeline.Scripted() ? timeline.Status() : timeline.ports.In(port);
}

void PortOut(uint16_t port, uint8_t value)
{
    timeline.ports.Out(port, value);
}
}
