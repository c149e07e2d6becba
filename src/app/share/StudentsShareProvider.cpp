/*
 * Offers the list of students and, while a student's record is open, that student's attendance and
 * grade sheets. `make` fixes the title, the scopes and the headers, and captures the context and
 * the pane by value for later runs. `copyTable` and `makeExport` then branch on the scope's id;
 * whatever is not a sheet of a student who can be found ends at the visible list. The sheets are
 * read through the database queue, the list comes from the view model. Copying reports empty
 * results and failed sheet reads to the share center, while a file export returns an empty output
 * and lets exceptions pass to its caller.
 */
#include "app/share/StudentsShareProvider.h"

#include "db/Database.h"
#include "models/common/NumberTexts.h"
#include "models/students/Student.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/exports/ExportFileName.h"
#include "services/exports/ExportPDFs.h"
#include "services/exports/ExportService.h"
#include "services/students/StudentsViewModel.h"

namespace StudentsShareProvider {

namespace {

const QString kMyCoursesOnly = QStringLiteral("studentDetail.myCoursesOnly");

QString displayName(const Student& student)
{
    return Student::formatDisplayName(student.effectiveFirstName(), student.lastName);
}

std::optional<Student> studentOf(const MainShareContext& context, const QString& id)
{
    return context.students->students().find(id);
}

// The switch stored false leaves comments out; true, nothing or another kind keeps
// them (when the sheet has some).
bool commentsWanted(const MainShareContext& context, const StudentGradeSheet& sheet)
{
    if (!sheet.hasComments()) {
        return false;
    }
    return context.settings->boolValue(MainShare::kIncludeComments).value_or(true);
}

QCoro::Task<std::optional<ShareTable>> copyTable(MainShareContext context, std::optional<Pane> pane)
{
    ShareCenter* center = context.center;
    // The scope is read once, before the first suspension, so a copy finishes with the scope it
    // started with even if the choice changes during the read.
    const std::optional<QString> scope = center->scopeId();
    // The student is looked up again at run time. Without a pane, or when the id is no longer
    // found, this stays empty and both sheet branches are skipped.
    const std::optional<Student> student = pane ? studentOf(context, pane->studentId) : std::nullopt;
    // An exception from a sheet read is rethrown at its `co_await`, so this block turns it into
    // the copy failure shown by the share center.
    try {
        if (scope == QStringLiteral("attendance") && student) {
            const StudentAttendanceSheet sheet = co_await attendanceSheet(context, *pane);
            if (sheet.lines.isEmpty()) {
                center->setEmptyMessage(
                    QStringLiteral("Aucune présence en ") + pane->yearLabel + QStringLiteral(" : rien n'a été copié."));
                co_return std::nullopt;
            }
            co_return ExportService::studentAttendanceTable(sheet, *student, false);
        }
        if (scope == QStringLiteral("grades") && student) {
            const StudentGradeSheet sheet = co_await gradeSheet(context, *pane);
            if (sheet.lines.isEmpty()) {
                center->setEmptyMessage(
                    QStringLiteral("Aucune note en ") + pane->yearLabel + QStringLiteral(" : rien n'a été copié."));
                co_return std::nullopt;
            }
            co_return sheet.table(commentsWanted(context, sheet));
        }
    } catch (const std::exception& error) {
        center->setFailure(ShareCenter::copyFailure(MainShare::describe(error)));
        co_return std::nullopt;
    }
    // Reached for the list scope and when no scope is set, since an empty optional equals none of
    // the ids tested above. The search text is the one at the moment of copying, not the one
    // `make` saw.
    const QList<Student> visible = context.students->visibleStudents(context.searchText());
    if (visible.isEmpty()) {
        center->setEmptyMessage(
            QStringLiteral("Aucun étudiant ne correspond à la recherche ou aux filtres : rien n'a été copié."));
        co_return std::nullopt;
    }
    co_return ExportService::studentsTable(visible);
}

QCoro::Task<ShareOutput> makeExport(
    MainShareContext context, ExportFormat format, std::optional<QString> scope, std::optional<Pane> pane)
{
    const std::optional<Student> student = pane ? studentOf(context, pane->studentId) : std::nullopt;
    if (scope == QStringLiteral("attendance") && student) {
        const StudentAttendanceSheet sheet = co_await attendanceSheet(context, *pane);
        if (sheet.lines.isEmpty()) {
            co_return ShareOutput::empty(displayName(*student) + QStringLiteral(" n'a aucune présence en ")
                + pane->yearLabel + QStringLiteral(". Aucun fichier n'a été créé."));
        }
        // Only the form that the format needs is built, because `MainShare::document` takes the
        // PDF bytes for a PDF and the table otherwise. For a CSV the bytes stay empty and the
        // table is filled; for a PDF it is the reverse.
        const QByteArray pdf = format == ExportFormat::Pdf
            ? ExportService::studentAttendancePDF(sheet, *student, pane->yearLabel)
            : QByteArray();
        const ShareTable table = format == ExportFormat::Pdf
            ? ShareTable {}
            : ExportService::studentAttendanceTable(sheet, *student, true);
        // The file name carries the year only when the pane has a year id. Without one the label
        // is left out of the name, though the PDF and the messages still use it.
        const std::optional<QString> year = pane->yearId ? std::optional<QString>(pane->yearLabel) : std::nullopt;
        co_return ShareOutput::file(MainShare::document(format, table, pdf),
            StudentAttendanceSheet::fileName(year, student->lastName, student->effectiveFirstName()),
            format);
    }
    if (scope == QStringLiteral("grades") && student) {
        const StudentGradeSheet sheet = co_await gradeSheet(context, *pane);
        if (sheet.lines.isEmpty()) {
            co_return ShareOutput::empty(displayName(*student) + QStringLiteral(" n'a aucune note en ")
                + pane->yearLabel + QStringLiteral(". Aucun fichier n'a été créé."));
        }
        // Decided once and passed to both the PDF and the table, so the formats agree on whether
        // comments appear.
        const bool comments = commentsWanted(context, sheet);
        const QByteArray pdf = format == ExportFormat::Pdf
            ? ExportService::studentGradesPDF(sheet, *student, pane->yearLabel, comments)
            : QByteArray();
        const std::optional<QString> year = pane->yearId ? std::optional<QString>(pane->yearLabel) : std::nullopt;
        co_return ShareOutput::file(MainShare::document(format, sheet.table(comments), pdf),
            ExportFileName::make(QStringLiteral("Notes"), year, { student->lastName, student->effectiveFirstName() }),
            format);
    }
    const QList<Student> visible = context.students->visibleStudents(context.searchText());
    if (visible.isEmpty()) {
        co_return ShareOutput::empty(
            QStringLiteral("Aucun étudiant ne correspond à la recherche ou aux filtres. Aucun fichier n'a été créé."));
    }
    // The list has its own CSV writer, so this format returns before the shared
    // `MainShare::document` path used for the workbook and the PDF.
    if (format == ExportFormat::Csv) {
        co_return ShareOutput::file(
            ExportDocument::fromCsv(ExportService::studentsCSV(visible)), QStringLiteral("etudiants"), format);
    }
    const QByteArray pdf = format == ExportFormat::Pdf ? ExportService::studentsPDF(visible) : QByteArray();
    co_return ShareOutput::file(
        MainShare::document(format, ExportService::studentsTable(visible), pdf), QStringLiteral("etudiants"), format);
}

} // namespace

QCoro::Task<StudentAttendanceSheet> attendanceSheet(MainShareContext context, Pane pane)
{
    // The filter and the ids are copied into locals first. The closure given to the queue then
    // holds its own values and touches neither the context nor the pane while it runs.
    const OptionFilter filter = context.optionFilter();
    const QString studentId = pane.studentId;
    const std::optional<QString> yearId = pane.yearId;
    co_return co_await context.queue().read([studentId, yearId, filter](Database& db) {
        return StudentAttendanceSheet::load(studentId, yearId, filter, db);
    });
}

QCoro::Task<StudentGradeSheet> gradeSheet(MainShareContext context, Pane pane)
{
    const OptionFilter filter = context.optionFilter();
    const QString studentId = pane.studentId;
    const std::optional<QString> yearId = pane.yearId;
    const StudentGradeSheet sheet = co_await context.queue().read(
        [studentId, yearId, filter](Database& db) { return StudentGradeSheet::load(studentId, yearId, filter, db); });
    // The sheet is read in full and restricted afterwards. The restriction needs the switch on,
    // the access service present and `labelMe` set; if one of them is missing, the full sheet is
    // returned.
    if (context.settings->boolValue(kMyCoursesOnly, false) && context.access && context.access->context().labelMe) {
        // Without a year, no course is the user's: nothing is left.
        const QSet<QString> mine = yearId ? context.access->myCourseIds(yearId) : QSet<QString>();
        co_return sheet.restricted(mine);
    }
    co_return sheet;
}

// Asks the sheet that `gradeSheet` returns, so once the sheet is restricted to the user's courses,
// a comment in another course does not count.
QCoro::Task<bool> hasComments(MainShareContext context, Pane pane)
{
    try {
        const StudentGradeSheet sheet = co_await gradeSheet(context, pane);
        co_return sheet.hasComments();
    } catch (...) {
        co_return false;
    }
}

ShareProvider make(const MainShareContext& context, const MainShareState& state)
{
    const QString yearId = context.yearId();
    const std::optional<Pane> pane = state.openStudentPane;
    // With year Y, student S and pane year P the key is "students|Y|S|P"; without a pane it is
    // "students|Y||". The separators stay, so the parts keep their places.
    const QString key = QStringLiteral("students|") + yearId + QLatin1Char('|') + (pane ? pane->studentId : QString())
        + QLatin1Char('|') + (pane ? pane->yearId.value_or(QString()) : QString());
    const PackedStudents& all = context.students->students();
    // Tests the whole store and not the visible rows. A search that matches nobody still yields a
    // provider, and the copy or export then explains why nothing was made.
    if (all.isEmpty()) {
        return ShareProvider::unavailable(key, QStringLiteral("Aucun étudiant à exporter"));
    }
    const QString yearLabel = context.yearLabel();
    const int visible = int(context.students->visiblePositions(state.searchText).size());

    ShareProvider provider;
    provider.key = key;
    provider.title = yearLabel.isEmpty() ? QStringLiteral("Étudiants") : QStringLiteral("Étudiants — ") + yearLabel;
    provider.detail = MainShare::counted(visible, QStringLiteral("étudiant"), QStringLiteral("étudiants"));
    // The note appears as soon as the search or the filters hide someone: 12 visible of 40
    // students add it, 40 of 40 do not.
    if (visible != all.size()) {
        provider.detail += QStringLiteral(" (filtres appliqués)");
    }
    const std::optional<Student> student = pane ? studentOf(context, pane->studentId) : std::nullopt;
    // Scopes are offered only while the pane's student can be found; otherwise the provider has
    // none and the list is what gets exported.
    if (student) {
        const QString name = displayName(*student);
        // These ids are the strings that `copyTable`, `makeExport` and `headerFor` compare with.
        // An id changed here alone would silently lead to the list.
        provider.scopes = {
            { QStringLiteral("list"),
                QStringLiteral("La liste des étudiants (%1)").arg(NumberTexts::integer(visible)) },
            { QStringLiteral("attendance"),
                QStringLiteral("Les présences de ") + name + QStringLiteral(" — ") + pane->yearLabel },
            { QStringLiteral("grades"),
                QStringLiteral("Les notes de ") + name + QStringLiteral(" — ") + pane->yearLabel },
        };
        provider.defaultScope = pane->tab == 1 ? QStringLiteral("attendance")
            : pane->tab == 2                   ? QStringLiteral("grades")
                                               : QStringLiteral("list");
    }
    provider.formats = MainShare::formats();
    // The switch is shown only if the key of the commented sheet belongs to this very pane, so a
    // key left from another student or year does not bring it up.
    if (state.commentedKey && pane && *state.commentedKey == StudentExportChoice::key(*pane)) {
        provider.toggle = ShareToggle { QStringLiteral("Inclure les commentaires"), MainShare::kIncludeComments, true };
    }
    // The grade sheet is the only export that consults the comments preference.
    provider.toggleScope = QStringLiteral("grades");

    const MainShareContext captured = context;
    provider.copyTable = [captured, pane]() { return copyTable(captured, pane); };
    const QString title = provider.title;
    const QString detail = provider.detail;
    const std::optional<QString> name = student ? std::optional<QString>(displayName(*student)) : std::nullopt;
    const QString paneYear = pane ? pane->yearLabel : QString();
    // The header texts are computed beforehand and captured, so changing scope needs no new
    // lookup. Without a student every scope gets the title and detail of the list.
    provider.headerFor = [title, detail, name, paneYear](const std::optional<QString>& scope) {
        if (name && scope == QStringLiteral("attendance")) {
            return std::make_pair(QStringLiteral("Présences — ") + *name, paneYear);
        }
        if (name && scope == QStringLiteral("grades")) {
            return std::make_pair(QStringLiteral("Notes — ") + *name, paneYear);
        }
        return std::make_pair(title, detail);
    };
    provider.make = [captured, pane](ExportFormat format, std::optional<QString> scope) {
        return makeExport(captured, format, std::move(scope), pane);
    };
    return provider;
}

} // namespace StudentsShareProvider
