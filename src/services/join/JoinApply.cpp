/*
 * Carries out a join plan: local records matched with the server's are merged into them, and the
 * rest is kept, marked or queued for sending. apply first checks the plan, then makes room for the
 * server's rows, writes them, moves local values and references across, and only then deletes the
 * duplicates, so each step relies on the ones before. The Work built at the start, before any
 * write, guides them all. Attachments are separate: attachmentMoves lists the folders from the
 * plan and copyAttachments copies the files.
 */
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "models/join/JoinError.h"
#include "services/join/JoinService.h"
#include "services/join/JoinSummaryOf.h"
#include "services/join/JoinWorkTables.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace JoinService {

namespace {

using SyncExchange::quoted;

void setApplying(Database& db, const QString& value)
{
    // An UPDATE changes an existing row only: the applying_pull row must already be in sync_state.
    db.execute(QStringLiteral("UPDATE sync_state SET value = ? WHERE key = 'applying_pull'"), { value });
}

// One upsert entry with the next outbox sequence number, as the outbox triggers write it.
void enqueueUpsert(Database& db, const QString& table, const QString& id)
{
    // The counter rises first and the insert reads it back: with outbox_seq at 41 the entry gets
    // 42. The CAST is there because the same column also holds texts, such as the server's
    // address.
    db.execute(QStringLiteral("UPDATE sync_state SET value = CAST(value AS INTEGER) + 1 WHERE key = 'outbox_seq'"));
    db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq)\n"
                              "VALUES (?, ?, 'upsert',\n"
                              "        (SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq'))"),
        { table, id });
}

// Whether an index of `table` starts with `column`.
bool leadsAnIndex(Database& db, const QString& table, const QString& column)
{
    // seqno 0 is an index's first column. An index that has the column further along cannot find
    // rows by it alone, so it does not count.
    return db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM pragma_index_list(?) l, "
                                        "pragma_index_info(l.name) i WHERE i.seqno = 0 AND i.name = ?)"),
                 { table, column })
               .toLongLong()
        != 0;
}

// A reference column without an index makes every statement that moves it, and every
// deletion of a record it points to, read its whole table once per matched record. For
// the time of the write each such column that the join moves gets an index, dropped
// again before the write ends: the schema stays as it was.
QStringList indexMovedReferences(Database& db, const Work& work)
{
    QStringList made;
    QSet<QString> done;
    for (const ForeignKey& fk : work.sortedForeignKeys()) {
        // The same column can occur under several parents. One with 5 matches is passed over
        // without being noted, so another with 40 can still give the column its index.
        const QString column = fk.child + QLatin1Char('.') + fk.column;
        // For a few records (a link) one read of the table costs less than the index.
        if (work.matches.value(fk.parent).size() < 32 || done.contains(column)) {
            continue;
        }
        done.insert(column);
        if (!db.tableExists(fk.child) || leadsAnIndex(db, fk.child, fk.column)) {
            continue;
        }
        const QString name = QStringLiteral("join_write_key_%1").arg(made.size() + 1);
        // A name already in the schema is left alone and the column goes without an index, which
        // costs time but changes no result.
        if (db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name = ?)"), { name })
                .toLongLong()
            != 0) {
            continue;
        }
        db.execute(QStringLiteral("CREATE INDEX ") + quoted(name) + QStringLiteral(" ON ") + quoted(fk.child)
            + QStringLiteral(" (") + quoted(fk.column) + QLatin1Char(')'));
        made.append(name);
    }
    // Only names created here are returned, so apply drops no index that was there before.
    return made;
}

bool isUuid(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(text).hasMatch();
}

} // namespace

void enqueueAll(Database& db, const QMap<QString, QStringList>& queue, const QMap<QString, QStringList>& queueSets)
{
    // The order of the tables here becomes the order of the sequence numbers, which is how parents
    // come to precede children. Ids filed under a table that is not listed are not queued.
    for (const SyncTable& table : SyncTables::all()) {
        for (const QString& id : queue.value(table.name)) {
            enqueueUpsert(db, table.name, id);
        }
        for (const QString& id : queueSets.value(table.name)) {
            enqueueUpsert(db, table.name, id);
        }
    }
}

// Undoes nothing itself, yet can throw after it has begun to write (step 8), so it must run inside
// a transaction that is rolled back on an exception. An absent scope means the whole computer:
// only then does the snapshot receive its cursor and are the server and caller recorded. The
// applying flag is set again after the snapshot, so the moves run with it at 1 whatever that call
// left there.
void apply(const JoinPlan& plan,
    const JoinSnapshot& snapshot,
    const QString& serverURL,
    const Scope& scope,
    Database& db,
    const std::optional<JoinSummary>& expected)
{
    // 1. An ambiguous plan writes nothing.
    if (!plan.ambiguous.isEmpty()) {
        throw JoinError::blocked(plan.ambiguousHere, plan.ambiguousOnServer);
    }
    // 2. The work, from the database as it is now; it must be what the teacher read.
    std::optional<WorkTables::CacheLimit> cache;
    // The optional lets the limit end early, just before the writes; if the checks throw, it ends
    // with the scope.
    cache.emplace(db, WorkTables::readingCacheKiB);
    const Work work(plan, snapshot, scope, db);
    // Without an expected summary this comparison is skipped. A difference throws before anything
    // has been written.
    if (expected && summaryOf(work, plan, db, snapshot) != *expected) {
        throw JoinError::dataChanged();
    }
    cache.reset(); // the writes have the connection's own cache
    // 3.
    setApplying(db, QStringLiteral("1"));
    // 4. Dropped records.
    for (auto it = work.dropped.cbegin(); it != work.dropped.cend(); ++it) {
        for (const QString& id : it.value()) {
            // The row goes before its outbox entry and mark, so an entry that the deletion itself
            // might cause is removed too.
            db.execute(QStringLiteral("DELETE FROM ") + quoted(it.key()) + QStringLiteral(" WHERE id = ?"), { id });
            db.execute(QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND record_id = ?"), { it.key(), id });
            db.execute(QStringLiteral("DELETE FROM local_only WHERE entity = ? AND record_id = ?"), { it.key(), id });
        }
    }
    // 5. Unique values of the local duplicates set aside, so that the server's rows fit.
    for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
        // A local "Durand" becomes "Durand ⟨id⟩", which leaves the plain value free for the
        // server's row. The id keeps the altered values distinct from one another, and NULL stays
        // NULL because concatenating to it gives NULL. The altered rows are deleted in step 11.
        for (const QString& column : WorkTables::uniqueColumns(db, it.key())) {
            const QString sql = QStringLiteral("UPDATE ") + quoted(it.key()) + QStringLiteral(" SET ") + quoted(column)
                + QStringLiteral(" = ") + quoted(column) + QStringLiteral(" || ? WHERE id = ?");
            for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
                db.execute(sql, { QStringLiteral(" \u27E8") + pair.key() + QStringLiteral("\u27E9"), pair.key() });
            }
        }
    }
    // 6. The server's data.
    snapshot.apply(db, scope ? std::nullopt : std::optional<qint64>(snapshot.cursor));
    // 7.
    setApplying(db, QStringLiteral("1"));
    // Created after the server's data is in, so those inserts do not have to maintain the extra
    // indexes.
    const QStringList writeIndexes = indexMovedReferences(db, work);
    // 8. Every matched server record must be there now.
    for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
        QSet<QString> checked;
        const QString sql
            = QStringLiteral("SELECT EXISTS(SELECT 1 FROM ") + quoted(it.key()) + QStringLiteral(" WHERE id = ?)");
        for (const QString& server : it.value()) {
            // Several local records may match one server record, which then needs only one look.
            if (checked.contains(server)) {
                continue;
            }
            checked.insert(server);
            if (db.fetchValue(sql, { server }).toLongLong() != 1) {
                // Going on would move references onto an id that has no row and then delete the
                // local record that did have one.
                throw JoinError::serverRowMissing(it.key(), server);
            }
        }
    }
    // 9. Columns the server never sends follow onto the server's record.
    for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
        const SyncTable* table = SyncTables::find(it.key());
        if (!table) {
            continue;
        }
        // A column listed for the table may be absent from this database, and naming it in the
        // UPDATE would fail.
        const QStringList present
            = db.fetchStrings(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { it.key() });
        QStringList localOnly(table->localOnly.cbegin(), table->localOnly.cend());
        std::sort(localOnly.begin(), localOnly.end());
        for (const QString& column : localOnly) {
            if (!present.contains(column)) {
                continue;
            }
            const QString sql = QStringLiteral("UPDATE ") + quoted(it.key()) + QStringLiteral(" SET ") + quoted(column)
                + QStringLiteral(" = (SELECT ") + quoted(column) + QStringLiteral(" FROM ") + quoted(it.key())
                + QStringLiteral(" WHERE id = ?) WHERE id = ?");
            // The local row must still exist here, which is why its deletion waits until step 11.
            // When two local records match one server record, the later pair overwrites the value
            // of the earlier.
            for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
                db.execute(sql, { pair.key(), pair.value() });
            }
        }
    }
    // 10. Every reference moves from the local record onto the server's.
    const QList<ForeignKey> keys = work.sortedForeignKeys();
    for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
        for (const ForeignKey& fk : keys) {
            if (fk.parent != it.key()) {
                continue;
            }
            const SyncTable* child = SyncTables::find(fk.child);
            // True when the rows are a set owned by the matched record. The local set is then
            // deleted instead of merged, and the server's record keeps the set it has.
            const bool pivotSet = child && child->importRule.isPivot() && child->importRule.parent() == fk.column;
            const QString remove = QStringLiteral("DELETE FROM ") + quoted(fk.child) + QStringLiteral(" WHERE ")
                + quoted(fk.column) + QStringLiteral(" = ?");
            // OR IGNORE covers a row that exists on both sides. If a group is linked to local
            // student L and to server student S, moving L would make a second link to S where the
            // table forbids duplicates; the row stays under L and the DELETE removes it. The
            // DELETE must therefore come second, or it would take the rows still to be moved.
            const QString update = QStringLiteral("UPDATE OR IGNORE ") + quoted(fk.child) + QStringLiteral(" SET ")
                + quoted(fk.column) + QStringLiteral(" = ? WHERE ") + quoted(fk.column) + QStringLiteral(" = ?");
            for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
                if (!pivotSet) {
                    db.execute(update, { pair.value(), pair.key() });
                }
                db.execute(remove, { pair.key() });
            }
        }
        // Reports name records inside JSON text, where no foreign key reaches, so the local id is
        // replaced there as plain text. Without this a report would go on naming a record that
        // step 11 deletes.
        if (db.tableExists(QStringLiteral("reports"))) {
            for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
                if (it.key() == QLatin1String("academic_years")) {
                    db.execute(QStringLiteral("UPDATE reports SET year_id = ? WHERE year_id = ?"),
                        { pair.value(), pair.key() });
                }
                // Only the reports that name the record are written again.
                db.execute(QStringLiteral("UPDATE reports SET criteria_json = REPLACE(criteria_json, ?1, ?2), "
                                          "metric_params_json = REPLACE(metric_params_json, ?1, ?2)\n"
                                          "WHERE instr(criteria_json, ?1) > 0 OR instr(metric_params_json, ?1) > 0"),
                    { pair.key(), pair.value() });
            }
        }
    }
    // 11. The local duplicates go, with their marks and waiting changes.
    for (auto it = work.matches.cbegin(); it != work.matches.cend(); ++it) {
        // Outbox entries of a pivot table carry the id of the owning record, not of a single row.
        // These are the tables whose waiting entries must go with the local duplicate.
        QStringList pivots;
        for (const SyncTable& table : SyncTables::all()) {
            if (!table.importRule.isPivot()) {
                continue;
            }
            for (const ForeignKey& fk : work.fks.value(table.name)) {
                if (fk.column == table.importRule.parent() && fk.parent == it.key()) {
                    pivots.append(table.name);
                    break;
                }
            }
        }
        const QString remove = QStringLiteral("DELETE FROM ") + quoted(it.key()) + QStringLiteral(" WHERE id = ?");
        for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
            // The two ids of a pair must differ: with equal ones this would delete the server's
            // row. It has to follow steps 9 and 10, which read the local row and move its
            // references.
            db.execute(remove, { pair.key() });
            LocalOnly::unmark(db, it.key(), { pair.key() });
            db.execute(
                QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND record_id = ?"), { it.key(), pair.key() });
            for (const QString& pivot : pivots) {
                db.execute(QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND record_id = ?"),
                    { pivot, pair.key() });
            }
        }
    }
    // 12. Marks.
    for (auto it = work.marks.cbegin(); it != work.marks.cend(); ++it) {
        LocalOnly::mark(db, it.key(), it.value());
    }
    // 13. Links to records the server will never have.
    for (const JoinLink& link : work.clears) {
        const SyncTable* table = SyncTables::find(link.table);
        // A pivot row without its target means nothing, so it is deleted, and link.id is then the
        // owner's id. In other tables the record stays and only the column is cleared.
        if (table && table->importRule.isPivot()) {
            db.execute(QStringLiteral("DELETE FROM ") + quoted(link.table) + QStringLiteral(" WHERE ")
                    + quoted(table->importRule.parent()) + QStringLiteral(" = ? AND ") + quoted(link.column)
                    + QStringLiteral(" = ?"),
                { link.id, link.target });
        } else {
            db.execute(QStringLiteral("UPDATE ") + quoted(link.table) + QStringLiteral(" SET ") + quoted(link.column)
                    + QStringLiteral(" = NULL WHERE id = ?"),
                { link.id });
        }
    }
    // Group counts this computer's enrolments still need stay as they were here.
    for (auto it = work.groupCounts.cbegin(); it != work.groupCounts.cend(); ++it) {
        // Written after step 6, whose rows could otherwise replace the count.
        db.execute(
            QStringLiteral("UPDATE year_level_groups SET group_count = ? WHERE id = ?"), { it->count, it.key() });
    }
    // After the last move of references. If an exception comes earlier, rolling back the
    // transaction removes the indexes as well, since SQLite's schema changes are transactional.
    for (const QString& name : writeIndexes) {
        db.execute(QStringLiteral("DROP INDEX ") + quoted(name));
    }
    // 14. The server and the caller, for the join of the whole computer.
    if (!scope) {
        // MyComputersModel compares this text exactly with the configured address, so serverURL
        // must be in the form the settings hold.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { serverURL });
        // A caller without a teacher is stored as NULL, which also replaces the id left by an
        // earlier join.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_teacher_id', ?)"),
            { snapshot.callerTeacherId ? QVariant(*snapshot.callerTeacherId) : QVariant() });
        db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_is_admin', ?)"),
            { snapshot.isAdmin ? QStringLiteral("1") : QStringLiteral("0") });
    }
    // 15.
    setApplying(db, QStringLiteral("0"));
    // 16. Kept records send nothing; a waiting deletion stays.
    for (auto it = work.keptLocal.cbegin(); it != work.keptLocal.cend(); ++it) {
        for (const QString& id : it.value()) {
            // Done before step 17, so an entry queued there is not removed again. Restricting it
            // to upserts is what leaves a waiting deletion in place.
            db.execute(QStringLiteral("DELETE FROM sync_outbox WHERE entity = ? AND record_id = ? AND op = 'upsert'"),
                { it.key(), id });
        }
    }
    // 17. The outbox, parents first.
    enqueueAll(db, work.queue, work.queueSets);
}

QList<AttachmentMove> attachmentMoves(const JoinPlan& plan, const Scope& scope)
{
    QList<AttachmentMove> out;
    const QString students = QStringLiteral("students");
    const QMap<QString, QString> matches = plan.matches.value(students);
    for (auto it = matches.cbegin(); it != matches.cend(); ++it) {
        // Equal ids already share a folder and need no copy. The scope is tested with the local
        // id, not the server's.
        if (it.key() != it.value() && (!scope || scope->contains(recordKey(students, it.key())))) {
            out.append(AttachmentMove { it.key(), it.value() });
        }
    }
    return out;
}

void copyAttachments(const QList<AttachmentMove>& moves, const QString& attachmentsRoot)
{
    QStringList refused;
    for (const AttachmentMove& move : moves) {
        // Ids become folder names: only UUIDs can, anything else could leave the folder.
        if (!isUuid(move.from) || !isUuid(move.to)) {
            // Refused pairs are collected and reported at the end, so one bad id does not keep the
            // other students' files from being copied.
            refused.append(move.from + QStringLiteral(" → ") + move.to);
            continue;
        }
        const QDir source(attachmentsRoot + QLatin1Char('/') + move.from);
        // Takes only the files directly in the folder, not its subfolders. With none to copy, no
        // target folder is created.
        const QStringList entries
            = source.exists() ? source.entryList(QDir::Files | QDir::NoDotAndDotDot) : QStringList();
        if (entries.isEmpty()) {
            continue;
        }
        const QString target = attachmentsRoot + QLatin1Char('/') + move.to;
        if (!QDir().mkpath(target)) {
            throw AppError(QStringLiteral("le dossier %1 n'a pas pu être créé").arg(target));
        }
        for (const QString& name : entries) {
            const QString destination = target + QLatin1Char('/') + name;
            // Lets the copy be run again after a failure, since QFile::copy does not overwrite and
            // would report an error. If two local students match one server student, the first
            // file of a given name stays.
            if (QFileInfo::exists(destination)) {
                continue;
            }
            if (!QFile::copy(source.filePath(name), destination)) {
                // Unlike a refused id, this stops at once: files already copied remain, and the
                // originals are untouched because nothing is moved.
                throw AppError(QStringLiteral("le fichier %1 n'a pas pu être copié").arg(name));
            }
        }
    }
    if (!refused.isEmpty()) {
        throw JoinError::attachmentsRefused(refused);
    }
}

} // namespace JoinService
