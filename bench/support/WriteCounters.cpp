/*
 * Reads the thread's CPU clock, SQLite's count of written cache pages and callgrind's counters,
 * keeping no state of its own between calls.
 */
#include "support/WriteCounters.h"

#include <sqlite3.h>
#include <valgrind/callgrind.h>

#include <ctime>

namespace WriteCounters {

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

qint64 pagesWritten(sqlite3* db)
{
    int current = 0;
    int highest = 0;
    // The last argument resets SQLite's counter, so the next call counts from here; -1 marks a
    // failed query.
    if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 1) != SQLITE_OK) {
        return -1;
    }
    return current;
}

void startCounting()
{
    // Zeroing first keeps earlier counts out of the part that stopCounting dumps.
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
}

void stopCounting(const QByteArray& part)
{
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(part.constData());
}

} // namespace WriteCounters
