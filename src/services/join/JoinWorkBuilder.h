#pragma once

#include <vector>

#include <QHash>
#include <QSet>
#include <QString>

#include "services/join/JoinService.h"
#include "services/join/JoinWorkTables.h"

// The builder behind JoinService::Work, shared by the files that compute a work:
// JoinWork.cpp (reading the tables and the decisions), JoinWorkForeignKeys.cpp (what
// a row's foreign keys tie it to, unique clashes) and JoinWorkLinks.cpp (the links a
// join clears and the link rows it loses). Not for use outside the join service.
namespace JoinService {

// How deep a chain of foreign keys is followed before a row counts as local.
constexpr int workMaxDepth = 63;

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
    // Whether the row's id is one of the server's, or a matched local record's (as
    // isServerId and isMatchedLocal of its id, looked up once per row).
    bool isServerRow(int table, int row) const { return m_rowFacts[table][row] & serverRowFact; }
    bool isMatchedRow(int table, int row) const { return m_rowFacts[table][row] & matchedRowFact; }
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
    void serverIds();
    void rowFacts();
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

    QHash<QString, QSet<QString>> m_serverIds; // of the local ids, those the snapshot sends
    QHash<QString, QHash<QString, QString>> m_matched; // the work's matches, for lookups
    QSet<QString> m_notMineIds;
    std::vector<WorkTable> m_tables;
    QHash<QString, int> m_tableIndex;
    static constexpr quint8 serverRowFact = 1;
    static constexpr quint8 matchedRowFact = 2;
    std::vector<std::vector<quint8>> m_rowFacts; // per table and row
    std::vector<QSet<QString>> m_droppedIds;
    QHash<QString, QSet<QString>> m_localKeys; // table -> ids
    QHash<QString, QSet<QString>> m_localKeysWithoutReferences;
    QHash<QString, QSet<QString>> m_referenceLeftovers;
    // Remembered answers of isLocal per table and row: 0 unknown, 1 true, otherwise
    // false as computed at generation value / 2; an odd value is a false that the
    // depth limit cut short at the depth kept in m_localCutDepth.
    std::vector<std::vector<quint32>> m_localMemo[2];
    std::vector<std::vector<quint8>> m_localCutDepth[2];
    quint32 m_generation = 1;
    quint64 m_depthCuts = 0; // how often the depth limit has stopped a walk
    // Remembered answers of touches: 0 unknown, 1 true, -1 false, -2 - depth a false
    // that the depth limit cut short at that depth.
    std::vector<std::vector<qint8>> m_touchMemo;
};

// The group counts of the matched level settings that the server's rows would lower
// below the groups this computer's enrolments use, by server row id.
QMap<QString, KeptGroupCount> keptGroupCounts(const JoinPlan& plan, const JoinSnapshot& snapshot, Database& db);

} // namespace JoinService
