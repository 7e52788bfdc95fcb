#pragma once

#include <QFile>
#include <QString>

// The load average over 1, 5 and 15 minutes, as the kernel gives it, for the line each table
// of the benchmark prints: a figure is worth as much as the quiet of the machine it ran on.
inline QString load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readLine()).section(u' ', 0, 2);
}
