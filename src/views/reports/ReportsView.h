#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QListWidget>
#include <QPointer>
#include <QSet>

#include "models/reports/Report.h"
#include "services/core/LoadGuard.h"
#include "views/lists/ListWithRoomBelow.h"
#include "views/lists/SectionColumns.h"
#include "views/reports/ReportBuilderView.h"

class ActiveOptions;
class CoursesViewModel;
class EmptyState;
class FailureAlert;
class FloatingActionButton;
class QListWidgetItem;
class ReportResultView;
class ReportsViewModel;
class Settings;
class TeachersViewModel;
class YearService;

// The reports section of the main window: the saved reports of the year on screen (and
// those for every year) in the list column, the result of the selected one in the
// detail column. From here the user creates, edits and deletes reports; a damaged
// definition is listed with what is wrong and can only be deleted. A failed save keeps
// the builder open, a failed deletion keeps the report listed; both say why.
class ReportsView : public SectionColumns
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ReportsViewModel* store = nullptr;
        YearService* years = nullptr;
        ActiveOptions* options = nullptr;
        Settings* settings = nullptr;
        CoursesViewModel* courses = nullptr; // the courses offered to the conditions
        TeachersViewModel* teachers = nullptr; // the teachers offered to the conditions
        std::function<std::optional<QString>()> teacherId; // the teacher of this computer
    };

    explicit ReportsView(const Dependencies& dependencies, QWidget* parent = nullptr);

    QStringList selection() const override;
    void setSelection(const QStringList& ids) override;
    void createRequested(const QString& kind) override;
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override;

    // The viewed year: the year chosen, else the active one, else none.
    std::optional<QString> viewedYearId() const;

    // Opens the builder for a new report, or on `report`.
    ReportBuilderView* openBuilder(const std::optional<Report>& report);
    // Asks to confirm the deletion of `report`.
    void confirmDelete(const Report& report);
    ReportBuilderView* builder() const { return m_builder; }
    QListWidget* list() const { return m_list; }
    FailureAlert* failureAlert() const { return m_failure; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load(std::optional<QString> yearId);
    QCoro::Task<> fillBuilder(QPointer<ReportBuilderView> builder);
    void followStores(ReportBuilderView* builder);
    QCoro::Task<> save(QPointer<ReportBuilderView> builder, Report report);
    QCoro::Task<> remove(Report report);
    void refresh();
    void onYearMaybeChanged();
    void showContextMenu(const QPoint& position);
    std::optional<Report> reportAt(QListWidgetItem* item) const;
    std::optional<Report> currentReport() const;
    // What the builder's pickers offer for `year`.
    CriterionChoices choices(const std::optional<QString>& year) const;
    QWidget* makeRow(const Report& report);

    Dependencies m_deps;
    RoomBelow<QListWidget>* m_list = nullptr;
    EmptyState* m_empty = nullptr;
    FloatingActionButton* m_fab = nullptr;
    FailureAlert* m_failure = nullptr;
    QPointer<ReportBuilderView> m_builder;
    QSet<ClassGroup> m_builderGroups; // the groups of the enrolments, read when the builder opened
    QPointer<ReportResultView> m_result;
    std::optional<QString> m_selected;
    std::optional<QString> m_loadedYear;
    bool m_hasLoaded = false;
    bool m_updating = false;
};
