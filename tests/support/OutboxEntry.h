#pragma once

#include <ostream>

#include <QString>

// One row of sync_outbox, comparable and printable in test failures.
struct OutboxEntry
{
    QString entity;
    QString recordId;
    QString op;
    qint64 seq;

    bool operator==(const OutboxEntry&) const = default;
};

inline void PrintTo(const OutboxEntry& e, std::ostream* os)
{
    *os << "(" << e.entity.toStdString() << ", " << e.recordId.toStdString() << ", " << e.op.toStdString() << ", "
        << e.seq << ")";
}
