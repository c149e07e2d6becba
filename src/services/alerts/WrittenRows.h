#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QStringList>

#include "db/Database.h"

// What was written to the file since a kept result was read, when all of it is known.
namespace WrittenRows {

// The tables whose rows belong to one student or one evaluation and that the alerts
// follow row by row (the journal keeps their columns).
const QStringList& followedTables();

// Inside a job on the queue: the rows written through `db`'s connection since the
// file stood at `then` and the journal at `position`, the sync bookkeeping that the
// tables' triggers write left out; none when something else may have changed (another
// connection's commit, the schema, rows the journal did not see).
std::optional<QList<RowChange>> since(Database& db, const DataStamp& then, qint64 position);

// The values of journaled rows by column name, the tables' columns asked once.
class Columns
{
public:
    explicit Columns(Database& db)
        : m_db(db)
    {
    }
    // The value of `column` before or after the change (null when the row has none).
    QVariant valueOf(const RowChange& change, const QString& column, bool after);

private:
    Database& m_db;
    QHash<QString, QStringList> m_columns;
};

} // namespace WrittenRows
