// The resident memory of the bench's own process, from /proc/self.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); -1 when unreadable.
inline qint64 status_kb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The resident memory in megabytes (0 when unreadable).
inline double resident_mb()
{
    const qint64 kb = status_kb("VmRSS");
    return kb < 0 ? 0 : kb / 1024.0;
}

// Resets the peak ("VmHWM") to the current resident memory.
inline void reset_peak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}
