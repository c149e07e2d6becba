/*
 * Turns the stores' lists into what the timetable screen shows, with free functions that keep no
 * state and return new values. For periods, `sortedPeriods` comes first and its result feeds
 * `defaultPeriodId`, which relies on that order for its fallback. For teachers, `comparedTeachers`
 * resolves the chosen ids and `shownTeacherIds` puts the personal teacher ahead of them. For
 * groups, `groupList` gives the choices, `currentGroup` settles on one, `slotsIn` filters its
 * slots, and `clashText` words an overlap among those.
 */
#include "views/timetable/ScheduleScreenRules.h"

#include <algorithm>

#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"
#include "views/timetable/ScheduleTexts.h"

namespace ScheduleScreenRules {

QList<AcademicPeriod> sortedPeriods(const QList<AcademicPeriod>& periods)
{
    QList<AcademicPeriod> sorted = periods;
    // A stable sort keeps periods that start on the same day in the order received, so the default
    // period does not change between two calls.
    std::stable_sort(sorted.begin(), sorted.end(), [](const AcademicPeriod& a, const AcademicPeriod& b) {
        return a.startDate < b.startDate;
    });
    return sorted;
}

std::optional<QString> defaultPeriodId(const QList<AcademicPeriod>& sorted, const QString& today)
{
    for (const AcademicPeriod& period : sorted) {
        // The dates compare as text, which matches calendar order only because year, month and day
        // are zero-padded: "2025-02-03" comes before "2025-10-01".
        if (period.startDate <= today && today <= period.endDate) {
            return period.id;
        }
    }
    if (sorted.isEmpty()) {
        return std::nullopt;
    }
    // Reached when `today` falls in a gap between periods, or before or after them; the list being
    // sorted, this is the earliest one.
    return sorted.constFirst().id;
}

QString periodSegment(const AcademicPeriod& period)
{
    return period.type == PeriodType::Q2 ? QStringLiteral("Q2") : QStringLiteral("Q1");
}

QList<Teacher> comparedTeachers(
    const QStringList& compareIds, const QList<Teacher>& teachers, const QString& personalTeacherId)
{
    QList<Teacher> compared;
    for (const QString& id : compareIds) {
        if (id == personalTeacherId) {
            continue;
        }
        const auto it = std::find_if(
            teachers.cbegin(), teachers.cend(), [&id](const Teacher& teacher) { return teacher.id == id; });
        // An id that is no longer in the teachers list is skipped without a word. The outer loop
        // runs over the ids, so their order wins over that of the list.
        if (it != teachers.cend()) {
            compared.append(*it);
        }
    }
    return compared;
}

QList<Teacher> compareCandidates(
    const QStringList& compareIds, const QList<Teacher>& teachers, const QString& personalTeacherId)
{
    QList<Teacher> candidates;
    for (const Teacher& teacher : teachers) {
        // An absent and an empty `inactiveSince` both count as active; any text in it, even a
        // future date, excludes the teacher.
        if (teacher.id != personalTeacherId && !compareIds.contains(teacher.id)
            && (!teacher.inactiveSince || teacher.inactiveSince->isEmpty())) {
            candidates.append(teacher);
        }
    }
    return candidates;
}

QStringList shownTeacherIds(const QString& personalTeacherId, const QList<Teacher>& compared)
{
    // The personal id keeps the first place even when it is empty, so the result has at least one
    // item.
    QStringList ids { personalTeacherId };
    for (const Teacher& teacher : compared) {
        ids.append(teacher.id);
    }
    return ids;
}

QList<GridSlot> weekend(const QList<GridSlot>& slots)
{
    QList<GridSlot> outside;
    for (const GridSlot& slot : slots) {
        // Days 1 to 5 are drawn by the grid. 6 and 7 land here, and so does an out-of-range value
        // such as 0, which would otherwise be shown nowhere.
        if (slot.slot.dayOfWeek < 1 || slot.slot.dayOfWeek > 5) {
            outside.append(slot);
        }
    }
    return outside;
}

QList<GroupTimetable::Group> groupList(const QList<PeriodSlot>& slots,
    const QSet<int>& visibleOptions,
    const std::function<int(int option, int level)>& groupCount)
{
    QList<GroupTimetable::Entry> entries;
    entries.reserve(slots.size());
    for (const PeriodSlot& slot : slots) {
        entries.append(slot.entry);
    }
    return GroupTimetable::groups(entries, visibleOptions, groupCount);
}

std::optional<GroupTimetable::Group> currentGroup(
    const QList<GroupTimetable::Group>& groups, const std::optional<GroupTimetable::Group>& selected)
{
    // A selection made earlier may have left the list, for instance after a change of period or of
    // visible options; it is then replaced by the first group.
    if (selected && groups.contains(*selected)) {
        return selected;
    }
    if (groups.isEmpty()) {
        return std::nullopt;
    }
    return groups.constFirst();
}

QList<PeriodSlot> slotsIn(const QList<PeriodSlot>& slots, const GroupTimetable::Group& group)
{
    QList<PeriodSlot> in;
    for (const PeriodSlot& slot : slots) {
        const auto& entry = slot.entry;
        // An entry without a level belongs to no group, while one with several options passes for
        // each of them and so appears in several group timetables.
        if (!entry.level || *entry.level != group.level || !entry.options.contains(group.option)) {
            continue;
        }
        // Subgroups exclude a slot only when both sides name one. For subgroup A, a slot of A and
        // a slot with no subgroup are kept, and a slot of B is dropped; a group without a subgroup
        // keeps all three.
        if (group.subgroup && entry.subgroup && *group.subgroup != *entry.subgroup) {
            continue;
        }
        in.append(slot);
    }
    return in;
}

QString groupLabel(const GroupTimetable::Group& group, const std::function<QString(int option)>& optionCode)
{
    if (group.option < 1) {
        return QStringLiteral("?");
    }
    // The level number becomes the raw name of a study level: 2 gives "BAC2". A number that
    // matches no level leaves `level` empty, and no subgroup is then built.
    const auto level = StudyLevels::fromRaw(QStringLiteral("BAC") + QString::number(group.level));
    std::optional<ClassGroup> subgroup;
    // The empty test protects `at(0)`, which needs at least one character; only the first one is
    // used.
    if (level && group.subgroup && !group.subgroup->isEmpty()) {
        subgroup = ClassGroup(*level, group.subgroup->at(0));
    }
    return optionCode(group.option) + StudyLevels::cohortSuffix(level, subgroup);
}

QString clashText(const GroupTimetable::Clash& clash, const QList<PeriodSlot>& groupSlots)
{
    QStringList codes;
    for (const QString& id : clash.ids) {
        const auto it = std::find_if(
            groupSlots.cbegin(), groupSlots.cend(), [&id](const PeriodSlot& slot) { return slot.grid.slot.id == id; });
        // Codes follow the order of the clash's ids, and an id missing from `groupSlots` is left
        // out of the text.
        if (it != groupSlots.cend()) {
            codes.append(it->grid.courseCode);
        }
    }
    // Day 0 has no name to look up, so it gives an empty text.
    const QString day = clash.day == 0 ? QString() : ScheduleTexts::lowerDayName(clash.day);
    return QStringLiteral("En parallèle ") + day + QLatin1Char(' ') + ScheduleTexts::clock(clash.start)
        + QStringLiteral("–") + ScheduleTexts::clock(clash.end) + QStringLiteral(" : ")
        + codes.join(QStringLiteral(", "));
}

QString orphansNotice(const QList<PeriodSlot>& slots)
{
    QList<GroupTimetable::Entry> entries;
    for (const PeriodSlot& slot : slots) {
        entries.append(slot.entry);
    }
    const auto orphans = GroupTimetable::ungrouped(entries);
    if (orphans.isEmpty()) {
        return {};
    }
    QStringList items;
    for (const GroupTimetable::Entry& entry : orphans) {
        // The entries carry no course text to show, so the slot they came from is found again by
        // its id.
        const auto it = std::find_if(
            slots.cbegin(), slots.cend(), [&entry](const PeriodSlot& slot) { return slot.grid.slot.id == entry.id; });
        if (it != slots.cend()) {
            items.append(ScheduleTexts::weekendItem(it->grid));
        }
    }
    // The number counts the orphans themselves, with the singular for one: "1 créneau", then "2
    // créneaux".
    return QString::number(orphans.size())
        + (orphans.size() < 2 ? QStringLiteral(" créneau") : QStringLiteral(" créneaux"))
        + QStringLiteral(" sans groupe — cours sans niveau ou sans option : ") + items.join(QStringLiteral(", "));
}

} // namespace ScheduleScreenRules
