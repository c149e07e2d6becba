// The student record on the large school, for a student enrolled in its 3 years with
// 100 grades and 150 attendance marks in the shown year: opening the record until
// every tab has read its data (goal: under 100 ms), and switching between two such
// students in the students section with the record open, until the tabs of the new
// student are read (goal: under 100 ms per switch). The median and the worst time
// are printed as counters. Each tab of the record is also rendered, for a student
// with data and for one without, into bench/renders for a look by eye.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/students/StudentAttendanceTab.h"
#include "views/students/StudentDetailView.h"
#include "views/students/StudentDocumentsTab.h"
#include "views/students/StudentGradesTab.h"
#include "views/students/StudentInfoTab.h"
#include "views/students/StudentsSection.h"

namespace {

void run(QCoro::Task<> task)
{
    BenchSchool::waitPolling(std::move(task), 1);
}

// Gives `student` enrolments in every year and, in the active year, exactly 100 grades
// on dated evaluations and 150 attendance marks.
void prepare(Database& db, const QString& student, const QString& activeYear)
{
    // Fills in just the missing years: a student already enrolled in two of three years gets one
    // new row, and the existing rows keep their class group.
    db.execute(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) "
                              "SELECT lower(hex(randomblob(16))), ?, y.id, 'BAC1', 'pending' FROM academic_years y "
                              "WHERE NOT EXISTS (SELECT 1 FROM student_enrollments e WHERE e.student_id = ? AND "
                              "e.year_id = y.id)"),
        { student, student });
    // The grades already there go first, otherwise they would add to the 100 inserted next.
    db.execute(QStringLiteral("DELETE FROM grades WHERE student_id = ?"), { student });
    // The remainder by 21 gives whole scores from 0 to 20, for example 47 gives 5. The order by id
    // gives both students the same evaluations. The limit is only an upper bound, so the count of
    // 100 needs at least that many evaluations in courses created in the active year.
    db.execute(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) "
                              "SELECT lower(hex(randomblob(16))), e.id, ?, abs(random()) % 21, '2024-01-01T08:00:00Z' "
                              "FROM evaluations e JOIN courses c ON c.id = e.course_id WHERE c.created_in_year_id = ? "
                              "ORDER BY e.id LIMIT 100"),
        { student, activeYear });
    db.execute(QStringLiteral("DELETE FROM attendance_records WHERE student_id = ?"), { student });
    // One mark for each session picked, so 150 marks need 150 sessions in the year's courses. All
    // are present at first; the constructor below varies those of the first student.
    db.execute(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) "
                              "SELECT lower(hex(randomblob(16))), s.id, ?, 'present' FROM attendance_sessions s "
                              "JOIN courses c ON c.id = s.course_id WHERE c.created_in_year_id = ? "
                              "ORDER BY s.id LIMIT 150"),
        { student, activeYear });
}

// Prepares the rows straight in the database file, then opens the services and the store on it,
// and last fills the context that the record views take. That context points into this object,
// which must therefore outlive the views.
struct School : BenchSchool::SchoolServices
{
    std::unique_ptr<StudentsViewModel> store;
    StudentRecordContext context;
    QStringList students;
    QString emptyStudent; // enrolled in the active year, with nothing else

    School()
        : SchoolServices(LargeSchool::largeFile(), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        {
            // This connection lives only in the inner block, so it is closed before the services
            // open the database, and the store's first load already finds the prepared rows.
            Database db(path);
            const QString active
                = db.fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
            // Each evaluation gets a date 0 to 119 days after the start of its period: a random
            // 125 leaves 5, so a period starting on 2024-01-01 gives 2024-01-06. An evaluation
            // whose period is not found gets a null date.
            db.execute(QStringLiteral(
                "UPDATE evaluations SET date = (SELECT date(p.start_date, '+' || (abs(random()) % 120) || ' days') "
                "FROM academic_periods p WHERE p.id = evaluations.period_id)"));
            // Sorted by id so that the choice does not depend on the order of the rows. Two
            // students are needed, because the switching benchmark goes back and forth between
            // index 0 and index 1.
            students
                = db.fetchStrings(QStringLiteral("SELECT e.student_id FROM student_enrollments e WHERE e.year_id = ? "
                                                 "ORDER BY e.student_id LIMIT 2"),
                    { active });
            for (const QString& student : students) {
                prepare(db, student, active);
            }
            emptyStudent = QStringLiteral("00000000-0000-4000-8000-000000000001");
            db.execute(
                QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
                               "(?, 'VIDE01', 'Vide', 'Noa', '2023-09-01')"),
                { emptyStudent });
            // A single enrolment, in the active year and without a class group; the render pass
            // relies on it when it waits for a history of one year.
            db.execute(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) "
                                      "VALUES (lower(hex(randomblob(16))), ?, ?, NULL, 'pending')"),
                { emptyStudent, active });
            // Something in every tab of the first student, for the renders.
            const QString first = students.first();
            db.execute(QStringLiteral("UPDATE students SET email = 'lea.dubois@example.org', phone = '0470 12 34 56', "
                                      "city = 'Liège', gender = 'female', pronouns = 'elle', notes = 'Allergie aux "
                                      "arachides.' WHERE id = ?"),
                { first });
            // Must follow the preparation above, which writes each mark as present. Remainders 0,
            // 1 and 2 give absent, late and excused, and 3 to 5 give present, so about half of the
            // marks stay present; a random 8 leaves 2 and becomes excused.
            db.execute(
                QStringLiteral("UPDATE attendance_records SET status = CASE abs(random()) % 6 WHEN 0 THEN 'absent' "
                               "WHEN 1 THEN 'late' WHEN 2 THEN 'excused' ELSE 'present' END WHERE student_id = ?"),
                { first });
            // One grade is enough to show both kinds of comment. Its id is random, so which
            // evaluation carries them can differ between runs.
            db.execute(
                QStringLiteral("UPDATE grades SET comment = 'Bon travail', private_comment = 'À suivre' WHERE id = "
                               "(SELECT id FROM grades WHERE student_id = ? ORDER BY id LIMIT 1)"),
                { first });
            // One note of each privacy value and of two types, so that the render shows both
            // cases.
            db.execute(
                QStringLiteral("INSERT INTO student_notes (id, student_id, content, type, created_at, is_private) "
                               "VALUES (lower(hex(randomblob(16))), ?, 'Très investie en atelier.', 'positive', "
                               "'2023-10-02T08:00:00Z', 0), (lower(hex(randomblob(16))), ?, 'Absences répétées "
                               "le lundi.', 'concerning', '2023-11-05T08:00:00Z', 1)"),
                { first, first });
            // Adds only the table row; no file is written for it here.
            db.execute(
                QStringLiteral("INSERT INTO student_attachments (id, student_id, filename, original_name, created_at) "
                               "VALUES (lower(hex(randomblob(16))), ?, 'A.pdf', 'Certificat médical.pdf', "
                               "'2023-10-10T08:00:00Z')"),
                { first });
        }
        openDatabase(BenchSchool::benchMigrators());
        openAccess(EditAccess::Inputs { []() { return false; }, []() { return std::nullopt; }, {} });
        StudentsCollaborators c;
        c.years = years.get();
        c.options = options.get();
        c.settings = &settings;
        c.currentTeacherId = []() { return std::optional<QString>(); };
        store = std::make_unique<StudentsViewModel>(*database, nullptr, loads, c);
        // Waited for before the context is filled, so that the benchmarks start with the list
        // loaded.
        run(store->loadStudents());
        context.students = store.get();
        context.reads = StudentRecordReads(fixedQueue(database->queue()));
        context.access = access.get();
        context.options = options.get();
        context.settings = &settings;
        context.years = years.get();
    }
};

School& school()
{
    // Both benchmarks and the render pass take the school from here, before they start their
    // clocks, so its preparation is in none of the times.
    return Reference::once<School>();
}

// Until every tab of `view` holds the data of its student.
void waitForTabs(StudentDetailView& view, int years = 3)
{
    // The attendance tab is tested for null first, and the other tabs are taken to exist once it
    // does. The loading flags do not cover the enrolment history, so its size is compared too, in
    // the view and in the info tab. The match is exact: a student with another number of
    // enrolments than `years` would keep the loop below running for ever.
    const auto read = [&view, years]() {
        return view.attendanceTab() && !view.attendanceTab()->isLoading() && !view.gradesTab()->isLoading()
            && !view.documentsTab()->isLoading() && view.enrollmentHistory().size() == years
            && view.infoTab()->enrollmentHistory().size() == years;
    };
    // Handles the events already queued, for at most 1 ms a turn, and returns at once when there
    // are none. The loop thus notices the last finished read with little delay, at the price of a
    // busy processor.
    while (!read()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

// Sorts the caller's times in place, so their order by iteration is lost. For 20 times the median
// is index 10, the 11th smallest; for 40 it is index 20.
void report(benchmark::State& state, std::vector<double>& times)
{
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times.at(times.size() / 2);
        state.counters["worst_ms"] = times.back();
    }
}

void BM_OpenStudentRecord(benchmark::State& state)
{
    School& s = school();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Building the view is part of the timed span, as are its showing and the wait for its
        // tabs.
        auto view = std::make_unique<StudentDetailView>(s.context, s.students.first());
        view->resize(1000, 700);
        view->show();
        waitForTabs(*view);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        // Read after the clock stopped. These counters show whether the record really held the 100
        // grades and 150 marks it was prepared with.
        state.counters["grades"] = double(view->gradesTab()->grades().size());
        state.counters["marks"] = double(view->attendanceTab()->sheet().lines.size());
        view.reset();
        // Deletions asked for with deleteLater are not delivered by processEvents when no event
        // loop runs, so they are sent by hand. Otherwise what is left of each closed view would
        // pile up and weigh on the next iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report(state, times);
}
BENCHMARK(BM_OpenStudentRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SwitchStudentsWithTheRecordOpen(benchmark::State& state)
{
    School& s = school();
    StudentsSection section(*s.store, s.settings, *s.options, s.context);
    // A constant revision: through this source the section sees no change from one switch to the
    // next.
    section.setRevisionSource([]() { return qint64(0); });
    section.resize(1000, 700);
    section.show();
    QWidget column;
    QPointer<QWidget> holder = section.makeDetail({ s.students.first() }, &column);
    // The first student's record is read completely before the loop, so that the first iteration
    // is already a switch and not an opening.
    waitForTabs(*section.detail());
    section.detail()->setSelectedTab(2);
    std::vector<double> times;
    int next = 1;
    for (auto _ : state) {
        const QString id = s.students.at(next);
        // Goes 1, 0, 1, 0: the record opened above is student 0, so each iteration moves to the
        // other student.
        next = 1 - next;
        const auto start = std::chrono::steady_clock::now();
        // As the main window does: the selection, then a new detail column.
        section.setSelection({ id });
        // Keeps the previous column before `holder` is overwritten. A QPointer turns null when its
        // widget is destroyed, so the test below skips a column that is already gone.
        QPointer<QWidget> old = holder;
        holder = section.makeDetail({ id }, &column);
        if (old) {
            old->deleteLater();
        }
        // Destroys the old column now, inside the timed span, so that its removal counts as part
        // of the switch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitForTabs(*section.detail());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    report(state, times);
}
BENCHMARK(BM_SwitchStudentsWithTheRecordOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// Saves five tabs for each of the two students, ten images in all, in a folder next to the
// program.
void renderEveryTab()
{
    School& s = school();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
    QDir().mkpath(folder);
    const QString empty = s.emptyStudent;
    const QList<std::pair<QString, QString>> who
        = { { s.students.first(), QStringLiteral("with-data") }, { empty, QStringLiteral("without-data") } };
    for (const auto& [id, name] : who) {
        if (id.isEmpty()) {
            continue;
        }
        StudentDetailView view(s.context, id);
        view.resize(1000, 760);
        view.show();
        // The student without data has one enrolment, so waiting for the usual three would never
        // end.
        waitForTabs(view, id == s.emptyStudent ? 1 : 3);
        for (int tab = 0; tab < 5; ++tab) {
            view.setSelectedTab(tab);
            // Laying out a widget can post further layout requests for its parents or children.
            // Three passes let these settle before the picture is taken.
            for (int pass = 0; pass < 3; ++pass) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
            // The first image is named student-record-with-data-tab0.png; later runs write over
            // the same names.
            view.grab().save(folder + QStringLiteral("/student-record-%1-tab%2.png").arg(name).arg(tab));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    // Must precede the application, whose constructor chooses the platform plugin; with offscreen
    // the views can be shown and grabbed without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    // The render function is handed over instead of called here, and it needs the application
    // built above, since it creates widgets.
    return BenchRun::runAll(argc, argv, renderEveryTab);
}
