/*
 * Turns the visible or selected courses into something to copy or export: rows for a table, a PDF
 * list, or a printed sheet when one course is exported alone. make runs first and only prepares
 * the offer, with a key, a title, scopes and closures; no team is read until the copy or export
 * closure runs. Either one then filters the courses again, reads the teams through
 * CourseShareReads and builds one CourseLine per course. Copying reports its failures to the
 * ShareCenter, whereas an export lets exceptions travel up through its task.
 */
#include "app/share/CoursesShareProvider.h"

#include <algorithm>

#include <QSet>
#include <QUuid>

#include "models/common/NumberTexts.h"
#include "models/programme/BranchCatalog.h"
#include "models/programme/StudyLevel.h"
#include "platform/Settings.h"
#include "services/courses/CoursesViewModel.h"
#include "services/exports/ExportFileName.h"
#include "services/exports/ExportPDFs.h"
#include "services/exports/ExportService.h"
#include "services/exports/PDFRenderer.h"
#include "services/exports/SpreadsheetML.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "services/preferences/PreferenceKeys.h"
#include "views/courses/CourseSheetPage.h"

namespace CoursesShareProvider {

namespace {

QString typeText(CourseType type)
{
    switch (type) {
    case CourseType::Atelier:
        return QStringLiteral("Atelier artistique");
    case CourseType::Technique:
        return QStringLiteral("Cours technique");
    case CourseType::Theorique:
        return QStringLiteral("Cours théorique");
    }
    // A value that none of the cases covers ends here as an empty text, and sheetPage then leaves
    // the Type fact out.
    return {};
}

QString teamsSuffix(const QString& yearLabel)
{
    // The suffix brings its own separator, so callers append it as is: "12 cours" becomes "12
    // cours · équipes 2025-2026", and stays "12 cours" without a year.
    return yearLabel.isEmpty() ? QString() : QStringLiteral(" · équipes ") + yearLabel;
}

QList<Course> selectedOf(const QList<Course>& list, const QSet<QString>& selection)
{
    // Walking the list rather than the set keeps the list's order, and drops a selected course
    // that the search hides.
    QList<Course> selected;
    for (const Course& course : list) {
        if (selection.contains(course.id)) {
            selected.append(course);
        }
    }
    return selected;
}

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What one request covers: courses are the ones to output, selected is the part of the selection
// still in the list, kept apart because makeExport takes the sheet's course from it.
struct Scoped
{
    QList<Course> courses;
    QList<Course> selected;
};

Scoped scoped(const MainShareContext& context, const QSet<QString>& selection, const std::optional<QString>& scope)
{
    Scoped out;
    // The search text comes from the context at the time of the call, not from the state that make
    // received.
    const QList<Course> list = listCourses(context, context.searchText());
    out.selected = selectedOf(list, selection);
    // Only these two scopes narrow the output; "list", an unknown id or no scope at all gives the
    // whole list, since an empty optional never equals a string.
    out.courses = scope == QStringLiteral("course") || scope == QStringLiteral("selection") ? out.selected : list;
    return out;
}

QCoro::Task<QList<CourseLine>> linesOf(MainShareContext context, QList<Course> courses)
{
    // Without courses the team read is skipped, and callers take the empty result as the sign that
    // there is nothing to output.
    if (courses.isEmpty()) {
        co_return QList<CourseLine> {};
    }
    // One read brings the teams of the year keyed by course id, instead of one read per course; a
    // course missing from the hash gets an empty team.
    const QHash<QString, QList<CourseTeamEntry>> teams
        = co_await CourseShareReads(context.queue).courseTeams(context.yearId());
    QList<CourseLine> lines;
    for (const Course& course : courses) {
        lines.append(line(context, course, teams.value(course.id)));
    }
    co_return lines;
}

QCoro::Task<std::optional<ShareTable>> copyTable(MainShareContext context, QSet<QString> selection, QString yearLabel)
{
    ShareCenter* center = context.center;
    try {
        // The scope is taken from the center before the first suspension, so changing it while the
        // teams load does not alter this copy.
        const Scoped found = scoped(context, selection, center->scopeId());
        const QList<CourseLine> lines = co_await linesOf(context, found.courses);
        if (lines.isEmpty()) {
            // The message is what separates an empty list from a failure, as both end in the same
            // empty optional.
            center->setEmptyMessage(QStringLiteral("Aucun cours à copier."));
            co_return std::nullopt;
        }
        co_return ShareTable { ShareTables::courseHeaders(yearLabel), ShareTables::courseRows(lines) };
    } catch (const std::exception& error) {
        center->setFailure(ShareCenter::copyFailure(MainShare::describe(error)));
        co_return std::nullopt;
    }
}

QCoro::Task<ShareOutput> makeExport(
    MainShareContext context, QSet<QString> selection, ExportFormat format, std::optional<QString> scope)
{
    const QString yearLabel = context.yearLabel();
    const Scoped found = scoped(context, selection, scope);
    const QList<CourseLine> lines = co_await linesOf(context, found.courses);
    if (lines.isEmpty()) {
        co_return ShareOutput::empty(QStringLiteral(
            "Aucun cours à exporter (liste vide ou recherche sans résultat). Aucun fichier n'a été créé."));
    }
    // Under the "course" scope the lines follow found.selected one for one, so with a single line
    // the two first() calls below speak of the same course. Two selected courses under that scope
    // give the list PDF instead.
    const bool single = scope == QStringLiteral("course") && lines.size() == 1;
    const std::optional<QString> year = yearLabel.isEmpty() ? std::nullopt : std::optional<QString>(yearLabel);
    // A lone course adds its code to the parts of the file name; a missing year is passed as
    // nothing rather than as an empty text.
    const QString name = ExportFileName::make(
        QStringLiteral("Cours"), year, single ? QStringList { lines.first().code } : QStringList());
    const ShareTable table { ShareTables::courseHeaders(yearLabel), ShareTables::courseRows(lines) };
    // Tables leave before the sheet case, so a single course in CSV or XLSX is a table with one
    // row.
    if (format != ExportFormat::Pdf) {
        co_return ShareOutput::file(MainShare::document(format, table, {}), name, format);
    }
    if (single) {
        const CourseSheetPage page = co_await sheetPage(context, found.selected.first(), lines.first(), yearLabel);
        const std::optional<QByteArray> pdf = CourseSheetPDF::render(page, PdfSetup::current().paper);
        // No document means that the drawing failed; the exception carries a message that
        // MainShare::describe can return as it stands.
        if (!pdf) {
            throw SheetFailure();
        }
        co_return ShareOutput::file(ExportDocument { *pdf }, name, format);
    }
    co_return ShareOutput::file(ExportDocument { ExportService::coursesListPDF(lines, yearLabel) }, name, format);
}

} // namespace

SheetFailure::SheetFailure()
    : AppError(QStringLiteral("La fiche du cours n'a pas pu être dessinée."))
{
}

QList<Course> listCourses(const MainShareContext& context, const QString& searchText)
{
    QList<Course> list;
    const CoursesViewModel& store = *context.courses;
    // Concatenating the level groups gives copies, exports and the offer's key one common order.
    for (const StudyLevels::Section<Course>& group : store.groupedByLevel(store.visibleCourses(searchText))) {
        list.append(group.items);
    }
    return list;
}

QString audience(const MainShareContext& context, const Course& course)
{
    const CoursesViewModel& store = *context.courses;
    const std::optional<TeachingUnit> unit = store.teachingUnit(course.teachingUnitId);
    QList<int> numbers;
    for (const CourseBranch& row : store.courseBranchesByCourseId().value(course.id)) {
        numbers.append(row.branchId);
    }
    // The unit's branch is only a fallback for a course with no branch rows. The test comes before
    // the filter on positive numbers, so a single row with branch 0 counts as a row and yields no
    // label.
    if (numbers.isEmpty() && unit && unit->branch) {
        numbers.append(unit->branch->number);
    }
    QStringList labels;
    for (const int number : numbers) {
        if (number > 0) {
            labels.append(BranchCatalog::current().info(number).label);
        }
    }
    const std::optional<QString> level = unit && unit->studyLevel
        ? std::optional<QString>(StudyLevels::sectionTitle(*unit->studyLevel))
        : std::nullopt;
    return ShareTables::audience(labels, level);
}

CourseLine line(const MainShareContext& context, const Course& course, const QList<CourseTeamEntry>& team)
{
    CourseLine out;
    out.code = course.code;
    out.name = course.name;
    out.audience = audience(context, course);
    out.type = typeText(course.type);
    QList<TeamMemberCell> cells;
    for (const CourseTeamEntry& entry : team) {
        cells.append({ entry.name, entry.role, entry.link.startDate, entry.link.endDate });
    }
    out.team = ShareTables::teamCell(cells);
    // The test is on presence, not on value: a stored 0 is written "0", while a missing number
    // leaves the text empty, which sheetPage uses to drop the fact.
    out.ects = course.ects ? QString::number(*course.ects) : QString();
    out.hours = course.totalHours ? QString::number(*course.totalHours) : QString();
    if (const std::optional<TeachingUnit> unit = context.courses->teachingUnit(course.teachingUnitId)) {
        out.unit = unit->code + QStringLiteral(" — ") + unit->name;
    }
    return out;
}

// Arguments come by value because the coroutine suspends at each read, and the caller's objects
// may be gone when it resumes.
QCoro::Task<CourseSheetPage> sheetPage(MainShareContext context, Course course, CourseLine line, QString yearLabel)
{
    const QString yearId = context.yearId();
    CourseShareReads reads(context.queue);
    const QHash<QString, QList<CourseTeamEntry>> teams = co_await reads.courseTeams(yearId);
    const QList<CourseSheetSlotRow> slots = co_await reads.sheetSlots(course.id, yearId);
    const std::optional<QString> room = co_await reads.courseRoom(course.id);

    CourseSheetPage page;
    page.title = course.name;
    page.subtitle
        = yearLabel.isEmpty() ? QStringLiteral("Fiche de cours") : QStringLiteral("Fiche de cours · ") + yearLabel;
    // An empty value removes its row below, so " ECTS" and " h" are added only to a number that
    // exists: "5" gives "5 ECTS", an empty text gives no row.
    const QList<std::pair<QString, QString>> facts = {
        { QStringLiteral("Code"), line.code },
        { QStringLiteral("Public"), line.audience },
        { QStringLiteral("Type"), line.type },
        { QStringLiteral("Crédits"), line.ects.isEmpty() ? QString() : line.ects + QStringLiteral(" ECTS") },
        { QStringLiteral("Volume"), line.hours.isEmpty() ? QString() : line.hours + QStringLiteral(" h") },
        { QStringLiteral("UE"), line.unit },
        { QStringLiteral("Local"), room.value_or(QString()) },
    };
    for (const auto& [label, value] : facts) {
        if (!value.isEmpty()) {
            page.facts.append({ label, value });
        }
    }
    page.teamTitle = ShareTables::yearTitled(QStringLiteral("Équipe"), yearLabel);
    page.emptyTeam
        = yearLabel.isEmpty() ? QStringLiteral("Aucun enseignant") : QStringLiteral("Aucun enseignant en ") + yearLabel;
    for (const CourseTeamEntry& entry : teams.value(course.id)) {
        QString detail = ShareTables::roleText(entry.role, entry.link.startDate, entry.link.endDate);
        // Only the first ten characters are passed on, so "2025-01-31T08:00" becomes "2025-01-31";
        // an empty text is treated like no date.
        if (entry.inactiveSince && !entry.inactiveSince->isEmpty()) {
            detail += QStringLiteral(" · inactif depuis le ")
                + StudentAttendanceSheet::frenchDate(entry.inactiveSince->left(10));
        }
        page.members.append({ uuid(), entry.name, detail });
    }
    for (const CourseSheetSlotRow& slot : slots) {
        page.slots.append({ uuid(),
            slot.period,
            CourseSheetPage::dayName(slot.day),
            slot.start + QStringLiteral("–") + slot.end,
            slot.room });
    }
    const QString logoPath = context.settings->stringValue(QLatin1String(PreferenceKeys::logoPath), QString());
    if (!logoPath.isEmpty()) {
        // QImage is null when the file is missing or cannot be decoded; the sheet is then made
        // without a logo instead of failing.
        QImage logo(logoPath);
        if (!logo.isNull()) {
            page.logo = logo;
        }
    }
    co_return page;
}

ShareProvider make(const MainShareContext& context, const MainShareState& state)
{
    const QString yearId = context.yearId();
    const QString yearLabel = context.yearLabel();
    const QList<Course> list = listCourses(context, state.searchText);
    const QList<Course> selected = selectedOf(list, state.selections.courses);
    QStringList selectedIds = state.selections.courses.values();
    // A QSet has no fixed order; sorting gives the same selection the same key each time.
    std::sort(selectedIds.begin(), selectedIds.end());
    QStringList listIds;
    for (const Course& course : list) {
        listIds.append(course.id);
    }
    // With year y1, courses a and b selected among three and no search, the key is
    // "courses|y1|a,b|3||3|a,b,c". The last part stays in list order, so a reordered list changes
    // the key too.
    const QString key = QStringList { QStringLiteral("courses"),
        yearId,
        selectedIds.join(QLatin1Char(',')),
        QString::number(context.courses->courses().size()),
        state.searchText,
        QString::number(list.size()),
        listIds.join(QLatin1Char(',')) }
                            .join(QLatin1Char('|'));
    // Only a store without courses makes the offer unavailable; a search that finds nothing keeps
    // it, and the copy or export then answers with its own empty message.
    if (context.courses->courses().isEmpty()) {
        return ShareProvider::unavailable(key, QStringLiteral("Aucun cours à exporter"));
    }
    ShareProvider provider;
    provider.key = key;
    provider.title = yearLabel.isEmpty() ? QStringLiteral("Cours") : QStringLiteral("Cours — ") + yearLabel;
    provider.detail = NumberTexts::integer(list.size()) + QStringLiteral(" cours") + teamsSuffix(yearLabel);

    const int total = int(list.size());
    const int chosen = int(selected.size());
    // chosen counts the selected courses that are still visible, so a hidden one does not affect
    // the scopes.
    MainShare::setListScopes(provider, QStringLiteral("course"), QStringLiteral("Ce cours"), chosen, total);
    provider.formats = MainShare::formats();

    // The closures run after this call has returned, so they hold copies; the stores that the
    // context points to must still exist by then.
    const MainShareContext captured = context;
    const QSet<QString> selection = state.selections.courses;
    provider.copyTable = [captured, selection, yearLabel]() { return copyTable(captured, selection, yearLabel); };
    const QString title = provider.title;
    const std::optional<Course> first = selected.isEmpty() ? std::nullopt : std::optional<Course>(selected.first());
    provider.headerFor = [title, first, yearLabel, chosen, total](const std::optional<QString>& scope) {
        // One course in scope is shown by its name over a line such as "ART1 · équipe 2025-2026";
        // an empty code or year leaves its part out.
        if (scope == QStringLiteral("course") && first) {
            QStringList parts;
            if (!first->code.isEmpty()) {
                parts.append(first->code);
            }
            if (!yearLabel.isEmpty()) {
                parts.append(QStringLiteral("équipe ") + yearLabel);
            }
            return std::make_pair(first->name, parts.join(QStringLiteral(" · ")));
        }
        // With 3 selected out of 20, "selection" counts 3, and "list" or no scope counts 20.
        const int count = scope == QStringLiteral("selection") ? chosen : total;
        return std::make_pair(title, NumberTexts::integer(count) + QStringLiteral(" cours") + teamsSuffix(yearLabel));
    };
    provider.make = [captured, selection](ExportFormat format, std::optional<QString> scope) {
        return makeExport(captured, selection, format, std::move(scope));
    };
    return provider;
}

} // namespace CoursesShareProvider
