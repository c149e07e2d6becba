#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QWidget>

#include "models/programme/AcademicPeriod.h"
#include "models/programme/Branch.h"
#include "models/reports/Report.h"
#include "models/reports/ReportEngine.h"
#include "services/core/LoadGuard.h"
#include "views/reports/ReportResultExport.h"

class ActiveOptions;
class QLabel;
class QStackedWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;
class ReportResultModel;
class ReportsViewModel;
class ShareCenter;
class ShareProviderRegistration;
class YearService;

// The detail column of the reports section: runs one saved report and shows its
// ranked students under a header with the metric and a summary, the options this
// computer hides and the periods the conditions name. It runs again when the report
// or the shown options change and when the user asks for it; only the latest run
// started is shown. A failed run shows its message instead of an empty result.
// Double-clicking a line, or Return on it, opens the student. While on screen it offers
// its result to the share panel under "rapports".
class ReportResultView : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ReportsViewModel* store = nullptr;
        YearService* years = nullptr;
        ActiveOptions* options = nullptr;
        ShareCenter* shareCenter = nullptr; // the shared one when none
    };

    ReportResultView(const Dependencies& dependencies, const Report& report, QWidget* parent = nullptr);

    const Report& report() const { return m_report; }
    // Another value of the report (saved with changes): runs it again when it differs.
    void setReport(const Report& report);

    const QList<ReportRow>& rows() const { return m_rows; }
    bool isRunning() const { return m_running; }
    const std::optional<QString>& error() const { return m_error; }
    const QList<AcademicPeriod>& periods() const { return m_periods; }
    QTableView* table() const { return m_table; }

    // Runs the report now (the "Recalculer" button).
    void reload();
    // Shows the rows of a finished run (or its failure) in place of what was shown.
    void present(const QList<ReportRow>& rows, const std::optional<QString>& failure = std::nullopt);
    // What the share panel reads of this screen now.
    ReportResultExport::State exportState() const;

Q_SIGNALS:
    void openStudentRequested(const QString& studentId);
    // A run ended, or one started (tests, the share panel).
    void stateChanged();

private:
    QCoro::Task<> runReport(Report report);
    QCoro::Task<> loadPeriods();
    void onOptionsChanged();
    void refresh();
    void openCurrentRow();
    void updateShare();

    Dependencies m_deps;
    Report m_report;
    QSet<Branch> m_runOptions; // the shown options of the latest run started
    QList<AcademicPeriod> m_periods;
    QList<ReportRow> m_rows;
    bool m_running = false;
    std::optional<QString> m_error;
    LoadGuard m_runs;

    QLabel* m_metricLabel = nullptr;
    QLabel* m_summary = nullptr;
    QToolButton* m_reload = nullptr;
    QWidget* m_hiddenBox = nullptr;
    std::optional<QString> m_hiddenText; // the line the box shows
    QWidget* m_periodsBox = nullptr;
    QVBoxLayout* m_periodsColumn = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_runningPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_errorPage = nullptr;
    QTableView* m_table = nullptr;
    ReportResultModel* m_model = nullptr;
    ShareProviderRegistration* m_share = nullptr;
};
