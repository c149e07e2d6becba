/*
 * Tells whether everything written since a kept result is known, and if so lists it row by row.
 * The stamp rules out other connections and schema changes, then the journal supplies the rows,
 * whose values Columns finds by name.
 */
#include "services/alerts/WrittenRows.h"

namespace WrittenRows {

const QStringList& followedTables()
{
    static const QStringList tables { QStringLiteral("attendance_records"),
        QStringLiteral("student_notes"),
        QStringLiteral("grades"),
        QStringLiteral("alert_events") };
    return tables;
}

std::optional<QList<RowChange>> since(Database& db, const DataStamp& then, qint64 position)
{
    const DataStamp now = db.stamp();
    if (now.connection != then.connection || now.dataVersion != then.dataVersion
        || now.schemaVersion != then.schemaVersion) {
        return std::nullopt;
    }
    std::optional<JournalChanges> journal = db.changesSince(position);
    // Every row the connection wrote since must be in the journal.
    if (!journal || journal->rows < now.changes - then.changes) {
        // If the connection's count went from 100 to 103 but the journal saw 2 rows, one write is
        // unknown and the answer is none.
        return std::nullopt;
    }
    QList<RowChange> out;
    for (RowChange& change : journal->changes) {
        if (change.table != QLatin1String("sync_outbox") && change.table != QLatin1String("sync_state")) {
            out.append(std::move(change));
        }
    }
    return out;
}

QVariant Columns::valueOf(const RowChange& change, const QString& column, bool after)
{
    // The columns as the journal lists them: the schema is as it was then.
    auto found = m_columns.constFind(change.table);
    if (found == m_columns.constEnd()) {
        found = m_columns.insert(change.table, m_db.columns(change.table));
    }
    const qsizetype index = found->indexOf(column);
    const QVariantList& values = after ? change.after : change.before;
    // A column the table lacks gives index -1, and so a null value rather than a failure.
    return index >= 0 && index < values.size() ? values.at(index) : QVariant();
}

} // namespace WrittenRows
