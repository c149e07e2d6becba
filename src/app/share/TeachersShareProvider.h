#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>

#include "app/share/MainShareContext.h"
#include "models/teachers/Teacher.h"
#include "platform/AppError.h"
#include "services/exports/ShareTables.h"
#include "services/timetable/ScheduleViewModel.h"

// The teachers section's offer: for each teacher of the list (or of the selection),
// the contact data, the courses of the viewed year with the role in each team, and
// the weekly timetable.
namespace TeachersShareProvider {

// "Le PDF n'a pas pu être créé."
class PdfFailure : public AppError
{
public:
    PdfFailure();
};

struct Data
{
    QList<Teacher> teachers;
    QList<TeacherSheet> sheets;
    QHash<QString, QList<ScheduleViewModel::TeacherSlot>> grids;
};

ShareProvider make(const MainShareContext& context, const MainShareState& state);

// The teachers of a scope with their sheets, read in one go.
QCoro::Task<Data> data(MainShareContext context, QSet<QString> selection, std::optional<QString> scope);

} // namespace TeachersShareProvider
