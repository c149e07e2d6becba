#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "models/courses/TeachingUnit.h"

class ActiveOptions;
class CoursesViewModel;
class EmptyState;
class FailureAlert;
class FiltersButton;
class FloatingActionButton;
class QLineEdit;
class ListWithRoomBelow;
class QStackedWidget;
class Settings;
class TeachingUnitListModel;

// The list of teaching units: filtered by archive state, level, option and the
// user's own units, searched, and grouped by level under collapsible headers.
class TeachingUnitsView : public QWidget
{
    Q_OBJECT

public:
    enum class ArchivedFilter {
        Active,
        All,
        Archived,
    };

    explicit TeachingUnitsView(CoursesViewModel& store, QWidget* parent = nullptr);

    const std::optional<QString>& selectedUnitId() const { return m_selected; }
    void setSelectedUnitId(const std::optional<QString>& id);
    TeachingUnitListModel* model() const { return m_model; }

    QList<TeachingUnit> filteredUnits() const;
    static bool hasActiveFilters(const Settings& settings, const ActiveOptions& options);
    static void resetFilters(Settings& settings);
    static ArchivedFilter archivedFilter(const Settings& settings);

    void openCreateSheet();
    void openEditSheet(const TeachingUnit& unit);
    // Inside the window's columns the window's search field filters the list and the
    // window hands create requests on: the list's own field is hidden and it no longer
    // answers the create command itself.
    void placeInWindow();
    void setSearchText(const QString& text);
    QCoro::Task<> duplicate(TeachingUnit unit);

Q_SIGNALS:
    void selectedUnitIdChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeFab();
    QWidget* makeFiltersContent();
    void showContextMenu(const QPoint& at);

    CoursesViewModel& m_store;
    Settings& m_settings;
    QLineEdit* m_search;
    QMetaObject::Connection m_createCommand;
    FiltersButton* m_filters;
    QStackedWidget* m_stack;
    QWidget* m_emptyHolder;
    ListWithRoomBelow* m_list;
    EmptyState* m_noResults;
    TeachingUnitListModel* m_model;
    FloatingActionButton* m_fab;
    FailureAlert* m_failure;
    std::optional<QString> m_selected;
    bool m_updating = false;
};
