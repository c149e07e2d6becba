// The students section over rosters of growing size, each a year of N students spread
// over the nine groups of BAC1 to BAC3, written into an empty school:
// - the students list with every student of the year selected (as after Ctrl+A), across
//   one rebuild of its rows: the rows filtered and grouped again and the selection put
//   back (5,000, 10,000 and 20,000 students);
// - the student record opened on one student of the roster, until its tabs are read
//   (25,000, 50,000 and 100,000 students).
// Both should grow with the roster, no faster: the counter `us_per_student` stays flat
// across the sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>

#include "db/Database.h"
#include "platform/MemoryTuning.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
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
#include "views/students/StudentListModel.h"
#include "views/students/StudentsListView.h"

namespace {

struct Roster : BenchSchool::SchoolServices
{
    std::unique_ptr<StudentsViewModel> store;
    StudentRecordContext context;
    QString firstStudent;

    explicit Roster(int students)
        : SchoolServices(LargeSchool::emptyFile(), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        {
            Database db(path);
            db.execute(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES "
                                      "('00000000-0000-4000-8000-00000000000a', '2025-2026', 1)"));
            // Ids of the schema's form, in the order of their number.
            db.execute(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO students (id, internal_code, last_name, first_name, created_at, branch) "
                               "SELECT printf('00000000-0000-4000-8000-%012d', i), printf('E%06d', i), "
                               "printf('Nom%05d', (i * 7919) % 100000), printf('Prénom%d', i % 97), "
                               "'2025-09-01T08:00:00Z', 1 FROM n"),
                { students });
            db.execute(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) "
                                      "SELECT printf('00000000-0000-4000-9000-%s', substr(s.id, 25)), s.id, "
                                      "'00000000-0000-4000-8000-00000000000a', "
                                      "'BAC' || (1 + s.rowid % 3) || char(65 + (s.rowid / 3) % 3), 'pending' "
                                      "FROM students s"));
            firstStudent = QStringLiteral("00000000-0000-4000-8000-000000000001");
        }
        openDatabase(BenchSchool::benchMigrators());
        openAccess(EditAccess::Inputs { []() { return false; }, []() { return std::nullopt; }, {} });
        StudentsCollaborators c;
        c.years = years.get();
        c.options = options.get();
        c.settings = &settings;
        c.currentTeacherId = []() { return std::optional<QString>(); };
        store = std::make_unique<StudentsViewModel>(*database, nullptr, loads, c);
        BenchSchool::waitPolling(store->loadStudents(), 1);
        context.students = store.get();
        context.reads = StudentRecordReads(fixedQueue(database->queue()));
        context.access = access.get();
        context.options = options.get();
        context.settings = &settings;
        context.years = years.get();
    }
};

// One school per size, kept for the run; the previous size is let go first.
Roster& roster(int students)
{
    return Reference::atScale<Roster>(students);
}

// The mean time of a round per student of the roster, in microseconds.
void perStudent(benchmark::State& state, double seconds, qsizetype students)
{
    state.counters["students"] = double(students);
    if (state.iterations() > 0 && students > 0) {
        state.counters["us_per_student"] = seconds * 1e6 / double(state.iterations()) / double(students);
    }
}

void BM_StudentsListRebuildWithTheWholeYearSelected(benchmark::State& state)
{
    Roster& r = roster(int(state.range(0)));
    StudentsListView::Access access { [](const std::optional<QString>&) { return true; },
        []() { return false; },
        []() { return std::optional<QString>(); } };
    StudentsListView list(*r.store, r.settings, *r.options, access);
    list.resize(420, 800);
    list.show();
    QSet<QString> everyone;
    const PackedStudents& students = r.store->students();
    for (qsizetype i = 0; i < students.size(); ++i) {
        everyone.insert(students.id(i));
    }
    list.setSelection(everyone);
    QCoreApplication::processEvents();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        list.model().refresh();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
    }
    const qsizetype selected = list.list()->selectionModel()->selectedRows().size();
    if (selected != students.size()) {
        state.SkipWithError("the rebuild did not keep every student selected");
    }
    perStudent(state, total, students.size());
}
BENCHMARK(BM_StudentsListRebuildWithTheWholeYearSelected)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OpenStudentRecordOnALargeRoster(benchmark::State& state)
{
    Roster& r = roster(int(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto view = std::make_unique<StudentDetailView>(r.context, r.firstStudent);
        view->resize(1000, 700);
        view->show();
        while (!view->attendanceTab() || view->attendanceTab()->isLoading() || view->gradesTab()->isLoading()
            || view->documentsTab()->isLoading() || view->enrollmentHistory().size() != 1) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    perStudent(state, total, r.store->students().size());
}
BENCHMARK(BM_OpenStudentRecordOnALargeRoster)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
