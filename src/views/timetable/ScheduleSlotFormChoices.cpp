// What the slot form offers: the periods, courses, groups and the course's own room,
// read from the stores each time the form fills its pickers.
#include "views/timetable/ScheduleSlotFormView.h"

#include <algorithm>

#include "services/courses/CoursesViewModel.h"
#include "services/programme/YearService.h"
#include "services/rooms/RoomsViewModel.h"
#include "services/timetable/ScheduleViewModel.h"

// When a slot is being edited, its own period may be missing from the listed ones. It is then put
// first, under the label the schedule store gives, so the picker can still show it. If the store
// has no label either, the list stays as it is.
QList<ScheduleSlotFormView::PeriodChoice> ScheduleSlotFormView::periodChoices() const
{
    QList<PeriodChoice> choices;
    if (m_context.courses) {
        for (const AcademicPeriod& period : m_context.courses->periods()) {
            choices.append({ period.id, period.name });
        }
    }
    if (const auto* edit = std::get_if<Edit>(&m_mode)) {
        const bool listed = std::any_of(
            choices.cbegin(), choices.cend(), [edit](const PeriodChoice& c) { return c.id == edit->slot.periodId; });
        if (!listed && m_context.schedule) {
            if (const auto label = m_context.schedule->periodLabel(edit->slot, m_context.yearId())) {
                choices.prepend({ edit->slot.periodId, label->text });
            }
        }
    }
    return choices;
}

QList<std::pair<QString, QList<Course>>> ScheduleSlotFormView::courseGroups() const
{
    if (!m_context.courses) {
        return {};
    }
    QList<Course> allowed;
    for (const Course& course : m_context.courses->courses()) {
        // The picker leaves out courses whose slots may not be edited; save() repeats the test for
        // the course finally chosen.
        if (m_context.canEditSlots(course.id)) {
            allowed.append(course);
        }
    }
    return m_context.courses->pickerGroups(allowed, true);
}

// The level comes from the course's teaching unit. No course store, an unknown course, a missing
// unit and a unit without a level all give nullopt.
std::optional<StudyLevel> ScheduleSlotFormView::courseLevel(const QString& courseId) const
{
    if (!m_context.courses) {
        return std::nullopt;
    }
    for (const Course& course : m_context.courses->courses()) {
        if (course.id == courseId) {
            const auto unit = m_context.courses->teachingUnit(course.teachingUnitId);
            return unit ? unit->studyLevel : std::nullopt;
        }
    }
    return std::nullopt;
}

// The listed periods are tried first, then the periods the schedule store knows, then the year on
// screen. Group counts depend on this year, so a slot from another year is counted by its own year
// when its period is found.
std::optional<QString> ScheduleSlotFormView::slotYearId() const
{
    if (m_context.courses) {
        for (const AcademicPeriod& period : m_context.courses->periods()) {
            if (period.id == m_draft.periodId) {
                return period.yearId;
            }
        }
    }
    if (m_context.schedule) {
        const auto it = m_context.schedule->slotPeriods().constFind(m_draft.periodId);
        if (it != m_context.schedule->slotPeriods().constEnd()) {
            return it->yearId;
        }
    }
    return m_context.yearId();
}

// The slot's original group stays on offer while the draft still holds it and the course has the
// same level as at the start. Two unknown levels compare equal, so the group also survives when
// neither level can be found.
std::optional<ClassGroup> ScheduleSlotFormView::keptGroup() const
{
    if (m_draft.classGroup && m_initialGroup && m_draft.classGroup->rawValue() == m_initialGroup->rawValue()
        && courseLevel(m_draft.courseId) == courseLevel(m_initialCourseId)) {
        return m_draft.classGroup;
    }
    return std::nullopt;
}

QList<ClassGroup> ScheduleSlotFormView::groupChoices() const
{
    const auto kept = keptGroup();
    const auto level = courseLevel(m_draft.courseId);
    if (!level) {
        return kept ? QList<ClassGroup> { *kept } : QList<ClassGroup> {};
    }
    QList<std::optional<int>> options;
    if (m_context.courses) {
        for (const Course& course : m_context.courses->courses()) {
            if (course.id != m_draft.courseId) {
                continue;
            }
            for (const CourseBranch& branch : m_context.courses->courseBranchesByCourseId().value(course.id)) {
                if (branch.branchId >= 1) {
                    options.append(branch.branchId);
                }
            }
            // The unit's branch counts only when the course itself lists no branch numbered 1 or
            // more.
            if (options.isEmpty()) {
                const auto unit = m_context.courses->teachingUnit(course.teachingUnitId);
                if (unit && unit->branch) {
                    options.append(unit->branch->number);
                }
            }
            break;
        }
    }
    // With no branch found, one empty entry makes the loop below still ask for the count once,
    // without a branch.
    if (options.isEmpty()) {
        options.append(std::nullopt);
    }
    // The largest count among the branches wins: branches with 2 and 3 groups give 3. A result of
    // 1 means the class is not split, so no group is listed.
    int most = 1;
    const auto yearId = slotYearId();
    if (m_context.years) {
        for (const auto& option : options) {
            most = std::max(most, m_context.years->groupCount(yearId, option, *level));
        }
    }
    QList<ClassGroup> choices = most <= 1 ? QList<ClassGroup> {} : ClassGroup::groups(*level, most);
    // A kept group beyond the current count is added back in sorted order, for example a third
    // group when only two are counted now.
    if (kept && std::none_of(choices.cbegin(), choices.cend(), [&kept](const ClassGroup& g) {
            return g.rawValue() == kept->rawValue();
        })) {
        choices.append(*kept);
        std::sort(choices.begin(), choices.end());
    }
    return choices;
}

std::optional<QString> ScheduleSlotFormView::courseRoomName() const
{
    if (!m_context.courses) {
        return std::nullopt;
    }
    for (const Course& course : m_context.courses->courses()) {
        if (course.id == m_draft.courseId) {
            // A course without a room gives nullopt, which fillRooms() shows as « aucun ».
            if (!course.roomId) {
                return std::nullopt;
            }
            if (m_context.roomStore) {
                const std::optional<Room> room = m_context.roomStore->room(course.roomId);
                return room ? std::optional<QString>(room->name) : std::nullopt;
            }
            for (const Room& room : *m_context.rooms) {
                if (room.id == *course.roomId) {
                    return room.name;
                }
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Without a period to choose, nothing can be saved even if the draft is valid. The m_saving test
// stops a second save while the first is still being written.
bool ScheduleSlotFormView::canSave() const
{
    return m_draft.isValid() && !m_saving && !periodChoices().isEmpty();
}
