// The alert centre's refresh for a teacher of 1,000 students (the active year's group
// BAC1A, the first-year level split so that it holds exactly that many, at every
// scale): one read on the database queue gathering the teacher's students with their
// absences and the marks that end their runs, concerning notes, newest grades and
// events, then the rule engine. Its reference asks
// the same question in plain SQL on a connection of its own set up as the
// application's, the students kept in a temporary table the other reads join, and
// runs the same engine; both must give the same alerts.
// Goal: within 1.5 times the reference, and under 100 ms.
//
// The alerts screen with 500 cross-course alerts shown (names, texts and actions of
// every row) and laid out at the window's width. Goal: under 100 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHash>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>

#include "db/Database.h"
#include "models/alerts/CrossCourseAlerts.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "services/access/CourseTeamStore.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/core/QueueSource.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/alerts/AlertsView.h"

namespace {

using Reference::each;
using Reference::optionalText;
using Reference::text;

constexpr int kTeacherStudents = 1000;

struct Fixture
{
    BenchSchool::SchoolServices school;
    std::unique_ptr<AlertCenter> center;
    std::unique_ptr<Database> plain;
    QString yearId;
    QString teacherId;

    explicit Fixture(int scale)
        : school(LargeSchool::largeFile({ double(scale) }), QStringLiteral("alerts.db"))
    {
        school.open();
        plain = Reference::open(school.path);
        yearId = plain->fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
        teacherId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString unit = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString course = QUuid::createUuid().toString(QUuid::WithoutBraces);
        plain->beginTransaction();
        plain->execute(QStringLiteral("UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'"));
        // The level's first 1,000 students by id who follow by their group (unarchived,
        // without an annual path) make up BAC1A; every other first-year goes to BAC1B.
        plain->execute(QStringLiteral("UPDATE student_enrollments SET class_group = CASE WHEN student_id IN "
                                      "(SELECT e.student_id FROM student_enrollments e JOIN students s ON s.id = "
                                      "e.student_id WHERE e.year_id = ? AND e.class_group LIKE 'BAC1%' AND "
                                      "e.has_pae = 0 AND s.is_archived = 0 ORDER BY e.student_id LIMIT ?) "
                                      "THEN 'BAC1A' ELSE 'BAC1B' END WHERE year_id = ? AND class_group LIKE 'BAC1%'"),
            { yearId, kTeacherStudents, yearId });
        plain->execute(QStringLiteral("INSERT INTO teaching_units (id, code, name, study_level) VALUES (?, 'UE-GRA', "
                                      "'Groupe A', 'BAC1A')"),
            { unit });
        plain->execute(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code, type, "
                                      "teaching_unit_id) VALUES (?, ?, 'Cours du groupe A', 'GRA1', 'theorique', ?)"),
            { course, yearId, unit });
        plain->execute(
            QStringLiteral("INSERT INTO teachers (id, first_name, last_name) VALUES (?, 'Groupe', 'Entier')"),
            { teacherId });
        plain->execute(
            QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES (?, ?, "
                           "?, 'titulaire')"),
            { course, teacherId, yearId });
        plain->execute(QStringLiteral("UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'"));
        plain->commit();
        plain->execute(QStringLiteral("CREATE TEMP TABLE alert_students (id TEXT PRIMARY KEY) WITHOUT ROWID"));

        AlertCenter::Dependencies deps;
        deps.queue = fixedQueue(school.database->queue());
        deps.settings = &school.settings;
        const QString me = teacherId;
        const QString year = yearId;
        deps.teacherId = [me]() { return std::optional<QString>(me); };
        deps.activeYearId = [year]() { return std::optional<QString>(year); };
        deps.personalStudents = &StudentsViewModel::personalStudentIds;
        center = std::make_unique<AlertCenter>(std::move(deps));
    }
};

struct Plain
{
    QList<CrossAlert> badge;
    int students = 0;
};

// The same question in plain SQL. The teacher's students: those who follow a course of
// the teacher's in the year, off an annual path by the level of its unit, on one by
// the path, and are not archived; kept in a temporary table. Then, joined to it, their
// marks of the sessions within the year's periods and not after today, in the order
// of their sessions' ids, of which every absence and the newest other mark of each
// course with an absence are kept; their concerning notes; their grades whose evaluation has a
// maximum above 0 and whose day (the evaluation's, else the entry's) is within the
// year and not after today, of which each student's newest are kept; their events.
Plain referenceRefresh(
    sqlite3* db, const QString& teacherId, const QString& yearId, const QString& today, const AlertThresholds& limits)
{
    Plain out;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM temp.alert_students", nullptr, nullptr, nullptr);
    each(db,
        "WITH levels AS (SELECT DISTINCT tu.study_level AS level FROM course_teachers ct "
        "JOIN courses c ON c.id = ct.course_id LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
        "WHERE ct.teacher_id = ?1 AND ct.year_id = ?2) "
        "INSERT INTO temp.alert_students SELECT e.student_id FROM student_enrollments e "
        "JOIN students s ON s.id = e.student_id WHERE e.year_id = ?2 AND s.is_archived = 0 AND ((e.has_pae = 0 "
        "AND EXISTS (SELECT 1 FROM levels WHERE levels.level IS NULL OR e.class_group IS NULL OR "
        "(length(levels.level) > 0 AND substr(e.class_group, 1, length(levels.level)) = levels.level))) "
        "OR (e.has_pae = 1 AND e.student_id IN (SELECT p.student_id FROM course_teachers ct "
        "JOIN student_path_courses p ON p.course_id = ct.course_id AND p.year_id = ct.year_id "
        "WHERE ct.teacher_id = ?1 AND ct.year_id = ?2)))",
        { teacherId, yearId },
        [](sqlite3_stmt*) {});
    QSet<QString> students;
    each(db, "SELECT id FROM temp.alert_students", {}, [&students](sqlite3_stmt* st) { students.insert(text(st, 0)); });
    out.students = int(students.size());

    struct Period
    {
        QString id;
        QString start;
        QString end;
    };
    QList<Period> periods;
    each(db,
        "SELECT id, start_date, end_date FROM academic_periods WHERE year_id = ? ORDER BY start_date, id",
        { yearId },
        [&periods](sqlite3_stmt* st) {
            periods.append(Period { text(st, 0), text(st, 1), text(st, 2) });
        });
    if (students.isEmpty() || periods.isEmpty()) {
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        return out;
    }
    QString start = periods.first().start;
    QString end = periods.first().end;
    for (const Period& p : std::as_const(periods)) {
        end = std::max(end, p.end);
    }
    const QVariantList window { start, end, today };

    QList<AttendanceMark> attendance;
    {
        const QString absent = QStringLiteral("absent");
        QList<AttendanceMark> own; // one student's marks, in the order read
        const auto finish = [&]() {
            QHash<QString, qsizetype> newestOther; // course -> its newest other mark, the later read on a tie
            QSet<QString> absentCourses;
            for (qsizetype i = 0; i < own.size(); ++i) {
                if (own[i].status == absent) {
                    absentCourses.insert(own[i].courseId);
                } else {
                    const auto found = newestOther.find(own[i].courseId);
                    if (found == newestOther.end()) {
                        newestOther.insert(own[i].courseId, i);
                    } else if (own[i].date >= own[*found].date) {
                        *found = i;
                    }
                }
            }
            for (qsizetype i = 0; i < own.size(); ++i) {
                if (own[i].status == absent
                    || (absentCourses.contains(own[i].courseId) && newestOther.value(own[i].courseId, -1) == i)) {
                    attendance.append(own[i]);
                }
            }
            own.clear();
        };
        each(db,
            "SELECT r.student_id, se.course_id, se.date, r.status FROM temp.alert_students m "
            "CROSS JOIN attendance_records r ON r.student_id = m.id CROSS JOIN attendance_sessions se "
            "ON se.id = r.session_id WHERE se.date BETWEEN ?1 AND ?2 AND se.date <= ?3 "
            "ORDER BY r.student_id, r.session_id",
            window,
            [&](sqlite3_stmt* st) {
                AttendanceMark mark { text(st, 0), text(st, 1), std::nullopt, text(st, 2), text(st, 3) };
                for (const Period& p : std::as_const(periods)) {
                    if (mark.date >= p.start && mark.date <= p.end) {
                        mark.periodId = p.id;
                        break;
                    }
                }
                if (!own.isEmpty() && own.first().studentId != mark.studentId) {
                    finish();
                }
                own.append(std::move(mark));
            });
        finish();
    }

    QList<NoteMark> notes;
    each(db,
        "SELECT n.student_id, n.created_at, n.author_teacher_id FROM temp.alert_students m "
        "CROSS JOIN student_notes n ON n.student_id = m.id WHERE n.type = 'concerning' "
        "AND (n.is_private = 0 OR n.author_teacher_id IS ?1) AND substr(n.created_at, 1, 10) BETWEEN ?2 AND ?3",
        { teacherId, start, end },
        [&](sqlite3_stmt* st) {
            notes.append(NoteMark { text(st, 0), text(st, 1), optionalText(st, 2) == teacherId });
        });

    QList<GradeMark> grades;
    {
        const qsizetype wanted = std::max({ 1, limits.gradesCount, limits.minGrades });
        QList<GradeMark> own;
        const auto finish = [&]() {
            std::sort(own.begin(), own.end(), &CrossCourseAlerts::isNewerGrade);
            grades.append(own.mid(0, wanted));
            own.clear();
        };
        each(db,
            "SELECT g.student_id, g.evaluation_id, ev.name, ev.course_id, ev.date, g.graded_at, g.score, "
            "ev.max_score FROM temp.alert_students m CROSS JOIN grades g ON g.student_id = m.id "
            "CROSS JOIN evaluations ev ON ev.id = g.evaluation_id WHERE ev.max_score > 0 "
            "AND COALESCE(ev.date, substr(g.graded_at, 1, 10)) BETWEEN ?1 AND ?2 "
            "AND COALESCE(ev.date, substr(g.graded_at, 1, 10)) <= ?3 ORDER BY g.student_id",
            window,
            [&](sqlite3_stmt* st) {
                GradeMark grade { text(st, 0),
                    text(st, 1),
                    text(st, 2),
                    text(st, 3),
                    optionalText(st, 4),
                    text(st, 5),
                    sqlite3_column_double(st, 6),
                    sqlite3_column_double(st, 7) };
                if (!own.isEmpty() && own.first().studentId != grade.studentId) {
                    finish();
                }
                own.append(std::move(grade));
            });
        finish();
    }

    QList<AlertEvent> events;
    each(db,
        "SELECT e.student_id, e.rule, e.course_id, e.action, e.teacher_id, e.at, e.comment FROM alert_events e "
        "WHERE e.student_id IN (SELECT id FROM temp.alert_students) ORDER BY e.at, e.rowid",
        {},
        [&](sqlite3_stmt* st) {
            if (const std::optional<AlertRule> rule = AlertRules::fromRawValue(text(st, 1))) {
                events.append(AlertEvent { text(st, 0),
                    *rule,
                    optionalText(st, 2),
                    text(st, 3),
                    optionalText(st, 4),
                    text(st, 5),
                    optionalText(st, 6) });
            }
        });
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    for (const CrossAlert& alert : CrossCourseAlerts::evaluate(students, attendance, notes, grades, events, limits)) {
        if (alert.isActive() && alert.rule != AlertRule::AbsencesRepeated) {
            out.badge.append(alert);
        }
    }
    return out;
}

QString describe(const QList<CrossAlert>& alerts)
{
    return QStringLiteral("%1 alerts, badge %2").arg(alerts.size()).arg(CrossCourseAlerts::badgeCount(alerts));
}

void centreRefresh(benchmark::State& state)
{
    Fixture& f = Reference::atScale<Fixture>(int(state.range(0)));
    const AlertThresholds thresholds = f.center->thresholds();
    const QString today = CourseTeamStore::today();
    sqlite3* db = f.plain->handle();
    int students = 0;
    const auto store = [&]() {
        BenchSchool::waitInLoop(f.center->refresh());
        return f.center->badgeAlerts();
    };
    const auto reference = [&]() {
        Plain plain = Reference::onQueueThread(f.school.database->queue(),
            [&]() { return referenceRefresh(db, f.teacherId, f.yearId, today, thresholds); });
        students = plain.students;
        return plain.badge;
    };
    store();
    reference();
    Reference::compare(state, store, reference, describe);
    state.counters["students"] = students;
    state.counters["badge"] = f.center->badgeCount();
}
BENCHMARK(centreRefresh)->Apply(Reference::atScales)->UseManualTime()->Unit(benchmark::kMillisecond);

// 500 alerts of every rule, half of them resolved, with their names and courses.
void screenWith500Alerts(benchmark::State& state)
{
    Settings settings;
    const QueueSource noDatabase = []() -> DatabaseQueue& { throw std::runtime_error("no database"); };
    AlertCenter::Dependencies centerDeps;
    centerDeps.queue = noDatabase;
    centerDeps.settings = &settings;
    AlertCenter center(std::move(centerDeps));
    AlertsScreenStore::Dependencies storeDeps;
    storeDeps.queue = noDatabase;
    storeDeps.settings = &settings;
    storeDeps.center = &center;
    AlertsScreenStore store(std::move(storeDeps));
    YearService years(noDatabase, settings);
    ActiveOptions options(settings);

    QList<CrossAlert> alerts;
    CrossAlertLookup lookup;
    for (int i = 0; i < 500; ++i) {
        CrossAlert a;
        a.studentId = QStringLiteral("student-%1").arg(i);
        a.rule = AlertRules::all().at(i % 5);
        a.courseId = QStringLiteral("course-%1").arg(i % 20);
        a.id = CrossCourseAlerts::key(a.studentId, a.rule, a.courseId);
        a.count = 3 + i % 4;
        a.lastDate = QStringLiteral("2025-10-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        a.firstDate = QStringLiteral("2025-10-01");
        a.average20 = 7.5;
        a.courseIds = { QStringLiteral("course-1"), QStringLiteral("course-2"), QStringLiteral("course-3") };
        a.colleagueNotes = i % 3;
        if (i % 2 == 1) {
            a.resolution = AlertEvent { a.studentId,
                a.rule,
                a.courseId,
                QStringLiteral("resolved"),
                QStringLiteral("t1"),
                QStringLiteral("2025-10-20T10:00:00Z"),
                QStringLiteral("vu en réunion") };
        }
        lookup.students.insert(a.studentId, QStringLiteral("Étudiant %1").arg(i));
        lookup.courses.insert(*a.courseId, QStringLiteral("Cours %1").arg(i % 20));
        alerts.append(a);
    }
    lookup.teachers.insert(QStringLiteral("t1"), QStringLiteral("Anne Prof"));

    AlertsView::Dependencies deps;
    deps.store = &store;
    deps.center = &center;
    deps.years = &years;
    deps.options = &options;
    deps.settings = &settings;
    deps.teacherId = []() { return std::optional<QString>(QStringLiteral("t1")); };
    AlertsView view(std::move(deps), {}, {});
    view.resize(900, 800);
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("alerts.list.scroll"));
    // Both groups of resolved alerts open, as a teacher reviewing them would have them.
    store.setCrossAlerts(alerts, lookup);
    for (const char* group : { "alerts.cross.resolved", "alerts.cross.older" }) {
        if (auto* toggle = view.findChild<QToolButton*>(QString::fromLatin1(group))) {
            toggle->click();
        }
    }
    int rows = 0;
    for (auto _ : state) {
        // The active half and, once the group is open, the resolved half.
        store.setCrossAlerts(alerts, lookup);
        if (QWidget* content = scroll->widget()) {
            content->layout()->activate();
            content->resize(scroll->viewport()->width(), content->sizeHint().height());
            rows = int(
                content->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^alerts\\.cross\\.row\\."))).size());
        }
    }
    state.counters["rows"] = rows;
}
BENCHMARK(screenWith500Alerts)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
