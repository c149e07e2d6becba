#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/courses/Course.h"
#include "models/grades/CriterionGrade.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/grades/EvaluationDraft.h"
#include "models/grades/Grade.h"
#include "models/grades/JuryGrade.h"
#include "models/grades/JurySession.h"
#include "models/grades/JurySessionDraft.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"
#include "platform/AppError.h"
#include "services/core/StoreBase.h"

class ActiveOptions;
class EditAccess;
class Settings;
class YearService;

// The grades store: the evaluations, jury sessions, courses and periods that the
// grade screens show, and every read and write of evaluations, criteria, grades,
// criterion scores, groups, comments, jury sessions and jury grades.
//
// Reads never throw (a failed read gives an empty answer), except the comment and
// group-name reads and `fetchCriteria`, which report their errors. Each write is one
// transaction on the database queue, asks the edit rights first, and throws the
// database's or the store's error unchanged; lists it changes are reloaded before it
// returns.
class GradesViewModel : public StoreBase
{
    Q_OBJECT

public:
    // The two comments of one grade or one group; absent when the column is NULL.
    struct GradeComments
    {
        std::optional<QString> shared; // "comment"
        std::optional<QString> privateText; // "private_comment"

        bool operator==(const GradeComments& other) const = default;
    };

    // The teacher who entered a grade.
    struct GradeAuthor
    {
        QString teacherId;
        QString name;
        QString initials;
        std::optional<QString> photoPath;

        bool operator==(const GradeAuthor& other) const = default;
    };

    // A comment asked for a student without a grade in the evaluation.
    class NoGradeToComment : public AppError
    {
    public:
        NoGradeToComment(); // "Saisissez d'abord une note."
    };

    // A comment or a name asked for a group that no longer exists.
    class NoGroupToComment : public AppError
    {
    public:
        NoGroupToComment(); // "Ce groupe n'existe plus."
    };

    // What a score typed in a cell came to (saveTypedScore).
    struct TypedScoreResult
    {
        enum class Outcome {
            Saved,
            Deleted,
            RefusedUnreadable, // not a number: nothing was written
            RefusedAboveMaximum, // above its criterion's maximum: nothing was written
        };
        Outcome outcome = Outcome::Saved;
        // What the save or deletion threw; nothing was written then.
        std::exception_ptr failure;
    };

    // One course with its loaded evaluations, by name.
    struct CourseEvaluations
    {
        Course course;
        QList<Evaluation> evaluations;
    };

    // One period with its jury sessions, by name.
    struct PeriodJurySessions
    {
        AcademicPeriod period;
        QList<JurySession> sessions;
    };

    struct Dependencies
    {
        YearService* years = nullptr; // the shared instances when left empty
        ActiveOptions* options = nullptr;
        EditAccess* access = nullptr;
        Settings* settings = nullptr;
        StoreLoads* loads = nullptr;
        std::function<QDateTime()> now; // the current instant, for "graded_at"
    };

    explicit GradesViewModel(DatabaseService& database, QObject* parent = nullptr);
    GradesViewModel(DatabaseService& database, Dependencies dependencies, QObject* parent = nullptr);

    // loadCourses, loadPeriods, loadEvaluations and loadJurySessions, in that order;
    // the main navigation runs the same after a year change or a sync round.
    QCoro::Task<> loadAfterUnlock() override;
    // The same without loadPeriods.
    QCoro::Task<> reloadAfterImport() override;

    // --- state
    // The viewed year's evaluations that the shown options allow, newest first.
    const QList<Evaluation>& evaluations() const { return m_evaluations; }
    // Raised by one after each successful updateEvaluation.
    int evaluationsRevision() const { return m_evaluationsRevision; }
    const QSet<QString>& localOnlyEvaluationIds() const { return m_localOnlyEvaluationIds; }
    // The viewed year's jury sessions, newest first.
    const QList<JurySession>& jurySessions() const { return m_jurySessions; }
    // Every course the shown options allow, by name.
    const QList<Course>& courses() const { return m_courses; }
    // Every period of every year, by name.
    const QList<AcademicPeriod>& periods() const { return m_periods; }
    // Evaluations whose last refreshCommentPresence found a comment.
    const QSet<QString>& commentedEvaluationIds() const { return m_commentedEvaluationIds; }
    // isLoading() (from StoreBase) is true while loadEvaluations runs.

    EditAccess& access() const { return m_access; }

    // --- loads (never fail; a failed read empties the list)
    QCoro::Task<> loadCourses();
    QCoro::Task<> loadPeriods();
    QCoro::Task<> loadEvaluations();
    QCoro::Task<> loadJurySessions();

    // --- derived lists (memory only, computed at each call)
    QList<CourseEvaluations> evaluationsByCourse() const;
    QList<PeriodJurySessions> jurySessionsByPeriod() const;
    // The courses of the loaded evaluations linked to the session, by name.
    QList<Course> coursesInJury(const QString& jurySessionId) const;
    // The periods of the year, in the order of periods().
    QList<AcademicPeriod> periodsForYear(const QString& yearId) const;

    // --- evaluations and jury sessions
    QCoro::Task<Evaluation> createEvaluation(EvaluationDraft draft);
    QCoro::Task<> updateEvaluation(Evaluation evaluation, EvaluationDraft draft);
    QCoro::Task<> deleteEvaluation(Evaluation evaluation);
    QCoro::Task<JurySession> createJurySession(JurySessionDraft draft);
    QCoro::Task<> updateJurySession(JurySession session, JurySessionDraft draft);
    QCoro::Task<> deleteJurySession(JurySession session);

    // --- grading reads (empty on failure)
    // The students enrolled in the evaluation's year (the year containing its day,
    // else the viewed year) who follow its course, archived ones included.
    QCoro::Task<QList<Student>> studentsForEvaluation(Evaluation evaluation, OptionFilter filter);
    QCoro::Task<QList<Grade>> gradesForEvaluation(QString evaluationId);
    // The evaluation's criteria by sort order; empty on failure.
    QCoro::Task<QList<EvaluationCriterion>> loadCriteria(QString evaluationId);
    // The same, throwing the database's error: for the evaluation form, which must
    // not take a failed read for an evaluation without criteria.
    QCoro::Task<QList<EvaluationCriterion>> fetchCriteria(QString evaluationId);
    QCoro::Task<QList<CriterionGrade>> criterionGradesForEvaluation(QString evaluationId);
    // Student id → the teacher who entered the grade, for authors still among the teachers.
    QCoro::Task<QHash<QString, GradeAuthor>> gradeAuthors(QString evaluationId);
    QCoro::Task<QList<JuryGrade>> juryGradesForSession(QString jurySessionId, QString courseId);
    // The students enrolled in the session's year, by class group, last and first name.
    QCoro::Task<QList<Student>> studentsForJurySession(JurySession session, OptionFilter filter);
    // The session's grades without a course.
    QCoro::Task<QList<JuryGrade>> globalJuryGradesForSession(QString jurySessionId);

    // --- grading writes; a score must be a finite number
    // Saves the text typed in a score cell (a criterion's when `criterionId` is given) as
    // ScoreEntry reads it: blank deletes the score, a number is saved, and an unreadable
    // text or a criterion score above the criterion's maximum writes nothing. Never
    // throws: a failed save or deletion comes back in the result.
    QCoro::Task<TypedScoreResult> saveTypedScore(QString evaluationId,
        std::optional<QString> criterionId,
        QString studentId,
        QString typed,
        std::optional<QString> gradedBy);
    QCoro::Task<> upsertGrade(QString evaluationId, QString studentId, double score, std::optional<QString> gradedBy);
    // Also deletes the grade's comments; refreshes the comment presence after.
    QCoro::Task<> deleteGrade(QString evaluationId, QString studentId);
    // Stores the criterion score, then the grade as the sum of the student's criterion scores.
    QCoro::Task<> upsertCriterionGrade(
        QString criterionId, QString studentId, double score, QString evaluationId, std::optional<QString> gradedBy);
    // Rewrites the grade as the sum of the rest, or deletes it when none is left.
    QCoro::Task<> deleteCriterionGrade(QString criterionId, QString studentId, QString evaluationId);
    QCoro::Task<> upsertGlobalJuryGrade(
        QString jurySessionId, QString studentId, double score, std::optional<QString> comment);

    // --- groups
    // Student id → group id over the evaluation's groups; empty on failure.
    QCoro::Task<QHash<QString, QString>> groupMappingForEvaluation(QString evaluationId);
    // The evaluation's group ids ascending, groups without members included; empty on failure.
    QCoro::Task<QStringList> groupIds(QString evaluationId);
    // Group id → normalised name, for named groups; throws the database's error.
    QCoro::Task<QHash<QString, QString>> groupNames(QString evaluationId);
    // A new group holding the students, who leave the evaluation's other groups.
    QCoro::Task<QString> createGroup(QString evaluationId, QStringList studentIds);
    // The students leave the evaluation's other groups and join `toGroup` (none: no group).
    QCoro::Task<> moveStudents(QStringList studentIds, QString evaluationId, std::optional<QString> toGroup);
    QCoro::Task<> deleteGroup(QString groupId);
    // Blank clears the name; throws NoGroupToComment for a group that no longer exists.
    QCoro::Task<> setGroupName(QString groupId, std::optional<QString> name);
    // A new group id sorting after every existing id of the usual form.
    static QString groupIdSortingAfter(const QStringList& existingIds);

    // --- comments
    // Student id → comments, for the evaluation's grades with at least one; throws.
    QCoro::Task<QHash<QString, GradeComments>> gradeComments(QString evaluationId);
    // Group id → comments, for the evaluation's groups with at least one; throws.
    QCoro::Task<QHash<QString, GradeComments>> groupComments(QString evaluationId);
    // Writes the text the editor saved; `editedShared` and `openedOnPrivate` say what
    // it started from. Throws NoGradeToComment without a grade.
    QCoro::Task<> setGradeComment(QString evaluationId,
        QString studentId,
        std::optional<QString> text,
        bool isPrivate,
        std::optional<QString> editedShared,
        bool openedOnPrivate);
    // The same for a group; throws NoGroupToComment when it no longer exists.
    QCoro::Task<> setGroupComment(QString groupId,
        std::optional<QString> text,
        bool isPrivate,
        std::optional<QString> editedShared,
        bool openedOnPrivate);
    // Puts the evaluation in commentedEvaluationIds when it has a grade or group
    // comment, else takes it out; never fails.
    QCoro::Task<> refreshCommentPresence(QString evaluationId);
    // The comments after an edit of `stored` (the rule of both comment writes).
    static GradeComments editedComments(const GradeComments& stored,
        const std::optional<QString>& text,
        bool isPrivate,
        const std::optional<QString>& editedShared,
        bool openedOnPrivate);

Q_SIGNALS:
    void evaluationsChanged();
    void evaluationsRevisionChanged(int revision);
    void localOnlyEvaluationIdsChanged();
    void jurySessionsChanged();
    void coursesChanged();
    void periodsChanged();
    // Emitted at every refreshCommentPresence, changed or not.
    void commentedEvaluationIdsChanged();
    // A write after which the alert centre should recompute.
    void alertRefreshRequested();

private:
    // The course and local-only mark that decide the rights over an evaluation's rows.
    struct EvaluationReach
    {
        QString courseId;
        bool localOnly = false;
    };

    QCoro::Task<std::optional<EvaluationReach>> reachOf(QString evaluationId);
    QCoro::Task<> gateActivity(QString table, QString evaluationId);
    QCoro::Task<std::optional<QString>> evaluationOfGroup(QString groupId);
    void gateActivity(const QString& table, const EvaluationReach& reach) const;
    void gateShared(const QString& table, const std::optional<QString>& recordId) const;
    std::optional<QString> viewedYearId() const;
    OptionFilter optionFilter() const;
    QString stamp() const;
    void setLocalOnly(QSet<QString> ids);

    YearService& m_years;
    ActiveOptions& m_options;
    EditAccess& m_access;
    Settings& m_settings;
    std::function<QDateTime()> m_now;

    QList<Evaluation> m_evaluations;
    int m_evaluationsRevision = 0;
    QSet<QString> m_localOnlyEvaluationIds;
    QList<JurySession> m_jurySessions;
    QList<Course> m_courses;
    QList<AcademicPeriod> m_periods;
    QSet<QString> m_commentedEvaluationIds;
};
