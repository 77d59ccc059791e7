// Stand-ins for the system under PortRoutes: a machine tree in a temporary
// folder, raw port I/O that only records, ppdev devices that record each
// ioctl and answer like the kernel's parport_pc would, another program that
// holds a port, and a clock that moves only when told. Nothing here reaches
// a real port or device.
#pragma once

#include "PortRoutes.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <linux/ppdev.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>

namespace hwtest {

using kelvanto::hw::DeviceOpener;
using kelvanto::hw::ParportDevice;
using kelvanto::hw::RawPorts;

inline QString Hex(unsigned value)
{
    return QString::number(value, 16).toUpper();
}

// Writes root/relative, making its folders.
inline void Put(const QString &root, const QString &relative, const QByteArray &text)
{
    const QString path = relative.isEmpty() ? root : root + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

// The path of one file of a port's procfs folder: "parport0", "base-addr".
inline QString ProcPort(const QString &name, const QString &file)
{
    return "proc/sys/dev/parport/" + name + "/" + file;
}

// What the kernel lists of port parportN, one line per file; a file left
// null is not written.
struct ProcEntry
{
    QByteArray baseAddr; // "888\t1912"
    QByteArray irq;      // "7", "-1"
    QByteArray modes;    // "PCSPP,TRISTATE,EPP"
    QByteArray active;   // the holder: "lp0", "none"
};

inline void PutParport(const QString &root, int number, const ProcEntry &entry)
{
    const QString name = "parport" + QString::number(number);
    const std::pair<const char *, const QByteArray &> files[] = {
        {"base-addr", entry.baseAddr}, {"irq", entry.irq}, {"modes", entry.modes}, {"devices/active", entry.active}};
    for (const auto &[file, text] : files)
        if (!text.isNull())
            Put(root, ProcPort(name, file), text + "\n");
}

// The kernel's claims of I/O ranges (/proc/ioports) on the machine below:
// its ports, and a keyboard controller, in PCI bus windows.
inline const QByteArray kTwoPortIoports = "0000-0cf7 : PCI Bus 0000:00\n"
                                          "  0060-0060 : keyboard\n"
                                          "  0064-0064 : keyboard\n"
                                          "  0378-037a : parport0\n"
                                          "0cf8-0cff : PCI conf1\n"
                                          "0d00-ffff : PCI Bus 0000:00\n"
                                          "  dc00-dc02 : parport1\n";

// A machine with the mainboard's port at 888 (378h) and a PCIe card at 56320
// (DC00h) whose ECP registers (base_hi) sit elsewhere, at 55296 (D800h).
inline void MakeTwoPortMachine(const QString &root)
{
    Put(root, "proc/ioports", kTwoPortIoports);
    Put(root, "proc/sys/dev/parport/default/timeslice", "200\n");
    PutParport(root, 0, {"888\t1912"});
    PutParport(root, 1, {"56320\t55296"});
    Put(root, "dev/parport0", "");
    Put(root, "dev/parport1", "");
    Put(root, "dev/null", "");
}

// Every call, in order, into one log; a port's keeper thread writes to it too.
class CallLog
{
public:
    CallLog &operator<<(const QString &entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries << entry;
        return *this;
    }
    QStringList All() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    QStringList Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_entries, {});
    }
    void clear() { Take(); }

private:
    mutable std::mutex m_mutex;
    QStringList m_entries;
};

// Records every call into one shared log, in order.
class FakeRaw : public RawPorts
{
public:
    explicit FakeRaw(CallLog &log, bool allowed)
        : m_log(log),
          m_allowed(allowed)
    {
    }
    bool Grant(uint16_t first, unsigned count) override
    {
        m_log << QString("ioperm %1 %2 on").arg(Hex(first)).arg(count);
        if (!m_allowed)
            errno = EPERM;
        return m_allowed;
    }
    void Revoke(uint16_t first, unsigned count) override
    {
        m_log << QString("ioperm %1 %2 off").arg(Hex(first)).arg(count);
    }
    uint8_t In(uint16_t port) override
    {
        m_log << "in " + Hex(port);
        return uint8_t(port); // recognisable
    }
    void Out(uint16_t port, uint8_t value) override { m_log << QString("out %1 %2").arg(Hex(port), Hex(value)); }

private:
    CallLog &m_log;
    bool m_allowed;
};

// One port as the kernel's parport layer sees it: its registers, who has it
// claimed, and the procfs file that names the holder (devices/active). Like
// parport_claim_or_block, a claim waits while another claimant holds the
// port. Like parport_pc, a release saves the Command register (the driver's
// copy: bits 0-3 and the direction, bit 5) into the claimant's own state,
// and a claim writes it back; a claimant's first claim (a newly opened file)
// starts from 0Ch. The Data latch is the port's alone.
class FakeParport
{
public:
    struct Claimant
    {
        bool registered = false;
        uint8_t savedControl = 0x0C;
    };

    explicit FakeParport(QString activeFile = {})
        : m_activeFile(std::move(activeFile))
    {
        ShowHolder("none");
    }

    // Waits for the port at most `bound`; false when it stays held.
    bool Claim(Claimant &who, std::chrono::milliseconds bound = std::chrono::hours(24))
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        const bool got = m_changed.wait_for(lock, bound, [&] { return !m_owner || m_owner == &who; });
        --m_waiting;
        if (!got)
            return false;
        m_owner = &who;
        if (!who.registered) {
            who.registered = true;
            who.savedControl = 0x0C;
        }
        m_control = who.savedControl;
        ShowHolder("holder");
        return true;
    }
    void Release(Claimant &who)
    {
        std::lock_guard lock(m_mutex);
        if (m_owner != &who)
            return;
        who.savedControl = m_control;
        m_owner = nullptr;
        ShowHolder("none");
        m_changed.notify_all();
    }
    void HideHolder()
    {
        std::lock_guard lock(m_mutex);
        ShowHolder("none");
    }
    // Claims that wait for the port now.
    int Waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    // The registers, as the claimant sees them through ppdev.
    uint8_t Data() const
    {
        std::lock_guard lock(m_mutex);
        return Reverse() ? 0xFF : m_data; // input lines float high
    }
    void SetData(uint8_t value)
    {
        std::lock_guard lock(m_mutex);
        m_data = value;
    }
    uint8_t Status() const
    {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    void SetStatus(uint8_t value)
    {
        std::lock_guard lock(m_mutex);
        m_status = value;
    }
    // PPRCONTROL: the driver's copy of bits 0-3.
    uint8_t Control() const
    {
        std::lock_guard lock(m_mutex);
        return m_control & 0x0F;
    }
    // PPWCONTROL: bits 0-3; bit 5 reverses the data lines, clearing it does not
    // turn them back.
    void WriteControl(uint8_t value)
    {
        std::lock_guard lock(m_mutex);
        m_control = uint8_t((m_control & 0xF0) | (value & 0x0F) | (value & 0x20));
    }
    // PPDATADIR.
    void SetReverse(bool reverse)
    {
        std::lock_guard lock(m_mutex);
        m_control = uint8_t(reverse ? m_control | 0x20 : m_control & ~0x20);
    }
    bool DataReversed() const
    {
        std::lock_guard lock(m_mutex);
        return Reverse();
    }
    // The port's interrupts, as ppdev counts them for the claimant: raised,
    // waited for (poll) and taken with PPCLRIRQ.
    void Interrupt(int count = 1)
    {
        std::lock_guard lock(m_mutex);
        m_interrupts += count;
        m_changed.notify_all();
    }
    bool WaitForInterrupt(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, wait, [this] { return m_interrupts > 0; });
    }
    int TakeInterrupts()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_interrupts, 0);
    }

private:
    bool Reverse() const { return (m_control & 0x20) != 0; }
    void ShowHolder(const char *name)
    {
        if (!m_activeFile.isEmpty())
            Put(m_activeFile, {}, QByteArray(name) + "\n");
    }

    QString m_activeFile;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    const Claimant *m_owner = nullptr;
    int m_waiting = 0;
    uint8_t m_data = 0;
    uint8_t m_control = 0x0C;
    uint8_t m_status = 0x7F;
    int m_interrupts = 0;
};

// One open /dev/parportN: records each ioctl and answers like ppdev over
// parport_pc.
class FakeDevice : public ParportDevice, private FakeParport::Claimant
{
public:
    FakeDevice(CallLog &log, QString name, int claimError, FakeParport &port)
        : m_log(log),
          m_name(std::move(name)),
          m_claimError(claimError),
          m_port(port)
    {
    }
    ~FakeDevice() override
    {
        m_port.Release(*this); // the kernel releases at close
        m_log << "close " + m_name;
    }

    int Claim(std::chrono::milliseconds bound) override
    {
        if (m_claimError == kelvanto::hw::kClaimUnbounded) { // no time limit: the kernel is never asked
            m_log << "claim without a time limit not made";
            errno = m_claimError;
            return -1;
        }
        m_log << "PPCLAIM";
        if (m_claimError) {
            errno = m_claimError;
            return -1;
        }
        if (!m_port.Claim(*this, bound)) {
            errno = EINTR;
            return -1;
        }
        m_claimed = true;
        return 0;
    }

    bool WaitForInterrupt(std::chrono::milliseconds wait) override
    {
        m_log << "poll";
        return m_port.WaitForInterrupt(wait);
    }

    int Ioctl(unsigned long request, void *arg) override
    {
        auto *byte = static_cast<unsigned char *>(arg);
        if (!m_claimed) { // ppdev: everything else wants the port claimed
            m_log << "unclaimed ioctl";
            errno = EINVAL;
            return -1;
        }
        switch (request) {
        case PPRELEASE:
            m_log << "PPRELEASE";
            m_claimed = false;
            m_port.Release(*this);
            return 0;
        case PPRDATA:
            m_log << "PPRDATA";
            *byte = m_port.Data();
            return 0;
        case PPWDATA:
            m_log << "PPWDATA " + Hex(*byte);
            m_port.SetData(*byte);
            return 0;
        case PPRSTATUS:
            m_log << "PPRSTATUS";
            *byte = m_port.Status();
            return 0;
        case PPRCONTROL:
            m_log << "PPRCONTROL";
            *byte = m_port.Control();
            return 0;
        case PPWCONTROL:
            m_log << "PPWCONTROL " + Hex(*byte);
            m_port.WriteControl(*byte);
            return 0;
        case PPDATADIR: {
            const int mode = *static_cast<int *>(arg);
            m_log << QString("PPDATADIR %1").arg(mode);
            m_port.SetReverse(mode != 0);
            return 0;
        }
        case PPCLRIRQ:
            m_log << "PPCLRIRQ";
            *static_cast<int *>(arg) = m_port.TakeInterrupts();
            return 0;
        }
        m_log << "unexpected ioctl";
        errno = EINVAL;
        return -1;
    }

private:
    CallLog &m_log;
    QString m_name;
    int m_claimError;
    FakeParport &m_port;
    std::atomic<bool> m_claimed = false;
};

// Another program with the same port open through ppdev.
class OtherProgram : private FakeParport::Claimant
{
public:
    explicit OtherProgram(FakeParport &port)
        : m_port(port)
    {
    }
    ~OtherProgram() { Release(); }
    // False when the port stays held for ten seconds: a test gone wrong.
    bool Claim() { return m_port.Claim(*this, std::chrono::seconds(10)); }
    // As if it took the port just after we looked at devices/active.
    bool ClaimUnseen()
    {
        const bool claimed = Claim();
        m_port.HideHolder();
        return claimed;
    }
    void Release() { m_port.Release(*this); }

private:
    FakeParport &m_port;
};

// Opens the paths it was told of; others fail as an unreadable device would.
// Devices of one path share one port.
class FakeOpener : public DeviceOpener
{
public:
    explicit FakeOpener(CallLog &log)
        : m_log(log)
    {
    }

    void Allow(const QString &path, int claimError = 0)
    {
        m_allowed[path] = claimError;
        Port(path);
    }
    // The port behind root/dev/parportN, which shows its holder in
    // root/proc/sys/dev/parport/parportN/devices/active.
    FakeParport &Port(const QString &path)
    {
        auto &port = m_ports[path];
        if (!port) {
            const QString name = QFileInfo(path).fileName();
            const QString root = QFileInfo(path).path().chopped(4); // less "/dev"
            port = std::make_unique<FakeParport>(root + "/proc/sys/dev/parport/" + name + "/devices/active");
        }
        return *port;
    }

    std::unique_ptr<ParportDevice> Open(const std::string &path) override
    {
        const QString name = QString::fromStdString(path);
        m_log << "open " + name;
        const auto it = m_allowed.find(name);
        if (it == m_allowed.end()) {
            errno = EACCES;
            return nullptr;
        }
        return std::make_unique<FakeDevice>(m_log, name, it->second, Port(name));
    }

private:
    CallLog &m_log;
    std::map<QString, int> m_allowed;
    std::map<QString, std::unique_ptr<FakeParport>> m_ports;
};

// A steady clock that moves only when the test says.
class FakeClock
{
public:
    std::chrono::steady_clock::time_point Now() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m_now.load()));
    }
    void Advance(std::chrono::milliseconds by) { m_now += std::chrono::nanoseconds(by).count(); }
    std::function<std::chrono::steady_clock::time_point()> Function()
    {
        return [this] { return Now(); };
    }

private:
    std::atomic<int64_t> m_now{std::chrono::nanoseconds(std::chrono::hours(1)).count()};
};

// Routes with the library's own timing over a machine tree in a temporary
// folder, and what they said: for tests that list and reach ports, not of
// the claim keeper's timing (see Rig).
struct Machine
{
    QTemporaryDir dir;
    CallLog log;
    FakeRaw raw;
    FakeOpener opener{log};
    QStringList said;
    kelvanto::hw::PortRoutes routes;

    explicit Machine(bool rawAllowed)
        : raw(log, rawAllowed),
          routes(dir.path().toStdString(), &raw, opener,
                 [this](const std::string &m) { said << QString::fromStdString(m); })
    {
    }
    QString Path(const QString &relative) const { return dir.path() + "/" + relative; }
};

// What a test of PortRoutes holds: a machine tree in a temporary folder, the
// fakes, and what the routes said.
struct Rig
{
    QTemporaryDir dir;
    CallLog log;
    QStringList messages;
    FakeClock clock;
    std::unique_ptr<FakeRaw> raw;
    std::unique_ptr<FakeOpener> opener;
    std::unique_ptr<kelvanto::hw::PortRoutes> routes;

    // Routes over the tree, raw I/O allowed or not, by the fake clock unless
    // told another.
    void Make(bool rawAllowed, kelvanto::hw::ClaimTiming timing, kelvanto::hw::PortRoutes::Clock now = {})
    {
        raw = std::make_unique<FakeRaw>(log, rawAllowed);
        routes = std::make_unique<kelvanto::hw::PortRoutes>(
            dir.path().toStdString(), raw.get(), *opener,
            [this](const std::string &m) { messages << QString::fromStdString(m); }, timing,
            now ? now : clock.Function());
    }
};

} // namespace hwtest
