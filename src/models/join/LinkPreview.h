#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/join/JoinPlan.h"
#include "models/join/JoinSummary.h"

namespace JoinService {

// One foreign-key column as the schema declares it.
struct ForeignKey
{
    QString child;
    QString column;
    QString parent;
    bool notNull = false;

    friend bool operator==(const ForeignKey&, const ForeignKey&) = default;
};

// Linking a course's kept work: marks removed and records queued for the server.
struct CourseWorkPlan
{
    QString courseId;
    QMap<QString, QStringList> unmark; // ids, ascending
    QMap<QString, QStringList> queue; // ids, ascending
    QMap<QString, QStringList> queueSets; // pivot table -> parent ids, ascending
    QMap<QString, int> kept; // marked records the caller's key may not send

    friend bool operator==(const CourseWorkPlan&, const CourseWorkPlan&) = default;
};

// What linking chosen records (or a course's kept work) would do.
struct LinkPreview
{
    JoinPlan plan;
    QSet<QString> scope; // record keys of the accepted records
    std::optional<JoinSummary> summary; // none when nothing is accepted
    QStringList refusals; // one French line per refused record
    QStringList matches; // one French line per accepted record
    std::optional<CourseWorkPlan> courseWork;

    // The number of things that linking would write: accepted records, plus one for a
    // course's kept work.
    int linkable() const { return int(scope.size()) + (courseWork ? 1 : 0); }
};

} // namespace JoinService
