#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "db/Database.h"
#include "models/courses/CourseTeam.h"

// The reads that feed the course-team rules. Each runs on the database access the
// caller holds inside its own read or write on the database queue, and shares that
// transaction; database and decoding errors reach the caller unchanged.
namespace CourseTeamStore {

// Every team link of the year, all courses, in the database's order.
QList<TeamLink> links(Database& db, const QString& yearId);

// Teachers whose `inactive_since` holds any non-empty text.
QSet<QString> inactiveTeacherIds(Database& db);

// One span per academic year, from the earliest start and latest end of its periods.
QList<YearSpan> yearSpans(Database& db);

// Today's local calendar day as "yyyy-MM-dd" (DateTexts::today).
QString today();

} // namespace CourseTeamStore
