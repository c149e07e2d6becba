#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QPointer>

#include "models/attendance/AttendanceRules.h"
#include "views/lists/SectionColumns.h"

class AttendanceFiltersPanel;
class ActiveOptions;
class AttendanceListModel;
class AttendanceSessionFormView;
class AttendanceViewModel;
class CalendarRecordList;
class CoursesViewModel;
class EditAccess;
class EmptyState;
class FailureAlert;
class FiltersButton;
class FloatingActionButton;
class QStackedWidget;
class Settings;
class YearService;

// The attendance section's list column ("Présences"): the sessions of the viewed year
// by month and day, filtered by one course, the current teacher's courses and the
// sessions still to confirm. It opens the session form to create or edit a session,
// asks before deleting one, and reports a failed deletion in the failure alert. The
// selected session's detail comes from the detail factory.
class AttendanceView : public SectionColumns
{
    Q_OBJECT

public:
    // The session detail screen of a session id, made for `parent`.
    using DetailFactory = std::function<QWidget*(const QString& sessionId, QWidget* parent)>;

    struct Dependencies
    {
        AttendanceViewModel* store = nullptr; // required
        CoursesViewModel* courses = nullptr; // required
        EditAccess* access = nullptr; // required
        ActiveOptions* options = nullptr; // required
        Settings* settings = nullptr; // required
        YearService* years = nullptr; // required
        std::function<std::optional<QString>()> currentTeacherId; // CurrentTeacher::id
        std::function<void(const QString& sessionId)> openRollCall; // none opens nothing
        DetailFactory detail; // none: the session's detail screen
    };

    explicit AttendanceView(Dependencies dependencies, QWidget* parent = nullptr);

    static QString courseFilterKey(); // "filter.attendance.courseId"
    static QString myOnlyKey(); // "filter.attendance.myOnly"
    static QString toConfirmKey(); // "filter.attendance.toConfirm"

    QStringList selection() const override;
    void setSelection(const QStringList& ids) override;
    void createRequested(const QString& kind) override;
    QWidget* makeDetail(const QStringList& ids, QWidget* parent) override;

    bool canCreateSession() const;
    bool mayChange(const AttendanceSession& session) const;
    AttendanceRules::SessionListFilters filters() const;
    QList<CourseSessions> filteredGroups() const;

    // The actions of the list, as its rows and the buttons reach them.
    AttendanceSessionFormView* openCreateForm();
    AttendanceSessionFormView* openEditForm(const QString& sessionId);
    void askToDelete(const QString& sessionId);

    AttendanceListModel* model() const { return m_model; }
    CalendarRecordList* list() const { return m_list; }
    FailureAlert* failure() const { return m_failure; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Indexed
    {
        AttendanceSession session;
        Course course;
    };

    void refresh();
    // A session of the last refresh; none when it has none of that id.
    const Indexed* indexed(const QString& sessionId);
    void rebuildFilterCourses();
    void rebuildEmptyState(bool canCreate);
    void placeFab();
    void deleteConfirmed(const QString& sessionId);
    void onYearOnScreenChanged();
    void setSelectedId(const std::optional<QString>& id, bool announce);
    QWidget* makeFiltersContent();
    QWidget* makeRow(const QString& sessionId);
    std::optional<QString> currentTeacher() const;
    QString today() const;

    Dependencies m_deps;
    AttendanceViewModel& m_store;
    CoursesViewModel& m_courses;
    EditAccess& m_access;
    Settings& m_settings;
    YearService& m_years;

    FiltersButton* m_filters;
    QStackedWidget* m_stack;
    QWidget* m_loading;
    QWidget* m_emptyHolder;
    QPointer<EmptyState> m_empty;
    std::optional<bool> m_emptyBuiltFor;
    QWidget* m_listPage;
    CalendarRecordList* m_list;
    EmptyState* m_noResult;
    FloatingActionButton* m_fab;
    QWidget* m_fabStrip = nullptr; // under the list, where the add button floats
    FailureAlert* m_failure;
    AttendanceListModel* m_model;
    QPointer<AttendanceFiltersPanel> m_filtersPanel;

    // The groups of the last refresh, every session of the year's by course, and their
    // sessions by id, made from them when first asked for.
    QList<CourseSessions> m_groups;
    std::optional<QHash<QString, Indexed>> m_index;
    std::optional<QString> m_selected;
    std::optional<QString> m_yearOnScreen;
};
