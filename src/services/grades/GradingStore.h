#pragma once

#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "models/grades/CriterionGrade.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/grades/Grade.h"
#include "models/grades/JuryGrade.h"
#include "models/grades/JurySession.h"
#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"
#include "services/grades/GradeCommentsStore.h"

class Database;
class DatabaseService;
class GradeWriteGate;
class Settings;
class YearService;

// The grading of the grades store: the students, grades, criterion scores and jury
// grades of one evaluation or jury session, their authors, and every write of them.
//
// Reads never throw (a failed read gives an empty answer), except `fetchCriteria`.
// Each write is one transaction on the database queue, asks the edit rights first,
// and throws the database's or the store's error unchanged.
class GradingStore : public QObject
{
    Q_OBJECT

public:
    // The teacher who entered a grade.
    struct GradeAuthor
    {
        QString teacherId;
        QString name;
        QString initials;
        std::optional<QString> photoPath;

        bool operator==(const GradeAuthor& other) const = default;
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

    // `now` gives the current instant, for "graded_at"; the comments are told of the
    // grades deleted.
    GradingStore(DatabaseService& database,
        GradeWriteGate& gate,
        GradeCommentsStore& comments,
        YearService& years,
        Settings& settings,
        std::function<QDateTime()> now,
        QObject* parent = nullptr);

    // --- reads (empty on failure)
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

    // What the evaluation sheet shows of one evaluation, as the reads above give it:
    // the criteria and their scores only in the multi-criteria mode, the jury's grades
    // only for a formal evaluation of a jury session. The comments and the group names
    // are none when their read failed (the sheet then keeps what it showed).
    struct Sheet
    {
        QList<Student> students;
        QList<Grade> grades;
        QList<EvaluationCriterion> criteria;
        QList<CriterionGrade> criterionGrades;
        QHash<QString, GradeAuthor> authors;
        QList<JuryGrade> juryGrades;
        QHash<QString, QString> groupMapping; // student id → group id
        std::optional<QHash<QString, GradeCommentsStore::GradeComments>> gradeComments;
        std::optional<QHash<QString, GradeCommentsStore::GradeComments>> groupComments;
        std::optional<QHash<QString, QString>> groupNames;
    };
    // Every part of it in one read job of the queue.
    QCoro::Task<Sheet> sheet(Evaluation evaluation, OptionFilter filter);
    // The students enrolled in the session's year, by class group, last and first name.
    QCoro::Task<QList<Student>> studentsForJurySession(JurySession session, OptionFilter filter);
    // The session's grades without a course.
    QCoro::Task<QList<JuryGrade>> globalJuryGradesForSession(QString jurySessionId);

    // --- writes; a score must be a finite number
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

Q_SIGNALS:
    // A write after which the alert centre should recompute.
    void alertRefreshRequested();

private:
    struct AuthorRow;
    static QList<AuthorRow> authorRowsOf(Database& db, const QString& evaluationId);
    QHash<QString, GradeAuthor> authorsFrom(const QList<AuthorRow>& rows) const;
    QString stamp() const;

    DatabaseService& m_database;
    GradeWriteGate& m_gate;
    GradeCommentsStore& m_comments;
    YearService& m_years;
    Settings& m_settings;
    std::function<QDateTime()> m_now;
};
