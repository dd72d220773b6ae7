#pragma once

// The machine's load beside a benchmark's figures: a time means little without it.

#include <QFile>
#include <QIODevice>

// The one-minute load average, from /proc/loadavg; -1 where it cannot be read.
inline double load_average() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const double load = file.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? load : -1;
}
