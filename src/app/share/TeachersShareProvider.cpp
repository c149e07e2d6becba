/*
 * Exports teachers with their courses and timetable slots. `data` is the shared source: it turns
 * the scope and the selected ids into a list of visible teachers, loads their links, courses and
 * grids together, and builds a sheet per teacher through `sheetOf`. `copyTable` flattens those
 * sheets for the clipboard, while `makeExport` writes them as CSV, workbook or PDF, the last with
 * pages from `timetablePages`. `make` captures ids instead of teachers, so the list is resolved
 * again, with the search text of that moment, when the user copies or exports.
 */
#include "app/share/TeachersShareProvider.h"

#include <algorithm>

#include <QCollator>
#include <QSet>

#include "app/share/CoursesShareProvider.h"
#include "models/programme/StudyLevel.h"
#include "services/courses/CoursesViewModel.h"
#include "services/exports/ExportFileName.h"
#include "services/exports/ExportPDFs.h"
#include "services/exports/ExportService.h"
#include "services/exports/SpreadsheetML.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/teachers/TeachersViewModel.h"
#include "services/timetable/TeacherShareReads.h"
#include "views/timetable/GroupTimetablePage.h"
#include "views/timetable/TimetableExports.h"

namespace TeachersShareProvider {

namespace {

QString displayName(const Teacher& teacher)
{
    return Teacher::formatDisplayName(teacher.firstName, teacher.lastName);
}

// Walks the list and not the selection, so the result follows the list's order and drops selected
// ids that are not in it. With B and C listed and A and C selected, the result is C.
QList<Teacher> selectedOf(const QList<Teacher>& list, const QSet<QString>& selection)
{
    QList<Teacher> selected;
    for (const Teacher& teacher : list) {
        if (selection.contains(teacher.id)) {
            selected.append(teacher);
        }
    }
    return selected;
}

// The sort rank of a course: digit 1 gives 0, digit 2 gives 1, digit 3 gives 2. A course without a
// unit or a level gets 3 and so comes after those.
int levelRank(const MainShareContext& context, const Course& course)
{
    const std::optional<TeachingUnit> unit = context.courses->teachingUnit(course.teachingUnitId);
    if (!unit || !unit->studyLevel) {
        return 3;
    }
    return StudyLevels::digit(*unit->studyLevel) - 1;
}

TeacherSheet sheetOf(const MainShareContext& context, const Teacher& teacher, const TeacherShareRows& rows)
{
    TeacherSheet sheet;
    sheet.name = displayName(teacher);
    sheet.email = teacher.email.value_or(QString());
    if (teacher.inactiveSince) {
        // Passes on the first ten characters, the length of a date such as 2024-09-01, so a time
        // that follows is cut off.
        sheet.inactive = StudentAttendanceSheet::frenchDate(teacher.inactiveSince->left(10));
    }
    QList<std::pair<Course, TeamLink>> pairs;
    for (const TeamLink& link : rows.links) {
        const auto course = rows.courses.constFind(link.courseId);
        // The rows cover all the requested teachers, so the links of the others are skipped here.
        // A link whose course was not loaded is dropped as well, since there would be nothing to
        // print for it.
        if (link.teacherId == teacher.id && course != rows.courses.constEnd()) {
            pairs.append({ *course, link });
        }
    }
    QCollator collator;
    // Digits in codes compare as numbers, so INF2 comes before INF10, where a plain text sort
    // would reverse them.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive); // codes that differ only by case keep their order
    // The level decides first and the code only breaks ties: Z9 of rank 0 precedes A1 of rank 1.
    // The sort is stable, so several links to the same course keep the order in which they were
    // loaded.
    std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
        const int rankA = levelRank(context, a.first);
        const int rankB = levelRank(context, b.first);
        if (rankA != rankB) {
            return rankA < rankB;
        }
        return collator.compare(a.first.code, b.first.code) < 0;
    });
    for (const auto& [course, link] : pairs) {
        TeacherCourseLine line;
        line.courseId = course.id;
        line.code = course.code;
        line.name = course.name;
        line.audience = CoursesShareProvider::audience(context, course);
        line.ects = course.ects ? QString::number(*course.ects) : QString();
        line.role = ShareTables::roleText(
            link.role == TeacherRole::Suppleant ? QStringLiteral("suppléant") : QStringLiteral("titulaire"),
            link.startDate,
            link.endDate);
        sheet.courses.append(line);
    }
    const QStringList& days = ScheduleSlot::dayLabels();
    for (const ScheduleViewModel::TeacherSlot& entry : rows.grids.value(teacher.id)) {
        const ScheduleSlot& slot = entry.grid.slot;
        TeacherSlotLine line;
        line.courseId = slot.courseId;
        line.period = entry.period.type == PeriodType::Q2 ? QStringLiteral("Q2") : QStringLiteral("Q1");
        // The day number indexes the labels directly, without subtracting one, so the range is
        // checked first and a number outside 1 to 7 shows "?".
        line.day = slot.dayOfWeek >= 1 && slot.dayOfWeek <= 7 ? days.value(slot.dayOfWeek) : QStringLiteral("?");
        line.start = slot.startTime;
        line.end = slot.endTime;
        line.courseCode = entry.grid.courseCode;
        line.group = slot.classGroup ? slot.classGroup->shortName() : QString();
        line.room = entry.grid.roomName.value_or(QString());
        sheet.slots.append(line);
    }
    return sheet;
}

// Each teacher's timetable pages, one per period in the order of its first block.
QList<QList<PdfPagePainter>> timetablePages(
    const MainShareContext& context, const Data& found, const QString& yearLabel)
{
    // The logo is read once, before the loop, and reused on every page.
    const std::optional<QImage> logo = TimetableExports::logo(*context.settings);
    QList<QList<PdfPagePainter>> all;
    for (const Teacher& teacher : found.teachers) {
        // A hash has no dependable order, so this list remembers the order in which the periods
        // first appear.
        QStringList periodOrder;
        QHash<QString, AcademicPeriod> periods;
        QHash<QString, QList<GroupTimetablePage::Block>> blocks;
        for (const ScheduleViewModel::TeacherSlot& entry : found.grids.value(teacher.id)) {
            const std::optional<GroupTimetablePage::Block> block
                = GroupTimetablePage::Block::make(entry.grid, true, *context.courses);
            // Skipping comes before the period is registered, so a period in which no entry gives
            // a block gets no page.
            if (!block) {
                continue;
            }
            if (!periods.contains(entry.period.id)) {
                periodOrder.append(entry.period.id);
                periods.insert(entry.period.id, entry.period);
            }
            blocks[entry.period.id].append(*block);
        }
        QList<PdfPagePainter> pages;
        for (int i = 0; i < periodOrder.size(); ++i) {
            GroupTimetablePage page;
            page.title = displayName(teacher);
            QStringList subtitle;
            subtitle.append(
                periods.value(periodOrder.at(i)).type == PeriodType::Q2 ? QStringLiteral("Q2") : QStringLiteral("Q1"));
            if (!yearLabel.isEmpty()) {
                subtitle.append(yearLabel);
            }
            page.subtitle = subtitle.join(QLatin1Char(' '));
            page.blocks = blocks.value(periodOrder.at(i));
            page.logo = logo;
            // Numbering restarts with each teacher: one with two periods gets pages 1 of 2 and 2
            // of 2.
            page.pageNumber = i + 1;
            page.pageCount = int(periodOrder.size());
            PdfPagePainter painter;
            painter.size = GroupTimetablePage::landscape(GroupTimetablePDF::defaultPaper());
            // The page is captured by value because the local one ends with this pass of the loop,
            // while the painter is kept and drawn later.
            painter.draw = [page](QPainter& p, const QSizeF& size) { page.draw(p, size); };
            pages.append(painter);
        }
        // Appended even when empty, so the outer list has one entry per teacher in the same order
        // as `found.sheets`, with which it is passed to the PDF writer.
        all.append(pages);
    }
    return all;
}

QCoro::Task<std::optional<ShareTable>> copyTable(MainShareContext context, QSet<QString> selection, QString yearLabel)
{
    ShareCenter* center = context.center;
    try {
        // The scope is read from the center when the copy starts. An exception from the database
        // read resurfaces at this `co_await` and is reported as a copy failure below.
        const Data found = co_await data(context, selection, center->scopeId());
        if (found.sheets.isEmpty()) {
            center->setEmptyMessage(QStringLiteral("Aucun enseignant à copier."));
            co_return std::nullopt;
        }
        co_return ShareTables::teacherFlat(found.sheets, yearLabel);
    } catch (const std::exception& error) {
        center->setFailure(ShareCenter::copyFailure(MainShare::describe(error)));
        co_return std::nullopt;
    }
}

QCoro::Task<ShareOutput> makeExport(
    MainShareContext context, QSet<QString> selection, ExportFormat format, std::optional<QString> scope)
{
    const QString yearLabel = context.yearLabel();
    // There is no catch here, so a failed read, like the `PdfFailure` further down, reaches
    // whoever awaits the export.
    const Data found = co_await data(context, selection, scope);
    if (found.sheets.isEmpty()) {
        co_return ShareOutput::empty(QStringLiteral(
            "Aucun enseignant à exporter (liste vide ou recherche sans résultat). Aucun fichier n'a été créé."));
    }
    // The last name goes into the file name only for the single teacher scope with exactly one
    // teacher found. The test on the size also guards the call to `first()`.
    const bool single = scope == QStringLiteral("teacher") && found.teachers.size() == 1;
    const std::optional<QString> year = yearLabel.isEmpty() ? std::nullopt : std::optional<QString>(yearLabel);
    const QString name = ExportFileName::make(
        QStringLiteral("Enseignants"), year, single ? QStringList { found.teachers.first().lastName } : QStringList());
    // CSV and workbook return from inside the switch and only the PDF breaks out of it, so the
    // timetable pages are drawn up for that format alone.
    switch (format) {
    case ExportFormat::Csv:
        co_return ShareOutput::file(
            ExportDocument::fromCsv(ExportService::buildCSV(ShareTables::teacherFlat(found.sheets, yearLabel))),
            name,
            format);
    case ExportFormat::Xlsx:
        co_return ShareOutput::file(
            ExportDocument { SpreadsheetML::workbook(ShareTables::teacherSheets(found.sheets, yearLabel)).toUtf8() },
            name,
            format);
    case ExportFormat::Pdf:
        break;
    }
    const std::optional<QByteArray> pdf
        = ExportService::teacherSheetsPDF(found.sheets, timetablePages(context, found, yearLabel), yearLabel);
    // Missing and empty bytes are treated alike, so an export without content ends as an error and
    // not as an empty file.
    if (!pdf || pdf->isEmpty()) {
        throw PdfFailure();
    }
    co_return ShareOutput::file(ExportDocument { *pdf }, name, format);
}

} // namespace

PdfFailure::PdfFailure()
    : AppError(QStringLiteral("Le PDF n'a pas pu être créé."))
{
}

QCoro::Task<Data> data(MainShareContext context, QSet<QString> selection, std::optional<QString> scope)
{
    const QList<Teacher> list = context.teachers->visibleTeachers(context.searchText());
    Data out;
    // Both narrower scopes use the whole selection; "teacher" does not cut it down to one. Any
    // other scope, or none, takes the full visible list.
    out.teachers = scope == QStringLiteral("teacher") || scope == QStringLiteral("selection")
        ? selectedOf(list, selection)
        : list;
    // Returns before touching the database. The sheets stay empty too, which is what both callers
    // test.
    if (out.teachers.isEmpty()) {
        co_return out;
    }
    QStringList ids;
    for (const Teacher& teacher : out.teachers) {
        ids.append(teacher.id);
    }
    // One load serves all the teachers; `sheetOf` then picks each one's share out of the common
    // rows.
    const TeacherShareRows rows
        = co_await TeacherShareReads::load(context.queue, ids, context.yearId(), context.optionFilter());
    for (const Teacher& teacher : out.teachers) {
        out.sheets.append(sheetOf(context, teacher, rows));
    }
    out.grids = rows.grids;
    co_return out;
}

ShareProvider make(const MainShareContext& context, const MainShareState& state)
{
    const QString yearId = context.yearId();
    const QString yearLabel = context.yearLabel();
    const QList<Teacher> list = context.teachers->visibleTeachers(state.searchText);
    const QList<Teacher> selected = selectedOf(list, state.selections.teachers);
    QStringList selectedIds = state.selections.teachers.values();
    // A set has no fixed order, so the ids are sorted; otherwise the same selection could produce
    // different keys.
    std::sort(selectedIds.begin(), selectedIds.end());
    QStringList listIds;
    for (const Teacher& teacher : list) {
        listIds.append(teacher.id);
    }
    // The key changes with the year, selection, store size, search text, or the content or order
    // of the list. With year Y, a and b selected, 5 teachers, search "du" and a, b, c listed, it
    // is "teachers|Y|a,b|5|du|a,b,c".
    const QString key = QStringList { QStringLiteral("teachers"),
        yearId,
        selectedIds.join(QLatin1Char(',')),
        QString::number(context.teachers->teachers().size()),
        state.searchText,
        listIds.join(QLatin1Char(',')) }
                            .join(QLatin1Char('|'));
    // Looks at all the teachers and not the visible ones, so a search without a match does not
    // make the provider unavailable.
    if (context.teachers->teachers().isEmpty()) {
        return ShareProvider::unavailable(key, QStringLiteral("Aucun enseignant à exporter"));
    }
    const auto detailFor = [](int count) {
        return MainShare::counted(count, QStringLiteral("enseignant"), QStringLiteral("enseignants"))
            + QStringLiteral(" · cours et horaire");
    };
    ShareProvider provider;
    provider.key = key;
    provider.title = yearLabel.isEmpty() ? QStringLiteral("Enseignants") : QStringLiteral("Enseignants — ") + yearLabel;
    const int total = int(list.size());
    // Counts the selected teachers that are visible, so ids hidden by the search are part of the
    // key but not of this number.
    const int chosen = int(selected.size());
    provider.detail = detailFor(total);
    MainShare::setListScopes(provider, QStringLiteral("teacher"), QStringLiteral("Cet enseignant"), chosen, total);
    provider.formats = MainShare::formats();
    const MainShareContext captured = context;
    const QSet<QString> selection = state.selections.teachers;
    provider.copyTable = [captured, selection, yearLabel]() { return copyTable(captured, selection, yearLabel); };
    const QString title = provider.title;
    // The first in list order, not the first one clicked; the header uses it for the single
    // teacher scope.
    const std::optional<QString> firstName
        = selected.isEmpty() ? std::nullopt : std::optional<QString>(displayName(selected.first()));
    provider.headerFor = [title, firstName, yearLabel, chosen, total, detailFor](const std::optional<QString>& scope) {
        if (scope == QStringLiteral("teacher") && firstName) {
            return std::make_pair(*firstName,
                yearLabel.isEmpty() ? QStringLiteral("Cours et horaire")
                                    : QStringLiteral("Cours et horaire ") + yearLabel);
        }
        // Both counts were fixed when the provider was made, so the header describes the list as
        // it was then.
        return std::make_pair(title, detailFor(scope == QStringLiteral("selection") ? chosen : total));
    };
    provider.make = [captured, selection](ExportFormat format, std::optional<QString> scope) {
        return makeExport(captured, selection, format, std::move(scope));
    };
    return provider;
}

} // namespace TeachersShareProvider
