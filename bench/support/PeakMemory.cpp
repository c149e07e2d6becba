/*
 * Takes the process's memory figures from Linux's /proc, in MiB: the peak the kernel keeps, and an
 * anonymous peak that a background thread samples until its owner is destroyed.
 */
#include "support/PeakMemory.h"

#include <malloc.h>

#include <chrono>

#include <QByteArray>
#include <QFile>

namespace {

double statusMiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            // The kernel reports kB: "VmRSS:   204800 kB" is cut down to 204800 and gives 200 MiB.
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

} // namespace

namespace PeakMemory {

double reset()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
    return statusMiB("VmRSS");
}

double peakMiB()
{
    return statusMiB("VmHWM");
}

// The thread is declared after both atomics, so they are ready before it starts to use them.
AnonymousPeak::AnonymousPeak()
    : m_peak(statusMiB("RssAnon"))
    , m_thread([this]() {
        while (!m_stop.load()) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    })
{
}

AnonymousPeak::~AnonymousPeak()
{
    m_stop = true;
    m_thread.join();
}

void AnonymousPeak::reset()
{
    m_peak = statusMiB("RssAnon");
}

void AnonymousPeak::sample()
{
    const double now = statusMiB("RssAnon");
    double seen = m_peak.load();
    // A failed exchange reloads `seen`, so the loop ends once the stored peak is at least `now`.
    while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
    }
}

} // namespace PeakMemory
