/*
 * Turns the schedule screen's requests into PDF documents. Both exports follow the same path:
 * choose the slots of each page, convert them to blocks, collect the pages, number them once the
 * list is complete, then render and name the result. An empty request ends in an Output that
 * carries a message and no PDF, whereas a failed rendering is thrown. Courses are looked up in the
 * store passed in, which is only read.
 */
#include "views/timetable/TimetableExports.h"

#include <QFile>
#include <QImageReader>

#include "models/programme/BranchCatalog.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"
#include "platform/Settings.h"
#include "services/courses/CoursesViewModel.h"
#include "services/exports/ExportFileName.h"
#include "services/preferences/PreferenceKeys.h"
#include "views/timetable/GroupTimetablePage.h"

namespace TimetableExports {

namespace {

// Finds the level whose digit equals the number; a number that matches no level gives none.
std::optional<StudyLevel> studyLevel(int number)
{
    for (StudyLevel level : StudyLevels::all()) {
        if (StudyLevels::digit(level) == number) {
            return level;
        }
    }
    return std::nullopt;
}

// The subgroup is joined to the level before parsing: level 1 with subgroup "A" is parsed as
// "BAC1A". A group without a subgroup stands for no class group.
std::optional<ClassGroup> classGroupOf(const GroupTimetable::Group& group)
{
    if (!group.subgroup) {
        return std::nullopt;
    }
    return ClassGroup::parse(QStringLiteral("BAC%1%2").arg(group.level).arg(*group.subgroup));
}

// No period gives an empty text, which periodLabel avoids appending by testing the period first.
QString periodPart(const std::optional<AcademicPeriod>& period)
{
    if (!period) {
        return {};
    }
    return period->type == PeriodType::Q2 ? QStringLiteral("Q2") : QStringLiteral("Q1");
}

QString lastNameShown(const Teacher& teacher, const TeachersRequest& request)
{
    return request.lastNameUppercase ? teacher.lastName.toUpper() : teacher.lastName;
}

// Without a chosen name order, the teacher model formats the name and the upper-case setting has
// no effect. Once an order is chosen, either way round, the last name passes through
// lastNameShown.
QString displayName(const Teacher& teacher, const TeachersRequest& request)
{
    if (!request.lastNameFirst) {
        return Teacher::formatDisplayName(teacher.firstName, teacher.lastName);
    }
    const QString last = lastNameShown(teacher, request);
    return *request.lastNameFirst ? last + u' ' + teacher.firstName : teacher.firstName + u' ' + last;
}

// Throws when nothing was rendered, so that callers can tell a failure from an empty export, which
// returns normally with a message.
Output rendered(const QList<GroupTimetablePage>& pages, const Common& common, const QString& fileName)
{
    const std::optional<QByteArray> pdf = GroupTimetablePDF::render(pages, common.paper);
    if (!pdf) {
        throw RenderFailure();
    }
    return Output { pdf, fileName, QString() };
}

Output nothing()
{
    return Output { std::nullopt, QString(), nothingToExport() };
}

// Must run after the last page is appended, because each page stores the total as well as its own
// number: three pages become 1 of 3, 2 of 3 and 3 of 3.
void number(QList<GroupTimetablePage>& pages)
{
    for (qsizetype i = 0; i < pages.size(); ++i) {
        pages[i].pageNumber = int(i + 1);
        pages[i].pageCount = int(pages.size());
    }
}

// A slot for which no block can be made is skipped, so a page may show fewer blocks than it was
// given slots.
QList<GroupTimetablePage::Block> blocksOf(const QList<GridSlot>& slots, bool tagged, const CoursesViewModel& courses)
{
    QList<GroupTimetablePage::Block> out;
    for (const GridSlot& grid : slots) {
        if (std::optional<GroupTimetablePage::Block> block = GroupTimetablePage::Block::make(grid, tagged, courses)) {
            out.append(std::move(*block));
        }
    }
    return out;
}

} // namespace

RenderFailure::RenderFailure()
    : AppError(QStringLiteral("Le PDF n'a pas pu être créé."))
{
}

QString nothingToExport()
{
    return QStringLiteral("Aucun créneau à exporter. Aucun fichier n'a été créé.");
}

QString periodLabel(const std::optional<AcademicPeriod>& period, const std::optional<QString>& yearLabel)
{
    QStringList parts;
    if (period) {
        parts.append(periodPart(period));
    }
    if (yearLabel && !yearLabel->isEmpty()) {
        parts.append(*yearLabel);
    }
    return parts.join(u' ');
}

std::optional<QImage> logo(const Settings& settings)
{
    const std::optional<QString> path = settings.stringValue(QString::fromLatin1(PreferenceKeys::logoPath));
    // An unset preference, an empty path and a file that is gone all mean an export without a
    // logo, not an error.
    if (!path || path->isEmpty() || !QFile::exists(*path)) {
        return std::nullopt;
    }
    QImageReader reader(*path);
    // Applies the orientation stored in the image's metadata; it has to be set before read().
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A file that exists but cannot be decoded yields a null image, treated like a missing logo.
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

QString groupLabel(const GroupTimetable::Group& group)
{
    // Option numbers start at 1; anything lower skips the catalogue and shows "?".
    const QString code = group.option >= 1 ? BranchCatalog::current().info(group.option).code : QStringLiteral("?");
    return code + StudyLevels::cohortSuffix(studyLevel(group.level), classGroupOf(group));
}

QString groupTitle(const GroupTimetable::Group& group)
{
    QString title = group.option >= 1 ? BranchCatalog::current().info(group.option).label : QStringLiteral("?");
    title += QStringLiteral(", BAC") + QString::number(group.level);
    if (group.subgroup) {
        title += QStringLiteral(" groupe ") + *group.subgroup;
    }
    return title;
}

QList<PeriodSlot> slotsOf(const GroupTimetable::Group& group, const QList<PeriodSlot>& periodSlots)
{
    QList<PeriodSlot> out;
    for (const PeriodSlot& slot : periodSlots) {
        if (GroupTimetable::belongsTo(slot.entry, group)) {
            out.append(slot);
        }
    }
    return out;
}

QString pdfName(const Common& common, const QString& label)
{
    return ExportFileName::make(QStringLiteral("Horaires"), common.yearLabel, { periodPart(common.period), label });
}

QString people(const QStringList& names, bool comparison)
{
    return ExportFileName::people(names, comparison);
}

// Without `all`, at most one group is taken, the current one. A group that has no slots still gets
// its page, so the "nothing to export" answer depends on the groups and not on their slots.
Output makeGroupsPDF(const GroupsRequest& request, const CoursesViewModel& courses)
{
    QList<GroupTimetable::Group> groups;
    if (request.all) {
        groups = request.groups;
    } else if (request.current) {
        groups.append(*request.current);
    }
    const QString subtitle = periodLabel(request.common.period, request.common.yearLabel);
    QList<GroupTimetablePage> pages;
    for (const GroupTimetable::Group& group : groups) {
        QList<GridSlot> slots;
        // Membership is decided on the period slot's entry, but only its grid part is drawn.
        for (const PeriodSlot& slot : slotsOf(group, request.periodSlots)) {
            slots.append(slot.grid);
        }
        GroupTimetablePage page;
        page.title = groupLabel(group) + QStringLiteral(" — ") + groupTitle(group);
        page.subtitle = subtitle;
        page.blocks = blocksOf(slots, false, courses);
        page.logo = request.common.logo;
        pages.append(page);
    }
    if (pages.isEmpty()) {
        return nothing();
    }
    number(pages);
    // The file name says "Groupes" for a full export and carries the group's own label, such as
    // "GR1A", for a single one.
    const QString label
        = request.all ? QStringLiteral("Groupes") : (request.current ? groupLabel(*request.current) : QString());
    return rendered(pages, request.common, pdfName(request.common, label));
}

// Pages follow the order of the requested teachers. As for groups, a teacher without slots still
// gets a page; only an empty teacher list gives the message.
Output makeTeachersPDF(const TeachersRequest& request, const CoursesViewModel& courses)
{
    if (request.teachers.isEmpty()) {
        return nothing();
    }
    const QString subtitle = periodLabel(request.common.period, request.common.yearLabel);
    QStringList lastNames;
    for (const Teacher& teacher : request.teachers) {
        // The file name is built from the last names as stored, so the display settings for order
        // and upper case do not change it.
        lastNames.append(teacher.lastName);
    }
    QList<GroupTimetablePage> pages;
    if (request.compared) {
        QStringList names;
        for (const Teacher& teacher : request.teachers) {
            names.append(displayName(teacher, request));
        }
        GroupTimetablePage page;
        page.title = names.join(QStringLiteral(" · "));
        page.subtitle = subtitle;
        // The comparison page takes the requested slots unfiltered, in one list for all the
        // teachers.
        page.blocks = blocksOf(request.gridSlots, true, courses);
        page.logo = request.common.logo;
        pages.append(page);
        number(pages);
        return rendered(pages, request.common, pdfName(request.common, people(lastNames, true)));
    }
    for (const Teacher& teacher : request.teachers) {
        // A teacher with no courses in the store gets an empty set here, and so an empty page.
        const QSet<QString> taught = courses.courseIdsByTeacherId().value(teacher.id);
        QList<GridSlot> slots;
        for (const GridSlot& grid : request.gridSlots) {
            // Slots are matched by course, so one whose course is taught by two of the teachers
            // appears on both their pages.
            if (taught.contains(grid.slot.courseId)) {
                slots.append(grid);
            }
        }
        GroupTimetablePage page;
        page.title = displayName(teacher, request);
        page.subtitle = subtitle;
        page.blocks = blocksOf(slots, true, courses);
        page.logo = request.common.logo;
        pages.append(page);
    }
    number(pages);
    return rendered(pages, request.common, pdfName(request.common, people(lastNames, false)));
}

} // namespace TimetableExports
