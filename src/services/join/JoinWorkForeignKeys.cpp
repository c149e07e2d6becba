/*
 * Settles, from tables already held in memory, whether a local row hangs through its foreign keys
 * on a record marked as local, whether it reaches a matched record, and whether re-keying it would
 * repeat a unique key the server holds. isLocal and touches climb recursively from child to parent
 * and share the depth limit and the counter of cut walks. Their memos are indexed by table and
 * row, so they must have the shape of m_tables before a walk starts. uniqueClashes makes no such
 * walk: it compares re-keyed rows with the snapshot and records the losers through drop.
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

// What the foreign keys of a local row tie it to, and the unique keys a join would break.
namespace JoinService {

// Keys are only added here, so a yes that isLocal has remembered stays right. A remembered no can
// become outdated by a call, and it stays in force until m_generation changes.
void WorkBuilder::addLocalKey(const QString& table, const QString& id, bool withoutReferences)
{
    m_localKeys[table].insert(id);
    if (withoutReferences) {
        m_localKeysWithoutReferences[table].insert(id);
    }
}

// A row is local when its own id is in the chosen key set or when a parent reached through a
// usable key is local. `all` picks the key set and a memo of its own, since the two sets can give
// different answers. A row that refers back to itself is followed until the depth limit ends the
// walk.
bool WorkBuilder::isLocal(int table, int row, bool all, int depth)
{
    const WorkTable& t = m_tables[table];
    const WorkRow& r = t.rows[row];
    const std::optional<QString>* id = t.idPos >= 0 ? &r[t.idPos] : nullptr;
    const bool keyed = id && id->has_value();
    quint32& memo = m_localMemo[all ? 1 : 0][table][row];
    quint8& cutAt = m_localCutDepth[all ? 1 : 0][table][row];
    if (keyed) {
        if (memo == 1) {
            return true;
        }
        // In generation 1 a firm no is stored as 2 and a cut one as 3; in generation 2 they are 4
        // and 5. An older no therefore matches neither test and is worked out again, while a yes
        // holds in every generation.
        if (memo == m_generation * 2) {
            return false;
        }
        // A no cut at depth 10 also serves at depth 12, where even less of the chain could be
        // followed, but not at depth 4. Counting the reuse as a cut keeps the callers from storing
        // their own no as firm.
        if (memo == m_generation * 2 + 1 && depth >= cutAt) {
            ++m_depthCuts;
            return false;
        }
        const QHash<QString, QSet<QString>>& keys = all ? m_localKeys : m_localKeysWithoutReferences;
        const auto found = keys.constFind(t.name);
        if (found != keys.constEnd() && found->contains(**id)) {
            memo = 1;
            return true;
        }
    }
    const quint64 cutsBefore = m_depthCuts;
    bool answer = false;
    for (int k = 0; k < t.fks.size() && !answer; ++k) {
        const ForeignKey& fk = t.fks.at(k);
        const std::optional<QString>& value = r[t.fkPos.at(k)];
        if (!value) {
            continue;
        }
        // A nullable reference to a leftover does not tie the row to anything; a NOT NULL one
        // cannot be emptied, so it is still followed.
        if (!fk.notNull && isLeftover(fk.parent, *value)) {
            continue;
        }
        if (isMatchedLocal(fk.parent, *value)) {
            continue;
        }
        const int parent = t.fkTable.at(k);
        if (parent < 0) {
            continue;
        }
        const auto parentRow = m_tables[parent].byId.constFind(*value);
        if (parentRow == m_tables[parent].byId.constEnd()) {
            continue;
        }
        // With the limit at 63, a row at depth 64 still has its own id checked above, but its
        // parents are not visited.
        if (depth > workMaxDepth) {
            ++m_depthCuts;
            continue;
        }
        if (isLocal(parent, parentRow.value(), all, depth + 1)) {
            answer = true;
        }
    }
    if (keyed) {
        // A "no" that the depth limit cut short holds only from this depth down: met
        // nearer the start of a walk, the row is followed again.
        if (answer || m_depthCuts == cutsBefore) {
            memo = answer ? 1 : m_generation * 2;
        } else {
            memo = m_generation * 2 + 1;
            cutAt = quint8(depth);
        }
    }
    return answer;
}

// Without a scope every row counts as touched. Otherwise the climb stops at the first reference to
// a matched record, tested before the parent row is looked up, so that record need not be among
// the rows read.
bool WorkBuilder::touches(int table, int row, int depth)
{
    if (!m_scope) {
        return true;
    }
    qint8& memo = m_touchMemo[table][row];
    if (memo == 1 || memo == -1) {
        return memo > 0;
    }
    // The depth is packed into the memo: a no cut at depth 5 is stored as -7, and -2 - (-7) gives
    // 5 back. The deepest call is at 64, stored as -66, which fits a qint8.
    if (memo <= -2 && depth >= -2 - memo) {
        ++m_depthCuts;
        return false;
    }
    const WorkTable& t = m_tables[table];
    const WorkRow& r = t.rows[row];
    const quint64 cutsBefore = m_depthCuts;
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
        if (parent < 0) {
            continue;
        }
        const auto parentRow = m_tables[parent].byId.constFind(*value);
        if (parentRow == m_tables[parent].byId.constEnd()) {
            continue;
        }
        if (depth > workMaxDepth) {
            ++m_depthCuts;
            continue;
        }
        if (touches(parent, parentRow.value(), depth + 1)) {
            answer = true;
        }
    }
    // As in isLocal, a "no" cut short by the depth limit is kept with its depth.
    memo = answer ? 1 : (m_depthCuts == cutsBefore ? -1 : qint8(-2 - depth));
    return answer;
}

// Suppose a unique index covers (student, subject) and student s1 is matched to s9. The local row
// (s1, maths) would become (s9, maths); if the snapshot has a row with those values, the local row
// is dropped. Indexes of a single column are not examined here.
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
        // The separator follows each value, so that ("ab", "c") and ("a", "bc") do not join into
        // the same text. Local and server keys must be built alike, or equal keys would not meet.
        const QChar separator(0x1F);
        for (const QStringList& columns : indexes) {
            // Each column's place in a row and the matches of the table it refers to.
            std::vector<std::pair<int, const QHash<QString, QString>*>> parts;
            for (const QString& column : columns) {
                const auto matches = m_matched.constFind(parentOf.value(column));
                parts.emplace_back(t.pos.value(column), matches != m_matched.constEnd() ? &matches.value() : nullptr);
            }
            // Room for the joined values of most keys (identifiers of 36 characters), so
            // that building one allocates once.
            const qsizetype keyLength = columns.size() * 40;
            // The local rows whose values change once re-keyed, as joined texts.
            QList<std::pair<QString, QString>> candidates; // id, re-keyed values
            QSet<QString> wanted;
            for (int r = 0; r < int(t.rows.size()); ++r) {
                const WorkRow& row = t.rows[r];
                const auto& id = row[t.idPos];
                // The drop test also skips rows that an earlier index of this table has already
                // cost.
                if (!id || isServerRow(index, r) || isMatchedRow(index, r) || isDropped(index, *id)) {
                    continue;
                }
                QString values;
                values.reserve(keyLength);
                int present = 0;
                bool changed = false;
                for (const auto& [position, matches] : parts) {
                    const auto& value = row[position];
                    if (!value) {
                        continue;
                    }
                    const auto server
                        = matches ? matches->constFind(*value) : QHash<QString, QString>::const_iterator();
                    if (matches && server != matches->constEnd()) {
                        values += server.value();
                        changed = true;
                    } else {
                        values += *value;
                    }
                    values += separator;
                    ++present;
                }
                // A key with a NULL part is left out because SQLite lets such keys repeat in a
                // unique index. A key that no match changes is left out too.
                if (changed && present == columns.size()) {
                    wanted.insert(values);
                    candidates.append({ *id, values });
                }
            }
            if (candidates.isEmpty()) {
                continue;
            }
            // The server's keys are built in one buffer and only the wanted ones kept.
            QSet<QString> found;
            QString values;
            values.reserve(keyLength);
            m_snapshot.forEachRow(t.name, columns, [&](const QList<QJsonValue>& row) {
                values.resize(0);
                int present = 0;
                for (const QJsonValue& column : row) {
                    const auto value = text(column);
                    if (!value) {
                        break;
                    }
                    values += *value;
                    values += separator;
                    ++present;
                }
                if (present == columns.size() && wanted.contains(values)) {
                    found.insert(QString(values.constData(), values.size())); // the buffer stays unshared
                }
            });
            for (const auto& [id, key] : candidates) {
                if (found.contains(key) && !isDropped(index, id)) {
                    drop(index, id);
                }
            }
        }
    }
}

} // namespace JoinService
