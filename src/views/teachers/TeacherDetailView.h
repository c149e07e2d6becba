#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include "models/students/Student.h"
#include "models/teachers/Teacher.h"
#include "models/teachers/TeacherActivity.h"
#include "services/core/LoadGuard.h"

class ActiveOptions;
class EditAccess;
class FailureAlert;
class QComboBox;
class QStackedLayout;
class QStandardItemModel;
class QTabWidget;
class Settings;
class TeacherCoursesTab;
class TeacherEvaluationsTab;
class TeacherPageHeader;
class TeacherStudentsTab;
class TeachersViewModel;
class YearService;

// The page of one teacher: a header (portrait, name, e-mail, inactivity, actions or
// the lock note) above three tabs, the teacher's courses by year, students and
// evaluations. It changes data only through the teachers store and its sheets.
class TeacherDetailView : public QWidget
{
    Q_OBJECT

public:
    struct Navigation
    {
        std::function<void(const QString&)> toCourse;
        std::function<void(const QString&)> toStudent;
        std::function<void(const QString&)> toEvaluation;
        std::function<void(const QString&, const QString&)> toEvaluationInYear;
    };

    TeacherDetailView(QString teacherId,
        std::function<void()> onDeleted,
        TeachersViewModel& store,
        EditAccess& access,
        YearService& years,
        ActiveOptions& options,
        Settings& settings,
        Navigation navigation = {},
        QWidget* parent = nullptr);

    void setTeacherId(const QString& teacherId);
    const QString& teacherId() const { return m_teacherId; }
    std::optional<Teacher> teacher() const;
    // teacherId|year|[options]|inactiveSince|team revision: a change runs the load again.
    QString loadKey() const;
    // The revision of the course teams, raised by every team write (0 without one);
    // `teamsChanged` runs the load again when it moved.
    void setTeamRevision(std::function<int()> revision);
    void teamsChanged();
    bool hasLoaded() const { return m_loaded; }

    QTabWidget* tabs() const { return m_tabs; }
    QStandardItemModel* coursesModel() const;
    FailureAlert* failureAlert() const { return m_failure; }

    void setShowPastStudents(bool on);
    void setStudentYear(const std::optional<QString>& yearId);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshTabs();
    void maybeLoad();
    std::optional<QString> currentYearId() const;
    QCoro::Task<> loadData(Teacher teacher, LoadGuard::Ticket ticket);
    QCoro::Task<> reloadStudents(Teacher teacher, std::optional<QString> yearId, LoadGuard::Ticket ticket);
    void onItemActivated(const QModelIndex& index);

    QString m_teacherId;
    TeachersViewModel& m_store;
    EditAccess& m_access;
    YearService& m_years;
    ActiveOptions& m_options;
    Settings& m_settings;
    Navigation m_navigation;
    std::function<int()> m_teamRevision;

    QList<TeacherYearCourses> m_courseYears;
    QList<Student> m_students;
    QList<Evaluation> m_currentEvaluations;
    QList<TeacherEvaluations::Other> m_otherEvaluations;
    bool m_showPast = false;
    std::optional<QString> m_studentYearId;
    bool m_deletable = false;
    bool m_loaded = false;
    QString m_lastKey;

    QStackedLayout* m_stack;
    QWidget* m_notFound;
    QWidget* m_content;
    TeacherPageHeader* m_header;
    QTabWidget* m_tabs = nullptr;
    TeacherCoursesTab* m_coursesTab;
    TeacherStudentsTab* m_studentsTab;
    TeacherEvaluationsTab* m_evaluationsTab;
    QComboBox* m_tabPicker = nullptr;
    FailureAlert* m_failure;
    LoadGuard m_loads;
    LoadGuard m_studentLoads;
};
