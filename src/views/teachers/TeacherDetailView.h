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
class HoverRevealButton;
class PersonAvatarView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QStandardItemModel;
class QTabWidget;
class QTreeView;
class Settings;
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

    // Roles of the tab models' items.
    enum Role {
        IdRole = Qt::UserRole + 1,
        TestIdRole,
        YearRole, // the year of an evaluation of another year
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
    // teacherId|year|[options]|inactiveSince|revision: a change runs the load again.
    QString loadKey() const;
    bool hasLoaded() const { return m_loaded; }

    QTabWidget* tabs() const { return m_tabs; }
    QStandardItemModel* coursesModel() const { return m_courses; }
    QStandardItemModel* studentsModel() const { return m_studentsModel; }
    QStandardItemModel* evaluationsModel() const { return m_evaluations; }
    FailureAlert* failureAlert() const { return m_failure; }

    void setShowPastStudents(bool on);
    void setStudentYear(const std::optional<QString>& yearId);
    void storePortrait(const QString& file);
    void confirmDeletion();
    void confirmPhotoRemoval();
    void confirmThenRun(const QString& title, const QString& detail, const QString& button, int kind);
    void reactivate();

    // "Autres années (5)" and the other tab texts, for tests and the page alike.
    static QString studentCount(int count);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshHeader(const Teacher& teacher);
    void refreshTabs();
    void maybeLoad();
    std::optional<QString> currentYearId() const;
    QCoro::Task<> loadData(Teacher teacher, LoadGuard::Ticket ticket);
    QCoro::Task<> reloadStudents(Teacher teacher, std::optional<QString> yearId, LoadGuard::Ticket ticket);
    QCoro::Task<> runAction(int kind, Teacher teacher, QString file, LoadGuard::Ticket ticket);
    void selectPortrait();
    void onItemActivated(const QModelIndex& index);
    QString yearLabel(const std::optional<QString>& yearId) const;

    QString m_teacherId;
    std::function<void()> m_onDeleted;
    TeachersViewModel& m_store;
    EditAccess& m_access;
    YearService& m_years;
    ActiveOptions& m_options;
    Settings& m_settings;
    Navigation m_navigation;

    QList<TeacherYearCourses> m_courseYears;
    QList<Student> m_students;
    QList<Evaluation> m_currentEvaluations;
    QList<TeacherEvaluations::Other> m_otherEvaluations;
    bool m_showPast = false;
    std::optional<QString> m_studentYearId;
    bool m_deletable = false;
    bool m_loaded = false;
    QString m_lastKey;
    std::optional<QString> m_lastPhoto;

    QStackedLayout* m_stack;
    QWidget* m_notFound;
    QWidget* m_content;
    PersonAvatarView* m_avatar;
    QLabel* m_name;
    QLabel* m_email;
    QWidget* m_inactive;
    QLabel* m_inactiveText;
    QWidget* m_actions;
    QWidget* m_lock;
    HoverRevealButton* m_edit;
    QPushButton* m_reactivate;
    QPushButton* m_markInactive;
    HoverRevealButton* m_delete;
    QTabWidget* m_tabs;
    QStackedLayout* m_coursesStack;
    QTreeView* m_coursesView;
    QStandardItemModel* m_courses;
    QCheckBox* m_pastStudents;
    QComboBox* m_studentYear;
    QLabel* m_studentCount;
    QStackedLayout* m_studentsStack;
    QLabel* m_studentsEmptyText;
    QStandardItemModel* m_studentsModel;
    QStackedLayout* m_evaluationsStack;
    QStandardItemModel* m_evaluations;
    FailureAlert* m_failure;
    LoadGuard m_loads;
    LoadGuard m_studentLoads;
};
