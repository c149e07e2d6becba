// The alerts screen as a user opens it, over the large school with a personal
// teacher set in the benchmark's own settings: the school's personal teacher (about
// a thousand students at 1x), and, in the benchmarks named `most-students`, the
// teacher who has the most students in the active year.
// Each opening makes the screen's store and view as the window does, shows the view
// at 1200 x 800 and runs the event loop until both parts of the list show a finished
// result, every section built and the alerts' rows in view made (`content_ms`, the
// median; `rows_made`, the alerts' rows made by then, of `cross`). `first` is the first
// opening after the database is opened; `second` a later one, the database's pages
// then in memory. As after an unlock, the other signals are read beside the queue before
// the first opening (`prepare_ms`); `after-write` opens the screen after a write through
// the queue (one grade), which that read no longer answers as it stands: the written
// grade's student and course are read again. Also timed: a step of the grade threshold in the popover
// until the other signals show the new result (`threshold_ms`).
//
// An event-loop latency probe runs meanwhile: a zero timer, re-armed at each firing,
// records the longest stretch between two firings (`busy_ms`, the longest time the
// window's thread did not answer) and the most processor time the window's thread
// spent in one stretch (`busy_cpu_ms`: on a busy machine a stretch also holds the time
// the thread waited for a processor, which this leaves out). Goals: opening under
// 300 ms at 1x, growing at most linearly to 4x; the longest stretch under 50 ms; a
// threshold change under 300 ms. `second` opens the screen 5 times (3 at 4x) and
// `threshold` steps 6 times (4 at 4x, as many up as down), each reporting the median.
// `BM_OtherSignals/read` compares the other signals' read with one plain query per list
// on the 1x school (row for row, in order).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Row.h"
#include "models/alerts/AlertSettings.h"
#include "platform/MemoryTuning.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/alerts/OtherSignals.h"
#include "services/core/QueueSource.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentsViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/alerts/AlertsView.h"
#include "views/alerts/CrossAlertRow.h"
#include "views/lists/FiltersButton.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The longest stretch the event loop of this thread leaves a zero timer waiting, and
// the most processor time the thread spent in one stretch.
class LatencyProbe
{
public:
    struct Stretch
    {
        double wallMs = 0;
        double cpuMs = 0;
    };

    LatencyProbe()
    {
        m_timer.setInterval(0);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            note();
            m_timer.start();
        });
    }
    void start()
    {
        m_longest = {};
        m_last = Clock::now();
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    // Stops and gives the longest stretches, the one still running included.
    Stretch stop()
    {
        m_timer.stop();
        note();
        return m_longest;
    }

private:
    void note()
    {
        const double cpu = threadCpuMs();
        m_longest.wallMs = std::max(m_longest.wallMs, msSince(m_last));
        m_longest.cpuMs = std::max(m_longest.cpuMs, cpu - m_lastCpu);
        m_last = Clock::now();
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    Clock::time_point m_last;
    double m_lastCpu = 0;
    Stretch m_longest;
};

// Runs the event loop until `done` holds (checked at every turn).
template <typename Done> void runUntil(Done done)
{
    while (!done()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The window has shown other screens before this one: the widgets' own first costs
// (fonts, style) are paid before any opening is timed.
void warmWidgets()
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QLabel(QStringLiteral("Écran"), &window));
    column->addWidget(new QPushButton(QStringLiteral("Ouvrir"), &window));
    column->addWidget(new QToolButton(&window));
    window.resize(400, 300);
    window.show();
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
}

struct Screen
{
    BenchSchool::SchoolServices school;
    std::unique_ptr<AlertCenter> center;
    QString yearId;
    QString teacherId;
    int students = 0;
    double prepareMs = 0; // the read beside the queue after unlock

    Screen(int scale, bool mostStudents)
        : school(LargeSchool::largeFile({ double(scale) }),
            mostStudents ? QStringLiteral("alerts-screen-most.db") : QStringLiteral("alerts-screen.db"))
    {
        school.openDatabase();
        yearId = school.years->activeYear() ? school.years->activeYear()->id : QString();
        const QString year = yearId;
        const QString personal = LargeSchool::personalTeacherId(school.path);
        // The school's personal teacher, or the teacher with the most students of the
        // year, as the students area counts them.
        const auto [teacher, count]
            = school.database->queue().readBlocking([year, personal, mostStudents](Database& db) {
                  QStringList teachers;
                  if (mostStudents) {
                      db.visitRows(QStringLiteral("SELECT DISTINCT teacher_id FROM course_teachers WHERE year_id = ?"),
                          { year },
                          [&teachers](const RowValues& row) {
                              teachers.append(row.textAt(0));
                              return true;
                          });
                  } else {
                      teachers.append(personal);
                  }
                  std::pair<QString, int> best;
                  for (const QString& id : std::as_const(teachers)) {
                      const int n = int(
                          StudentsViewModel::personalStudentIds(db, id, year, std::nullopt, OptionFilter()).size());
                      if (n > best.second) {
                          best = { id, n };
                      }
                  }
                  return best;
              });
        teacherId = teacher;
        students = count;
        school.settings.setString(QString(SettingsKeys::personalTeacherId), teacherId);
        school.openAccess();
        warmWidgets();

        AlertCenter::Dependencies deps;
        deps.queue = fixedQueue(school.database->queue());
        deps.settings = &school.settings;
        const QString me = teacherId;
        YearService* years = school.years.get();
        ActiveOptions* options = school.options.get();
        deps.teacherId = [me]() { return std::optional<QString>(me); };
        deps.activeYearId = [years]() {
            return years->activeYear() ? std::optional<QString>(years->activeYear()->id) : std::nullopt;
        };
        deps.options = [options]() { return options->filter(); };
        deps.personalStudents = &StudentsViewModel::personalStudentIds;
        center = std::make_unique<AlertCenter>(std::move(deps));
        BenchSchool::waitInLoop(center->refresh());
        // As after an unlock: the other signals read beside the queue once the areas
        // have loaded.
        const auto start = Clock::now();
        BenchSchool::waitInLoop(center->prepareSignals());
        prepareMs = msSince(start);
    }
};

// The school with its personal teacher, and with the teacher of the most students.
struct PersonalScreen : Screen
{
    explicit PersonalScreen(int scale)
        : Screen(scale, false)
    {
    }
};
struct MostStudentsScreen : Screen
{
    explicit MostStudentsScreen(int scale)
        : Screen(scale, true)
    {
    }
};

// One opening of the screen: its store and view, made as the window makes them.
struct Opened
{
    std::unique_ptr<AlertsScreenStore> store;
    std::unique_ptr<AlertsView> view;

    explicit Opened(Screen& s)
    {
        AlertsScreenStore::Dependencies storeDeps;
        storeDeps.queue = fixedQueue(s.school.database->queue());
        storeDeps.settings = &s.school.settings;
        storeDeps.center = s.center.get();
        const QString me = s.teacherId;
        ActiveOptions* options = s.school.options.get();
        storeDeps.teacherId = [me]() { return std::optional<QString>(me); };
        storeDeps.options = [options]() { return options->filter(); };
        store = std::make_unique<AlertsScreenStore>(std::move(storeDeps));
        AlertsView::Dependencies deps;
        deps.store = store.get();
        deps.center = s.center.get();
        deps.years = s.school.years.get();
        deps.options = options;
        deps.settings = &s.school.settings;
        deps.access = s.school.access.get();
        deps.teacherId = [me]() { return std::optional<QString>(me); };
        view = std::make_unique<AlertsView>(
            std::move(deps), [](const QString&) {}, [](const QString&) {});
        view->resize(1200, 800);
        view->show();
    }
    ~Opened()
    {
        view.reset();
        store.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// How many times a benchmark measures at `scale`: `rounds`, or `fewer` on the largest
// school, whose openings take a second or more.
int roundsAt(int scale, int rounds, int fewer)
{
    return scale >= 4 ? std::min(rounds, fewer) : rounds;
}

struct Measures
{
    std::vector<double> times;
    double busy = 0;
    double busyCpu = 0;

    void add(double ms, const LatencyProbe::Stretch& stretch)
    {
        times.push_back(ms);
        busy = std::max(busy, stretch.wallMs);
        busyCpu = std::max(busyCpu, stretch.cpuMs);
    }
    // The median, for the benchmark's own time.
    double median() const
    {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted.at(sorted.size() / 2);
    }
};

void report(benchmark::State& state, const Measures& measures, const char* name)
{
    if (!measures.times.empty()) {
        state.counters[name] = measures.median();
        state.counters["worst_ms"] = *std::max_element(measures.times.begin(), measures.times.end());
        state.counters["busy_ms"] = measures.busy;
        state.counters["busy_cpu_ms"] = measures.busyCpu;
    }
}

void countRows(benchmark::State& state, const Screen& s, const Opened& opened)
{
    state.counters["students"] = s.students;
    state.counters["badge"] = s.center->badgeCount();
    state.counters["cross"] = double(opened.store->crossAlerts().size());
    state.counters["rows_made"] = double(opened.view->findChildren<CrossAlertRow*>().size());
    state.counters["signals"] = opened.store->otherSignals().totalCount();
    state.counters["prepare_ms"] = s.prepareMs;
}

// `rounds` openings of the screen (fewer at 4x), until every section shows its content;
// `beforeEach` runs before each opening, outside its time.
template <typename Fixture>
void openScreenAfter(benchmark::State& state, int rounds, const std::function<void(Screen&)>& beforeEach)
{
    const int scale = int(state.range(0));
    Screen& s = Reference::atScale<Fixture>(scale);
    Measures measures;
    LatencyProbe probe;
    for (auto _ : state) {
        for (int round = 0; round < roundsAt(scale, rounds, 3); ++round) {
            if (beforeEach) {
                beforeEach(s);
            }
            probe.start();
            const auto start = Clock::now();
            auto opened = std::make_unique<Opened>(s);
            runUntil([&]() { return opened->view->showsContent(); });
            const double ms = msSince(start);
            measures.add(ms, probe.stop());
            countRows(state, s, *opened);
        }
        state.SetIterationTime(measures.median() / 1000.0);
    }
    report(state, measures, "content_ms");
}

template <typename Fixture> void openScreen(benchmark::State& state, int rounds)
{
    openScreenAfter<Fixture>(state, rounds, {});
}

// Each opening after a write (one grade written again as it was): what was read before
// no longer answers as it stands, and what the write can change is read again.
template <typename Fixture> void openAfterWrite(benchmark::State& state, int rounds)
{
    openScreenAfter<Fixture>(state, rounds, [](Screen& s) {
        s.school.database->queue().writeBlocking([](Database& db) {
            db.execute(QStringLiteral("UPDATE grades SET score = score WHERE rowid = (SELECT MIN(rowid) FROM grades)"));
        });
    });
}

// Steps of the grade threshold, up then down, until the other signals show them.
template <typename Fixture> void thresholdChange(benchmark::State& state)
{
    const int scale = int(state.range(0));
    Screen& s = Reference::atScale<Fixture>(scale);
    Opened opened(s);
    runUntil([&]() { return opened.view->showsContent(); });
    auto* filters = opened.view->findChild<FiltersButton*>(QStringLiteral("alerts.list.filters"));
    QFrame* popover = filters->popover();
    auto* up = popover->findChild<QToolButton*>(QStringLiteral("alerts.threshold.grade.increment"));
    auto* down = popover->findChild<QToolButton*>(QStringLiteral("alerts.threshold.grade.decrement"));
    Measures measures;
    LatencyProbe probe;
    bool rise = true;
    for (auto _ : state) {
        for (int round = 0; round < roundsAt(scale, 6, 4); ++round) {
            probe.start();
            const auto start = Clock::now();
            (rise ? up : down)->click();
            rise = !rise;
            runUntil([&]() { return !opened.store->isLoading() && opened.view->showsContent(); });
            const double ms = msSince(start);
            measures.add(ms, probe.stop());
        }
        state.SetIterationTime(measures.median() / 1000.0);
    }
    report(state, measures, "threshold_ms");
    countRows(state, s, opened);
}

// The other signals as rows to compare: low averages, absences, notes and missing
// grades, each list in its order.
QStringList signalRows(const OtherSignals& s)
{
    QStringList rows;
    for (const AlertItem& item : s.lowGrade) {
        rows.append(QStringLiteral("low ") + item.testKey.mid(QStringLiteral("low-grade.").size()) + QLatin1Char(' ')
            + QString::asprintf("%.6f", item.average));
    }
    for (const AlertItem& item : s.absenteeism) {
        rows.append(QStringLiteral("absent ") + item.studentId + QLatin1Char(' ') + QString::number(item.absenceCount)
            + QLatin1Char('/') + QString::number(item.totalCount));
    }
    for (const AlertItem& item : s.concerningNotes) {
        rows.append(QStringLiteral("notes ") + item.studentId + QLatin1Char(' ') + QString::number(item.count));
    }
    for (const AlertItem& item : s.missingGrades) {
        rows.append(QStringLiteral("missing ") + item.evaluationId + QLatin1Char(' ') + QString::number(item.count));
    }
    return rows;
}

// The same rows from one plain query per list, each joining the year's students row
// by row, and the missing grades pairing every student a course expects with each of
// its evaluations.
QStringList plainSignalRows(Database& db, const QString& year, const AlertSettings::OtherThresholds& t)
{
    QVariant start = QStringLiteral("0001-01-01");
    QVariant end = QStringLiteral("9999-12-31");
    if (const std::optional<Row> span = db.fetchOne(
            QStringLiteral("SELECT MIN(start_date) AS s, MAX(end_date) AS e FROM academic_periods WHERE year_id = ?"),
            { year });
        span && !span->isNull(QStringLiteral("s")) && !span->isNull(QStringLiteral("e"))) {
        start = span->value(QStringLiteral("s"));
        end = span->value(QStringLiteral("e"));
    }
    const QString students = QStringLiteral(
        "JOIN students s ON s.id = %1 JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? "
        "AND s.is_archived = 0");
    QStringList rows;
    const auto add = [&rows](const QString& prefix) {
        return [&rows, prefix](const RowValues& row) {
            rows.append(prefix + row.textAt(0) + QLatin1Char(' ') + row.textAt(1));
            return true;
        };
    };
    db.visitRows(QStringLiteral("SELECT s.id || ':' || e.course_id, printf('%.6f', AVG(g.score * 20.0 / e.max_score)) "
                                "FROM grades g JOIN evaluations e ON e.id = g.evaluation_id "
                                "JOIN courses c ON c.id = e.course_id ")
            + students.arg(QStringLiteral("g.student_id"))
            + QStringLiteral(" WHERE e.max_score > 0 AND e.date BETWEEN ? AND ? GROUP BY s.id, c.id "
                             "HAVING AVG(g.score * 20.0 / e.max_score) < ? "
                             "ORDER BY AVG(g.score * 20.0 / e.max_score), s.id, c.id"),
        { year, start, end, t.grade },
        add(QStringLiteral("low ")));
    db.visitRows(
        QStringLiteral("SELECT s.id, COUNT(CASE WHEN ar.status = 'absent' THEN 1 END) || '/' || COUNT(*) "
                       "FROM attendance_records ar JOIN attendance_sessions asess ON asess.id = ar.session_id ")
            + students.arg(QStringLiteral("ar.student_id"))
            + QStringLiteral(" WHERE asess.date BETWEEN ? AND ? GROUP BY s.id HAVING "
                             "(CAST(COUNT(CASE WHEN ar.status = 'absent' THEN 1 END) AS REAL) / COUNT(*)) * 100.0 > ? "
                             "ORDER BY COUNT(CASE WHEN ar.status = 'absent' THEN 1 END) DESC, s.id"),
        { year, start, end, t.absence },
        add(QStringLiteral("absent ")));
    db.visitRows(QStringLiteral("SELECT s.id, COUNT(*) FROM student_notes sn ")
            + students.arg(QStringLiteral("sn.student_id"))
            + QStringLiteral(" WHERE sn.type = 'concerning' GROUP BY s.id HAVING COUNT(*) >= ? "
                             "ORDER BY COUNT(*) DESC, s.id"),
        { year, t.notes },
        add(QStringLiteral("notes ")));
    db.visitRows(QStringLiteral("SELECT e.id, COUNT(DISTINCT se.student_id) - COUNT(DISTINCT g.student_id) AS m "
                                "FROM evaluations e JOIN courses c ON c.id = e.course_id "
                                "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
                                "JOIN student_enrollments se ON se.year_id = ? "
                                "AND ((se.has_pae = 0 AND (tu.id IS NULL OR tu.study_level IS NULL OR "
                                "(length(tu.study_level) > 0 AND substr(se.class_group, 1, length(tu.study_level)) "
                                "= tu.study_level))) OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM "
                                "student_path_courses spc WHERE spc.student_id = se.student_id "
                                "AND spc.year_id = se.year_id AND spc.course_id = c.id))) "
                                "JOIN students s ON s.id = se.student_id AND s.is_archived = 0 "
                                "LEFT JOIN grades g ON g.evaluation_id = e.id AND g.student_id = se.student_id "
                                "WHERE e.date BETWEEN ? AND ? GROUP BY e.id HAVING m > 0 ORDER BY m DESC, e.id"),
        { year, start, end },
        add(QStringLiteral("missing ")));
    return rows;
}

// The rows with the low averages that print alike in one order: the list is ordered by
// average, and two averages equal to the sixth decimal may come in either order, a sum
// in SQLite and in C++ rounding their last bit apart.
QStringList tiesInOneOrder(QStringList rows)
{
    const auto low = [](const QString& row) { return row.startsWith(QStringLiteral("low ")); };
    const auto begin = std::find_if(rows.begin(), rows.end(), low);
    const auto end = std::find_if_not(begin, rows.end(), low);
    std::stable_sort(begin, end, [](const QString& a, const QString& b) {
        const double x = a.section(QLatin1Char(' '), -1).toDouble();
        const double y = b.section(QLatin1Char(' '), -1).toDouble();
        return x != y ? x < y : a < b;
    });
    return rows;
}

// The other signals of the personal teacher's year, every option and class group, at the
// default thresholds, against the plain queries of the same rows.
void otherSignalsRead(benchmark::State& state)
{
    Screen& s = Reference::atScale<PersonalScreen>(int(state.range(0)));
    const QString year = s.yearId;
    const AlertSettings::OtherThresholds thresholds = AlertSettings::other(s.school.settings);
    DatabaseQueue& queue = s.school.database->queue();
    const auto store = [&]() {
        return queue.readBlocking([&](Database& db) {
            return tiesInOneOrder(signalRows(OtherSignals::read(db, year, OptionFilter(), std::nullopt, thresholds)));
        });
    };
    const auto reference = [&]() {
        return queue.readBlocking([&](Database& db) { return tiesInOneOrder(plainSignalRows(db, year, thresholds)); });
    };
    const auto describe = [](const QStringList& rows) {
        return QString::number(rows.size()) + QStringLiteral(" rows, first ") + rows.value(0);
    };
    Reference::compare(state, store, reference, describe);
}

template <typename Fixture> void registerFor(const char* suffix)
{
    const std::string tail = suffix;
    benchmark::RegisterBenchmark(("BM_Screen/Alertes/first" + tail).c_str(), openScreen<Fixture>, 1)
        ->Apply(Reference::atScales)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Screen/Alertes/second" + tail).c_str(), openScreen<Fixture>, 5)
        ->Apply(Reference::atScales)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Screen/Alertes/after-write" + tail).c_str(), openAfterWrite<Fixture>, 5)
        ->Apply(Reference::atScales)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Screen/Alertes/threshold" + tail).c_str(), thresholdChange<Fixture>)
        ->Apply(Reference::atScales)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void registerAll()
{
    registerFor<PersonalScreen>("");
    registerFor<MostStudentsScreen>("/most-students");
    // The plain missing-grades query pairs every expected student with each evaluation:
    // seconds at 1x, so the comparison runs on the 1x school only.
    benchmark::RegisterBenchmark("BM_OtherSignals/read", otherSignalsRead)
        ->ArgName("scale")
        ->Arg(1)
        ->Iterations(2)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchRun::useBenchFolders();
    registerAll();
    return BenchRun::runAll(argc, argv);
}
