// One figure of this process from /proc/self/status, in kB: "VmRSS" (resident
// now) or "VmHWM" (the peak so far); -1 when the kernel does not say. Shared
// by the benchmark and the soak run, which both measure memory.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline long ProcStatusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = field + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    return -1;
}
