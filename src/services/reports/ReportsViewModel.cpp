/*
 * Reads, writes and runs saved reports through the database queue, and tells listeners by signals.
 * Two guards hand out tickets, one for loads of the list and one for runs of the report on screen,
 * so that an answer overtaken by a newer request is dropped. A shown run goes from showReport or
 * rerun to runShown, which awaits run; that one takes the options of the moment and has readRows
 * work on the queue's connection. The static read functions touch no member, and members change
 * only back in the store's own methods.
 */
#include "services/reports/ReportsViewModel.h"

#include <QPointer>

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Record.h"
#include "services/core/DatabaseService.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"

namespace {

// A read transaction for the life of the object, in which the connection refuses every
// write: the statements of one run see one state of the file and change nothing.
class ReadOnlyTransaction
{
public:
    explicit ReadOnlyTransaction(Database& db)
        : m_db(db)
        , m_own(!db.isInTransaction())
    {
        m_db.execute(QStringLiteral("PRAGMA query_only = 1"));
        // SQLite refuses a BEGIN inside an open transaction; in that case the reads join the one
        // already open, and its owner ends it.
        if (m_own) {
            try {
                m_db.execute(QStringLiteral("BEGIN"));
            } catch (...) {
                // A constructor that throws gets no destructor call, so without this line the
                // connection would go on refusing writes after a failed BEGIN.
                m_db.execute(QStringLiteral("PRAGMA query_only = 0"));
                throw;
            }
        }
    }
    ~ReadOnlyTransaction()
    {
        if (m_own) {
            try {
                m_db.execute(QStringLiteral("COMMIT"));
            } catch (...) {
                try {
                    // A COMMIT that failed can leave the transaction open, which would make a
                    // later BEGIN on this connection fail.
                    m_db.rollback();
                } catch (...) {
                }
            }
        }
        try {
            m_db.execute(QStringLiteral("PRAGMA query_only = 0"));
        } catch (...) {
        }
    }
    ReadOnlyTransaction(const ReadOnlyTransaction&) = delete;
    ReadOnlyTransaction& operator=(const ReadOnlyTransaction&) = delete;

private:
    Database& m_db;
    bool m_own; // false inside a transaction already open
};

// Fills the inputs left empty, so the store can call all three without testing them. The functions
// are called at each use, not once here, and the queue's one keeps a reference: the database
// service has to outlive the store.
ReportsViewModel::Inputs completed(ReportsViewModel::Inputs inputs, DatabaseService& database)
{
    if (!inputs.queue) {
        inputs.queue = [&database]() -> DatabaseQueue& { return database.queue(); };
    }
    if (!inputs.options) {
        inputs.options = []() { return ActiveOptions::shared().filter(); };
    }
    if (!inputs.yearId) {
        inputs.yearId = []() { return YearService::shared().yearOnScreenId(); };
    }
    return inputs;
}

QString failure(const QString& what, const std::exception& error)
{
    return what + QStringLiteral(" : ") + AppError::messageOf(error);
}

} // namespace

// Only this constructor follows the application's options. A store built with its own inputs runs
// again on a change when its owner calls optionsChanged.
ReportsViewModel::ReportsViewModel(DatabaseService& database, QObject* parent)
    : ReportsViewModel(database, Inputs {}, parent)
{
    connect(&ActiveOptions::shared(), &ActiveOptions::branchesChanged, this, &ReportsViewModel::optionsChanged);
}

ReportsViewModel::ReportsViewModel(DatabaseService& database, Inputs inputs, QObject* parent, StoreLoads& loads)
    : StoreBase(database, parent, loads)
    , m_inputs(completed(std::move(inputs), database))
{
}

DatabaseQueue& ReportsViewModel::queue() const
{
    return m_inputs.queue();
}

std::optional<QString> ReportsViewModel::currentYearId() const
{
    return m_inputs.yearId();
}

OptionFilter ReportsViewModel::currentOptions() const
{
    return m_inputs.options();
}

// Looks in the loaded list only, without asking the database, and returns a copy that later
// reloads leave alone.
std::optional<Report> ReportsViewModel::report(const QString& id) const
{
    for (const Report& r : m_reports) {
        if (r.id == id) {
            return r;
        }
    }
    return std::nullopt;
}

QList<Report> ReportsViewModel::readReports(Database& db, const QString& yearId)
{
    return Records::fetchAll<Report>(db,
        QStringLiteral("SELECT * FROM reports WHERE year_id = ? OR year_id = '' ORDER BY created_at DESC"),
        { yearId });
}

QSet<ClassGroup> ReportsViewModel::readEnrolledGroups(Database& db)
{
    QSet<ClassGroup> groups;
    const QVariantList values = db.fetchColumn(
        QStringLiteral("SELECT DISTINCT class_group FROM student_enrollments WHERE class_group IS NOT NULL"));
    for (const QVariant& value : values) {
        // Texts that give no group are skipped, and the set merges different texts that give the
        // same one.
        if (const std::optional<ClassGroup> group = ClassGroup::fromColumnValue(value)) {
            groups.insert(*group);
        }
    }
    return groups;
}

QList<ReportRow> ReportsViewModel::readRows(Database& db, const Report& report, const OptionFilter& options)
{
    // Lives until the rows have been computed, and ends the transaction too when the engine
    // throws.
    const ReadOnlyTransaction transaction(db);
    return MetricRegistry::run(report, options, db);
}

void ReportsViewModel::setReports(QList<Report> reports)
{
    if (reports == m_reports) {
        return;
    }
    m_reports = std::move(reports);
    Q_EMIT reportsChanged();
}

QCoro::Task<> ReportsViewModel::loadAfterUnlock()
{
    if (m_everLoaded) {
        co_await reload();
    }
}

QCoro::Task<> ReportsViewModel::loadReports(std::optional<QString> yearId)
{
    // Set before the read, so that a first load that fails still counts and later reloads try
    // again.
    m_everLoaded = true;
    const LoadGuard::Ticket ticket = m_loads.begin(this);
    const QString year = yearId.value_or(QString());
    QList<Report> loaded;
    std::optional<QString> error;
    setLoading(true);
    try {
        loaded = co_await queue().read([year](Database& db) { return readReports(db, year); });
    } catch (const std::exception& e) {
        error = failure(QStringLiteral("Les rapports n'ont pas pu être lus"), e);
    }
    // An overtaken load leaves the list, the error and the loading flag to the newer one, which is
    // still at work.
    if (!ticket.isCurrent()) {
        co_return;
    }
    // After a failure `loaded` is still empty, so the list is emptied here and the error follows.
    setReports(std::move(loaded));
    if (m_loadError != error) {
        m_loadError = error;
        Q_EMIT loadErrorChanged();
    }
    setLoading(false);
}

QCoro::Task<> ReportsViewModel::saveReport(Report report)
{
    if (report.isDamaged()) {
        throw ReportsError(*report.damage());
    }
    try {
        // The report is captured by value because the lambda runs while this coroutine is
        // suspended. No member is used after the wait, so no check on the store is needed, unlike
        // in deleteReport.
        co_await queue().write([report](Database& db) { Records::save(db, report); });
    } catch (const std::exception& e) {
        throw ReportsError(failure(QStringLiteral("Le rapport n'a pas pu être enregistré"), e));
    }
}

QCoro::Task<> ReportsViewModel::deleteReport(Report report)
{
    const QString id = report.id;
    QPointer<ReportsViewModel> self(this);
    try {
        co_await queue().write(
            [id](Database& db) { db.execute(QStringLiteral("DELETE FROM reports WHERE id = ?"), { id }); });
    } catch (const std::exception& e) {
        throw ReportsError(failure(QStringLiteral("Le rapport n'a pas pu être supprimé"), e));
    }
    // The store may have been destroyed during the wait; the row is deleted all the same, and
    // there is no list left to update.
    if (!self) {
        co_return;
    }
    QList<Report> kept = m_reports;
    kept.removeIf([&id](const Report& r) { return r.id == id; });
    setReports(std::move(kept));
    if (m_shown.report && m_shown.report->id == id) {
        showReport(std::nullopt);
    }
}

QCoro::Task<QList<AcademicPeriod>> ReportsViewModel::loadAllPeriods()
{
    try {
        co_return co_await queue().read([](Database& db) {
            return Records::fetchAll<AcademicPeriod>(
                db, QStringLiteral("SELECT * FROM academic_periods ORDER BY start_date DESC"));
        });
    } catch (const std::exception&) {
        co_return QList<AcademicPeriod> {};
    }
}

QCoro::Task<QSet<ClassGroup>> ReportsViewModel::loadEnrolledGroups()
{
    try {
        co_return co_await queue().read([](Database& db) { return readEnrolledGroups(db); });
    } catch (const std::exception&) {
        co_return QSet<ClassGroup> {};
    }
}

QCoro::Task<QList<ReportRow>> ReportsViewModel::run(Report report)
{
    if (report.isDamaged()) {
        throw ReportsError(*report.damage());
    }
    // Taken before the wait: a change of options during the run does not mix into it, but starts
    // another run through optionsChanged.
    const OptionFilter options = currentOptions();
    try {
        co_return co_await queue().read([report, options](Database& db) { return readRows(db, report, options); });
    } catch (const std::exception& e) {
        throw ReportsError(failure(QStringLiteral("Le rapport n'a pas pu être calculé"), e));
    }
}

void ReportsViewModel::setShown(ReportRunState state)
{
    if (state == m_shown) {
        return;
    }
    m_shown = std::move(state);
    Q_EMIT shownRunChanged();
}

void ReportsViewModel::showReport(std::optional<Report> report)
{
    if (report == m_shown.report) {
        return;
    }
    if (!report) {
        // Outdates the run under way, whose rows would otherwise be published over the empty
        // state.
        m_runs.invalidate();
        setShown(ReportRunState {});
        return;
    }
    // Starts from the present state so that the earlier rows stay on screen, while hasRun says
    // that they do not answer for this report.
    ReportRunState state = m_shown;
    state.report = std::move(report);
    state.hasRun = false;
    // runShown takes its report from m_shown, so the new one has to be in place before the call.
    m_shown = state;
    runShown();
}

void ReportsViewModel::rerun()
{
    if (m_shown.report) {
        runShown();
    }
}

void ReportsViewModel::optionsChanged()
{
    rerun();
}

// Needs a report in m_shown, which both callers make sure of. Failures end in the state rather
// than in the task, so callers can drop the task. If A is shown and then B before A has ended, A's
// ticket is outdated and its rows are dropped, whichever run ends first.
QCoro::Task<> ReportsViewModel::runShown()
{
    const LoadGuard::Ticket ticket = m_runs.begin(this);
    const Report report = *m_shown.report;
    ReportRunState running = m_shown;
    running.isRunning = true;
    setShown(running);
    ReportRunState done = running;
    try {
        done.rows = co_await run(report);
        done.error = std::nullopt;
    } catch (const std::exception& e) {
        // Rows of an earlier run must not stand beside the error of this one.
        done.rows.clear();
        done.error = AppError::messageOf(e);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    // Still the report that was run: showing another one, or none, would have outdated the ticket.
    done.report = m_shown.report;
    done.isRunning = false;
    done.hasRun = true;
    setShown(std::move(done));
}
