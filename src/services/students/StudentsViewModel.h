#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "db/Database.h"
#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/OptionFilter.h"
#include "models/programme/StudyLevel.h"
#include "models/students/EnrollmentHistoryItem.h"
#include "models/students/PackedStudents.h"
#include "models/students/Student.h"
#include "models/students/StudentDraft.h"
#include "models/students/StudentEnrollment.h"
#include "models/students/StudentListFilter.h"
#include "services/core/LoadGuard.h"
#include "services/core/StampedMemo.h"
#include "services/core/StoreBase.h"
#include "services/students/StudentEnrolmentFacts.h"
#include "services/students/StudentsAtRisk.h"

class ActiveOptions;
class Database;
class EditAccess;
class DatabaseQueue;
class Settings;
class StudentBulkStore;
class StudentNotesStore;
class StudentRecordsStore;
class YearService;

// What the students store asks of the rest of the application; empty members take
// the shared instances.
struct StudentsCollaborators
{
    YearService* years = nullptr;
    ActiveOptions* options = nullptr;
    Settings* settings = nullptr;
    // Asked before every write on a student, its enrolments and its annual paths.
    EditAccess* access = nullptr;
    std::function<std::optional<QString>()> currentTeacherId;
};

// A roster as read: its students, the collation keys of their names (made where the
// roster is read, off the GUI thread), and the reason of each stored row that did not
// decode and was left out.
struct StudentRoster
{
    PackedStudents students;
    StudentNameKeys keys;
    QStringList leftOut;
};

// The students store: the roster of the viewed year, the enrolment facts of every
// year, and what follows every write to students, enrolments and annual paths. The
// writes themselves are made by the stores it owns: the records of one student
// (recordStore()), the changes over several students and the matching of students
// already stored (bulkStore()), and the notes and documents (noteStore()).
//
// A write that succeeds asks the alerts for a recomputation (alertsNeedRefresh) where
// the change can alter an alert, then reloads what the store shows. A failed write
// passes its error on and changes nothing here. Loads never fail towards callers: a
// failed read leaves its part empty; a stored student that does not decode is left
// out of the roster and counted (leftOutCount()), the others are shown. Overlapping loads publish only the newest.
class StudentsViewModel : public StoreBase
{
    Q_OBJECT

public:
    using Collaborators = StudentsCollaborators;

    explicit StudentsViewModel(DatabaseService& database,
        QObject* parent = nullptr,
        StoreLoads& loads = StoreLoads::shared(),
        Collaborators collaborators = {});
    ~StudentsViewModel() override;

    QCoro::Task<> loadAfterUnlock() override;

    // State.
    const PackedStudents& students() const { return m_students; }
    const QSet<QString>& personalTeacherStudentIds() const { return m_personal; }
    const QSet<QString>& atRiskStudentIds() const { return m_atRisk; }
    const QSet<QString>& localOnlyStudentIds() const { return m_localOnly; }
    // The stored students the last roster read left out because they do not decode.
    int leftOutCount() const { return m_leftOut; }
    // The enrolment facts of every year.
    const StudentEnrolmentFacts& enrolmentFacts() const { return m_facts; }

    // The viewed year, else the active year, else none.
    std::optional<QString> viewedYearId() const;
    // The given year, else the viewed one.
    std::optional<QString> yearOr(const std::optional<QString>& yearId) const;
    // The active options' filter of the lists.
    OptionFilter optionFilter() const;
    YearService& years() const { return *m_years; }
    Settings& settings() const { return *m_settings; }
    EditAccess& access() const { return *m_access; }
    // The notes of the open student and the documents; its alert announcements are
    // passed on as this store's own.
    StudentNotesStore& noteStore() const { return *m_noteStore; }
    // The writes on one student, its enrolments, outcomes and annual paths.
    StudentRecordsStore& recordStore() const { return *m_recordStore; }
    // The changes over several students, and the finding of students already stored.
    StudentBulkStore& bulkStore() const { return *m_bulkStore; }

    // Per-year lookups (the viewed year when none is given).
    bool isEnrolled(const QString& studentId, const std::optional<QString>& yearId = std::nullopt) const;
    std::optional<ClassGroup> classGroup(
        const QString& studentId, const std::optional<QString>& yearId = std::nullopt) const;
    bool hasPAE(const QString& studentId, const std::optional<QString>& yearId = std::nullopt) const;
    QSet<QString> pathCourseIds(const QString& studentId, const std::optional<QString>& yearId = std::nullopt) const;
    EnrollmentOutcome outcome(const QString& studentId, const std::optional<QString>& yearId = std::nullopt) const;
    QString outcomeComment(const QString& studentId, const std::optional<QString>& yearId = std::nullopt) const;
    // The level a student repeats in the year: an earlier year (by label) held a
    // group of the same level. None on an annual path or without a group.
    std::optional<StudyLevel> repeatedLevel(
        const QString& studentId, const std::optional<QString>& yearId = std::nullopt) const;

    // Loads.
    QCoro::Task<> loadStudents();
    // What follows a write that succeeded: the alerts are asked for a recomputation
    // when the change can alter one, then the roster and the facts are read again.
    QCoro::Task<> afterWrite(bool refreshAlerts);
    QCoro::Task<> loadPersonalTeacherStudentIds();
    QCoro::Task<> loadAtRiskStudentIds();

    // The list: the roster filtered, searched and sorted by the four list settings.
    QList<Student> visibleStudents(const QString& searchText) const;
    // The same list as positions in `students()`; the students of `keptIds` stay in it
    // whatever the filters and the search.
    QList<qsizetype> visiblePositions(const QString& searchText, const QSet<QString>& keptIds = {}) const;

    // The students of the teacher in the year (every year when none), optionally
    // restricted to courses; runs inside the caller's read.
    static QSet<QString> personalStudentIds(Database& db,
        const QString& teacherId,
        const std::optional<QString>& yearId,
        const std::optional<QSet<QString>>& courseIds,
        const OptionFilter& filter);

Q_SIGNALS:
    void studentsChanged();
    void personalTeacherStudentIdsChanged();
    void atRiskStudentIdsChanged();
    void localOnlyStudentIdsChanged();
    void leftOutCountChanged();
    // The enrolment facts changed.
    void enrolmentFactsChanged();
    // A change that can alter an alert was written.
    void alertsNeedRefresh();

private:
    DatabaseQueue& queue() const;
    QCoro::Task<> loadRoster(bool withRisk);
    QCoro::Task<> loadYear(LoadGuard::Ticket ticket, QString year, OptionFilter filter, bool withRisk);
    StudentsAtRisk::Thresholds atRiskThresholds() const;
    void setRoster(StudentRoster roster);
    void setPersonal(QSet<QString> ids);
    // `key`: the year, options and thresholds the students were found for.
    void setAtRisk(QSet<QString> ids, const QString& key);
    void setLocalOnly(QSet<QString> ids);
    // Only the outcomes and comments of `facts`, then only its enrolments.
    void setOutcomes(const StudentEnrolmentFacts& facts);
    void setEnrolments(const StudentEnrolmentFacts& facts);
    void clearPerYear();

    YearService* m_years;
    ActiveOptions* m_options;
    Settings* m_settings;
    EditAccess* m_access;
    std::function<std::optional<QString>()> m_teacherId;

    LoadGuard m_rosterLoads;
    LoadGuard m_personalLoads;
    LoadGuard m_riskLoads;

    PackedStudents m_students;
    StudentNameKeys m_nameKeys;
    QSet<QString> m_personal;
    QSet<QString> m_atRisk;
    QSet<QString> m_localOnly;
    int m_leftOut = 0;
    StudentEnrolmentFacts m_facts;
    // Where the file stood when the outcomes and the enrolments above were read: each is
    // read again only once it changed.
    std::optional<DataStamp> m_outcomeStamp;
    std::optional<DataStamp> m_enrolmentStamp;
    // The rosters and at-risk students read for a year and the options shown, kept while
    // the file stays unchanged: going back to a year already seen reads them again only
    // after a change.
    StampedMemo<QString, StudentRoster> m_rosterMemo;
    StampedMemo<QString, QSet<QString>> m_atRiskMemo;
    QString m_atRiskKey;
    std::unique_ptr<StudentNotesStore> m_noteStore;
    std::unique_ptr<StudentRecordsStore> m_recordStore;
    std::unique_ptr<StudentBulkStore> m_bulkStore;
};
