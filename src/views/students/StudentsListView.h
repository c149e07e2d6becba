#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QSet>
#include <QWidget>

#include "models/students/Student.h"
#include "models/students/StudentDraft.h"
#include "views/lists/BulkActionPresentation.h"
#include "views/lists/BulkMenuPart.h"

class ActiveOptions;
class BulkActionState;
class EmptyState;
class FailureAlert;
class FloatingActionButton;
class QCheckBox;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class Settings;
class StudentFormDialog;
class StudentListModel;
class StudentListToolbar;
class StudentRowDelegate;
class StudentsViewModel;
class YearService;

// The list of the students section: a control bar (sort, filters), the students of
// the viewed year grouped by class group, the archived checkbox, the add button, the
// bulk menu of the selection and the student form.
class StudentsListView : public QWidget
{
    Q_OBJECT

public:
    // What the screen asks of the access rules; the caller gives every member.
    struct Access
    {
        std::function<bool(const std::optional<QString>&)> canEditStudents; // table "students"
        std::function<bool()> synchronised;
        std::function<std::optional<QString>()> currentTeacherId;
    };

    StudentsListView(StudentsViewModel& students,
        Settings& settings,
        ActiveOptions& options,
        Access access,
        QWidget* parent = nullptr);
    ~StudentsListView() override;

    StudentListModel& model() const { return *m_model; }
    QListView* list() const { return m_list; }
    BulkActionState& bulk() const { return *m_bulk; }
    // The sheet that links chosen local-only students to the server (none: not offered).
    void setLinkSheet(BulkActionPresentation::LinkSheetFactory sheet) { m_linkSheet = std::move(sheet); }
    const QSet<QString>& selection() const { return m_selection; }
    void setSelection(const QSet<QString>& ids);
    // The main window's search text (also reached as a slot).
    Q_INVOKABLE void setSearchText(const QString& text);
    // The sheet open over the list, if any.
    StudentFormDialog* form() const;

    // The bulk menu for these ids (empty when it would show nothing); the caller owns it.
    std::unique_ptr<QMenu> bulkMenu(const QSet<QString>& ids);
    // One part of the same menu as buttons made for `parent`, without the single-student
    // entries (the window's summary of a multi-selection).
    QList<QWidget*> bulkButtons(const QSet<QString>& ids, BulkMenuPart part, QWidget* parent);
    void openCreateForm();
    void openEditForm(const Student& student);
    // Opens the class-list import over `host`; the host that owns the import gives
    // it. Without it the new-student form offers no import.
    using ListImportOpener = std::function<void(QWidget* host)>;
    void setListImport(ListImportOpener open) { m_listImport = std::move(open); }
    bool offersListImport() const { return bool(m_listImport); }
    void duplicate(const Student& student);

Q_SIGNALS:
    void selectionChanged(const QSet<QString>& ids);
    void openStudentRequested(const QString& studentId, const std::optional<QString>& yearId);
    // The list emptied its search to show a student just created that it hid.
    void searchCleared();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshContent();
    void onModelReset();
    void onListSelectionChanged();
    void onShownStudentIdsChanged();
    void onActivated(const QModelIndex& index);
    void onClicked(const QModelIndex& index);
    void onContextMenu(const QPoint& position);
    void onCreateRequested();
    void openForm(std::optional<Student> editing);
    void placeAddButton();

    // A student just created: selected and shown, out of a search that hides it.
    void showCreated(const QString& studentId);
    static QCoro::Task<> save(QPointer<StudentsListView> self, QPointer<StudentFormDialog> form, StudentDraft draft);
    static QCoro::Task<> enroll(
        QPointer<StudentsListView> self, QPointer<StudentFormDialog> form, QString studentId, StudentDraft draft);
    static QCoro::Task<> runDuplicate(QPointer<StudentsListView> self, Student student);

    StudentsViewModel& m_students;
    Settings& m_settings;
    ActiveOptions& m_options;
    Access m_access;
    BulkActionState* m_bulk;
    BulkActionPresentation::LinkSheetFactory m_linkSheet;
    StudentListModel* m_model;
    StudentRowDelegate* m_delegate;
    QStackedWidget* m_stack = nullptr;
    QListView* m_list = nullptr;
    EmptyState* m_noResult = nullptr;
    QCheckBox* m_hideArchived = nullptr;
    QLabel* m_leftOut = nullptr;
    StudentListToolbar* m_toolbar = nullptr;
    FloatingActionButton* m_add = nullptr;
    QWidget* m_bottomBar = nullptr; // holds the add button beside the archived checkbox
    FailureAlert* m_failure = nullptr;
    QPointer<StudentFormDialog> m_form;
    ListImportOpener m_listImport;
    QSet<QString> m_selection;
    bool m_applyingSelection = false;
};
