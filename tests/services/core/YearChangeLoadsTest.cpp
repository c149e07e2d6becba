/*
 * Compares a window that has been through changes of year with one opened afresh on the same year:
 * the contents of their stores must match line for line. Window builds the stores over one
 * database and one StoreLoads, a Step takes it through a series of changes and reloads, and held()
 * turns the outcome into text. The fixture seeds two years with different rows, so a store that
 * missed its reload gives itself away. The dashboard loader is not handed the StoreLoads, so it
 * has to be loaded separately after each reload.
 */
#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QStringList>

#include "app/CourseFollowers.h"
#include "services/access/EditAccess.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/core/StoreLoads.h"
#include "services/courses/CoursesViewModel.h"
#include "services/dashboard/DashboardStatsLoader.h"
#include "services/grades/GradesViewModel.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/rooms/RoomsViewModel.h"
#include "services/students/StudentsViewModel.h"
#include "services/teachers/TeachersViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

// Declared ahead because Step::run takes a reference to it, and outside the unnamed namespace
// because the class itself is defined outside; inside, this would name a different type.
class YearChangeLoadsTest;

namespace {

QStringList sorted(QStringList lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A QSet has no fixed order, and two equal sets may list their ids differently; sorting lets their
// lines be compared.
QStringList sorted(const QSet<QString>& ids)
{
    return sorted(QStringList(ids.begin(), ids.end()));
}

// The stores of one window over the school's file, with the services they read, wired as
// the application wires them, and the loads they register.
struct Window
{
    // Declared first and so destroyed last: the stores below are given a reference or pointer to
    // it. For the same reason the services come before the stores that receive pointers to them.
    StoreLoads loads;
    std::unique_ptr<YearService> years;
    std::unique_ptr<ActiveOptions> options;
    std::unique_ptr<EditAccess> access;
    std::unique_ptr<StudentsViewModel> students;
    std::unique_ptr<CoursesViewModel> courses;
    std::unique_ptr<AttendanceViewModel> attendance;
    std::unique_ptr<GradesViewModel> grades;
    std::unique_ptr<TeachersViewModel> teachers;
    std::unique_ptr<RoomsViewModel> rooms;
    // The dashboard's figures, kept across the window's visits as its screen keeps them.
    QObject screen;
    // Made once per window and loaded again by each showDashboard(), so that whatever it keeps
    // from an earlier visit is put to the test.
    DashboardStatsLoader* dashboard = nullptr;

    // Builds the services first and then the stores, because each store takes raw pointers
    // obtained with get() from the services. Reordering these lines could hand a store a null
    // pointer.
    Window(DatabaseService& database, Settings& settings, const QString& teacher)
    {
        const QueueSource queue = fixedQueue(database.queue());
        dashboard = DashboardStatsLoader::over(queue)(&screen);
        years = std::make_unique<YearService>(queue, settings);
        options = std::make_unique<ActiveOptions>(settings);
        access = std::make_unique<EditAccess>(queue, settings);
        StudentsCollaborators c;
        c.access = access.get();
        c.years = years.get();
        c.options = options.get();
        c.settings = &settings;
        // The id is captured by value: the function is kept by the stores, while `teacher` is only
        // a reference to the caller's string.
        c.currentTeacherId = [teacher]() { return std::optional<QString>(teacher); };
        students = std::make_unique<StudentsViewModel>(database, nullptr, loads, c);
        CoursesViewModel::Dependencies cd {
            years.get(), options.get(), access.get(), &settings, &loads, c.currentTeacherId
        };
        courses = std::make_unique<CoursesViewModel>(database, cd);
        AttendanceViewModel::Dependencies ad { years.get(), options.get(), access.get(), &settings, &loads, {} };
        attendance = std::make_unique<AttendanceViewModel>(database, ad);
        GradesViewModel::Dependencies gd { years.get(), options.get(), access.get(), &settings, &loads, {} };
        grades = std::make_unique<GradesViewModel>(database, gd);
        TeachersViewModel::Inputs inputs;
        inputs.queue = queue;
        inputs.settings = &settings;
        // These two functions hold `this` and read the services at each call, so they follow the
        // year on screen. The window must stay where it was built, which its QObject member
        // ensures by forbidding copies and moves.
        inputs.filter = [this]() { return options->filter(); };
        inputs.yearId = [this]() { return years->yearOnScreenId(); };
        inputs.currentTeacher = c.currentTeacherId;
        // A fixed day inside the active year's period keeps the result independent of the date on
        // which the test runs.
        inputs.today = []() { return QStringLiteral("2025-10-01"); };
        teachers = std::make_unique<TeachersViewModel>(database, inputs, nullptr, loads);
        rooms = std::make_unique<RoomsViewModel>(database, nullptr, queue, loads);
        // All three stores must exist by now, as the call dereferences them.
        CourseFollowers::wire(*courses, *grades, *attendance);
    }

    // The application unlocked on `yearId`, on the dashboard.
    void unlockOn(const QString& yearId)
    {
        // The years are read before one is chosen, and one is chosen before the stores load, so
        // that the first load already reads the right year.
        TestSupport::await(years->loadYears());
        years->setViewingYearId(yearId);
        TestSupport::await(loads.loadAfterUnlock());
        showDashboard();
    }

    // The window chooses `yearId` in its year menu, on the dashboard.
    void choose(const QString& yearId)
    {
        // The year is set before the reload because the stores take it from the year service, not
        // from an argument.
        years->setViewingYearId(yearId);
        TestSupport::await(loads.reloadAfterYearChange());
        showDashboard();
    }

    // The dashboard shown for the year on screen.
    void showDashboard()
    {
        // Asks the service for the year on screen instead of remembering the last choice: after a
        // deletion the two are no longer the same.
        TestSupport::await(
            dashboard->load(years->yearOnScreenId(), QStringLiteral("year"), std::nullopt, options->filter()));
    }

    // What every area's store holds, one line a fact.
    QStringList held() const
    {
        // Lists are written in the order the store gives, so a different order or a duplicate row
        // also counts as a difference; sets and the map by teacher are sorted first. Some lines,
        // such as "my courses ", are written even when there is nothing to list.
        QStringList out;
        out << QStringLiteral("year %1").arg(years->yearOnScreenId().value_or(QStringLiteral("-")));
        for (const Student& s : students->students()) {
            out << QStringLiteral("student %1 %2").arg(s.id, s.lastName);
        }
        out << QStringLiteral("my students ") + sorted(students->personalTeacherStudentIds()).join(u',');
        out << QStringLiteral("at risk ") + sorted(students->atRiskStudentIds()).join(u',');
        out << QStringLiteral("local students ") + sorted(students->localOnlyStudentIds()).join(u',');
        for (const Course& course : courses->courses()) {
            // Avatars and branches are compared by number only. A course without an entry in these
            // maps gives an empty team and two zeros.
            out << QStringLiteral("course %1 %2 team %3 avatars %4 branches %5")
                       .arg(course.id,
                           course.name,
                           courses->teacherNamesByCourseId().value(course.id),
                           QString::number(courses->teacherAvatarsByCourseId().value(course.id).size()),
                           QString::number(courses->courseBranchesByCourseId().value(course.id).size()));
        }
        QStringList byTeacher;
        // The ids are sorted within each teacher, then the teachers among themselves, so that
        // neither iteration order reaches the text.
        for (auto it = courses->courseIdsByTeacherId().begin(); it != courses->courseIdsByTeacherId().end(); ++it) {
            byTeacher << it.key() + QLatin1Char(':') + sorted(it.value()).join(u',');
        }
        out << QStringLiteral("courses by teacher ") + sorted(byTeacher).join(u' ');
        out << QStringLiteral("my courses ") + sorted(courses->personalTeacherCourseIds()).join(u',');
        for (const AcademicPeriod& period : courses->periods()) {
            out << QStringLiteral("course period ") + period.id;
        }
        for (const TeachingUnit& unit : courses->teachingUnits()) {
            out << QStringLiteral("unit ") + unit.id;
        }
        for (const Course& course : attendance->courses()) {
            out << QStringLiteral("attendance course %1 %2").arg(course.id, course.name);
        }
        for (const AttendanceSession& session : attendance->sessions()) {
            out << QStringLiteral("session %1 %2").arg(session.id, session.date);
        }
        for (const Course& course : grades->courses()) {
            out << QStringLiteral("grades course %1 %2").arg(course.id, course.name);
        }
        for (const AcademicPeriod& period : grades->periods()) {
            out << QStringLiteral("grades period ") + period.id;
        }
        for (const Evaluation& evaluation : grades->evaluations()) {
            out << QStringLiteral("evaluation %1 %2").arg(evaluation.id, evaluation.name);
        }
        for (const JurySession& jury : grades->jurySessions()) {
            out << QStringLiteral("jury ") + jury.id;
        }
        for (const Teacher& teacher : teachers->teachers()) {
            out << QStringLiteral("teacher ") + teacher.id;
        }
        out << QStringLiteral("deletable teachers ") + sorted(teachers->deletableIds()).join(u',');
        for (const Room& room : rooms->rooms()) {
            out << QStringLiteral("room ") + room.id;
        }
        const DashboardStats& figures = dashboard->stats();
        // The three counts fill %1 to %3 one by one; the last call then fills %4 to %6 together. A
        // missing average or date is written as "-", which keeps it apart from a real 0.
        out << QStringLiteral("dashboard %1 students, %2 courses, %3 evaluations, average %4, from %5 to %6")
                   .arg(figures.studentCount)
                   .arg(figures.courseCount)
                   .arg(figures.evaluationCount)
                   .arg(figures.globalAverage ? QString::number(*figures.globalAverage) : QStringLiteral("-"),
                       figures.windowStart.value_or(QStringLiteral("-")),
                       figures.windowEnd.value_or(QStringLiteral("-")));
        for (const AttendanceSlice& slice : figures.attendanceTotals) {
            out << QStringLiteral("dashboard attendance %1 %2").arg(enumText(slice.status)).arg(slice.count);
        }
        for (const CourseAvg& average : figures.courseAverages) {
            out << QStringLiteral("dashboard average %1 %2").arg(average.courseName).arg(average.average);
        }
        for (const RecentEval& evaluation : figures.recentEvaluations) {
            out << QStringLiteral("dashboard recent ") + evaluation.id;
        }
        return out;
    }
};

// What happens in the window after it was unlocked on the active year; each ends with
// the reloads the window runs for it.
struct Step
{
    // Used both in failure messages and as the last part of the test's name, so it must be unique
    // and hold no spaces.
    const char* name;
    // Gets the fixture as well, for the year ids and the methods that write to the database. A
    // failed ASSERT inside a step ends that step only; the test body then carries on with its
    // comparison.
    std::function<void(Window& window, YearChangeLoadsTest& school)> run;
};

// GoogleTest finds this overload through the namespace of Step. Without it the parameter would be
// printed as raw bytes.
void PrintTo(const Step& step, std::ostream* os)
{
    *os << step.name;
}

} // namespace

// A school with two years, each with its periods, enrolments, course teams, sessions,
// evaluations and jury, so that every area's store holds something else in each year.
// After a change of year (and what may follow it) each store must hold what a window
// unlocked afresh on the year on screen holds.
class YearChangeLoadsTest : public SchoolFixture, public ::testing::WithParamInterface<Step>
{
public:
    void SetUp() override
    {
        // The base fixture is set up before any of its helpers is used.
        SchoolFixture::SetUp();
        m_past = addYear(QStringLiteral("2024-2025"), false);
        m_active = addYear(QStringLiteral("2025-2026"), true);
        const QString pastPeriod
            = addNamedPeriod(m_past, QStringLiteral("Q1"), QStringLiteral("2024-09-16"), QStringLiteral("2025-06-30"));
        const QString activePeriod = addNamedPeriod(
            m_active, QStringLiteral("Q1"), QStringLiteral("2025-09-16"), QStringLiteral("2026-06-30"));
        const QString unit = addUnit(QStringLiteral("11UE01"), QStringLiteral("BAC1"));
        m_me = addTeacher(QStringLiteral("Sophie"), QStringLiteral("Marchal"));
        const QString other = addTeacher(QStringLiteral("Paul"), QStringLiteral("Dumont"));
        m_analyse = addCourse(m_past, QStringLiteral("Analyse"), QStringLiteral("ANA"), unit);
        const QString chimie = addCourse(m_active, QStringLiteral("Chimie"), QStringLiteral("CHI"), unit);
        // The same course has a different team in each year: Dumont in the past one, Marchal in
        // the active one. Marchal is the current teacher of every window, so "my courses" has none
        // of these links in the past year and two in the active one.
        link(m_analyse, other, m_past, QStringLiteral("titulaire"));
        link(m_analyse, m_me, m_active, QStringLiteral("titulaire"));
        link(chimie, m_me, m_active, QStringLiteral("titulaire"));
        // Two students are enrolled in the past year and three others in the active one, so both
        // the names and the student count tell the years apart.
        for (const char* name : { "Adam", "Bernard" }) {
            enrol(addStudent(QString::fromLatin1(name), QStringLiteral("Alex"), 1), m_past, QStringLiteral("BAC1A"));
        }
        for (const char* name : { "Carlier", "Dupuis", "Evrard" }) {
            enrol(addStudent(QString::fromLatin1(name), QStringLiteral("Alex"), 1), m_active, QStringLiteral("BAC1A"));
        }
        // Analyse has a session in each year, so filtering by course alone would mix them: one
        // session belongs to the past year and two to the active one.
        addSession(m_analyse, QStringLiteral("2024-10-07"), true, QStringLiteral("Cours 1"));
        addSession(m_analyse, QStringLiteral("2025-10-06"), false, QStringLiteral("Cours 1"));
        addSession(chimie, QStringLiteral("2025-10-08"), false, QStringLiteral("Labo"));
        addEvaluation(m_analyse, QStringLiteral("Examen 2024"), QStringLiteral("2024-12-15"));
        addEvaluation(chimie, QStringLiteral("Examen 2025"), QStringLiteral("2025-12-15"));
        // One jury for each year, tied to it by year and period. Name and date are the same in
        // both, so only the generated id in held() tells them apart.
        for (const auto& [year, period] : { std::pair { m_past, pastPeriod }, std::pair { m_active, activePeriod } }) {
            exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES (?, ?, ?, "
                                "'J', 'end_year', '2025-06-30')"),
                { Uuid::generate(), year, period });
        }
        // The building goes in before the room that refers to it. Neither row names a year, so the
        // room should show in both.
        exec(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES ('b1', 'A', 'Bâtiment A', "
                            "'2025-09-01T08:00:00Z')"));
        exec(QStringLiteral(
            "INSERT INTO rooms (id, building_id, code, name, created_at) VALUES ('r1', 'b1', 'A101', 'A101', "
            "'2025-09-01T08:00:00Z')"));
    }

    // What a window unlocked afresh on the year `window` shows holds.
    QStringList fresh(const Window& window)
    {
        // Works on the same database and settings as the window under test, but with new services
        // and stores, so nothing read earlier can carry over.
        Window other(*m_database, m_settings, m_me);
        other.unlockOn(window.years->yearOnScreenId().value_or(QString()));
        return other.held();
    }

    // Changes made by another computer, brought in by a round or an import: a course and
    // its team in the year on screen, a renamed course, a session and an evaluation.
    void changeFromElsewhere(const QString& year)
    {
        // Generated once, outside the loop, because four of the five statements must name the same
        // course. Its row is inserted before those that refer to it.
        const QString course = Uuid::generate();
        for (const QString& sql : {
                 QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('%1', '%2', "
                                "'Physique', 'PHY')"),
                 QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES ('%1', "
                                "'%3', '%2', 'titulaire')"),
                 QStringLiteral("UPDATE courses SET name = 'Analyse I' WHERE id = '%4'"),
                 QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label, is_exam, is_confirmed) "
                                "VALUES ('%5', '%1', '%6', 'Cours', 0, 0)"),
                 QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score, mode) "
                                "VALUES ('%7', '%1', 'Test', 'formal', '%6', 20, 'single')"),
             }) {
            // Built again for each statement, so the generated ids differ from one round to the
            // next; this does no harm, since %5 and %7 are each used by a single statement. The
            // date falls within the period of the year given: 2024-11-04 for the past year,
            // 2025-11-04 otherwise.
            const QStringList values { course,
                year,
                m_me,
                m_analyse,
                Uuid::generate(),
                year == m_past ? QStringLiteral("2024-11-04") : QStringLiteral("2025-11-04"),
                Uuid::generate() };
            QString filled = sql;
            // Fills from the highest number down: i = 7 puts values.at(6) in place of %7, and i =
            // 1 ends with the course. Going up would go wrong from ten values on, as replacing %1
            // would also eat the start of %10.
            for (qsizetype i = values.size(); i > 0; --i) {
                filled.replace(QStringLiteral("%") + QString::number(i), values.at(i - 1));
            }
            // Goes through a second connection, unlike exec() in writeToThePastYear(), so the
            // window's own connection has no part in the write.
            execOnOtherConnection(filled);
        }
    }

    // Writes through the window's own connection to what the past year shows: a student
    // renamed, another enrolled, a session with its records and the year's grades.
    void writeToThePastYear()
    {
        exec(QStringLiteral("UPDATE students SET last_name = 'Adam-Noël' WHERE last_name = 'Adam'"));
        // Carlier was enrolled in the active year only and now belongs to both. A single id is
        // bound for the whole SELECT, which works because just one student bears that name.
        exec(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome, has_pae) "
                            "SELECT ?, id, ?, 'BAC1B', 'pending', 0 FROM students WHERE last_name = 'Carlier'"),
            { Uuid::generate(), m_past });
        const QString session = addSession(m_analyse, QStringLiteral("2024-11-18"), true, QStringLiteral("Cours 2"));
        // Must follow the enrolment above, as it writes one record for each student enrolled in
        // the past year: Adam-Noël and Bernard in BAC1A become absent, Carlier in BAC1B late. The
        // id is computed in SQL so that each row gets its own.
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) SELECT "
                            "lower(hex(randomblob(16))), ?, student_id, CASE WHEN class_group = 'BAC1B' THEN 'late' "
                            "ELSE 'absent' END FROM student_enrollments WHERE year_id = ?"),
            { session, m_past });
        // The cross join gives one grade for each pair of evaluation and enrolled student. Analyse
        // has one evaluation and the past year now three students, hence three grades of 14, where
        // there were none before.
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) SELECT "
                            "lower(hex(randomblob(16))), e.id, se.student_id, 14, '2024-12-16T10:00:00Z' FROM "
                            "evaluations e CROSS JOIN student_enrollments se WHERE e.course_id = ? AND se.year_id = ?"),
            { m_analyse, m_past });
    }

    QString m_past;
    QString m_active;
    QString m_me;
    QString m_analyse;
};

TEST_P(YearChangeLoadsTest, EveryStoreHoldsWhatAFreshUnlockOnTheYearHolds)
{
    Window window(*m_database, m_settings, m_me);
    window.unlockOn(m_active);
    GetParam().run(window, *this);
    // Several steps end with a reload and not with choose(), so the dashboard would still show
    // figures from before the last change.
    window.showDashboard();

    // Read before the second window opens, so that nothing the other one does can alter what is
    // compared.
    const QStringList held = window.held();
    EXPECT_EQ(held, fresh(window));
    // Every area holds something in the year shown, so that an empty store could not
    // pass for a right one.
    for (const char* kind : { "student ", "course ", "session ", "evaluation ", "jury ", "teacher ", "room " }) {
        // The space at the end of each word matters: "courses by teacher " is written even for an
        // empty store, and a bare "course" would match it.
        EXPECT_TRUE(std::any_of(held.begin(), held.end(), [kind](const QString& line) {
            return line.startsWith(QLatin1String(kind));
        })) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(AfterAChangeOfYear,
    YearChangeLoadsTest,
    ::testing::Values(Step { "ToAnEarlierYear", [](Window& w, YearChangeLoadsTest& s) { w.choose(s.m_past); } },
        Step { "ThereAndBack",
            [](Window& w, YearChangeLoadsTest& s) {
                // The simplest way to meet data kept from a first visit: the active year was
                // loaded at the unlock and is shown again after the past one.
                w.choose(s.m_past);
                w.choose(s.m_active);
            } },
        // The year menu's deletion: the window follows the year on screen, then reloads
        // every area.
        Step { "TheYearShownDeleted",
            [](Window& w, YearChangeLoadsTest& s) {
                w.choose(s.m_past);
                // Held as a copy, so the argument does not depend on the service's own state while
                // deleteYear changes it.
                const std::optional<AcademicYear> shown = w.years->viewingYear();
                ASSERT_TRUE(shown);
                TestSupport::await(w.years->deleteYear(*shown));
                TestSupport::await(w.loads.reloadAfterYearChange());
                TestSupport::await(w.loads.reloadAreas());
                // Nothing chose the active year here: the service must fall back to it by itself
                // once the year shown is gone. Without this check, both windows could agree on the
                // wrong year.
                ASSERT_EQ(w.years->yearOnScreenId(), std::optional<QString>(s.m_active));
            } },
        Step { "AYearCreatedAndShown",
            [](Window& w, YearChangeLoadsTest& s) {
                w.choose(s.m_past);
                // The past year stays on screen while the new one is created; the areas are
                // reloaded before the window moves to it.
                const AcademicYear created = TestSupport::await(w.years->createYear(QStringLiteral("2026-2027")));
                TestSupport::await(w.loads.reloadAreas());
                w.choose(created.id);
                // Back to a year with records, so that every area holds some.
                w.choose(s.m_active);
            } },
        Step { "ARoundAfterTheChange",
            [](Window& w, YearChangeLoadsTest& s) {
                w.choose(s.m_past);
                // The rows are dated in the year on screen and give the current teacher a course
                // there, so the reload has to change the courses, the teams, the sessions and the
                // evaluations.
                s.changeFromElsewhere(s.m_past);
                TestSupport::await(w.loads.reloadAfterSync());
            } },
        Step { "AnImportAfterTheChange",
            [](Window& w, YearChangeLoadsTest& s) {
                w.choose(s.m_past);
                // Same changes as in the step before, but reloaded through the import loads, which
                // a store may have registered separately.
                s.changeFromElsewhere(s.m_past);
                TestSupport::await(w.loads.reloadAfterImport());
            } },
        // Writes through the window's connection after the year was read, seen on the next
        // visit of the year and on the one after.
        Step { "WritesBetweenTwoVisits",
            [](Window& w, YearChangeLoadsTest& s) {
                // This first visit matters: it gives the stores a chance to keep the past year's
                // rows as they were before the writes. The later visits must show Adam-Noël and
                // three enrolled students, not the old two.
                w.choose(s.m_past);
                w.choose(s.m_active);
                s.writeToThePastYear();
                w.choose(s.m_past);
                w.choose(s.m_active);
                w.choose(s.m_past);
            } },
        Step { "WritesWhileTheYearIsShown",
            [](Window& w, YearChangeLoadsTest& s) {
                w.choose(s.m_past);
                // Here the writes come while the past year is on screen. The reload must pick them
                // up, and leaving and coming back must not return to what the first visit read.
                s.writeToThePastYear();
                TestSupport::await(w.loads.reloadAreas());
                w.choose(s.m_active);
                w.choose(s.m_past);
            } },
        // What a round brought is kept when the year changes afterwards.
        Step { "AChangeAfterARound",
            [](Window& w, YearChangeLoadsTest& s) {
                // The changes go to the active year, before any change of year. Coming back at the
                // end must still show Physique and the new name of Analyse, not the rows read at
                // the unlock.
                s.changeFromElsewhere(s.m_active);
                TestSupport::await(w.loads.reloadAfterSync());
                w.choose(s.m_past);
                w.choose(s.m_active);
            } }),
    [](const ::testing::TestParamInfo<Step>& info) { return std::string(info.param.name); });
