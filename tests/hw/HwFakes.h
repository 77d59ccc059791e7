// Stand-ins for the system under PortRoutes: a machine tree in a temporary
// folder, raw port I/O that only records, and ppdev devices that record each
// ioctl and answer like the kernel's parport_pc would. Nothing here reaches
// a real port or device.
#pragma once

#include "PortRoutes.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <map>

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
    const QString path = root + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

// A machine with the mainboard's port at 888 (378h) and a PCIe card at 56320
// (DC00h) whose ECP registers (base_hi) sit elsewhere, at 55296 (D800h).
inline void MakeTwoPortMachine(const QString &root)
{
    Put(root, "proc/sys/dev/parport/default/timeslice", "200\n");
    Put(root, "proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
    Put(root, "proc/sys/dev/parport/parport1/base-addr", "56320\t55296\n");
    Put(root, "dev/parport0", "");
    Put(root, "dev/parport1", "");
    Put(root, "dev/null", "");
}

// Records every call into one shared log, in order.
class FakeRaw : public RawPorts {
public:
    explicit FakeRaw(QStringList &log, bool allowed) : m_log(log), m_allowed(allowed) {}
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
    QStringList &m_log;
    bool m_allowed;
};

// One open /dev/parportN, answering like parport_pc: PPRCONTROL gives the
// kernel's copy of bits 0-3, PPWCONTROL keeps bits 0-3 (and reverses the data
// lines on bit 5, never forwards them), the claim leaves Command at 0Ch.
class FakeDevice : public ParportDevice {
public:
    FakeDevice(QStringList &log, QString name, int claimError) : m_log(log), m_name(std::move(name)), m_claimError(claimError) {}
    ~FakeDevice() override { m_log << "close " + m_name; }

    int Ioctl(unsigned long request, void *arg) override
    {
        auto *byte = static_cast<unsigned char *>(arg);
        if (request == PPCLAIM) {
            m_log << "PPCLAIM";
            if (m_claimError) {
                errno = m_claimError;
                return -1;
            }
            claimed = true;
            control = 0x0C;
            return 0;
        }
        if (!claimed) { // ppdev: everything else wants the port claimed
            m_log << "unclaimed ioctl";
            errno = EINVAL;
            return -1;
        }
        switch (request) {
        case PPRELEASE: m_log << "PPRELEASE"; claimed = false; return 0;
        case PPRDATA: m_log << "PPRDATA"; *byte = reverse ? 0xFF : data; return 0;
        case PPWDATA: m_log << "PPWDATA " + Hex(*byte); data = *byte; return 0;
        case PPRSTATUS: m_log << "PPRSTATUS"; *byte = status; return 0;
        case PPRCONTROL: m_log << "PPRCONTROL"; *byte = control & 0x0F; return 0;
        case PPWCONTROL:
            m_log << "PPWCONTROL " + Hex(*byte);
            if (*byte & 0x20)
                reverse = true;
            control = uint8_t((control & 0xF0) | (*byte & 0x0F));
            return 0;
        case PPDATADIR: {
            const int mode = *static_cast<int *>(arg);
            m_log << QString("PPDATADIR %1").arg(mode);
            reverse = mode != 0;
            return 0;
        }
        }
        m_log << "unexpected ioctl";
        errno = EINVAL;
        return -1;
    }

    bool claimed = false;
    bool reverse = false;
    uint8_t data = 0;
    uint8_t control = 0;
    uint8_t status = 0x7F;

private:
    QStringList &m_log;
    QString m_name;
    int m_claimError;
};

// Opens the paths it was told of; others fail as an unreadable device would.
class FakeOpener : public DeviceOpener {
public:
    explicit FakeOpener(QStringList &log) : m_log(log) {}

    void Allow(const QString &path, int claimError = 0) { m_allowed[path] = claimError; }

    std::unique_ptr<ParportDevice> Open(const std::string &path) override
    {
        const QString name = QString::fromStdString(path);
        m_log << "open " + name;
        const auto it = m_allowed.find(name);
        if (it == m_allowed.end()) {
            errno = EACCES;
            return nullptr;
        }
        auto device = std::make_unique<FakeDevice>(m_log, name, it->second);
        last = device.get();
        return device;
    }

    FakeDevice *last = nullptr;

private:
    QStringList &m_log;
    std::map<QString, int> m_allowed;
};

} // namespace hwtest
