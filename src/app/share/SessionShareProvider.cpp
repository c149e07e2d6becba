/*
 * Builds the attendance export of one session. `make` looks up the selected session and captures
 * copies of it and of the context in two closures, one for copying and one for files. Both go
 * through `rows`, which reads the roster and the marks and then applies the status switches of the
 * preferences. A filter that keeps nobody travels as a message in `Rows` and replaces the table.
 * The switches are read anew on each run, so a change made after `make` counts in the next export.
 */
#include "app/share/SessionShareProvider.h"

#include <algorithm>

#include <QSet>

#include "platform/Settings.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/attendance/SessionRecordsStore.h"
#include "services/courses/CoursesViewModel.h"
#include "services/exports/ExportService.h"
#include "services/exports/PDFRenderer.h"
#include "services/preferences/PreferenceKeys.h"
#include "views/widgets/Dates.h"

namespace SessionShareProvider {

namespace {

struct StatusSwitch
{
    AttendanceStatus status;
    const char* key;
    const char* label;
};

// The order here is the order of the labels in `statusFilterLabel`: with the second and third
// switches on, the text is "Absents, En retard". `rows` walks the same table, so a status without
// an entry here could not be chosen in the filter.
constexpr StatusSwitch kSwitches[] = {
    { AttendanceStatus::Present, PreferenceKeys::attendanceIncludePresent, "Présents" },
    { AttendanceStatus::Absent, PreferenceKeys::attendanceIncludeAbsent, "Absents" },
    { AttendanceStatus::Late, PreferenceKeys::attendanceIncludeLate, "En retard" },
    { AttendanceStatus::Excused, PreferenceKeys::attendanceIncludeExcused, "Excusés" },
};

// The default is true, so the status switches take effect only once this preference is stored as
// false.
bool fullExport(const Settings& settings)
{
    return settings.boolValue(QLatin1String(PreferenceKeys::attendanceFullExport), true);
}

struct CourseTexts
{
    QString name;
    QString code;
    QString teachers;
};

// Needs `context.attendance`, which `sessionOf` has checked before a session can reach this point.
// The name and code come from the attendance list and stay empty for an unknown course; the
// teachers come from the courses view model, which may be absent.
CourseTexts courseTexts(const MainShareContext& context, const QString& courseId)
{
    CourseTexts texts;
    for (const Course& course : context.attendance->courses()) {
        if (course.id == courseId) {
            texts.name = course.name;
            texts.code = course.code;
            break;
        }
    }
    if (context.courses) {
        texts.teachers = context.courses->teacherNamesByCourseId().value(courseId);
    }
    return texts;
}

// The arguments are taken by value so that they live in the coroutine's frame: references could
// dangle once it suspends in `rows`.
QCoro::Task<std::optional<ShareTable>> copyTable(MainShareContext context, AttendanceSession session)
{
    const Rows found = co_await rows(context, session);
    if (found.message) {
        context.center->setEmptyMessage(*found.message);
        co_return std::nullopt;
    }
    co_return ExportService::sessionTable(found.students, found.statuses);
}

QCoro::Task<ShareOutput> makeExport(MainShareContext context, ExportFormat format, AttendanceSession session)
{
    const CourseTexts course = courseTexts(context, session.courseId);
    const Rows found = co_await rows(context, session);
    if (found.message) {
        co_return ShareOutput::empty(*found.message);
    }
    const QString name = QStringLiteral("presence_") + session.date;
    // The PDF prints the class line and the course texts, which the session table is not given, so
    // it is built here directly instead of through `MainShare::document`.
    if (format == ExportFormat::Pdf) {
        const QByteArray pdf = PDFRenderer::buildStyledAttendancePDF(session.date,
            classText(found.students),
            course.code,
            course.name,
            course.teachers,
            found.students,
            found.statuses);
        co_return ShareOutput::file(ExportDocument { pdf }, name, format);
    }
    const ShareTable table = ExportService::sessionTable(found.students, found.statuses);
    co_return ShareOutput::file(MainShare::document(format, table, {}), name, format);
}

// Gives nothing for a missing id, a missing view model and an id that is not in the list alike.
// The session is returned as a copy, so the caller does not depend on the list staying unchanged.
std::optional<AttendanceSession> sessionOf(const MainShareContext& context, const std::optional<QString>& id)
{
    if (!id || !context.attendance) {
        return std::nullopt;
    }
    for (const AttendanceSession& session : context.attendance->sessions()) {
        if (session.id == *id) {
            return session;
        }
    }
    return std::nullopt;
}

} // namespace

QString statusFilterLabel(const Settings& settings)
{
    QStringList labels;
    for (const StatusSwitch& entry : kSwitches) {
        if (settings.boolValue(QLatin1String(entry.key), false)) {
            labels.append(QString::fromUtf8(entry.label));
        }
    }
    return labels.join(QStringLiteral(", "));
}

QString classText(const QList<Student>& students)
{
    QList<ClassGroup> groups;
    QSet<QString> seen;
    // Students without a group are skipped, and a group counts once by its raw value. Three
    // students in groups A, A and B leave two groups, so the short names are used.
    for (const Student& student : students) {
        if (student.classGroup && !seen.contains(student.classGroup->rawValue())) {
            seen.insert(student.classGroup->rawValue());
            groups.append(*student.classGroup);
        }
    }
    if (groups.size() == 1) {
        return groups.first().displayName();
    }
    QStringList names;
    for (const ClassGroup& group : groups) {
        names.append(group.shortName());
    }
    std::sort(names.begin(), names.end());
    return names.join(QStringLiteral(", "));
}

QCoro::Task<Rows> rows(MainShareContext context, AttendanceSession session)
{
    SessionRecordsStore& records = context.attendance->records();
    Rows out;
    const auto [students, marks] = co_await records.rosterAndRecords(session, context.optionFilter());
    // The marks are keyed by student: if two name the same student, the later one replaces the
    // earlier.
    for (const AttendanceRecord& mark : marks) {
        out.statuses.insert(mark.studentId, mark.status);
    }
    // The settings are consulted after the read has finished, so the filter follows the switches
    // as they stand then.
    const Settings& settings = *context.settings;
    if (fullExport(settings)) {
        out.students = students;
        co_return out;
    }
    QList<AttendanceStatus> wanted;
    for (const StatusSwitch& entry : kSwitches) {
        if (settings.boolValue(QLatin1String(entry.key), false)) {
            wanted.append(entry.status);
        }
    }
    // An empty choice filters nothing.
    if (wanted.isEmpty()) {
        out.students = students;
        co_return out;
    }
    for (const Student& student : students) {
        // A student without a mark is taken as present: kept when the present switch is on, left
        // out when only absences are wanted.
        if (wanted.contains(out.statuses.value(student.id, AttendanceStatus::Present))) {
            out.students.append(student);
        }
    }
    // The message is set only when the filter removed a roster that had students. A session with
    // an empty roster gives empty rows without a message.
    if (!students.isEmpty() && out.students.isEmpty()) {
        out.message = QStringLiteral("Aucun des %1 étudiants de cette séance n'a le statut demandé (%2).")
                          .arg(students.size())
                          .arg(statusFilterLabel(settings))
            + QStringLiteral("\n\nAucun fichier n'a été créé. Modifiez le filtre dans Préférences → Import / Export, "
                             "ou activez « Exporter toutes les présences ».");
    }
    co_return out;
}

// Counts the roster before any status filter, so the number can be larger than the rows exported.
QCoro::Task<std::optional<int>> rosterCount(MainShareContext context, QString sessionId)
{
    const std::optional<AttendanceSession> session = sessionOf(context, sessionId);
    if (!session) {
        co_return std::nullopt;
    }
    const QList<Student> students
        = co_await context.attendance->records().studentsForSession(*session, context.optionFilter());
    co_return int(students.size());
}

ShareProvider make(const MainShareContext& context, const MainShareState& state)
{
    const std::optional<AttendanceSession> session = sessionOf(context, state.selections.sessionId);
    if (!session) {
        return ShareProvider::unavailable(
            QStringLiteral("session|"), QStringLiteral("Ouvrez une séance pour l'exporter"));
    }
    const CourseTexts course = courseTexts(context, session->courseId);
    ShareProvider provider;
    provider.key = QStringLiteral("session|") + session->id;
    provider.title = course.name.isEmpty() ? QStringLiteral("Présences") : QStringLiteral("Présences — ") + course.name;
    provider.detail = QStringLiteral("Séance du ") + Dates::formattedDate(session->date, Dates::Style::Medium);
    // The count is added only if the state already holds one for this session; this function is
    // synchronous and does not start the read itself.
    const auto count = state.rosterCounts.constFind(session->id);
    if (count != state.rosterCounts.constEnd()) {
        provider.detail += QStringLiteral(" · ")
            + MainShare::counted(*count, QStringLiteral("étudiant"), QStringLiteral("étudiants"));
    }
    if (!fullExport(*context.settings)) {
        provider.detail += QStringLiteral(" · statuts filtrés");
    }
    provider.formats = MainShare::formats();
    const MainShareContext captured = context;
    const AttendanceSession chosen = *session;
    provider.copyTable = [captured, chosen]() { return copyTable(captured, chosen); };
    // The scope argument is left unnamed because this provider sets no scopes: the captured
    // session is the whole choice.
    provider.make = [captured, chosen](
                        ExportFormat format, std::optional<QString>) { return makeExport(captured, format, chosen); };
    return provider;
}

} // namespace SessionShareProvider
