#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QSet>
#include <QWidget>

#include "models/courses/Course.h"
#include "services/core/LoadGuard.h"
#include "services/courses/CoursesViewModel.h"
#include "views/lists/BulkActionPresentation.h"
#include "views/lists/BulkMenuPart.h"

class BulkActionState;
class CourseListModel;
class CoursesControlBar;
class EmptyState;
class FloatingActionButton;
class QDialog;
class ListWithRoomBelow;
class QMenu;
class QStackedWidget;

// The list of courses of the courses section: grouped by study level under
// collapsible headers, with its control bar, its bulk menu, the periods sheet and
// the course form. It reads the store and writes the list settings.
class CoursesView : public QWidget
{
    Q_OBJECT

public:
    // Builds the course form over the list: none to create a course. The dialog saves
    // through the store itself and is deleted when closed.
    using CourseSheetFactory = std::function<QDialog*(const std::optional<Course>& course, QWidget* parent)>;

    CoursesView(CoursesViewModel& store,
        CourseSheetFactory courseSheet = {},
        std::function<bool()> synchronised = {},
        QWidget* parent = nullptr);

    const QSet<QString>& selection() const { return m_selection; }
    // Selects exactly these courses (their groups open).
    void select(const QSet<QString>& ids);
    BulkActionState& bulk() const { return *m_bulk; }
    // The sheet that links chosen local-only courses to the server (none: not offered).
    void setLinkSheet(BulkActionPresentation::LinkSheetFactory sheet) { m_linkSheet = std::move(sheet); }
    CourseListModel* model() const { return m_model; }

    void openCreateSheet();
    void openEditSheet(const Course& course);
    void openPeriodsSheet();
    // Consumes a request to create a course: opens the form when the rights allow it.
    void onCreateRequested();
    // Inside the window's columns the window's search field filters the list and the
    // window hands create requests on: the list's own field is hidden and it no longer
    // answers the create command itself.
    void placeInWindow();
    void setSearchText(const QString& text);
    QCoro::Task<> duplicate(Course course);
    // One part of the bulk menu over `ids` as buttons made for `parent`, without the
    // single-course entries (the window's summary of a multi-selection).
    QList<QWidget*> bulkButtons(const QSet<QString>& ids, BulkMenuPart part, QWidget* parent);

Q_SIGNALS:
    void selectionChanged();
    // Something the bulk menu reads changed (the courses, their teams, the teachers
    // and rooms it offers, the edit rights).
    void bulkSourcesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void placeHeaders();
    void placeFab();
    void onListSelectionChanged();
    void onPrimaryAction();
    void showContextMenu(const QPoint& at);
    void openSheet(QDialog* dialog);
    QCoro::Task<> loadMenuSources();
    void populateBulkMenu(QMenu& menu, const QSet<QString>& ids, BulkMenuPart part, bool withSingleEntries);

    CoursesViewModel& m_store;
    QMetaObject::Connection m_createCommand;
    CourseSheetFactory m_courseSheet;
    std::function<bool()> m_synchronised;
    BulkActionState* m_bulk;
    BulkActionPresentation::LinkSheetFactory m_linkSheet;
    CoursesControlBar* m_bar;
    QStackedWidget* m_stack;
    QWidget* m_loading;
    QWidget* m_emptyHolder;
    ListWithRoomBelow* m_list;
    EmptyState* m_noResults;
    CourseListModel* m_model;
    FloatingActionButton* m_fab;
    QSet<QString> m_selection;
    bool m_updatingSelection = false;
    QPointer<QDialog> m_sheet;
    QList<Teacher> m_teachers;
    RoomChoices m_rooms;
    LoadGuard m_menuLoads;
};
