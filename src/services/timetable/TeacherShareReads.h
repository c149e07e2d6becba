#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/courses/Course.h"
#include "models/courses/CourseTeam.h"
#include "models/programme/OptionFilter.h"
#include "services/core/QueueSource.h"
#include "services/timetable/ScheduleViewModel.h"

// What the teachers' exports read in one go for the exported teachers and one year:
// their team links, the courses the shown options allow, and their timetables.
struct TeacherShareRows
{
    QList<TeamLink> links; // of the exported teachers, in the order read
    QHash<QString, Course> courses; // visible under the option filter, by id
    QHash<QString, QList<ScheduleViewModel::TeacherSlot>> grids; // by teacher id
};

namespace TeacherShareReads {

// One read through `queue`; no teacher reads nothing. Database errors reach the caller.
QCoro::Task<TeacherShareRows> load(QueueSource queue, QStringList teacherIds, QString yearId, OptionFilter filter);

} // namespace TeacherShareReads
