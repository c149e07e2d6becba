/*
 * Predicts how many rows each link table without an id column loses when local ids are replaced by
 * their matched server ids. It replays the replacements on a copy of the rows, one table of
 * matches, one foreign key and one id pair at a time, while counting who holds each unique key. A
 * row whose new key is already held counts as lost. The replay compares local rows only with each
 * other and leaves the tables as they were; its result is the count per table in m_work.lost.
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

// The links a join clears and the rows of link tables it loses.
namespace JoinService {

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
        // The order decides which row moves first and so which one collides later; a stable sort
        // keeps the schema's order for two keys on the same column.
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
        // For each unique index, how many living rows hold each key. Keys with a NULL part are not
        // counted, since they cannot clash.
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
                // The rows are grouped once, before the pairs run. With pairs a to b and b to c, a
                // row moved from a to b is therefore not carried on to c.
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
                            // The row itself is taken out of the count when its key under this
                            // index does not change. With (c1, s1) and (c1, s2) both moving to s9,
                            // the first finds no holder of (c1, s9) and moves; the second then
                            // finds one and is lost.
                            int others = held[i].value(key);
                            QStringList own;
                            if (keyOf(rows[r], i, own) && own == key) {
                                --others;
                            }
                            collides = others > 0;
                        }
                        // The old keys are released whether the row moves or is lost, so that a
                        // later row can take them. This has to happen before rows[r] is
                        // overwritten, as the keys are read from it.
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

} // namespace JoinService
