#pragma once

#include <QByteArray>
#include <QtGlobal>

struct sqlite3;

// What a write cost on the thread and the connection that ran it, in figures another
// program's load moves less than the elapsed time: the processor time of the thread,
// the pages the connection wrote (to the log, at its commits and when its cache
// spilled) and, under callgrind, the instructions of every thread.
namespace WriteCounters {

// The processor time the calling thread has used so far, in seconds.
double threadCpuSeconds();

// The pages `db` has written since the last call (the first call counts from its opening).
qint64 pagesWritten(sqlite3* db);

// Under `valgrind --tool=callgrind --instr-atstart=no`, the instructions run between
// `startCounting` and `stopCounting` are collected and written as a profile part named
// `part` (callgrind_annotate gives each part's total); elsewhere both do nothing.
void startCounting();
void stopCounting(const QByteArray& part);

} // namespace WriteCounters
