#include <algorithm>
#include <cmath>
#include <vector>

#include <QHash>
#include <QLocale>

#include "services/join/JoinService.h"
#include "services/join/JoinWorkTables.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace JoinService {

namespace {

constexpr int maxDepth = 63;

// The computation of one work: every local table read once, then every decision made
// on these maps.
class WorkBuilder
{
public:
    WorkBuilder(Work& work, const JoinPlan& plan, const JoinSnapshot& snapshot, const Scope& scope, Database& db)
        : m_work(work)
        , m_plan(plan)
        , m_snapshot(snapshot)
        , m_scope(scope)
        , m_db(db)
    {
    }

    void run();

private:
    bool inScope(const QString& table, const QString& id) const
    {
        return !m_scope || m_scope->contains(recordKey(table, id));
    }
    bool isMatchedLocal(const QString& table, const QString& id) const
    {
        const auto found = m_matched.constFind(table);
        return found != m_matched.constEnd() && found->contains(id);
    }
    bool isServerId(const QString& table, const QString& id) const
    {
        const auto found = m_serverIds.constFind(table);
        return found != m_serverIds.constEnd() && found->contains(id);
    }
    bool isDropped(int table, const QString& id) const { return m_droppedIds[table].contains(id); }
    void drop(int table, const QString& id)
    {
        m_work.dropped[m_tables.at(table).name].append(id);
        m_droppedIds[table].insert(id);
    }
    bool isLeftover(const QString& table, const QString& value) const
    {
        const auto found = m_referenceLeftovers.constFind(table);
        return found != m_referenceLeftovers.constEnd() && found->contains(value);
    }
    bool cleared(const ForeignKey& fk, const QString& value) const
    {
        return !fk.notNull && isLeftover(fk.parent, value);
    }

    bool isLocal(int table, int row, bool all, int depth);
    bool touches(int table, int row, int depth);
    void addLocalKey(const QString& table, const QString& id, bool withoutReferences);

    void readTables();
    void rightsDrops();
    void uniqueClashes();
    void lostLinkRows();
    void marks();
    void keptForRights();
    void decisions();
    void pivotSets();

    Work& m_work;
    const JoinPlan& m_plan;
    const JoinSnapshot& m_snapshot;
    const Scope& m_scope;
    Database& m_db;

    QHash<QString, QSet<QString>> m_serverIds;
    QHash<QString, QHash<QString, QString>> m_matched; // the work's matches, for lookups
    QSet<QString> m_notMineIds;
    std::vector<WorkTable> m_tables;
    QHash<QString, int> m_tableIndex;
    std::vector<QSet<QString>> m_droppedIds;
    QHash<QString, QSet<QString>> m_localKeys; // table -> ids
    QHash<QString, QSet<QString>> m_localKeysWithoutReferences;
    QHash<QString, QSet<QString>> m_referenceLeftovers;
    // Remembered answers of isLocal per table and row: 0 unknown, 1 true, otherwise
    // false as computed at generation value / 2.
    std::vector<std::vector<quint32>> m_localMemo[2];
    quint32 m_generation = 1;
    std::vector<std::vector<qint8>> m_touchMemo;
};

void WorkBuilder::addLocalKey(const QString& table, const QString& id, bool withoutReferences)
{
    m_localKeys[table].insert(id);
    if (withoutReferences) {
        m_localKeysWithoutReferences[table].insert(id);
    }
}

bool WorkBuilder::isLocal(int table, int row, bool all, int depth)
{
    const WorkTable& t = m_tables[table];
    const WorkRow& r = t.rows[row];
    const std::optional<QString>* id = t.idPos >= 0 ? &r[t.idPos] : nullptr;
    const bool keyed = id && id->has_value();
    quint32& memo = m_localMemo[all ? 1 : 0][table][row];
    if (keyed) {
        if (memo == 1) {
            return true;
        }
        if (memo == m_generation * 2) {
            return false;
        }
        const QHash<QString, QSet<QString>>& keys = all ? m_localKeys : m_localKeysWithoutReferences;
        const auto found = keys.constFind(t.name);
        if (found != keys.constEnd() && found->contains(**id)) {
            memo = 1;
            return true;
        }
    }
    bool answer = false;
    for (int k = 0; k < t.fks.size() && !answer; ++k) {
        const ForeignKey& fk = t.fks.at(k);
        const std::optional<QString>& value = r[t.fkPos.at(k)];
        if (!value) {
            continue;
        }
        if (!fk.notNull && isLeftover(fk.parent, *value)) {
            continue;
        }
        if (isMatchedLocal(fk.parent, *value)) {
            continue;
        }
        const int parent = t.fkTable.at(k);
        if (parent < 0 || depth > maxDepth) {
            continue;
        }
        const auto parentRow = m_tables[parent].byId.constFind(*value);
        if (parentRow != m_tables[parent].byId.constEnd() && isLocal(parent, parentRow.value(), all, depth + 1)) {
            answer = true;
        }
    }
    if (keyed) {
        memo = answer ? 1 : m_generation * 2;
    }
    return answer;
}

bool WorkBuilder::touches(int table, int row, int depth)
{
    if (!m_scope) {
        return true;
    }
    qint8& memo = m_touchMemo[table][row];
    if (memo != 0) {
        return memo > 0;
    }
    const WorkTable& t = m_tables[table];
    const WorkRow& r = t.rows[row];
    bool answer = false;
    for (int k = 0; k < t.fks.size() && !answer; ++k) {
        const ForeignKey& fk = t.fks.at(k);
        const std::optional<QString>& value = r[t.fkPos.at(k)];
        if (!value) {
            continue;
        }
        if (isMatchedLocal(fk.parent, *value)) {
            answer = true;
            break;
        }
        const int parent = t.fkTable.at(k);
        if (parent < 0 || depth > maxDepth) {
            continue;
        }
        const auto parentRow = m_tables[parent].byId.constFind(*value);
        if (parentRow != m_tables[parent].byId.constEnd() && touches(parent, parentRow.value(), depth + 1)) {
            answer = true;
        }
    }
    memo = answer ? 1 : -1;
    return answer;
}

void WorkBuilder::run()
{
    // 1. The server's identifiers.
    for (auto it = m_snapshot.changes.rows.cbegin(); it != m_snapshot.changes.rows.cend(); ++it) {
        QSet<QString>& ids = m_serverIds[it.key()];
        for (const QJsonObject& row : it.value()) {
            if (const auto id = text(row.value(QLatin1String("id")))) {
                ids.insert(*id);
            }
        }
    }
    // 2. Matches that re-key something.
    for (auto it = m_plan.matches.cbegin(); it != m_plan.matches.cend(); ++it) {
        QMap<QString, QString> kept;
        for (auto pair = it->cbegin(); pair != it->cend(); ++pair) {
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
    // 3. Unmatched records the server does not already have.
    if (!m_scope) {
        for (auto it = m_plan.unmatched.cbegin(); it != m_plan.unmatched.cend(); ++it) {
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
    // 4. Courses that are not the caller's.
    for (const QString& id : m_plan.notMine) {
        if (inScope(QStringLiteral("courses"), id)) {
            m_notMineIds.insert(id);
        }
    }
    readTables();
    m_droppedIds.assign(m_tables.size(), {});
    if (!m_snapshot.isAdmin) {
        rightsDrops();
    }
    uniqueClashes();
    lostLinkRows();
    marks();
    for (int i = 0; i < 2; ++i) {
        m_localMemo[i].clear();
        for (const WorkTable& t : m_tables) {
            m_localMemo[i].emplace_back(t.rows.size(), 0);
        }
    }
    m_touchMemo.clear();
    for (const WorkTable& t : m_tables) {
        m_touchMemo.emplace_back(m_scope ? t.rows.size() : 0, 0);
    }
    if (!m_snapshot.isAdmin) {
        keptForRights();
    }
    decisions();
    pivotSets();
    // 19. Sorted lists.
    for (QStringList& ids : m_work.queue) {
        std::sort(ids.begin(), ids.end());
    }
    std::stable_sort(m_work.clears.begin(), m_work.clears.end(), &JoinLink::before);
}

void WorkBuilder::readTables()
{
    m_tables = WorkTables::read(m_db, m_snapshot.changes);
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
            for (const WorkRow& row : t.rows) {
                const auto& id = row[t.idPos];
                if (id && !isMatchedLocal(name, *id) && !isServerId(name, *id) && !isDropped(index, *id)) {
                    drop(index, *id);
                }
            }
        }
    }
}

void WorkBuilder::uniqueClashes()
{
    for (int index = 0; index < int(m_tables.size()); ++index) {
        const WorkTable& t = m_tables[index];
        if (!t.synced || t.idPos < 0) {
            continue;
        }
        QList<QStringList> indexes;
        for (const QStringList& columns : t.uniqueIndexes) {
            if (columns.size() >= 2) {
                indexes.append(columns);
            }
        }
        if (indexes.isEmpty()) {
            continue;
        }
        QHash<QString, QString> parentOf;
        for (const ForeignKey& fk : t.fks) {
            if (!parentOf.contains(fk.column)) {
                parentOf.insert(fk.column, fk.parent);
            }
        }
        const QList<QJsonObject> serverRows = m_snapshot.changes.rows.value(t.name);
        const QChar separator(0x1F);
        for (const QStringList& columns : indexes) {
            // The local rows whose values change once re-keyed, as joined texts.
            QList<std::pair<QString, QString>> candidates; // id, re-keyed values
            for (const WorkRow& row : t.rows) {
                const auto& id = row[t.idPos];
                if (!id || isServerId(t.name, *id) || isMatchedLocal(t.name, *id) || isDropped(index, *id)) {
                    continue;
                }
                QString values;
                int present = 0;
                bool changed = false;
                for (const QString& column : columns) {
                    const auto& value = row[t.pos.value(column)];
                    if (!value) {
                        continue;
                    }
                    const auto matches = m_matched.constFind(parentOf.value(column));
                    const auto server = matches != m_matched.constEnd() ? matches->constFind(*value)
                                                                        : QHash<QString, QString>::const_iterator();
                    if (matches != m_matched.constEnd() && server != matches->constEnd()) {
                        values += server.value();
                        changed = true;
                    } else {
                        values += *value;
                    }
                    values += separator;
                    ++present;
                }
                if (changed && present == columns.size()) {
                    candidates.append({ *id, values });
                }
            }
            if (candidates.isEmpty()) {
                continue;
            }
            QSet<QString> serverKeys;
            serverKeys.reserve(serverRows.size());
            for (const QJsonObject& row : serverRows) {
                QString values;
                int present = 0;
                for (const QString& column : columns) {
                    const auto value = text(row.value(column));
                    if (!value) {
                        break;
                    }
                    values += *value;
                    values += separator;
                    ++present;
                }
                if (present == columns.size()) {
                    serverKeys.insert(values);
                }
            }
            for (const auto& [id, values] : candidates) {
                if (serverKeys.contains(values) && !isDropped(index, id)) {
                    drop(index, id);
                }
            }
        }
    }
}

void WorkBuilder::lostLinkRows()
{
    std::vector<int> order;
    for (int i = 0; i < int(m_tables.size()); ++i) {
        if (m_tables[i].idPos < 0 && !m_tables[i].pivot) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(), [this](int a, int b) { return m_tables[a].name < m_tables[b].name; });
    for (int index : order) {
        WorkTable& t = m_tables[index];
        QList<ForeignKey> fks;
        for (const ForeignKey& fk : t.fks) {
            if (m_work.matches.contains(fk.parent)) {
                fks.append(fk);
            }
        }
        if (fks.isEmpty() || t.allUniqueIndexes.isEmpty()) {
            continue;
        }
        std::stable_sort(
            fks.begin(), fks.end(), [](const ForeignKey& a, const ForeignKey& b) { return a.column < b.column; });
        // The rows as they would be after re-keying, with the unique keys they hold.
        std::vector<WorkRow> rows(t.rows.begin(), t.rows.end());
        std::vector<bool> alive(rows.size(), true);
        QList<QList<int>> indexPos;
        for (const QStringList& columns : t.allUniqueIndexes) {
            QList<int> positions;
            for (const QString& column : columns) {
                positions.append(t.pos.value(column));
            }
            indexPos.append(positions);
        }
        std::vector<QHash<QStringList, int>> held(indexPos.size());
        const auto keyOf = [&indexPos](const WorkRow& row, int i, QStringList& out) {
            out.clear();
            for (int p : indexPos.at(i)) {
                if (!row[p]) {
                    return false;
                }
                out.append(*row[p]);
            }
            return true;
        };
        QStringList key;
        for (const WorkRow& row : rows) {
            for (int i = 0; i < indexPos.size(); ++i) {
                if (keyOf(row, i, key)) {
                    ++held[i][key];
                }
            }
        }
        int lost = 0;
        for (auto matched = m_work.matches.cbegin(); matched != m_work.matches.cend(); ++matched) {
            for (const ForeignKey& fk : fks) {
                if (fk.parent != matched.key()) {
                    continue;
                }
                const int column = t.pos.value(fk.column);
                QHash<QString, QList<int>> byValue;
                for (int r = 0; r < int(rows.size()); ++r) {
                    if (alive[r] && rows[r][column]) {
                        byValue[*rows[r][column]].append(r);
                    }
                }
                for (auto pair = matched->cbegin(); pair != matched->cend(); ++pair) {
                    for (int r : byValue.value(pair.key())) {
                        if (!alive[r] || rows[r][column] != pair.key()) {
                            continue;
                        }
                        WorkRow candidate = rows[r];
                        candidate[column] = pair.value();
                        bool collides = false;
                        for (int i = 0; i < indexPos.size() && !collides; ++i) {
                            if (!keyOf(candidate, i, key)) {
                                continue;
                            }
                            int others = held[i].value(key);
                            QStringList own;
                            if (keyOf(rows[r], i, own) && own == key) {
                                --others;
                            }
                            collides = others > 0;
                        }
                        for (int i = 0; i < indexPos.size(); ++i) {
                            if (keyOf(rows[r], i, key)) {
                                --held[i][key];
                            }
                        }
                        if (collides) {
                            alive[r] = false;
                            ++lost;
                            continue;
                        }
                        rows[r] = candidate;
                        for (int i = 0; i < indexPos.size(); ++i) {
                            if (keyOf(rows[r], i, key)) {
                                ++held[i][key];
                            }
                        }
                    }
                }
            }
        }
        if (lost > 0) {
            m_work.lost.insert(t.name, lost);
        }
    }
}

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
    for (auto it = m_work.unmatched.cbegin(); it != m_work.unmatched.cend(); ++it) {
        if (referenceTables().contains(it.key())) {
            m_referenceLeftovers[it.key()] = QSet<QString>(it->cbegin(), it->cend());
        }
    }
    m_localKeysWithoutReferences = m_localKeys;
    for (auto it = m_referenceLeftovers.cbegin(); it != m_referenceLeftovers.cend(); ++it) {
        auto found = m_localKeysWithoutReferences.find(it.key());
        if (found != m_localKeysWithoutReferences.end()) {
            found->subtract(it.value());
        }
    }
}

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
                if (!id || isMatchedLocal(t.name, *id) || isServerId(t.name, *id) || isDropped(index, *id)) {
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
                    if (parentTable.isEmpty() || isMatchedLocal(parentTable, *parentValue) || parentIndex < 0) {
                        continue;
                    }
                    const auto parentRow = m_tables[parentIndex].byId.constFind(*parentValue);
                    if (parentRow != m_tables[parentIndex].byId.constEnd()
                        && !isLocal(parentIndex, parentRow.value(), true, 0)) {
                        m_work.clears.append(JoinLink { t.name, *parentValue, fk.column, *value });
                    }
                }
            }
            continue;
        }
        if (t.idPos < 0) {
            continue;
        }
        const bool counted = !referenceTables().contains(t.name) && t.name != students && t.name != courses;
        for (int r = 0; r < int(t.rows.size()); ++r) {
            const WorkRow& row = t.rows[r];
            const auto& id = row[t.idPos];
            if (!id || isMatchedLocal(t.name, *id) || isServerId(t.name, *id) || isDropped(index, *id)) {
                continue;
            }
            if (isLocal(index, r, true, 0)) {
                if (t.synced) {
                    m_work.keptLocal[t.name].append(*id);
                }
                if (counted && !isLocal(index, r, false, 0)) {
                    ++m_work.localByReference[t.name];
                }
                continue;
            }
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

} // namespace

Work::Work(const JoinPlan& plan, const JoinSnapshot& snapshot, const Scope& scope, Database& db)
{
    WorkBuilder(*this, plan, snapshot, scope, db).run();
}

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
