#pragma once

#include <QMap>
#include <QString>

#include "services/join/JoinService.h"

class Database;

namespace JoinPlainWrites {

// What the join of the whole computer writes, by plain statements in one transaction:
// the server's rows, each reference moved from a local record onto its server twin, the
// local duplicates deleted, the local records marked and the queued records put in the
// outbox, with the join's checks (every matched server record is there). Throws on a
// failed check or statement, the transaction rolled back.
void write(Database& db, const JoinSnapshot& snapshot, const JoinService::Work& work, const QString& serverURL);

// A table's content seen whole: its row count and a sum of one hash per row, the same
// whatever order the rows were written in.
struct TableDigest
{
    qint64 rows = 0;
    quint64 sum = 0;
    friend bool operator==(const TableDigest&, const TableDigest&) = default;
};
using Digest = QMap<QString, TableDigest>;

// The digest of every table of the file.
Digest digestOf(Database& db);
// The tables whose digests differ, with both row counts ("grades 120/118"); empty when equal.
QStringList differences(const Digest& a, const Digest& b);

} // namespace JoinPlainWrites
