#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include "models/programme/AcademicPeriod.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/OptionFilter.h"
#include "models/reports/Report.h"
#include "models/reports/ReportEngine.h"
#include "platform/AppError.h"
#include "services/core/LoadGuard.h"
#include "services/core/QueueSource.h"
#include "services/core/StoreBase.h"

class Database;

// A failed save, deletion or run of a report, with its French text.
QB_DECLARE_ERROR(ReportsError, AppError)

// Where a report on screen stands: the rows of its last run (kept while it runs again),
// whether a run is under way, and the failure of the last run.
struct ReportRunState
{
    std::optional<Report> report; // the report shown; none: nothing is shown
    QList<ReportRow> rows;
    bool isRunning = false;
    bool hasRun = false; // a run of this report has ended (rows or error are its answer)
    std::optional<QString> error; // the last run failed: what to show instead of the rows

    bool operator==(const ReportRunState& other) const = default;
};

// The reports store: the saved definitions of the year on screen and those for every
// year, their writes, and the runs of a report through the engine. Writes and runs
// report their failures; a run reads inside one transaction and writes nothing.
class ReportsViewModel : public StoreBase
{
    Q_OBJECT

public:
    // Where the store takes its inputs; each left empty takes the application's own.
    struct Inputs
    {
        QueueSource queue; // the database service's queue
        std::function<OptionFilter()> options; // the options shown on this computer
        std::function<std::optional<QString>()> yearId; // the viewed year, else the active one
    };

    explicit ReportsViewModel(DatabaseService& database, QObject* parent = nullptr);
    ReportsViewModel(
        DatabaseService& database, Inputs inputs, QObject* parent = nullptr, StoreLoads& loads = StoreLoads::shared());

    // Latest saved first. Damaged definitions are listed too (Report::damage).
    const QList<Report>& reports() const { return m_reports; }
    std::optional<Report> report(const QString& id) const;
    // Why the last load found nothing to list; none after a load that succeeded.
    const std::optional<QString>& loadError() const { return m_loadError; }

    // The definitions of the year and those for every year (only the latter without a
    // year). Never throws: a failed read empties the list and sets loadError. When loads
    // overlap, the newest one publishes.
    QCoro::Task<> loadReports(std::optional<QString> yearId);
    // The viewed year's definitions (the main window's reload of every store).
    QCoro::Task<> reload() { return loadReports(currentYearId()); }
    // Inserts or rewrites the whole definition; the list is not touched (the caller
    // reloads). Throws ReportsError when nothing was written.
    QCoro::Task<> saveReport(Report report);
    // Deletes the definition and takes it out of the list. Throws ReportsError when the
    // row could not be deleted; the report then stays in the list.
    QCoro::Task<> deleteReport(Report report);
    // Every period of every year, latest start first; empty when the read fails.
    QCoro::Task<QList<AcademicPeriod>> loadAllPeriods();
    // Every class group some enrolment uses (texts without level left out); empty on failure.
    QCoro::Task<QSet<ClassGroup>> loadEnrolledGroups();
    // The report's rows with the options shown now. Throws ReportsError when the run
    // fails or the definition is damaged.
    QCoro::Task<QList<ReportRow>> run(Report report);

    // The report on screen, run by the store: showing another report (or the same one
    // changed) runs it, and so does a change of the shown options. The newest run
    // publishes; the rows of the previous run stay until it ends.
    const ReportRunState& shownRun() const { return m_shown; }
    void showReport(std::optional<Report> report);
    // Runs the shown report again (the "Recalculer" button).
    void rerun();
    // The shown options changed: the shown report runs again.
    void optionsChanged();

    // A whole run on a connection: one read transaction (unless one is open already)
    // in which no write is possible.
    static QList<ReportRow> readRows(Database& db, const Report& report, const OptionFilter& options);
    static QList<Report> readReports(Database& db, const QString& yearId);
    static QSet<ClassGroup> readEnrolledGroups(Database& db);

    // The unlock reads nothing: the list is first read when its screen comes on screen,
    // and the reloads of every store read it again once it has been.
    QCoro::Task<> loadAfterUnlock() override;
    QCoro::Task<> reloadAfterImport() override { return loadAfterUnlock(); }

    std::optional<QString> currentYearId() const;
    OptionFilter currentOptions() const;

Q_SIGNALS:
    void reportsChanged();
    void loadErrorChanged();
    void shownRunChanged();

private:
    QCoro::Task<> runShown();
    void setReports(QList<Report> reports);
    void setShown(ReportRunState state);
    DatabaseQueue& queue() const;

    Inputs m_inputs;
    QList<Report> m_reports;
    std::optional<QString> m_loadError;
    bool m_everLoaded = false;
    ReportRunState m_shown;
    LoadGuard m_loads;
    LoadGuard m_runs;
};
