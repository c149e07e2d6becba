#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/join/JoinRecord.h"

// How the local records of the key tables relate to the server's. Every map is keyed
// by table name; a table is present only with at least one entry.
struct JoinPlan
{
    QMap<QString, QMap<QString, QString>> matches; // local id -> server id, one to one
    QMap<QString, QStringList> unmatched; // local ids, in the order of the local records
    QMap<QString, QStringList> ambiguous; // shared keys as first written, sorted
    // The same keys by the side whose records share them; a key shared on both sides
    // is in both maps.
    QMap<QString, QStringList> ambiguousHere;
    QMap<QString, QStringList> ambiguousOnServer;
    QStringList notMine; // matched local courses the caller may not write today, sorted

    friend bool operator==(const JoinPlan&, const JoinPlan&) = default;
};

// Matching by natural key: trimmed, lower-cased, an empty key never matches and is
// never ambiguous; a key shared by two records of one side is ambiguous.
namespace JoinPlanner {

JoinPlan plan(const QList<JoinRecord>& local, const QList<JoinRecord>& server, const QSet<QString>& myCourseIds);

} // namespace JoinPlanner
