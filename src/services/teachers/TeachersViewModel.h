#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>

#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"
#include "models/teachers/Teacher.h"
#include "models/teachers/TeacherActivity.h"
#include "platform/AppError.h"
#include "services/core/LoadGuard.h"
#include "services/core/QueueSource.h"
#include "services/core/StoreBase.h"

class Database;
class Settings;

QB_DECLARE_ERROR(TeacherDeletionError, AppError)
QB_DECLARE_ERROR(InactiveDayError, AppError)
QB_DECLARE_ERROR(TeacherNotFoundError, AppError)

// The teachers store: the only writer of "teachers". It keeps the teachers shown for
// the viewed year (restricted to the options shown here, always with this computer's
// own teacher), every teacher, and the teachers that may still be deleted.
class TeachersViewModel : public StoreBase
{
    Q_OBJECT

public:
    // Where the store takes its inputs; each left empty takes the application's own.
    struct Inputs
    {
        QueueSource queue; // the database service's queue
        Settings* settings = nullptr; // Settings::shared()
        std::function<OptionFilter()> filter; // ActiveOptions::shared().filter()
        std::function<std::optional<QString>()> yearId; // viewed year, else active year
        std::function<std::optional<QString>()> currentTeacher; // CurrentTeacher::id()
        std::function<QString()> today; // CourseTeamStore::today()
    };

    static QString deletionRefusal(); // the text of TeacherDeletionError
    static QString futureDayRefusal(); // the text of InactiveDayError

    explicit TeachersViewModel(DatabaseService& database, QObject* parent = nullptr);
    TeachersViewModel(
        DatabaseService& database, Inputs inputs, QObject* parent = nullptr, StoreLoads& loads = StoreLoads::shared());

    const QList<Teacher>& teachers() const { return m_teachers; }
    const QList<Teacher>& allTeachers() const { return m_allTeachers; }
    const QSet<QString>& deletableIds() const { return m_deletableIds; }
    std::optional<Teacher> teacher(const QString& id) const;

    // The shown teachers without the inactive ones (unless "filter.teachers.showInactive"
    // is on), matching `search` (case-insensitive, accents count), this computer's
    // teacher first.
    QList<Teacher> visibleTeachers(const QString& search) const;
    static QList<Teacher> pinningMyProfile(QList<Teacher> teachers, const std::optional<QString>& id);

    // Never fails: a failed read empties the three lists.
    QCoro::Task<> loadTeachers();
    QCoro::Task<Teacher> createTeacher(QString firstName, QString lastName, std::optional<QString> email);
    // Writes only the first name, last name and e-mail of the teacher's row.
    QCoro::Task<> updateTeacher(Teacher teacher, QString firstName, QString lastName, std::optional<QString> email);
    QCoro::Task<bool> canDelete(Teacher teacher);
    QCoro::Task<> deleteTeacher(Teacher teacher);
    // After the write and the teachers' reload, awaits the inactivity follower.
    QCoro::Task<> setInactive(Teacher teacher, QString day);
    // What follows a teacher marked inactive outside this store: the course teams
    // shown elsewhere are read again. None: nothing.
    void setInactivityFollower(std::function<QCoro::Task<>()> follower) { m_inactivityFollower = std::move(follower); }
    QCoro::Task<> reactivate(Teacher teacher);
    // Stores `sourceFile` (PNG or JPEG) as the teacher's portrait.
    QCoro::Task<> setPhoto(QString teacherId, QString sourceFile);
    QCoro::Task<> removePhoto(QString teacherId);
    // What the page says before removing a portrait (the same rule as for students).
    QCoro::Task<QString> portraitRemovalMessage();

    // The teacher page's reads; they never fail (empty results).
    QCoro::Task<QList<TeacherYearCourses>> coursesForTeacher(Teacher teacher, std::optional<QString> viewingYearId);
    QCoro::Task<QList<Student>> studentsForTeacher(Teacher teacher, std::optional<QString> yearId);
    QCoro::Task<TeacherEvaluations> evaluationsForTeacher(Teacher teacher, std::optional<QString> yearId);

    // The statements of those reads, on a database access the caller holds.
    static QList<TeacherYearCourses> readCourses(Database& db,
        const QString& teacherId,
        const std::optional<QString>& viewingYearId,
        const OptionFilter& filter);
    static QList<Student> readStudents(
        Database& db, const QString& teacherId, const std::optional<QString>& yearId, const OptionFilter& filter);
    static TeacherEvaluations readEvaluations(
        Database& db, const QString& teacherId, const std::optional<QString>& yearId, const OptionFilter& filter);

    QCoro::Task<> loadAfterUnlock() override { return loadTeachers(); }

    std::optional<QString> currentYearId() const;
    std::optional<QString> currentTeacherId() const;
    Settings& settings() const;

Q_SIGNALS:
    void teachersChanged();
    void deletableIdsChanged();
    // After a deletion, an inactivity or a reactivation: the alerts must be computed again.
    void alertsNeedRefresh();

private:
    DatabaseQueue& queue() const;
    OptionFilter currentFilter() const;

    Inputs m_inputs;
    std::function<QCoro::Task<>()> m_inactivityFollower;
    QList<Teacher> m_teachers;
    QList<Teacher> m_allTeachers;
    QSet<QString> m_deletableIds;
    LoadGuard m_loads;
};
