/*
 * Writes the server's changes into the local database, inside a transaction the caller holds.
 * apply() drives an Applier through a fixed order: deletions from children to parents, then link
 * sets and rows table by table, then finish(). The steps share one State: the pending outbox
 * entries that shield local changes, the kept statements, the savepoints and the result being
 * built. Each item is checked first and then run through attempt(), so one bad record is counted
 * and the others still go in. Those counts decide in finish() whether the cursor may advance. The
 * applying_pull flag is raised by the constructor and lowered by finish().
 */
#include <algorithm>
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>

#include "db/Database.h"
#include "db/Statement.h"
#include "services/sync/ApplyStatements.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/SyncColumnRules.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncReportCollector.h"
#include "services/sync/SyncRowCheck.h"
#include "services/sync/SyncTables.h"
#include "services/sync/SyncValues.h"

namespace SyncExchange {

namespace {

// The records with a pending outbox entry, read once when first asked: the apply itself
// never queues anything (its guard silences the triggers), so the set holds for the
// whole apply. An apply with nothing to write (most push corrections) never reads it.
class PendingOutbox
{
public:
    explicit PendingOutbox(Database& db)
        : m_db(db)
    {
    }
    // For a link table the id to ask for is the parent's, as in the outbox itself. A record found
    // here is left alone by the callers, whatever operation is queued for it.
    bool contains(const QString& table, const QString& id)
    {
        if (!m_loaded) {
            m_db.visitRows(
                QStringLiteral("SELECT entity, record_id FROM sync_outbox"), {}, [this](const RowValues& row) {
                    m_ids[row.textAt(0)].insert(row.textAt(1));
                    return true;
                });
            // Set only once the read has ended: a read that throws is done again at the next call,
            // and the sets absorb the ids inserted twice.
            m_loaded = true;
        }
        if (m_ids.isEmpty()) {
            return false;
        }
        const auto ids = m_ids.constFind(table);
        return ids != m_ids.constEnd() && ids->contains(id);
    }

private:
    Database& m_db;
    bool m_loaded = false;
    QHash<QString, QSet<QString>> m_ids; // table -> record ids
};

// Runs one item in its own savepoint; a failure rolls the item back and is counted,
// unless SQLite rolled the whole transaction back, which fails the apply.
// An item whose only write is one statement (`single`) needs no savepoint: SQLite
// undoes a failed statement by itself.
template <typename Work>
void attempt(ItemSavepoints& savepoints,
    SyncReportCollector& collector,
    ApplyResult& result,
    const QString& table,
    const std::optional<QString>& rowId,
    Work work,
    bool single = false)
{
    // Holds the item's report entry until its work has succeeded. It is folded in after the try
    // block, so an item that was rolled back leaves no line in the report.
    std::optional<SyncReportCollector::Pending> pending;
    try {
        if (single) {
            pending = work();
        } else {
            ItemSavepoint savepoint(savepoints);
            pending = work();
            // Reached only when the work returned normally; an exception skips it and leaves the
            // savepoint to undo the item.
            savepoint.release();
        }
    } catch (const std::exception&) {
        // A failure that took the whole transaction with it (a full disk, an I/O error)
        // ends the apply: going on would write the next rows outside the pull's transaction.
        if (!savepoints.db.isInTransaction()) {
            throw;
        }
        // In a delta, one entry here is enough for finish() to keep the old cursor. Deletions and
        // link sets pass no row id, so their failures are counted without being listed in
        // skippedIds.
        result.skips[table] += 1;
        if (rowId) {
            result.skippedIds[table].append(*rowId);
        }
        return;
    }
    if (pending) {
        collector.fold(*pending);
    }
}

// At most this many refused rows are named one by one in a report.
constexpr int namedNoticesLimit = 20;

// The rows with a change queued for the server that exist now, as "table:id" keys.
QSet<QString> queuedRows(Database& db)
{
    QSet<QString> out;
    for (const SyncTable& table : SyncTables::all()) {
        // The outbox names a link table's entries by their parent's id, which the join on t.id
        // below could not match to a row.
        if (table.importRule.isPivot()) {
            continue;
        }
        // The join is what makes the result useful twice: an entry whose row has gone drops out,
        // so a call before the deletions and one after them differ by exactly the rows lost in
        // between.
        db.visitRows(QStringLiteral("SELECT o.record_id FROM sync_outbox o JOIN %1 t ON t.id = o.record_id\n"
                                    "WHERE o.entity = ? AND o.op = 'upsert'")
                         .arg(quoted(table.name)),
            { table.name },
            [&out, &table](const RowValues& row) {
                out.insert(table.name + QLatin1Char(':') + row.textAt(0));
                return true;
            });
    }
    return out;
}

// The stored links as comparable texts.
QSet<QByteArray> linkSet(const QList<Row>& rows)
{
    QSet<QByteArray> out;
    for (const Row& row : rows) {
        // As set members the links compare without regard to their order. rowToDict() leaves blobs
        // out, so a difference in a blob alone would not show.
        out.insert(QJsonDocument(rowToDict(row)).toJson(QJsonDocument::Compact));
    }
    return out;
}

} // namespace

QVariant toDatabaseValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QVariant();
    case QJsonValue::Bool:
        return QVariant(qint64(value.toBool() ? 1 : 0));
    case QJsonValue::Double: {
        // Integers keep their exact 64-bit value: they never pass through a double.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong) {
            return QVariant(v.toLongLong());
        }
        return QVariant(value.toDouble());
    }
    case QJsonValue::String:
        return QVariant(value.toString());
    }
    return QVariant();
}

void upsertRow(Database& db, const SyncTable& table, const QJsonObject& row)
{
    // Makes an ApplyStatements for this one call, where an Applier keeps a single one for its
    // whole life. Neither the outbox nor the row check is consulted on this path.
    ApplyStatements(db).upsert(table, row);
}

void insertRow(Database& db, const QString& table, const QJsonObject& row)
{
    ApplyStatements(db).insert(table, row);
}

// What the steps of one application share. The database is held by reference and must outlive the
// Applier; keepIfRefused is copied, so the caller's set need not. `pending`, once loaded, is not
// read again.
struct Applier::State
{
    State(Database& database, bool isFull, bool isReverting, const QSet<QString>& keep)
        : db(database)
        , full(isFull)
        , reverting(isReverting)
        , keepIfRefused(keep)
        , pending(database)
        , statements(database)
        , savepoints(database)
        , collector(isReverting, isFull)
        , check(database)
    {
    }

    // Turns an item down before anything of it is written, so no savepoint is involved. The skip
    // is counted even past the limit on notices, because it is the count that holds the cursor;
    // refusedRows also runs on, to let finish() say how many were not named.
    void refuse(const QString& table, const QString& id, const QString& reason)
    {
        result.skips[table] += 1;
        result.skippedIds[table].append(id);
        if (++refusedRows <= namedNoticesLimit) {
            result.notices.append(recordName(table, id) + QStringLiteral(" non appliqué — ") + reason);
        }
    }

    Database& db;
    const bool full;
    const bool reverting;
    const QSet<QString> keepIfRefused;
    PendingOutbox pending;
    ApplyStatements statements;
    ItemSavepoints savepoints;
    ApplyResult result;
    SyncReportCollector collector;
    RowCheck check;
    qint64 refusedRows = 0;
    qint64 withoutId = 0; // rows of the current table without an id
};

Applier::Applier(Database& db, bool full, bool reverting, const QSet<QString>& keepIfRefused)
{
    // An UPDATE, so the row must already exist: without it no flag is raised and no error is
    // given. It has to come before the first write of the application.
    db.execute(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
    d = std::make_unique<State>(db, full, reverting, keepIfRefused);
}

// Defined here because unique_ptr needs the complete State to destroy it. It does not lower
// applying_pull: if finish() was not reached, the caller's rollback restores the former value.
Applier::~Applier() = default;

void Applier::setNumbersAsSent(const QHash<QString, QString>* texts)
{
    // Only the pointer is handed on, so the map must stay alive and in place until the last row is
    // written.
    d->check.setNumbersAsSent(texts);
}

// For each id the tests run from the cheapest reason to spare a record to the deletion itself, and
// the first that applies wins: also sent as a row, change pending, local-only, refused but to be
// kept, parent of a local-only record.
void Applier::deleteRecords(
    const QHash<QString, QStringList>& deleted, const std::function<QSet<QString>(const QString& table)>& sentRows)
{
    Database& db = d->db;
    State& s = *d;
    ApplyResult& result = s.result;
    SyncReportCollector& collector = s.collector;
    ItemSavepoints& savepoints = s.savepoints;
    ApplyStatements& statements = s.statements;
    const bool reverting = s.reverting;
    const QSet<QString>& keepIfRefused = s.keepIfRefused;
    const QList<SyncTable>& tables = SyncTables::all();
    const QString notes = QStringLiteral("student_notes");
    // Local changes not yet sent can still go with a parent the server deleted (a grade
    // typed under an evaluation removed on the server): they are named in the report.
    bool deletes = false;
    // Looks for one non-empty list, since a table may be named with no ids. Without any deletion
    // the outbox queries below are not run at all.
    for (auto it = deleted.begin(); it != deleted.end() && !deletes; ++it) {
        deletes = !it.value().isEmpty();
    }
    const bool outboxFilled = deletes
        && db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM sync_outbox WHERE op = 'upsert')")).toLongLong()
            != 0;
    const QSet<QString> queuedBefore = outboxFilled ? queuedRows(db) : QSet<QString>();

    // Deletions, children before their parents.
    for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
        const SyncTable& table = *t;
        if (table.importRule.isPivot()) {
            continue;
        }
        const auto ids = deleted.constFind(table.name);
        if (ids == deleted.constEnd()) {
            continue;
        }
        const QString name = quoted(table.name);
        // These ids must already be in canonical form, because they are compared with the
        // canonical id below. Otherwise a record written in two ways would be deleted and then
        // inserted again, without its children.
        const QSet<QString> sent = sentRows && !ids->isEmpty() ? sentRows(table.name) : QSet<QString>();
        for (const QString& sentId : ids.value()) {
            const QString id = SyncColumnRules::canonicalId(sentId);
            if (sent.contains(id)) {
                continue;
            }
            // The local change outlives the server's deletion and stays queued.
            if (s.pending.contains(table.name, id)) {
                continue;
            }
            // Student notes are exempt from this test and the next one: a local-only mark does not
            // spare them here.
            if (table.name != notes && LocalOnly::isLocalOnly(db, table.name, id)) {
                continue;
            }
            // When a refused push is being reverted, a record listed as "table:id" is not deleted.
            // It is marked local-only and reported as kept, and that mark makes later deletions
            // stop at the test above.
            if (reverting && table.name != notes && keepIfRefused.contains(table.name + QLatin1Char(':') + id)) {
                attempt(savepoints,
                    collector,
                    result,
                    table.name,
                    std::nullopt,
                    [&]() -> std::optional<SyncReportCollector::Pending> {
                        const bool exists
                            = db.fetchValue(
                                    QStringLiteral("SELECT EXISTS(SELECT 1 FROM %1 WHERE id = ?)").arg(name), { id })
                                  .toLongLong()
                            != 0;
                        // An empty return means success with nothing to report: here the row is
                        // already absent, so there is nothing to mark.
                        if (!exists) {
                            return std::nullopt;
                        }
                        LocalOnly::mark(db, table.name, { id });
                        return collector.describeKept(db, table.name, id, SyncReport::Section::keptRefused);
                    });
                continue;
            }
            // Deleting this parent would also take the local-only records beneath it. Nothing is
            // written in this branch; attempt() serves to count a failure while the report line is
            // made.
            if (LocalOnly::hasLocalOnlyDescendant(db, table.name, id)) {
                attempt(savepoints,
                    collector,
                    result,
                    table.name,
                    std::nullopt,
                    [&]() -> std::optional<SyncReportCollector::Pending> {
                        return collector.describeKept(db, table.name, id, SyncReport::Section::keptParent);
                    });
                continue;
            }
            attempt(savepoints,
                collector,
                result,
                table.name,
                std::nullopt,
                [&]() -> std::optional<SyncReportCollector::Pending> {
                    // Described before the DELETE, since the row and its children can no longer be
                    // read afterwards. If no row was deleted, the description is dropped.
                    SyncReportCollector::Pending described = collector.describeDeletion(db, table.name, id);
                    Statement& remove = statements.fixed(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(name));
                    remove.bindText(1, id);
                    remove.run();
                    if (db.changes() == 0) {
                        return std::nullopt;
                    }
                    return described;
                });
        }
    }

    // Records with a pending change were skipped above, so a queued row that has vanished went
    // with a parent. With "t:a" and "t:b" queued before and only "t:a" left, `lost` holds "t:b"
    // and table t is counted once.
    if (outboxFilled) {
        QSet<QString> lost = queuedBefore;
        lost.subtract(queuedRows(db));
        QMap<QString, int> byTable;
        for (const QString& key : lost) {
            // Takes the part before the first colon, which relies on table names containing none.
            // The QMap then puts the notices in table order.
            byTable[key.section(QLatin1Char(':'), 0, 0)] += 1;
        }
        for (auto it = byTable.begin(); it != byTable.end(); ++it) {
            result.notices.append(
                QStringLiteral("Modifications perdues avec leur parent, supprimé sur le serveur, avant leur envoi : ")
                + SyncReportRules::childText(it.key(), it.value()));
        }
    }
}

// Replaces all the links of one parent: the stored ones are deleted and the list inserted, so an
// empty list clears them. The set stands or falls as a whole, because writing part of it would
// lose links the server still has.
void Applier::writeLinks(const SyncTable& table, const QString& sentParentId, const QList<QJsonObject>& linkList)
{
    Database& db = d->db;
    State& s = *d;
    ApplyResult& result = s.result;
    SyncReportCollector& collector = s.collector;
    const QString name = quoted(table.name);
    const QString select = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(name, quoted(table.importRule.parent()));
    const QString remove = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(name, quoted(table.importRule.parent()));
    const QString parentId = SyncColumnRules::canonicalId(sentParentId);
    if (!SyncColumnRules::isIdentifier(parentId)) {
        s.refuse(table.name, parentId, QStringLiteral("identifiant mal formé"));
        return;
    }
    // Link changes are queued under the parent's id, so one pending entry protects the parent's
    // whole set in this table.
    if (s.pending.contains(table.name, parentId)) {
        return;
    }
    QList<QJsonObject> links = linkList;
    std::optional<QString> refusal;
    for (QJsonObject& link : links) {
        SyncColumnRules::canonicalIds(link);
        const QJsonValue parent = link.value(table.importRule.parent());
        // The DELETE below covers this parent only. A link naming another one would be added to a
        // set that was not cleared.
        if (parent != QJsonValue(parentId)) {
            refusal = QStringLiteral("un lien est rangé sous un autre parent (« %1 »)").arg(shownValue(parent));
        } else {
            refusal = s.check.fit(table.name, link, result.notices);
        }
        if (refusal) {
            break;
        }
    }
    // Nothing has been written yet, so the stored links stay as they were.
    if (refusal) {
        s.refuse(table.name, parentId, *refusal);
        return;
    }
    attempt(s.savepoints, collector, result, table.name, std::nullopt, [&]() {
        // Clearing and inserting touches rows even when the server sends the same links again.
        // Only the comparison of the contents before and after tells whether there is a change to
        // report.
        const QSet<QByteArray> before = linkSet(db.fetchAll(select, { parentId }));
        Statement& clear = s.statements.fixed(remove);
        clear.bindText(1, parentId);
        clear.run();
        for (const QJsonObject& link : links) {
            s.statements.insert(table.name, link);
        }
        const QSet<QByteArray> after = linkSet(db.fetchAll(select, { parentId }));
        return collector.describeLinkSet(db, table.name, parentId, before != after);
    });
}

// Takes each row through the same gates: a usable id, no pending local change, values the columns
// can hold, and only then the write in attempt(). A row that fails one is passed over and the loop
// goes on, so the rows before and after it are still written.
void Applier::writeRows(const SyncTable& table, const QList<QJsonObject>& list)
{
    Database& db = d->db;
    State& s = *d;
    ApplyResult& result = s.result;
    SyncReportCollector& collector = s.collector;
    ItemSavepoints& savepoints = s.savepoints;
    ApplyStatements& statements = s.statements;
    const bool full = s.full;
    const bool reverting = s.reverting;
    const QString select = QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(quoted(table.name));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject& incoming = list.at(i);
        const QJsonValue idValue = incoming.value(QLatin1String("id"));
        if (incoming.isEmpty() || !idValue.isString()) {
            // Without an id there is nothing to list in skippedIds. Such rows are counted apart
            // for endRows() and do not enter `skips`, so they do not hold the cursor.
            ++s.withoutId;
            continue;
        }
        const QString id = SyncColumnRules::canonicalId(idValue.toString());
        if (!SyncColumnRules::isIdentifier(id)) {
            s.refuse(table.name, id, QStringLiteral("identifiant mal formé"));
            continue;
        }
        // Tested on the canonical id, before any check of the values: a row that would not be
        // written anyway gives no refusal.
        if (s.pending.contains(table.name, id)) {
            continue;
        }
        // A copy, since the caller's list is const and canonicalIds() rewrites the ids in place.
        QJsonObject row = incoming;
        SyncColumnRules::canonicalIds(row);
        if (const auto refusal = s.check.fit(table.name, row, result.notices)) {
            s.refuse(table.name, id, *refusal);
            continue;
        }
        // A full snapshot only counts its rows: whether each one changed is not asked,
        // and a row of a table without a rule of its own is written by its one upsert.
        const bool counted = full && !reverting;
        // The two tables named here delete competing rows before their upsert. If that upsert
        // fails, only a savepoint can bring those rows back, so they never count as single.
        const bool single
            = counted && table.name != QLatin1String("year_level_groups") && table.name != QLatin1String("branches");
        attempt(
            savepoints,
            collector,
            result,
            table.name,
            id,
            [&]() {
                const std::optional<Row> before = counted ? std::nullopt : db.fetchOne(select, { id });
                if (table.name == QLatin1String("year_level_groups")) {
                    // Removes the other rows that hold the same year, branch and level under
                    // another id, so that the server's row takes their place. A row with a queued
                    // change is spared and stays beside it or makes the upsert fail, in which case
                    // the whole item is undone.
                    Statement& others = statements.fixed(
                        QStringLiteral("DELETE FROM year_level_groups\n"
                                       "WHERE year_id = ? AND branch = ? AND level = ? AND id <> ?\n"
                                       "  AND NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entity = "
                                       "'year_level_groups' AND o.record_id = year_level_groups.id)"));
                    bindJson(others, 1, row.value(QLatin1String("year_id")));
                    bindJson(others, 2, row.value(QLatin1String("branch")));
                    bindJson(others, 3, row.value(QLatin1String("level")));
                    others.bindText(4, id);
                    others.run();
                    // The DELETE above does not spare local-only rows, unlike the one for
                    // branches, so it can leave marks for rows that are gone. They are cleared in
                    // the same savepoint.
                    statements
                        .fixed(QStringLiteral("DELETE FROM local_only\n"
                                              "WHERE entity = 'year_level_groups' AND record_id NOT IN (SELECT id FROM "
                                              "year_level_groups)"))
                        .run();
                }
                if (table.name == QLatin1String("branches")) {
                    // Options are known by their number: the server's option takes the
                    // place of a local one of the same number under another id (a
                    // built-in one on a new computer), unless that one waits to be sent
                    // or is kept on this computer.
                    Statement& others = statements.fixed(
                        QStringLiteral("DELETE FROM branches WHERE number = ? AND id <> ?\n"
                                       "  AND NOT EXISTS (SELECT 1 FROM sync_outbox o WHERE o.entity = 'branches' AND "
                                       "o.record_id = branches.id)\n"
                                       "  AND NOT EXISTS (SELECT 1 FROM local_only l WHERE l.entity = 'branches' AND "
                                       "l.record_id = branches.id)"));
                    bindJson(others, 1, row.value(QLatin1String("number")));
                    others.bindText(2, id);
                    others.run();
                }
                // Has to follow the deletions above, which make room for this row under its own
                // id.
                statements.upsert(table, row);
                const std::optional<Row> after = counted ? std::nullopt : db.fetchOne(select, { id });
                // In a counted snapshot both reads were skipped and are empty, so `changed` is
                // false there. Otherwise a row is changed when it has just appeared or when any
                // stored value differs, which leaves out a row sent again unaltered.
                const bool changed = before.has_value() != after.has_value()
                    || (before && after && before->values() != after->values());
                return collector.describeRow(db, table.name, row, changed);
            },
            single);
    }
}

// Must be called once after the last writeRows() of a table, even when its rows came in several
// parts. Without the reset, the count would be added to the next table's and reported under that
// name.
void Applier::endRows(const SyncTable& table)
{
    if (d->withoutId > 0) {
        d->result.notices.append((d->withoutId < 2 ? QStringLiteral("%1 : %2 ligne sans identifiant ignorée")
                                                   : QStringLiteral("%1 : %2 lignes sans identifiant ignorées"))
                                     .arg(table.name, QString::number(d->withoutId)));
    }
    d->withoutId = 0;
}

// Closes the application and can be called only once, as the result is moved out. Everything it
// stores belongs to the caller's transaction, so cursor, caller facts and rows are committed or
// rolled back together.
ApplyResult Applier::finish(
    const QStringList& unreadable, std::optional<qint64> cursor, const std::optional<QJsonObject>& caller)
{
    Database& db = d->db;
    ApplyResult& result = d->result;
    const bool full = d->full;
    const qint64 refusedRows = d->refusedRows;
    // Sections the reader left out are named: the round does not look whole when it is not.
    for (const QString& section : unreadable) {
        result.notices.append(QStringLiteral("section « %1 » illisible — ignorée").arg(shownValue(section, 100)));
    }

    // With 23 refusals, 20 were named one by one and this line gives the other 3; with 21 it takes
    // the singular form.
    if (refusedRows > namedNoticesLimit) {
        result.notices.append(
            (refusedRows - namedNoticesLimit < 2 ? QStringLiteral("… et %1 autre ligne non appliquée")
                                                 : QStringLiteral("… et %1 autres lignes non appliquées"))
                .arg(refusedRows - namedNoticesLimit));
    }

    // A section the reader left out is named once, with the delta it came in: it does not
    // hold the cursor, which would only bring the same section back at every round.
    if (cursor && (full || result.skips.isEmpty())) {
        // In a delta, any skipped item leaves the old cursor in place, so the next pull asks from
        // the same point again. A full snapshot moves it regardless. `skips` must hold no zero
        // entries for this test to work: an entry is created only when it is incremented.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('cursor', ?)"),
            { QString::number(*cursor) });
        if (full) {
            // Goes together with the cursor: a full application that was given none leaves the
            // request for a full round standing.
            db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'full_next'"));
        }
    }

    // Without caller data, what was stored earlier about the caller stays untouched.
    if (caller) {
        const QJsonValue teacher = caller->value(QLatin1String("teacher_id"));
        const QString teacherId = SyncColumnRules::canonicalId(teacher.toString());
        // An id that is not a string is stored as NULL, which overwrites the id of an earlier
        // caller.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_teacher_id', ?)"),
            { teacher.isString() ? QVariant(teacherId) : QVariant() });
        // This guard matters: with NULL bound, "author_teacher_id IS NOT ?" would hold for every
        // authored note and delete all the private ones not queued. With a real id, only other
        // teachers' private notes go, and those waiting in the outbox stay.
        if (teacher.isString()) {
            db.execute(QStringLiteral("DELETE FROM student_notes\n"
                                      "WHERE is_private = 1 AND author_teacher_id IS NOT NULL AND author_teacher_id IS "
                                      "NOT ?\n"
                                      "  AND id NOT IN (SELECT record_id FROM sync_outbox WHERE entity = "
                                      "'student_notes')"),
                { teacherId });
        }
        const QJsonValue admin = caller->value(QLatin1String("is_admin"));
        // Accepts true or any number other than 0. A missing value, a null or a string counts as
        // not admin, and "0" is stored.
        const bool isAdmin = (admin.isBool() && admin.toBool()) || (admin.isDouble() && admin.toDouble() != 0);
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_is_admin', ?)"),
            { isAdmin ? QStringLiteral("1") : QStringLiteral("0") });
        const QJsonValue permissions = caller->value(QLatin1String("permissions"));
        // An explicit null means every permission. A missing key is Undefined, not Null, so it
        // falls through to the last branch, where the row is removed and callerPermissions()
        // answers "not known".
        if (permissions.isNull()) {
            db.execute(
                QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_permissions', 'all')"));
        } else if (permissions.isDouble()) {
            const QVariant bits = toDatabaseValue(permissions);
            // Written as plain decimal digits, the form decimal() reads back. A whole number keeps
            // its exact 64 bits; a fractional one is cut, 5.7 becoming "5".
            db.execute(
                QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_permissions', ?)"),
                { bits.typeId() == QMetaType::LongLong ? QString::number(bits.toLongLong())
                                                       : QString::number(qint64(permissions.toDouble())) });
        } else {
            db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'caller_permissions'"));
        }
    }

    // Comes last among the writes, so the removal of notes above still runs with the flag raised.
    db.execute(QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
    result.report = d->collector.report();
    // `result` is a reference into State, so the move empties the Applier's own copy; the report
    // had to be put in first.
    return std::move(result);
}

// Feeds a change set that is already whole in memory through the Applier, and meets its condition
// that a record comes at most once per table. An exception leaves before finish(), with the flag
// still raised, and is left to the caller's rollback.
ApplyResult apply(Database& db,
    const ServerChanges& changes,
    std::optional<qint64> cursor,
    bool full,
    const std::optional<QJsonObject>& caller,
    bool reverting,
    const QSet<QString>& keepIfRefused)
{
    Applier applier(db, full, reverting, keepIfRefused);
    applier.setNumbersAsSent(&changes.numbersAsSent);
    applier.deleteRecords(changes.deleted, [&changes](const QString& table) {
        QSet<QString> ids;
        for (const QJsonObject& row : changes.rows.value(table)) {
            const QJsonValue id = row.value(QLatin1String("id"));
            if (id.isString()) {
                // Put in canonical form because deleteRecords() looks up canonical ids in this
                // set. Rows without a string id cannot match a deletion and are left out.
                ids.insert(SyncColumnRules::canonicalId(id.toString()));
            }
        }
        return ids;
    });
    for (const SyncTable& table : SyncTables::all()) {
        if (table.importRule.isPivot()) {
            const auto sets = changes.pivots.constFind(table.name);
            // A link table absent from the changes keeps its stored links; only the parents listed
            // in it have theirs replaced.
            if (sets == changes.pivots.constEnd()) {
                continue;
            }
            for (auto set = sets->begin(); set != sets->end(); ++set) {
                applier.writeLinks(table, set.key(), set.value());
            }
            continue;
        }
        const auto rows = changes.rows.constFind(table.name);
        if (rows == changes.rows.constEnd()) {
            continue;
        }
        // A record sent twice in one list is written once, as its last version says:
        // the one the file keeps and the report names.
        const QList<QJsonObject>& list = rows.value();
        // Maps each id to the position of its last row, as a later insert overwrites the earlier
        // one. For the ids a, b, a it holds a at 2 and b at 1; two entries against three rows show
        // the repeat, and the list becomes b, a.
        QHash<QString, qsizetype> lastOf;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QJsonValue idValue = list.at(i).value(QLatin1String("id"));
            if (idValue.isString()) {
                lastOf.insert(SyncColumnRules::canonicalId(idValue.toString()), i);
            }
        }
        // Rows without a string id also make the sizes differ. They are all copied below, so that
        // writeRows() still counts them.
        if (lastOf.size() == list.size()) {
            applier.writeRows(table, list);
        } else {
            QList<QJsonObject> once;
            once.reserve(lastOf.size());
            for (qsizetype i = 0; i < list.size(); ++i) {
                const QJsonValue idValue = list.at(i).value(QLatin1String("id"));
                if (!idValue.isString() || lastOf.value(SyncColumnRules::canonicalId(idValue.toString())) == i) {
                    once.append(list.at(i));
                }
            }
            applier.writeRows(table, once);
        }
        applier.endRows(table);
    }
    return applier.finish(changes.unreadable, cursor, caller);
}

} // namespace SyncExchange
