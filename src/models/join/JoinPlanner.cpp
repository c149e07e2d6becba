/*
 * Matches local records to server records table by table through their normalised natural keys.
 * Both lists are first grouped by table, then each table's keys are counted to find those shared
 * within one side. Only after both sides have been checked are the local records sorted into
 * matched and unmatched, because a key shared on either side must not produce a match. Matched
 * courses are also checked against the caller's own courses.
 */
#include "models/join/JoinPlan.h"

#include <algorithm>

#include <QHash>

#include "models/join/JoinValues.h"

namespace JoinPlanner {

JoinPlan plan(const QList<JoinRecord>& local, const QList<JoinRecord>& server, const QSet<QString>& myCourseIds)
{
    // The groups hold pointers into the two argument lists, so those lists must stay unchanged
    // until the plan is returned.
    QMap<QString, QList<const JoinRecord*>> localByTable;
    QMap<QString, QList<const JoinRecord*>> serverByTable;
    for (const JoinRecord& record : local) {
        localByTable[record.table].append(&record);
    }
    for (const JoinRecord& record : server) {
        serverByTable[record.table].append(&record);
    }
    // The union of both sides is needed: a table with rows on the server alone can still have
    // shared keys to report.
    QSet<QString> tables;
    for (auto it = localByTable.cbegin(); it != localByTable.cend(); ++it) {
        tables.insert(it.key());
    }
    for (auto it = serverByTable.cbegin(); it != serverByTable.cend(); ++it) {
        tables.insert(it.key());
    }
    QStringList ordered(tables.cbegin(), tables.cend());
    std::sort(ordered.begin(), ordered.end());

    JoinPlan out;
    const QString courses = QStringLiteral("courses");
    for (const QString& table : ordered) {
        const QList<const JoinRecord*> locals = localByTable.value(table);
        const QList<const JoinRecord*> servers = serverByTable.value(table);
        QList<QString> localKeys;
        QList<QString> serverKeys;
        QHash<QString, int> localCount;
        QHash<QString, QList<const JoinRecord*>> serverGroups;
        localKeys.reserve(locals.size());
        for (const JoinRecord* record : locals) {
            localKeys.append(JoinService::normalisedKey(record->key));
            // Local records need only a count, while the server side keeps the records themselves,
            // since a match reads the server id from them.
            ++localCount[localKeys.last()];
        }
        serverKeys.reserve(servers.size());
        for (const JoinRecord* record : servers) {
            serverKeys.append(JoinService::normalisedKey(record->key));
            serverGroups[serverKeys.last()].append(record);
        }

        QSet<QString> ambiguousKeys;
        QStringList ambiguous;
        // Each side's shared keys, each noted once per side; the first written form
        // names a key in the list of both sides.
        QHash<QString, QString> written;
        QSet<QString> sideKeys[2];
        QStringList sideLists[2];
        // Runs once per record but notes a key once per side. With server keys "INF1" and "inf1",
        // the first call records "INF1" and the second returns early. An empty key is left out
        // however many records have one.
        const auto note = [&](int side, const QString& normalised, qsizetype groupSize, const JoinRecord* record) {
            if (normalised.isEmpty() || groupSize < 2 || sideKeys[side].contains(normalised)) {
                return;
            }
            if (!ambiguousKeys.contains(normalised)) {
                ambiguousKeys.insert(normalised);
                written.insert(normalised, record->key.trimmed());
                ambiguous.append(record->key.trimmed());
            }
            sideKeys[side].insert(normalised);
            sideLists[side].append(written.value(normalised));
        };
        // The server goes first, so a key shared on both sides is named in both lists as the
        // server first wrote it.
        for (int i = 0; i < servers.size(); ++i) {
            note(1, serverKeys.at(i), serverGroups.value(serverKeys.at(i)).size(), servers.at(i));
        }
        for (int i = 0; i < locals.size(); ++i) {
            note(0, localKeys.at(i), localCount.value(localKeys.at(i)), locals.at(i));
        }
        if (!ambiguous.isEmpty()) {
            std::sort(ambiguous.begin(), ambiguous.end());
            out.ambiguous.insert(table, ambiguous);
        }
        // The order must follow the side numbers given to note: 0 for this computer, 1 for the
        // server.
        QMap<QString, QStringList>* sideMaps[2] = { &out.ambiguousHere, &out.ambiguousOnServer };
        for (int side = 0; side < 2; ++side) {
            if (!sideLists[side].isEmpty()) {
                std::sort(sideLists[side].begin(), sideLists[side].end());
                sideMaps[side]->insert(table, sideLists[side]);
            }
        }

        for (int i = 0; i < locals.size(); ++i) {
            const QString& normalised = localKeys.at(i);
            const JoinRecord* record = locals.at(i);
            if (normalised.isEmpty()) {
                out.unmatched[table].append(record->id);
                continue;
            }
            // These records are put neither in matches nor in unmatched; the ambiguous lists are
            // what reports them.
            if (ambiguousKeys.contains(normalised)) {
                continue;
            }
            const auto group = serverGroups.constFind(normalised);
            if (group == serverGroups.constEnd()) {
                out.unmatched[table].append(record->id);
                continue;
            }
            // The group holds exactly one record here, as a larger one would have made the key
            // ambiguous. The local key is unique for the same reason, which keeps matches one to
            // one.
            const QString& serverId = group.value().first()->id;
            out.matches[table].insert(record->id, serverId);
            // The set is tested with the server id, but the local id is what gets listed.
            if (table == courses && !myCourseIds.contains(serverId)) {
                out.notMine.append(record->id);
            }
        }
    }
    std::sort(out.notMine.begin(), out.notMine.end());
    return out;
}

} // namespace JoinPlanner
