// The alert centre's refresh for a teacher of a whole level (1,000 BAC1 students of the
// active year): one read on the database queue gathering the teacher's students with
// their marks, notes, grades and events, then the rule engine. Its reference reads
// the same rows with the same statements on a bare connection of its own, without the
// queue, and runs the same engine: the centre's own cost is what the ratio shows.
// Goal: within 1.5 times the reference, and under 100 ms.
//
// The alerts screen with 500 cross-course alerts shown (names, texts and actions of
// every row) and laid out at the window's width. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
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

struct Fixture
{
    BenchSchool::SchoolServices school;
    std::unique_ptr<AlertCenter> center;
    std::unique_ptr<Database> plain;
    QString yearId;
    QString teacherId;
    int students = 0;

    explicit Fixture(int scale)
        : school(LargeSchool::largeFile({ double(scale) }), QStringLiteral("alerts.db"))
    {
        const QString session = LargeSchool::addLevelSession(school.path, 1000);
        school.open();
        plain = Reference::open(school.path);
        yearId = plain->fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
        const QString course
            = plain->fetchValue(QStringLiteral("SELECT course_id FROM attendance_sessions WHERE id = ?"), { session })
                  .toString();
        teacherId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        plain->execute(
            QStringLiteral("INSERT INTO teachers (id, first_name, last_name) VALUES (?, 'Niveau', 'Entier')"),
            { teacherId });
        plain->execute(
            QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES (?, ?, "
                           "?, 'titulaire')"),
            { course, teacherId, yearId });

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

QString describe(const QList<CrossAlert>& alerts)
{
    return QStringLiteral("%1 alerts, badge %2").arg(alerts.size()).arg(CrossCourseAlerts::badgeCount(alerts));
}

void centreRefresh(benchmark::State& state)
{
    Fixture& f = Reference::atScale<Fixture>(int(state.range(0)));
    const AlertThresholds thresholds = f.center->thresholds();
    const QString today = CourseTeamStore::today();
    const auto store = [&]() {
        BenchSchool::waitInLoop(f.center->refresh());
        return f.center->badgeAlerts();
    };
    const auto reference = [&]() {
        f.plain->beginTransaction();
        const AlertInputs inputs = AlertInputs::gather(
            *f.plain, f.teacherId, f.yearId, OptionFilter(), today, &StudentsViewModel::personalStudentIds);
        f.plain->commit();
        f.students = int(inputs.students.size());
        QList<CrossAlert> badge;
        for (const CrossAlert& alert : CrossCourseAlerts::evaluate(
                 inputs.students, inputs.attendance, inputs.notes, inputs.grades, inputs.events, thresholds)) {
            if (alert.isActive() && alert.rule != AlertRule::AbsencesRepeated) {
                badge.append(alert);
            }
        }
        return badge;
    };
    store();
    reference();
    Reference::compare(state, store, reference, describe);
    state.counters["students"] = f.students;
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
