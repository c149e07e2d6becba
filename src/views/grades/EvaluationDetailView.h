#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "services/core/LoadGuard.h"
#include "views/grades/EvaluationSheetFacts.h"
#include "views/grades/EvaluationSheetParts.h"
#include "views/grades/EvaluationSheetReloads.h"
#include "views/grades/EvaluationSheetState.h"

class ActiveOptions;
class CourseAccessStrip;
class EvaluationCommentsSection;
class EvaluationGroupsSection;
class EvaluationScoreEntry;
class EvaluationSheetHeader;
class FailureAlert;
class GradeGridModel;
class GradeGridView;
class GradesViewModel;
class QStackedWidget;
class SheetStatisticsBar;
class SheetTaskCounter;

// The evaluation sheet: the screen on which a teacher types the grades of one
// evaluation (one score per student, or one per criterion), the group values and the
// comments. A typed score is saved when its cell is left, whichever way: Tab,
// Return, a click elsewhere (also on a place that takes no focus), switching to
// another evaluation, hiding or closing the sheet. Loads carry a generation: a load
// for an evaluation no longer shown never lands.
class EvaluationDetailView : public QWidget, private EvaluationSheetReloads
{
    Q_OBJECT

public:
    // What the screens around the sheet give it; every member may stay empty.
    struct Hooks
    {
        // Run once the evaluation has been deleted.
        std::function<void()> onDeleted;
        // Opens a student's record; without it the names are plain text.
        std::function<void(const QString& studentId)> navigateToStudent;
        // The evaluation form in edit mode, presented over the sheet.
        std::function<void(const Evaluation& evaluation, QWidget* sheet)> openEditForm;
        // The group board of grouping mode; `onChanged` must be awaited after each change.
        std::function<QWidget*(
            const QString& evaluationId, const QList<Student>& students, std::function<QCoro::Task<>()> onChanged)>
            groupBoard;
    };

    // The options come from the caller, which keeps them for the whole window.
    EvaluationDetailView(GradesViewModel& store,
        const QString& evaluationId,
        Hooks hooks,
        ActiveOptions& options,
        QWidget* parent = nullptr);
    ~EvaluationDetailView() override;

    const QString& evaluationId() const { return m_facts.evaluationId(); }
    // Shows another evaluation; whatever is being typed is saved first.
    void showEvaluation(const QString& evaluationId);

    // Saves the cell and the group field being typed in (and ends a rename).
    void commitPending();

    // --- for tests and the benchmark
    const EvaluationSheetState& state() const { return m_state; }
    GradeGridView* grid() const { return m_grid; }
    GradeGridModel* gridModel() const { return m_model; }
    bool isGroupingMode() const;
    FailureAlert* failureAlert() const { return m_failure; }
    // The current load and every write it started have finished.
    bool isIdle() const;
    QCoro::Task<> loadData();

Q_SIGNALS:
    // After every load that reached its end (tests wait on it).
    void loaded();
    // A save, delete or group write finished (successfully or not).
    void writeFinished();

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the sheet's parts work on.
    EvaluationSheetParts sheetParts();
    void build();
    void refreshHeader();
    void refreshFooter();
    void resetGrid();
    void refreshGridValues() override;
    void makeRowWidgets(int row);
    void onRightsChanged();
    QModelIndex nextCell(const QModelIndex& left);
    void startLoad();

    // --- loads
    QCoro::Task<> runLoad();
    QCoro::Task<> reloadGrades(QHash<QString, QString> beforeScores,
        QHash<QString, QHash<QString, QString>> beforeCriteria,
        QSet<QString> excluding) override;
    QCoro::Task<> refreshScores(Evaluation evaluation) override;
    QCoro::Task<> reloadComments() override;
    QCoro::Task<> reloadGroupMapping() override;
    QCoro::Task<> report(std::exception_ptr error, QString title) override;

    // --- grouping mode
    void onGroupsToggled();

    // --- the evaluation itself
    void onDeleteRequested();
    QCoro::Task<> deleteEvaluation(Evaluation evaluation);

    GradesViewModel& m_store;
    ActiveOptions& m_options;
    Hooks m_hooks;
    EvaluationSheetFacts m_facts;
    EvaluationSheetState m_state;
    LoadGuard m_loads;
    SheetTaskCounter* m_tasks = nullptr;

    bool m_lastMayGrade = false;

    CourseAccessStrip* m_strip = nullptr;
    EvaluationSheetHeader* m_header = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_notFound = nullptr;
    QWidget* m_gridPage = nullptr;
    QWidget* m_boardPage = nullptr;
    GradeGridModel* m_model = nullptr;
    GradeGridView* m_grid = nullptr;
    SheetStatisticsBar* m_footer = nullptr;
    FailureAlert* m_failure = nullptr;
    EvaluationCommentsSection* m_comments = nullptr;
    EvaluationGroupsSection* m_groups = nullptr;
    EvaluationScoreEntry* m_scoreEntry = nullptr;
};
