#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QStringList>
#include <QWidget>

#include "models/teachers/Teacher.h"
#include "services/core/LoadGuard.h"

class EditAccess;
class EmptyState;
class FailureAlert;
class FloatingActionButton;
class QCheckBox;
class QListView;
class QMenu;
class QStackedLayout;
class Settings;
class TeachersListModel;
class TeachersViewModel;

// The teachers list of the Teachers section: the store's visible teachers filtered by
// the search text, with their context menus (edit, reactivate, mark inactive, delete),
// the add button and the "Afficher les inactifs" bar.
class TeachersView : public QWidget
{
    Q_OBJECT

public:
    TeachersView(TeachersViewModel& store, EditAccess& access, Settings& settings, QWidget* parent = nullptr);

    void setSearchText(const QString& text);
    QStringList selection() const;
    void setSelection(const QStringList& ids);
    // The create command: opens the empty form when teachers may be created.
    void requestCreate();
    // The actions of a row's context menu, none without the right to edit it.
    QMenu* contextMenuFor(const QString& teacherId, QWidget* parent);
    void openEdit(const Teacher& teacher);
    void confirmDeletion(const Teacher& teacher);
    void reactivateTeacher(const Teacher& teacher);

    QListView* listView() const { return m_list; }
    TeachersListModel* model() const { return m_model; }
    FailureAlert* failureAlert() const { return m_failure; }

Q_SIGNALS:
    void selectionChanged(const QStringList& ids);
    // The list emptied its search to show a teacher just created that it hid.
    void searchCleared();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshRows();
    // A teacher just created: selected and shown, out of a search that hides it.
    void showCreated(const QString& teacherId);
    void placeAddButton();
    void onDoubleClick();
    void onContextMenu(const QPoint& position);
    QCoro::Task<> runDeletion(Teacher teacher, LoadGuard::Ticket ticket);
    QCoro::Task<> runReactivation(Teacher teacher, LoadGuard::Ticket ticket);
    bool canCreate() const;

    TeachersViewModel& m_store;
    EditAccess& m_access;
    Settings& m_settings;
    QString m_search;
    QStringList m_visibleIds;

    QStackedLayout* m_stack;
    QWidget* m_loading;
    EmptyState* m_empty;
    QWidget* m_listPage;
    QListView* m_list;
    TeachersListModel* m_model;
    EmptyState* m_noResults;
    QWidget* m_inactiveBar;
    QCheckBox* m_showInactive;
    FloatingActionButton* m_add;
    FailureAlert* m_failure;
    LoadGuard m_actions;
};
