/*
 * Reads a stored pull reply piece by piece and either writes it to the database or builds it in
 * memory as ServerChanges. apply hands deletions to the Applier first, then goes through the
 * tables in the order of SyncTables::all(), sending rows in batches and links parent by parent,
 * and ends with finish. Its memory use is bounded by batches and a limited page cache, whereas
 * changes holds the whole result at once. Both carry along the numbers as sent, keyed by table,
 * record id and column.
 */
#include "services/sync/PullReplyFile.h"

#include <QFileInfo>

#include "db/Database.h"
#include "services/sync/PullReplyJson.h"
#include "services/sync/SyncColumnRules.h"
#include "services/sync/SyncTables.h"

using namespace PullReplyJson;

namespace {

// A large reply's rows pass through the connection's page cache once: while they are
// written, the cache keeps at most this many KiB of pages, so that the memory a pull
// takes stays the same whatever the size of the school; the connection's own size comes
// back after. A small reply leaves the cache (and what it holds for the screens) alone.
constexpr qint64 largeReplyBytes = qint64(64) * 1024 * 1024;
constexpr qint64 cacheWhileLargeKiB = 131072;

// Limits the page cache for the lifetime of the object and restores the former setting in the
// destructor, so an exception during the apply restores it too. Copying is disabled because a
// second object would restore the setting again.
class SmallerCache
{
public:
    SmallerCache(Database& db, qint64 replyBytes)
        : m_db(db)
    {
        if (replyBytes < largeReplyBytes) {
            return;
        }
        m_kept = db.fetchValue(QStringLiteral("PRAGMA cache_size")).toLongLong();
        // SQLite reads a negative cache_size as KiB and a positive one as a number of pages. A
        // setting of -200000 is lowered to -131072 and -65536 stays, being smaller already; a page
        // count is replaced without converting it.
        if (m_kept >= 0 || -m_kept > cacheWhileLargeKiB) {
            db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheWhileLargeKiB));
            m_restore = true;
        }
    }
    ~SmallerCache()
    {
        if (m_restore) {
            try {
                // The kept value goes back with its sign, so a page count returns as a page count.
                m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_kept));
            } catch (...) {
                // The connection keeps the smaller cache; it fills as pages are read.
            }
        }
    }
    SmallerCache(const SmallerCache&) = delete;
    SmallerCache& operator=(const SmallerCache&) = delete;

private:
    Database& m_db;
    qint64 m_kept = 0;
    bool m_restore = false;
};

} // namespace

SyncExchange::ApplyResult PullReplyFile::apply(
    Database& db, std::optional<qint64> cursor, bool full, const std::optional<QJsonObject>& caller) const
{
    // Declared before the applier and therefore destroyed after it, so the limit covers the
    // applier's whole life.
    const SmallerCache cache(db, QFileInfo(m_path).size());
    SyncExchange::Applier applier(db, full, false, {});
    QHash<QString, QString> numbers;
    // Passed by address: the map is filled later, before each writeRows, with the numbers of that
    // batch.
    applier.setNumbersAsSent(&numbers);
    // The callback gives the ids of the rows this same reply carries for a table, in canonical
    // form so that different spellings of one id match. Only the id member of each row is read,
    // and a table without rows gives an empty set.
    applier.deleteRecords(readDeleted(), [this](const QString& table) {
        QSet<QString> ids;
        if (m_rows.contains(table)) {
            readRowMembers(table, { QStringLiteral("id") }, [&ids](const QList<QJsonValue>& values) {
                if (values.at(0).isString()) {
                    ids.insert(SyncColumnRules::canonicalId(values.at(0).toString()));
                }
            });
        }
        return ids;
    });
    for (const SyncTable& table : SyncTables::all()) {
        if (table.importRule.isPivot()) {
            const auto found = m_pivots.constFind(table.name);
            if (found == m_pivots.constEnd()) {
                continue;
            }
            const Member& member = found.value();
            readChildren(
                member.offset, [&](const QString& parent, qint32 index, QJsonValue value, QHash<QString, QString>) {
                    // Skips a value that is not an array, a superseded entry, and a parent listed
                    // in the member's own parents.
                    if (!value.isArray() || isSuperseded(member, index) || member.parents.contains(parent)) {
                        return;
                    }
                    applier.writeLinks(table, parent, objectsOf(value));
                });
            continue;
        }
        const auto found = m_rows.constFind(table.name);
        if (found == m_rows.constEnd()) {
            continue;
        }
        const Member& member = found.value();
        QList<QJsonObject> batch;
        batch.reserve(batchRows);
        readChildren(member.offset, [&](const QString&, qint32 index, QJsonValue value, QHash<QString, QString> sent) {
            if (isSuperseded(member, index)) {
                return;
            }
            QJsonObject row = value.toObject();
            if (!sent.isEmpty()) {
                const QString id = row.value(QLatin1String("id")).toString();
                for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
                    // Must be entered before the row is moved into the batch, and under the id as
                    // the row spells it.
                    numbers.insert(ServerChanges::numberKey(table.name, id, it.key()), it.value());
                }
            }
            batch.append(std::move(row));
            // A full batch is written at once and its numbers dropped with it, so neither grows
            // with the table. A table of two full batches and one more row gives three writes, the
            // last one after the loop.
            if (batch.size() == batchRows) {
                applier.writeRows(table, batch);
                batch.clear();
                numbers.clear();
            }
        });
        if (!batch.isEmpty()) {
            applier.writeRows(table, batch);
            numbers.clear();
        }
        // Runs once for each table the reply has rows for, even when all of them were superseded
        // and nothing was written.
        applier.endRows(table);
    }
    return applier.finish(m_unreadable, cursor, caller);
}

ServerChanges PullReplyFile::changes() const
{
    ServerChanges out;
    out.unreadable = m_unreadable;
    out.deleted = readDeleted();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // The subscript creates the entry, so a table present in the reply without rows still
        // appears, with an empty list.
        QList<QJsonObject>& list = out.rows[it.key()];
        const QString& table = it.key();
        readChildren(it.value().offset,
            [&list, &out, &table](const QString&, qint32, QJsonValue value, QHash<QString, QString> sent) {
                QJsonObject row = value.toObject();
                if (!sent.isEmpty()) {
                    const QString id = row.value(QLatin1String("id")).toString();
                    for (auto n = sent.cbegin(); n != sent.cend(); ++n) {
                        out.numbersAsSent.insert(ServerChanges::numberKey(table, id, n.key()), n.value());
                    }
                }
                list.append(std::move(row));
            });
    }
    for (auto it = m_pivots.cbegin(); it != m_pivots.cend(); ++it) {
        QHash<QString, QList<QJsonObject>>& parents = out.pivots[it.key()];
        const Member& member = it.value();
        readChildren(member.offset,
            [&parents, &member](const QString& parent, qint32 index, QJsonValue value, QHash<QString, QString>) {
                // The same conditions as in apply, so both ways of reading the reply accept the
                // same links.
                if (value.isArray() && !isSuperseded(member, index) && !member.parents.contains(parent)) {
                    parents.insert(parent, objectsOf(value));
                }
            });
    }
    return out;
}
