#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>

#include "models/alerts/CrossAlert.h"
#include "views/lists/SectionColumns.h"

class ActiveOptions;
class AlertCenter;
class AlertsFiltersPanel;
class AlertsScreenStore;
class EditAccess;
class FiltersButton;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class ResolveAlertSheet;
class Settings;
class SlicedColumn;
class YearService;

// The alerts section: for the year on screen, the cross-course alerts about the
// teacher's own students (to deal with, repeated absences, resolved ones), then the
// other signals read from the database. The bar above the list opens the
// thresholds and the class-group filter. It never navigates by itself: it calls the
// window's callbacks.
class AlertsView : public SectionColumns
{
    Q_OBJECT

public:
    struct Dependencies
    {
        AlertsScreenStore* store = nullptr;
        AlertCenter* center = nullptr;
        YearService* years = nullptr;
        ActiveOptions* options = nullptr;
        Settings* settings = nullptr;
        EditAccess* access = nullptr; // none: grades never name colleagues
        std::function<std::optional<QString>()> teacherId;
    };

    AlertsView(Dependencies dependencies,
        std::function<void(const QString&)> navigateToStudent,
        std::function<void(const QString&)> navigateToEvaluation,
        QWidget* parent = nullptr);
    ~AlertsView() override;

    // The callbacks that open a student's record and an evaluation.
    void setCallbacks(std::function<void(const QString&)> navigateToStudent,
        std::function<void(const QString&)> navigateToEvaluation);

    // Writes every setting back to its default.
    void resetFilters();
    bool hasActiveFilters() const;
    // The resolve sheet on screen, if any.
    ResolveAlertSheet* resolveSheet() const;

    // The keys of the two loads: a changed key starts its load again.
    QString signalsKey() const;
    QString crossKey() const;

    // Whether both parts of the list show a finished result, every section built and
    // the alerts' rows in view made.
    bool showsContent() const;

Q_SIGNALS:
    // Both parts of the list show a finished result, every section built and the
    // alerts' rows in view made.
    void contentShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followKeys();
    QCoro::Task<> loadInOrder();
    void followSettings(const QString& key);
    void rebuildCross();
    void rebuildSignals();
    void replaceColumn(QPointer<SlicedColumn>& slot, int index, SlicedColumn* column);
    void refreshBar();
    QWidget* buildFilters();
    void openResolve(const CrossAlert& alert);
    QCoro::Task<> resolve(QPointer<ResolveAlertSheet> sheet, CrossAlert alert, std::optional<QString> comment);
    std::optional<QString> viewedYearId() const;
    void checkContent();
    void keepKeyboardOrder();

    Dependencies m_deps;
    std::function<void(const QString&)> m_toStudent;
    std::function<void(const QString&)> m_toEvaluation;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_page = nullptr;
    FiltersButton* m_filters = nullptr;
    QLabel* m_groupPill = nullptr;
    QProgressBar* m_busy = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    QPointer<SlicedColumn> m_cross;
    QPointer<SlicedColumn> m_signals;
    QPointer<AlertsFiltersPanel> m_panel;
    QPointer<ResolveAlertSheet> m_sheet;
    bool m_showsResolved = false;
    bool m_showsOlderResolved = false;
    bool m_shown = false;
    bool m_contentShown = false;
    QString m_lastSignalsKey;
    QString m_lastCrossKey;
    std::optional<QString> m_lastGroup;
};
