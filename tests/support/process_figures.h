#pragma once

// Figures of the running process (a benchmark's, a soak's), read from the
// kernel and the C library.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

// User and system time the process has used so far.
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory now, in MiB.
inline double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// Bytes the heap holds for the program now, in MiB: unlike resident memory,
// not blurred by what the allocator keeps for later.
inline double heapInUseMiB()
{
    return double(mallinfo2().uordblks) / (1 << 20);
}

// Runs the event loop for this long, as an idle application would.
inline void waitWithEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
