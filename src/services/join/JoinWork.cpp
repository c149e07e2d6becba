/*
 * Sorts the local rows into what a join or link must do with them: take the server's identity, be
 * dropped, stay local, lose a link or be queued for sending. WorkBuilder::run() reads the tables
 * into memory, records which rows are matched or known to the server, then goes through drops,
 * marks and decisions, writing its results into the Work it was given. The steps share the
 * builder's lookups and must keep their order, since each relies on those filled before it. Rows
 * are addressed by table index and row index, so the vectors kept beside m_tables must have the
 * same shape. A Work is filled entirely by its constructor.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <QHash>
#include <QLocale>

#include "services/join/JoinWorkBuilder.h"
#include "services/join/JoinWorkTables.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace JoinService {

// The numbers in the step comments are labels and not the order of execution: step 1 needs the
// tables in memory, so it comes after 2 and 4. With a scope, matches and courses outside it are
// ignored here, and no unmatched records are collected.
void WorkBuilder::run()
{
    // 2. Matches that re-key something.
    for (auto it = m_plan.matches.cbegin(); it != m_plan.matches.cend(); ++it) {
        QMap<QString, QString> kept;
        for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
            // A pair whose two ids are equal needs no new key and is left out. Such a row is
            // therefore not "matched" for the later steps: of a→a and b→c, only b→c is kept.
            if (pair.key() != pair.value() && inScope(it.key(), pair.key())) {
                kept.insert(pair.key(), pair.value());
            }
        }
        if (!kept.isEmpty()) {
            m_work.matches.insert(it.key(), kept);
            QHash<QString, QString>& lookup = m_matched[it.key()];
            for (auto pair = kept.cbegin(); pair != kept.cend(); ++pair) {
                lookup.insert(pair.key(), pair.value());
            }
        }
    }
    // 4. Courses that are not the caller's.
    for (const QString& id : m_plan.notMine) {
        if (inScope(QStringLiteral("courses"), id)) {
            m_notMineIds.insert(id);
        }
    }
    readTables();
    // 1. The server's identifiers, of the local ones.
    serverIds();
    rowFacts();
    // 3. Unmatched records the server does not already have.
    if (!m_scope) {
        for (auto it = m_plan.unmatched.cbegin(); it != m_plan.unmatched.cend(); ++it) {
            // Setting tables never count as unmatched. Their rows missing from the server are
            // handled in rightsDrops() instead, when the caller is not an administrator.
            if (settingTables().contains(it.key())) {
                continue;
            }
            QStringList kept;
            for (const QString& id : it.value()) {
                if (!isServerId(it.key(), id)) {
                    kept.append(id);
                }
            }
            if (!kept.isEmpty()) {
                m_work.unmatched.insert(it.key(), kept);
            }
        }
    }
    // One empty entry per table, set up before the steps below, which address drops by table
    // index.
    m_droppedIds.assign(m_tables.size(), {});
    if (!m_snapshot.isAdmin) {
        rightsDrops();
    }
    uniqueClashes();
    lostLinkRows();
    // Needs the unmatched lists built above and fills the local keys that the steps after it work
    // from.
    marks();
    // The memos get one zeroed entry per row, in the order of m_tables. They are rebuilt here,
    // once the marks are known and before the first question about a row is asked.
    for (int i = 0; i < 2; ++i) {
        m_localMemo[i].clear();
        m_localCutDepth[i].clear();
        for (const WorkTable& t : m_tables) {
            m_localMemo[i].emplace_back(t.rows.size(), 0);
            m_localCutDepth[i].emplace_back(t.rows.size(), 0);
        }
    }
    m_touchMemo.clear();
    for (const WorkTable& t : m_tables) {
        // Without a scope the inner vectors are empty, so they must not be indexed by row in that
        // case.
        m_touchMemo.emplace_back(m_scope ? t.rows.size() : 0, 0);
    }
    // Runs before decisions(), because the keys it adds decide which rows stay local and which are
    // queued.
    if (!m_snapshot.isAdmin) {
        keptForRights();
    }
    decisions();
    // Reads the queue that decisions() has just filled, so the two cannot be swapped.
    pivotSets();
    // 19. Sorted lists.
    for (QStringList& ids : m_work.queue) {
        std::sort(ids.begin(), ids.end());
    }
    // A stable sort, so links that compare equal keep the order in which they were found.
    std::stable_sort(m_work.clears.begin(), m_work.clears.end(), &JoinLink::before);
}

// The index is completed in a first loop because a foreign key may point to a table that comes
// later in the list. A parent that was not read gets -1 in fkTable, which stays aligned with fks.
void WorkBuilder::readTables()
{
    m_tables = WorkTables::read(m_db);
    for (int i = 0; i < int(m_tables.size()); ++i) {
        m_tableIndex.insert(m_tables[i].name, i);
    }
    for (WorkTable& t : m_tables) {
        m_work.fks.insert(t.name, t.fks);
        for (const ForeignKey& fk : t.fks) {
            t.fkTable.append(m_tableIndex.value(fk.parent, -1));
        }
    }
}

void WorkBuilder::serverIds()
{
    // Every question asked of the server's ids is about a local id: of each table the
    // snapshot sends, the ids of its local rows and of the plan's unmatched records, the
    // server's ids read one at a time and only those kept.
    const QStringList idColumn { QStringLiteral("id") };
    for (const QString& table : m_snapshot.rowTables()) {
        QSet<QString> local;
        const int index = m_tableIndex.value(table, -1);
        if (index >= 0 && m_tables[index].idPos >= 0) {
            const WorkTable& t = m_tables[index];
            local.reserve(qsizetype(t.rows.size()));
            for (const WorkRow& row : t.rows) {
                if (const auto& id = row[t.idPos]) {
                    local.insert(*id);
                }
            }
        }
        for (const QString& id : m_plan.unmatched.value(table)) {
            local.insert(id);
        }
        // With no local id to ask about, the snapshot's table is not read. Such a table has no
        // entry in m_serverIds.
        if (local.isEmpty()) {
            continue;
        }
        // Creates the entry even if no id is found, so an entry may be empty; rowFacts() tests for
        // that.
        QSet<QString>& ids = m_serverIds[table];
        m_snapshot.forEachRow(table, idColumn, [&local, &ids](const QList<QJsonValue>& row) {
            if (const auto id = text(row.at(0))) {
                const auto found = local.constFind(*id);
                if (found != local.constEnd()) {
                    // Inserts the local string and not the one just read: QString shares its data,
                    // so no second copy of the text is kept.
                    ids.insert(*found);
                }
            }
        });
    }
}

// Stores the answers for each row as bits, sparing later loops a hash lookup by id. The two bits
// are independent: an id may be both on the server and matched to another. A table without an id
// column, or with nothing to find, still gets its zeroed vector, since skipping it would shift the
// indexes of the tables after it.
void WorkBuilder::rowFacts()
{
    m_rowFacts.clear();
    for (const WorkTable& t : m_tables) {
        std::vector<quint8>& facts = m_rowFacts.emplace_back(t.rows.size(), 0);
        if (t.idPos < 0) {
            continue;
        }
        const auto serverIds = m_serverIds.constFind(t.name);
        const auto matched = m_matched.constFind(t.name);
        const bool anyServer = serverIds != m_serverIds.constEnd() && !serverIds->isEmpty();
        const bool anyMatched = matched != m_matched.constEnd() && !matched->isEmpty();
        if (!anyServer && !anyMatched) {
            continue;
        }
        for (size_t r = 0; r < t.rows.size(); ++r) {
            const auto& id = t.rows[r][t.idPos];
            if (!id) {
                continue;
            }
            if (anyServer && serverIds->contains(*id)) {
                facts[r] |= serverRowFact;
            }
            if (anyMatched && matched->contains(*id)) {
                facts[r] |= matchedRowFact;
            }
        }
    }
}

// Drops rows that a caller who is not an administrator does not bring to the server; run() calls
// it only for such a caller. It must follow rowFacts(), whose answers the second part uses.
void WorkBuilder::rightsDrops()
{
    // 7.1 The server's enrolments and annual paths of a matched student replace ours.
    if (m_work.matches.contains(QStringLiteral("students"))) {
        for (const QString& name : { QStringLiteral("student_enrollments"), QStringLiteral("student_path_courses") }) {
            const int index = m_tableIndex.value(name, -1);
            if (index < 0) {
                continue;
            }
            const WorkTable& t = m_tables[index];
            const int studentPos = t.pos.value(QStringLiteral("student_id"), -1);
            if (studentPos < 0 || t.idPos < 0) {
                continue;
            }
            for (const WorkRow& row : t.rows) {
                const auto& student = row[studentPos];
                const auto& id = row[t.idPos];
                // For a student re-keyed from a to b, an enrolment of a is dropped if its id is
                // unknown to the server. One whose id the server also has is not dropped here.
                if (student && id && isMatchedLocal(QStringLiteral("students"), *student) && !isServerId(name, *id)) {
                    drop(index, *id);
                }
            }
        }
    }
    // 7.2 Setting rows the server lacks.
    if (!m_scope) {
        for (const QString& name : settingTables()) {
            const int index = m_tableIndex.value(name, -1);
            if (index < 0 || m_tables[index].idPos < 0) {
                continue;
            }
            const WorkTable& t = m_tables[index];
            for (int r = 0; r < int(t.rows.size()); ++r) {
                const auto& id = t.rows[r][t.idPos];
                if (id && !isMatchedRow(index, r) && !isServerRow(index, r) && !isDropped(index, *id)) {
                    drop(index, *id);
                }
            }
        }
    }
}

// Gathers in m_work.marks the marks to write and in m_localKeys the ids that count as local, which
// are those marks plus the ones already in the database. Marks already present go into the keys
// only and are not listed again. A matched record loses its place because it takes the server's
// identity.
void WorkBuilder::marks()
{
    // 10, 11. The marks present, less the records that become the server's.
    for (const Row& row : m_db.fetchAll(QStringLiteral("SELECT entity, record_id FROM local_only"))) {
        const auto entity = text(row.at(0));
        const auto id = text(row.at(1));
        if (entity && id && !isMatchedLocal(*entity, *id)) {
            m_localKeys[*entity].insert(*id);
        }
    }
    // 12. Unmatched records.
    for (auto it = m_work.unmatched.cbegin(); it != m_work.unmatched.cend(); ++it) {
        m_work.marks[it.key()] += it.value();
    }
    // 13. The records of courses that are not the caller's.
    if (!m_notMineIds.isEmpty()) {
        for (const WorkTable& t : m_tables) {
            if (t.idPos < 0) {
                continue;
            }
            // Looks at each foreign key to courses, whatever its column is called. Rows the server
            // already has are not marked, even when their course is not the caller's.
            for (int k = 0; k < t.fks.size(); ++k) {
                if (t.fks.at(k).parent != QLatin1String("courses")) {
                    continue;
                }
                for (const WorkRow& row : t.rows) {
                    const auto& value = row[t.fkPos.at(k)];
                    const auto& id = row[t.idPos];
                    if (value && id && m_notMineIds.contains(*value) && !isServerId(t.name, *id)) {
                        m_work.marks[t.name].append(*id);
                    }
                }
            }
        }
    }
    // 14, 15.
    for (auto it = m_work.marks.cbegin(); it != m_work.marks.cend(); ++it) {
        for (const QString& id : it.value()) {
            m_localKeys[it.key()].insert(id);
        }
    }
    // Leftovers are unmatched rows of the reference tables. They are kept apart so that rows held
    // back only by them can be told from the others.
    for (auto it = m_work.unmatched.cbegin(); it != m_work.unmatched.cend(); ++it) {
        if (referenceTables().contains(it.key())) {
            m_referenceLeftovers[it.key()] = QSet<QString>(it->cbegin(), it->cend());
        }
    }
    // A second set of keys as if the leftovers were not local: with keys {a, b, c} and leftover
    // {b}, it holds {a, c}. The copy must follow step 15, or it would miss the new marks.
    m_localKeysWithoutReferences = m_localKeys;
    for (auto it = m_referenceLeftovers.cbegin(); it != m_referenceLeftovers.cend(); ++it) {
        auto found = m_localKeysWithoutReferences.find(it.key());
        if (found != m_localKeysWithoutReferences.end()) {
            found->subtract(it.value());
        }
    }
}

// Marks as local the rows that the join would touch but that lie in a synced table outside
// teacherWritable(). A new key can change the answer for rows already passed, so the tables are
// gone through again until a whole pass adds nothing. If a row in the last table is marked in pass
// one, a row in the first table that depends on it is seen in pass two. The loop ends only because
// a marked row is local from then on, which the isLocal() test must report.
void WorkBuilder::keptForRights()
{
    bool added = true;
    while (added) {
        added = false;
        for (int index = 0; index < int(m_tables.size()); ++index) {
            const WorkTable& t = m_tables[index];
            if (!t.synced || t.pivot || t.idPos < 0 || teacherWritable().contains(t.name)) {
                continue;
            }
            for (int r = 0; r < int(t.rows.size()); ++r) {
                const auto& id = t.rows[r][t.idPos];
                if (!id || isMatchedRow(index, r) || isServerRow(index, r) || isDropped(index, *id)) {
                    continue;
                }
                if (!touches(index, r, 0) || isLocal(index, r, true, 0)) {
                    continue;
                }
                m_work.marks[t.name].append(*id);
                m_work.keptForRights[t.name].append(*id);
                addLocalKey(t.name, *id, true);
                ++m_generation;
                added = true;
            }
        }
    }
}

// Settles what happens to each remaining row. Matched, server and dropped rows are passed over; a
// local row is kept; any other has its links to clear noted and is queued if its table is synced
// and the join touches it. Pivot tables take a separate path, since their rows follow the record
// that owns them.
void WorkBuilder::decisions()
{
    const QString students = QStringLiteral("students");
    const QString courses = QStringLiteral("courses");
    for (int index = 0; index < int(m_tables.size()); ++index) {
        const WorkTable& t = m_tables[index];
        if (t.pivot) {
            const int parentPos = t.pos.value(t.pivotParent, -1);
            if (parentPos < 0) {
                continue;
            }
            QString parentTable;
            for (const ForeignKey& fk : t.fks) {
                if (fk.column == t.pivotParent) {
                    parentTable = fk.parent;
                    break;
                }
            }
            const int parentIndex = m_tableIndex.value(parentTable, -1);
            for (const WorkRow& row : t.rows) {
                const auto& parentValue = row[parentPos];
                if (!parentValue) {
                    continue;
                }
                for (int k = 0; k < t.fks.size(); ++k) {
                    const ForeignKey& fk = t.fks.at(k);
                    if (fk.column == t.pivotParent) {
                        continue;
                    }
                    const auto& value = row[t.fkPos.at(k)];
                    if (!value || !isLeftover(fk.parent, *value)) {
                        continue;
                    }
                    // Nothing is cleared for an owner that is matched, or whose table was not
                    // read.
                    if (parentTable.isEmpty() || isMatchedLocal(parentTable, *parentValue) || parentIndex < 0) {
                        continue;
                    }
                    const auto parentRow = m_tables[parentIndex].byId.constFind(*parentValue);
                    // The link is cleared only if the owner exists and does not stay local; a
                    // local owner may keep pointing to a local record.
                    if (parentRow != m_tables[parentIndex].byId.constEnd()
                        && !isLocal(parentIndex, parentRow.value(), true, 0)) {
                        // For a pivot row the JoinLink carries the owner's id, where other tables
                        // give the row's own id.
                        m_work.clears.append(JoinLink { t.name, *parentValue, fk.column, *value });
                    }
                }
            }
            continue;
        }
        if (t.idPos < 0) {
            continue;
        }
        // Reference tables, students and courses are left out of localByReference.
        const bool counted = !referenceTables().contains(t.name) && t.name != students && t.name != courses;
        for (int r = 0; r < int(t.rows.size()); ++r) {
            const WorkRow& row = t.rows[r];
            const auto& id = row[t.idPos];
            if (!id || isMatchedRow(index, r) || isServerRow(index, r) || isDropped(index, *id)) {
                continue;
            }
            if (isLocal(index, r, true, 0)) {
                if (t.synced) {
                    m_work.keptLocal[t.name].append(*id);
                }
                // The row is local with the leftovers but not without them, so a leftover
                // reference is the only thing holding it back. A row that is also marked itself is
                // local both ways and is not counted.
                if (counted && !isLocal(index, r, false, 0)) {
                    ++m_work.localByReference[t.name];
                }
                continue;
            }
            // Reached only by rows that do not stay local. Links are noted even if the table is
            // not synced; that test limits the queue alone.
            for (int k = 0; k < t.fks.size(); ++k) {
                const auto& value = row[t.fkPos.at(k)];
                if (value && cleared(t.fks.at(k), *value)) {
                    m_work.clears.append(JoinLink { t.name, *id, t.fks.at(k).column, *value });
                }
            }
            if (t.synced && touches(index, r, 0)) {
                m_work.queue[t.name].append(*id);
            }
        }
    }
}

// Decides pivot rows as whole sets, one per owner. With rows (p1, a), (p1, b) and (p2, c) and only
// p1 queued, the set sent is p1, listed once. In queueSets, and in keptLocal for these tables, the
// ids are therefore those of owners and not of pivot rows.
void WorkBuilder::pivotSets()
{
    for (const WorkTable& t : m_tables) {
        if (!t.pivot) {
            continue;
        }
        QString parentTable;
        for (const ForeignKey& fk : t.fks) {
            if (fk.column == t.pivotParent) {
                parentTable = fk.parent;
                break;
            }
        }
        const int parentPos = t.pos.value(t.pivotParent, -1);
        if (parentTable.isEmpty() || parentPos < 0) {
            continue;
        }
        const QStringList queuedList = m_work.queue.value(parentTable);
        const QSet<QString> queued(queuedList.cbegin(), queuedList.cend());
        QStringList values;
        QSet<QString> seen;
        for (const WorkRow& row : t.rows) {
            const auto& value = row[parentPos];
            if (value && !seen.contains(*value)) {
                seen.insert(*value);
                values.append(*value);
            }
        }
        QStringList sets;
        const int parentIndex = m_tableIndex.value(parentTable, -1);
        for (const QString& value : values) {
            // A queued owner takes its set with it. Otherwise the set is noted as kept only if the
            // owner's row exists and is local; the sets of other owners appear in neither list.
            if (queued.contains(value)) {
                sets.append(value);
                continue;
            }
            if (parentIndex < 0) {
                continue;
            }
            const auto parentRow = m_tables[parentIndex].byId.constFind(value);
            if (parentRow != m_tables[parentIndex].byId.constEnd()
                && isLocal(parentIndex, parentRow.value(), true, 0)) {
                m_work.keptLocal[t.name].append(value);
            }
        }
        if (!sets.isEmpty()) {
            std::sort(sets.begin(), sets.end());
            m_work.queueSets.insert(t.name, sets);
        }
    }
}

// The builder writes directly into this object and is gone once run() returns. The group counts
// are computed separately, from the plan, snapshot and database.
Work::Work(const JoinPlan& plan, const JoinSnapshot& snapshot, const Scope& scope, Database& db)
{
    const WorkTables::CacheLimit cache(db, WorkTables::readingCacheKiB);
    WorkBuilder(*this, plan, snapshot, scope, db).run();
    groupCounts = keptGroupCounts(plan, snapshot, db);
}

// Flattens the keys of all tables into one list ordered by child table, then by column: (b, x),
// (a, z), (a, y) become (a, y), (a, z), (b, x). Keys equal on both keep their relative order.
QList<ForeignKey> Work::sortedForeignKeys() const
{
    QList<ForeignKey> out;
    for (const QList<ForeignKey>& keys : fks) {
        out += keys;
    }
    std::stable_sort(out.begin(), out.end(), [](const ForeignKey& a, const ForeignKey& b) {
        return std::tie(a.child, a.column) < std::tie(b.child, b.column);
    });
    return out;
}

} // namespace JoinService
