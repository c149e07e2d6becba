/*
 * Exercises the reports store against a real database filled by ReportSchool, from saving and
 * listing through running and deleting. The store reaches its database, option filter and viewed
 * year through callbacks that read fixture members, so a test changes a member and the next store
 * call sees it. Asynchronous calls are awaited, except for the shown report, whose state is polled
 * until its run ends. Expected row counts depend on the students, grades and attendance seeded by
 * ReportSchool, so a change there can break assertions here.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/reports/ReportSchool.h"
#include "services/reports/ReportsViewModel.h"

namespace {

using A = CriterionAttribute;
using O = CriterionOperator;
using M = ReportMetricType;

// Builds a fresh store for each test on top of the seeded school. Tests steer it through
// m_options, m_year and m_broken rather than by rebuilding it.
class ReportsStoreTest : public ReportSchool
{
protected:
    void SetUp() override
    {
        ReportSchool::SetUp();
        ReportsViewModel::Inputs inputs;
        // Throwing here imitates a closed database at the moment the store asks for its queue. The
        // real queue stays intact, so exec and count still work and clearing the flag restores
        // access.
        inputs.queue = [this]() -> DatabaseQueue& {
            if (m_broken) {
                throw DatabaseError(QStringLiteral("La base de données est fermée."));
            }
            return *m_queue;
        };
        // Captures this, not the current value, so a filter assigned halfway through a test
        // applies to the next run.
        inputs.options = [this]() { return m_options; };
        inputs.yearId = [this]() { return m_year; };
        m_store = std::make_unique<ReportsViewModel>(*m_database, inputs, nullptr, m_loads);
    }
    void TearDown() override
    {
        // The store goes first: it was built on the base fixture's database, and its queue
        // callback dereferences m_queue.
        m_store.reset();
        ReportSchool::TearDown();
    }

    // Saves a report and returns the copy that was written. An empty year gives no criteria, which
    // makes it a report for every year. The explicit createdAt fixes its place in the newest-first
    // list.
    Report saved(const QString& name, const QString& year, const QString& createdAt)
    {
        Report r = makeReport(M::AverageScore, year.isEmpty() ? QList<ReportCriterion> {} : QList { inYear(year) });
        r.name = name;
        r.createdAt = createdAt;
        TestSupport::await(m_store->saveReport(r));
        return r;
    }
    // Keeps the list order, so comparing the result checks sorting as well as content.
    QStringList names() const
    {
        QStringList out;
        for (const Report& r : m_store->reports()) {
            out.append(r.name);
        }
        return out;
    }
    void load(const std::optional<QString>& year) { TestSupport::await(m_store->loadReports(year)); }

    // Handed to the store at construction, so a test can trigger the shared unlock, import and
    // sync reloads and watch the store respond.
    StoreLoads m_loads;
    std::unique_ptr<ReportsViewModel> m_store;
    OptionFilter m_options;
    std::optional<QString> m_year;
    bool m_broken = false;
};

} // namespace

TEST_F(ReportsStoreTest, TheListHoldsTheViewedYearAndTheReportsForEveryYearNewestFirst)
{
    saved(QStringLiteral("B ancien"), yearB, QStringLiteral("2025-10-01T08:00:00Z"));
    saved(QStringLiteral("Toutes"), QString(), QStringLiteral("2025-10-02T08:00:00Z"));
    saved(QStringLiteral("A"), yearA, QStringLiteral("2025-10-03T08:00:00Z"));
    saved(QStringLiteral("B récent"), yearB, QStringLiteral("2025-10-04T08:00:00Z"));
    EXPECT_TRUE(m_store->reports().isEmpty()); // saving does not touch the list

    load(yearB);
    // Creation days 4, 2 and 1 give this order. The report of day 3 belongs to year A and is left
    // out, while the one without a year stays.
    EXPECT_EQ(names(), (QStringList { "B récent", "Toutes", "B ancien" }));
    load(std::nullopt);
    EXPECT_EQ(names(), QStringList { "Toutes" });

    // The last explicit load asked for no year, so getting year A's report back shows that reload
    // takes its year from the callback.
    m_year = yearA;
    TestSupport::await(m_store->reload());
    EXPECT_EQ(names(), (QStringList { "A", "Toutes" }));

    // The spy starts after the list has settled. A second reload reads the same reports and must
    // not emit a change.
    QSignalSpy changed(m_store.get(), &ReportsViewModel::reportsChanged);
    TestSupport::await(m_store->reload());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ReportsStoreTest, SavingInsertsOnceThenRewritesTheSameRow)
{
    Report report = makeReport(M::Progression, { inYear(yearB) }, 5, TopOrder::Worst, EvalTypeFilter::Informal);
    TestSupport::await(m_store->saveReport(report));
    report.name = QStringLiteral("Renommé");
    report.topN = std::nullopt;
    TestSupport::await(m_store->saveReport(report));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM reports")), 1);
    // Clearing topN has to overwrite the 5 stored by the first save, not leave the old limit in
    // the row.
    EXPECT_FALSE(value(QStringLiteral("SELECT top_n FROM reports")).isValid());

    load(yearB);
    ASSERT_EQ(m_store->reports().size(), 1);
    // Whole-report equality checks the round trip through the database, including criteria, order
    // and evaluation filter.
    EXPECT_EQ(m_store->reports().first(), report);
    EXPECT_EQ(m_store->report(report.id), report);
    EXPECT_FALSE(m_store->reports().first().isDamaged());
}

TEST_F(ReportsStoreTest, FailedWritesAreReportedAndChangeNothing)
{
    const Report kept = saved(QStringLiteral("Gardé"), yearB, QStringLiteral("2025-10-01T08:00:00Z"));
    load(yearB);
    // The triggers come after the first save, because the insert trigger would have refused that
    // one too.
    exec(QStringLiteral("CREATE TRIGGER refuse_reports_ins BEFORE INSERT ON reports BEGIN SELECT RAISE(ABORT, 'disque "
                        "plein'); END"));
    exec(QStringLiteral(
        "CREATE TRIGGER refuse_reports_del BEFORE DELETE ON reports BEGIN SELECT RAISE(ABORT, 'verrouillé'); END"));

    const Report fresh = makeReport(M::AverageScore, {});
    try {
        TestSupport::await(m_store->saveReport(fresh));
        ADD_FAILURE() << "the save did not fail";
    } catch (const ReportsError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Le rapport n'a pas pu être enregistré"))) << e.what();
    }
    EXPECT_THROW(TestSupport::await(m_store->deleteReport(kept)), ReportsError);
    EXPECT_EQ(names(), QStringList { "Gardé" });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM reports")), 1);

    // Now the failure comes from obtaining the queue instead of from SQL. The DatabaseError must
    // still reach the caller as a ReportsError, with the list untouched.
    m_broken = true;
    EXPECT_THROW(TestSupport::await(m_store->deleteReport(kept)), ReportsError);
    EXPECT_EQ(names(), QStringList { "Gardé" });
    // Unlike a save or delete, a failed load does not throw: it empties the list and leaves its
    // message in loadError. The next successful load clears that message.
    load(yearB);
    EXPECT_TRUE(m_store->reports().isEmpty());
    ASSERT_TRUE(m_store->loadError());
    EXPECT_TRUE(m_store->loadError()->startsWith(QStringLiteral("Les rapports n'ont pas pu être lus")));
    // These two reads answer a failure with an empty result, so callers cannot tell it from having
    // no data.
    EXPECT_TRUE(TestSupport::await(m_store->loadAllPeriods()).isEmpty());
    EXPECT_TRUE(TestSupport::await(m_store->loadEnrolledGroups()).isEmpty());
    m_broken = false;
    load(yearB);
    EXPECT_FALSE(m_store->loadError());
}

TEST_F(ReportsStoreTest, DeletingTakesTheReportOutOfTheListWhetherOrNotItsRowIsStillThere)
{
    const Report first = saved(QStringLiteral("Un"), yearB, QStringLiteral("2025-10-01T08:00:00Z"));
    const Report second = saved(QStringLiteral("Deux"), yearB, QStringLiteral("2025-10-02T08:00:00Z"));
    const Report elsewhere = saved(QStringLiteral("Autre"), yearA, QStringLiteral("2025-10-03T08:00:00Z"));
    load(yearB);
    // Removes the row behind the store's back. Deleting the report must then succeed without a
    // matching row and still drop it from the list.
    exec(QStringLiteral("DELETE FROM reports WHERE id = ?"), { first.id });
    TestSupport::await(m_store->deleteReport(first));
    EXPECT_EQ(names(), QStringList { "Deux" });
    // This report is of year A, so it is not in the loaded list: its row goes and the list stays
    // as it was. Of the three saved rows, only the second remains.
    TestSupport::await(m_store->deleteReport(elsewhere));
    EXPECT_EQ(names(), QStringList { "Deux" });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM reports")), 1);
    EXPECT_EQ(second.name, QStringLiteral("Deux"));
}

TEST_F(ReportsStoreTest, DamagedDefinitionsAreListedAsSuchAndCanOnlyBeDeleted)
{
    // Each row spoils a different part of the definition: cut-off JSON, an unknown operator,
    // metric or order, and an unknown evaluation filter. The remaining columns hold plain values,
    // so the damage can be traced to that part.
    const struct
    {
        const char* id;
        const char* criteria;
        const char* metric;
        const char* params;
        const char* order;
    } rows[] = {
        { "bad-json", "[{\"id\":", "average_score", "{}", "best" },
        { "bad-op",
            R"([{"id":"A","attribute":"year","op":"like","value":{"tag":"yearId","val":"x"}}])",
            "average_score",
            "{}",
            "best" },
        { "bad-metric", "[]", "median", "{}", "best" },
        { "bad-order", "[]", "average_score", "{}", "middle" },
        { "bad-params", "[]", "average_score", "{\"evalTypeFilter\":\"oral\"}", "best" },
    };
    for (const auto& r : rows) {
        // The empty year_id makes these rows appear whichever year is loaded.
        exec(QStringLiteral("INSERT INTO reports (id, name, year_id, criteria_json, metric_type, metric_params_json, "
                            "top_order, created_at) VALUES (?, ?, '', ?, ?, ?, ?, '2025-10-01T08:00:00Z')"),
            { QLatin1String(r.id),
                QLatin1String(r.id),
                QLatin1String(r.criteria),
                QLatin1String(r.metric),
                QLatin1String(r.params),
                QLatin1String(r.order) });
    }
    saved(QStringLiteral("sain"), QString(), QStringLiteral("2025-09-01T08:00:00Z"));
    load(yearB);
    ASSERT_EQ(m_store->reports().size(), 6);
    for (const Report& report : m_store->reports()) {
        if (report.name == QLatin1String("sain")) {
            EXPECT_FALSE(report.isDamaged());
            continue;
        }
        ASSERT_TRUE(report.damage()) << report.id.toStdString();
        EXPECT_TRUE(report.damage()->startsWith(QStringLiteral("Ce rapport est illisible")));
        // Running and saving are both refused, so a definition that could not be read is not
        // written back over the stored one.
        EXPECT_THROW(TestSupport::await(m_store->run(report)), ReportsError) << report.id.toStdString();
        EXPECT_THROW(TestSupport::await(m_store->saveReport(report)), ReportsError) << report.id.toStdString();
    }
    const std::optional<Report> metric = m_store->report(QStringLiteral("bad-metric"));
    ASSERT_TRUE(metric);
    // The unrecognised metric text is kept as it was stored.
    EXPECT_EQ(metric->unknownMetricType, QStringLiteral("median"));
    TestSupport::await(m_store->deleteReport(*metric));
    EXPECT_EQ(m_store->reports().size(), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM reports WHERE id = 'bad-metric'")), 0);
}

TEST_F(ReportsStoreTest, PeriodsAndGroupsSpanEveryYear)
{
    // One renamed group is expected to vanish and the other to stay: "Stage" is not returned,
    // while "BAC2Z" is. Gus's missing group adds nothing, and the BAC2A shared by Ana and Dan
    // counts once.
    exec(QStringLiteral("UPDATE student_enrollments SET class_group = 'Stage' WHERE class_group = 'BAC3'"));
    exec(QStringLiteral("UPDATE student_enrollments SET class_group = 'BAC2Z' WHERE class_group = 'BAC2B'"));
    const QSet<ClassGroup> groups = TestSupport::await(m_store->loadEnrolledGroups());
    QStringList raw;
    for (const ClassGroup& g : groups) {
        raw.append(g.rawValue());
    }
    // A QSet has no defined order, so the names are sorted before comparing.
    raw.sort();
    EXPECT_EQ(raw, (QStringList { "BAC1", "BAC1A", "BAC2A", "BAC2Z" }));

    const QList<AcademicPeriod> periods = TestSupport::await(m_store->loadAllPeriods());
    // Two periods in year A, two in B and one in C, newest first across the years.
    ASSERT_EQ(periods.size(), 5);
    EXPECT_EQ(periods.first().startDate, QStringLiteral("2026-09-01"));
    EXPECT_EQ(periods.last().id, periodAQ1);
}

TEST_F(ReportsStoreTest, ARunUsesTheOptionsShownWhenItStartsAndReportsItsFailure)
{
    const Report report = makeReport(M::AverageScore, { inYear(yearB) });
    EXPECT_EQ(TestSupport::await(m_store->run(report)).size(), 4);
    // The report itself is unchanged, so the drop from four rows to three comes only from the
    // filter read when the run starts.
    m_options = OptionFilter(QSet<int> { 1 });
    EXPECT_EQ(TestSupport::await(m_store->run(report)).size(), 3);

    m_broken = true;
    try {
        TestSupport::await(m_store->run(report));
        ADD_FAILURE() << "the run did not fail";
    } catch (const ReportsError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Le rapport n'a pas pu être calculé"))) << e.what();
    }
}

TEST_F(ReportsStoreTest, TheShownReportRunsAgainOnChangesAndTheNewestRunPublishes)
{
    const Report average = makeReport(M::AverageScore, { inYear(yearB) });
    const Report attendance = makeReport(M::AttendanceRate, { inYear(yearB) });
    QList<ReportRunState> states;
    // Copies the state at each signal, so that short-lived states can be checked after the run has
    // ended.
    QObject::connect(m_store.get(), &ReportsViewModel::shownRunChanged, m_store.get(), [this, &states]() {
        states.append(m_store->shownRun());
    });

    m_store->showReport(average);
    m_store->showReport(attendance); // before the first run has ended
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return m_store->shownRun().hasRun; }));
    const ReportRunState done = m_store->shownRun();
    EXPECT_EQ(done.report, attendance);
    EXPECT_FALSE(done.isRunning);
    EXPECT_EQ(done.rows.size(), 3);
    // The first report may appear as running, but a finished state for it would mean that the
    // replaced run had overwritten the newer one.
    for (const ReportRunState& s : states) {
        EXPECT_FALSE(s.hasRun && s.report == average) << "the older run published";
    }

    // The same report again changes nothing; other options run it again.
    states.clear();
    m_store->showReport(attendance);
    EXPECT_TRUE(states.isEmpty());
    // The filter must change before optionsChanged is called, since the rerun reads it through the
    // callback.
    m_options = OptionFilter(QSet<int> { 2 });
    m_store->optionsChanged();
    // Checked without waiting: the running state has to be signalled before optionsChanged
    // returns.
    ASSERT_FALSE(states.isEmpty());
    EXPECT_TRUE(states.first().isRunning);
    EXPECT_EQ(states.first().rows.size(), 3); // the previous rows stay while it runs
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return !m_store->shownRun().isRunning; }));
    // Gus also holds option 2 but has no attendance records, so Ben is the only row.
    ASSERT_EQ(m_store->shownRun().rows.size(), 1);
    EXPECT_EQ(m_store->shownRun().rows.first().id, ben);

    // A failed run shows its message instead of rows.
    m_broken = true;
    m_store->rerun();
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return !m_store->shownRun().isRunning; }));
    EXPECT_TRUE(m_store->shownRun().rows.isEmpty());
    ASSERT_TRUE(m_store->shownRun().error);
    EXPECT_TRUE(m_store->shownRun().error->startsWith(QStringLiteral("Le rapport n'a pas pu être calculé")));

    // Showing no report resets the whole state to its default, including the error left by the
    // failed run.
    m_store->showReport(std::nullopt);
    EXPECT_EQ(m_store->shownRun(), ReportRunState {});
}

TEST_F(ReportsStoreTest, TheUnlockReadsNothingUntilTheListHasBeenOpenedOnce)
{
    // With a year set and a matching report saved, an empty list below can only mean that the
    // store skipped the read.
    m_year = yearB;
    saved(QStringLiteral("Tous"), QString(), QStringLiteral("2025-09-01T08:00:00Z"));
    TestSupport::await(m_loads.loadAfterUnlock());
    EXPECT_TRUE(m_store->reports().isEmpty());
    TestSupport::await(m_loads.reloadAfterImport());
    EXPECT_TRUE(m_store->reports().isEmpty());
    // An explicit load counts as opening the list. From then on the shared reloads include this
    // store.
    load(m_year);
    EXPECT_EQ(names(), QStringList { QStringLiteral("Tous") });
    // Once opened, the reloads of every store read it again.
    saved(QStringLiteral("Nouveau"), QString(), QStringLiteral("2025-10-01T08:00:00Z"));
    TestSupport::await(m_loads.reloadAfterSync());
    EXPECT_EQ(names(), (QStringList { QStringLiteral("Nouveau"), QStringLiteral("Tous") }));
}
