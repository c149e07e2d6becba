/*
 * Reads what is needed to grade an evaluation or a jury session, and writes scores, criterion
 * scores and global jury grades. The helpers at the top run inside queue jobs and serve both the
 * separate reads and sheet(), which gathers the parts of one evaluation in a single job.
 * saveTypedScore turns typed text into a save, a deletion or a refusal and hands the work to the
 * upsert and delete methods. Those of an evaluation ask the gate, change the rows in one job, then
 * emit alertRefreshRequested if the store still exists. When criteria are scored, the student's
 * row in grades holds their sum, which each criterion write computes again.
 */
#include "services/grades/GradingStore.h"

#include <algorithm>
#include <cmath>

#include <QPointer>

#include "db/BoundValue.h"
#include "db/Database.h"
#include "db/Record.h"
#include "models/common/FrenchCollation.h"
#include "models/common/TextRules.h"
#include "models/grades/ScoreEntry.h"
#include "models/programme/AcademicYear.h"
#include "models/teachers/Teacher.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/core/PendingWrites.h"
#include "services/grades/GradeCommentsStore.h"
#include "services/grades/GradeGroupsStore.h"
#include "services/grades/GradeWriteGate.h"
#include "services/grades/GradesError.h"
#include "services/programme/YearService.h"

namespace {

// Scores travel to the server as JSON numbers and the column refuses NULL.
void requireFinite(double score)
{
    // Refuses NaN and both infinities, for which JSON has no number. SQLite would also store a
    // bound NaN as NULL.
    if (!std::isfinite(score)) {
        throw GradesError(GradesError::Case::NotANumber);
    }
}

// The year comes from the evaluation's own date when one contains it, so an evaluation of a past
// year lists that year's students whatever year is on screen. The fallback serves undated
// evaluations and dates outside the known years. With no year at all, the list is empty and no
// student query runs.
QList<Student> enrolledFor(
    Database& db, const Evaluation& evaluation, const OptionFilter& filter, const std::optional<QString>& fallback)
{
    std::optional<QString> year;
    if (evaluation.date) {
        year = AcademicYear::idContaining(*evaluation.date, db);
    }
    if (!year) {
        year = fallback;
    }
    if (!year) {
        return QList<Student>();
    }
    return Student::fetchEnrolled(evaluation.courseId, *year, filter, false, db);
}

QList<Grade> gradesOf(Database& db, const QString& evaluationId)
{
    return Records::fetchAll<Grade>(
        db, QStringLiteral("SELECT * FROM grades WHERE evaluation_id = ?"), { evaluationId });
}

QList<EvaluationCriterion> criteriaOf(Database& db, const QString& evaluationId)
{
    return Records::fetchAll<EvaluationCriterion>(db,
        QStringLiteral("SELECT * FROM evaluation_criteria WHERE evaluation_id = ? ORDER BY sort_order"),
        { evaluationId });
}

// criterion_grades rows are tied to a criterion only, so the evaluation is reached through
// evaluation_criteria.
QList<CriterionGrade> criterionGradesOf(Database& db, const QString& evaluationId)
{
    return Records::fetchAll<CriterionGrade>(db,
        QStringLiteral("SELECT cg.* FROM criterion_grades cg "
                       "JOIN evaluation_criteria c ON c.id = cg.criterion_id WHERE c.evaluation_id = ?"),
        { evaluationId });
}

// The equality on course_id never matches a NULL, so the session's global grades stay out of this
// list. globalJuryGradesForSession reads those.
QList<JuryGrade> juryGradesOf(Database& db, const QString& jurySessionId, const QString& courseId)
{
    return Records::fetchAll<JuryGrade>(db,
        QStringLiteral("SELECT * FROM jury_grades WHERE jury_session_id = ? AND course_id = ?"),
        { jurySessionId, courseId });
}

// The answer of a part of a read that gives an empty one on failure.
template <typename F> auto orEmpty(F read) -> decltype(read())
{
    // The error stops here, so one unreadable part leaves the other parts of the same job intact.
    try {
        return read();
    } catch (...) {
        return {};
    }
}

// The answer of a part of a read whose failure keeps what was shown: none then.
template <typename F> auto orNone(F read) -> std::optional<decltype(read())>
{
    // The caller can tell an empty map, meaning that there is nothing, from nullopt, meaning that
    // the read failed.
    try {
        return read();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// The plain columns of a grade's author, carried out of the queue job. authorsFrom turns them into
// display names afterwards, because the formatting uses the settings, which the job does not
// touch.
struct GradingStore::AuthorRow
{
    QString studentId;
    QString teacherId;
    QString firstName;
    QString lastName;
    std::optional<QString> photo;
};

QList<GradingStore::AuthorRow> GradingStore::authorRowsOf(Database& db, const QString& evaluationId)
{
    QList<AuthorRow> out;
    // The inner join drops grades whose graded_by is NULL or matches no teacher, so those students
    // have no entry among the authors.
    const QList<Row> found = db.fetchAll(QStringLiteral("SELECT g.student_id, t.id, t.first_name, t.last_name, "
                                                        "t.photo FROM grades g JOIN teachers t ON t.id = g.graded_by "
                                                        "WHERE g.evaluation_id = ?"),
        { evaluationId });
    for (const Row& row : found) {
        const QVariant photo = row.at(4);
        out.append({ row.at(0).toString(),
            row.at(1).toString(),
            row.at(2).toString(),
            row.at(3).toString(),
            photo.isValid() ? std::optional<QString>(photo.toString()) : std::nullopt });
    }
    return out;
}

QHash<QString, GradingStore::GradeAuthor> GradingStore::authorsFrom(const QList<AuthorRow>& rows) const
{
    QHash<QString, GradeAuthor> out;
    for (const AuthorRow& row : rows) {
        // Whole graphemes are taken, not single QChars, so a letter followed by a combining accent
        // stays in one piece. Élodie Martin gives ÉM.
        const QString initials
            = TextRules::upper(TextRules::firstGrapheme(row.firstName) + TextRules::firstGrapheme(row.lastName));
        out.insert(row.studentId,
            GradeAuthor { row.teacherId,
                Teacher::formatDisplayName(row.firstName, row.lastName, std::nullopt, m_settings),
                initials,
                row.photo });
    }
    return out;
}

GradingStore::GradingStore(DatabaseService& database,
    GradeWriteGate& gate,
    GradeCommentsStore& comments,
    YearService& years,
    Settings& settings,
    std::function<QDateTime()> now,
    QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_gate(gate)
    , m_comments(comments)
    , m_years(years)
    , m_settings(settings)
    , m_now(std::move(now))
{
}

QString GradingStore::stamp() const
{
    return DateTexts::isoInstant(m_now());
}

// ---------------------------------------------------------------- reads

QCoro::Task<QList<Student>> GradingStore::studentsForEvaluation(Evaluation evaluation, OptionFilter filter)
{
    // The year is taken before the wait and copied into the job, so a change of year on screen
    // while the job is queued does not alter the answer.
    const std::optional<QString> fallback = m_years.yearOnScreenId();
    try {
        co_return co_await m_database.queue().read(
            [evaluation, filter, fallback](Database& db) { return enrolledFor(db, evaluation, filter, fallback); });
    } catch (...) {
        co_return QList<Student>();
    }
}

QCoro::Task<QList<Grade>> GradingStore::gradesForEvaluation(QString evaluationId)
{
    try {
        co_return co_await m_database.queue().read([evaluationId](Database& db) { return gradesOf(db, evaluationId); });
    } catch (...) {
        co_return QList<Grade>();
    }
}

// Lets a failed read throw, for callers that must not mistake it for an evaluation without
// criteria. loadCriteria is the same read with an empty list on failure.
QCoro::Task<QList<EvaluationCriterion>> GradingStore::fetchCriteria(QString evaluationId)
{
    co_return co_await m_database.queue().read([evaluationId](Database& db) { return criteriaOf(db, evaluationId); });
}

QCoro::Task<QList<EvaluationCriterion>> GradingStore::loadCriteria(QString evaluationId)
{
    try {
        co_return co_await fetchCriteria(evaluationId);
    } catch (...) {
        co_return QList<EvaluationCriterion>();
    }
}

QCoro::Task<QList<CriterionGrade>> GradingStore::criterionGradesForEvaluation(QString evaluationId)
{
    try {
        co_return co_await m_database.queue().read(
            [evaluationId](Database& db) { return criterionGradesOf(db, evaluationId); });
    } catch (...) {
        co_return QList<CriterionGrade>();
    }
}

QCoro::Task<QHash<QString, GradingStore::GradeAuthor>> GradingStore::gradeAuthors(QString evaluationId)
{
    QList<AuthorRow> rows;
    try {
        rows
            = co_await m_database.queue().read([evaluationId](Database& db) { return authorRowsOf(db, evaluationId); });
    } catch (...) {
        co_return QHash<QString, GradeAuthor>();
    }
    // The names are formatted once the job is over, outside the database queue.
    co_return authorsFrom(rows);
}

QCoro::Task<GradingStore::Sheet> GradingStore::sheet(Evaluation evaluation, OptionFilter filter)
{
    // The parts are independent reads of the same evaluation: one job reads them all,
    // each failing on its own as its read alone would.
    struct Read
    {
        Sheet sheet;
        QList<AuthorRow> authors;
    };
    const std::optional<QString> fallback = m_years.yearOnScreenId();
    Read read;
    try {
        read = co_await m_database.queue().read([evaluation, filter, fallback](Database& db) {
            Read out;
            Sheet& s = out.sheet;
            const QString& id = evaluation.id;
            // The lambdas may capture by reference because orEmpty and orNone run them at once,
            // within this job.
            s.students = orEmpty([&]() { return enrolledFor(db, evaluation, filter, fallback); });
            s.grades = orEmpty([&]() { return gradesOf(db, id); });
            // Outside the Multi mode, criteria and criterion grades are not queried and keep their
            // default values.
            if (evaluation.mode == EvaluationMode::Multi) {
                s.criteria = orEmpty([&]() { return criteriaOf(db, id); });
                s.criterionGrades = orEmpty([&]() { return criterionGradesOf(db, id); });
            }
            out.authors = orEmpty([&]() { return authorRowsOf(db, id); });
            // Jury grades need both a formal evaluation and a linked session. The second test also
            // guards the dereference of jurySessionId below.
            if (evaluation.evalType == EvalType::Formal && evaluation.jurySessionId) {
                s.juryGrades
                    = orEmpty([&]() { return juryGradesOf(db, *evaluation.jurySessionId, evaluation.courseId); });
            }
            s.groupMapping = orEmpty([&]() { return GradeGroupsStore::readGroupMapping(db, id); });
            // For comments and group names a failure gives nullopt and not an empty map, so a
            // failed read does not look like comments that were erased.
            s.gradeComments = orNone([&]() { return GradeCommentsStore::readGradeComments(db, id); });
            s.groupComments = orNone([&]() { return GradeCommentsStore::readGroupComments(db, id); });
            s.groupNames = orNone([&]() { return GradeGroupsStore::readGroupNames(db, id); });
            return out;
        });
    } catch (...) {
        // The parts catch their own errors, so this is reached when the job as a whole fails. The
        // sheet is then blank in all its parts.
        co_return Sheet {};
    }
    read.sheet.authors = authorsFrom(read.authors);
    // The move is written out because read.sheet is a member of a local variable, which the
    // language would otherwise copy on return.
    co_return std::move(read.sheet);
}

QCoro::Task<QList<JuryGrade>> GradingStore::juryGradesForSession(QString jurySessionId, QString courseId)
{
    try {
        co_return co_await m_database.queue().read(
            [jurySessionId, courseId](Database& db) { return juryGradesOf(db, jurySessionId, courseId); });
    } catch (...) {
        co_return QList<JuryGrade>();
    }
}

QCoro::Task<QList<Student>> GradingStore::studentsForJurySession(JurySession session, OptionFilter filter)
{
    // The class group comes from the enrolment in the session's year, not from the student's row,
    // so students appear under the group they had that year. The join also leaves out those not
    // enrolled then. The filter's clause is inserted as text and only the year is bound.
    const QString sql
        = QStringLiteral("SELECT s.id, s.internal_code, s.last_name, s.first_name, s.chosen_first_name, s.email, "
                         "s.phone, s.street_address, s.zip_code, s.city, s.country, se.class_group, s.gender, "
                         "s.pronouns, s.photo_path, s.photo_hash, s.photo_local_hash, s.notes, s.created_at, "
                         "s.is_archived, s.branch, s.is_erasmus "
                         "FROM students s JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? "
                         "WHERE ")
        + filter.studentClause(QStringLiteral("s"))
        + QStringLiteral(" ORDER BY se.class_group, s.last_name, s.first_name");
    const QString yearId = session.yearId;
    try {
        co_return co_await m_database.queue().read([sql, yearId](Database& db) {
            // Group by group (their codes in order), each in the French order of names.
            QList<Student> students = Records::fetchAll<Student>(db, sql, { yearId });
            // Names are sorted first and groups second: the stable sort keeps the name order among
            // students of equal group. Names in order A (group 2), B (group 1), C (group 2) end as
            // B, A, C. Using std::sort for the second step could lose the order of A and C.
            FrenchCollation::sortBy(students, [](const Student& s) {
                return QStringList { s.lastName, s.effectiveFirstName() };
            });
            std::stable_sort(students.begin(), students.end(), [](const Student& a, const Student& b) {
                // A student without a group compares as an empty string, and so comes before the
                // groups that have a code.
                return (a.classGroup ? a.classGroup->rawValue() : QString())
                    < (b.classGroup ? b.classGroup->rawValue() : QString());
            });
            return students;
        });
    } catch (...) {
        co_return QList<Student>();
    }
}

QCoro::Task<QList<JuryGrade>> GradingStore::globalJuryGradesForSession(QString jurySessionId)
{
    try {
        co_return co_await m_database.queue().read([jurySessionId](Database& db) {
            // A NULL course_id marks a grade given for the whole session and not for one course.
            return Records::fetchAll<JuryGrade>(db,
                QStringLiteral("SELECT * FROM jury_grades WHERE jury_session_id = ? AND course_id IS NULL"),
                { jurySessionId });
        });
    } catch (...) {
        co_return QList<JuryGrade>();
    }
}

// ---------------------------------------------------------------- writes

QCoro::Task<GradingStore::TypedScoreResult> GradingStore::saveTypedScore(QString evaluationId,
    std::optional<QString> criterionId,
    QString studentId,
    QString typed,
    std::optional<QString> gradedBy)
{
    using Outcome = TypedScoreResult::Outcome;
    // A criterion's score first reads its maximum: its write must follow even when the
    // run ends meanwhile.
    const PendingWrites::Hold pending = PendingWrites::shared().hold();
    TypedScoreResult result;
    ScoreEntry::Reading reading = ScoreEntry::read(typed);
    // Text that cannot be read is refused before anything is asked of the database, so the stored
    // score stays as it was.
    if (reading.kind == ScoreEntry::Kind::Unreadable) {
        result.outcome = Outcome::RefusedUnreadable;
        co_return result;
    }
    try {
        // Only a number has to be compared with the criterion's maximum; a blank needs none, since
        // it deletes. The text is read again with that maximum: for a maximum of 5, "6" is first a
        // Number, then AboveMaximum, and nothing is written.
        if (criterionId && reading.kind == ScoreEntry::Kind::Number) {
            const QVariant max = co_await m_database.queue().read([id = *criterionId](Database& db) {
                return db.fetchValue(QStringLiteral("SELECT max_score FROM evaluation_criteria WHERE id = ?"), { id });
            });
            // If no maximum is found, the first reading stands.
            if (!max.isNull()) {
                reading = ScoreEntry::read(typed, max.toDouble());
            }
        }
        switch (reading.kind) {
        case ScoreEntry::Kind::AboveMaximum:
            result.outcome = Outcome::RefusedAboveMaximum;
            break;
        case ScoreEntry::Kind::Blank:
            // The outcome is set before the write is awaited, so it tells what was attempted. If
            // the write throws, the outcome is still Deleted or Saved, and only `failure` shows
            // that it did not succeed.
            result.outcome = Outcome::Deleted;
            if (criterionId) {
                co_await deleteCriterionGrade(*criterionId, studentId, evaluationId);
            } else {
                co_await deleteGrade(evaluationId, studentId);
            }
            break;
        case ScoreEntry::Kind::Number:
            result.outcome = Outcome::Saved;
            if (criterionId) {
                co_await upsertCriterionGrade(*criterionId, studentId, reading.value, evaluationId, gradedBy);
            } else {
                co_await upsertGrade(evaluationId, studentId, reading.value, gradedBy);
            }
            break;
        case ScoreEntry::Kind::Unreadable:
            break;
        }
    } catch (...) {
        // Errors of the maximum's read, of the gate and of the write are handed back in the result
        // and do not leave this coroutine as exceptions.
        result.failure = std::current_exception();
    }
    co_return result;
}

QCoro::Task<> GradingStore::upsertGrade(
    QString evaluationId, QString studentId, double score, std::optional<QString> gradedBy)
{
    // Taken before the first wait, so graded_at is the moment of the call and not the moment when
    // the queue reaches the job.
    const QString at = stamp();
    requireFinite(score);
    // The store can be destroyed during the waits below. The write works on copies and needs no
    // member, but the signal at the end does need the object.
    QPointer<GradingStore> self(this);
    co_await m_gate.gateActivity(QStringLiteral("grades"), evaluationId);
    co_await m_database.queue().write([evaluationId, studentId, score, gradedBy, at](Database& db) {
        std::optional<Grade> grade = Records::fetchOne<Grade>(db,
            QStringLiteral("SELECT * FROM grades WHERE evaluation_id = ? AND student_id = ?"),
            { evaluationId, studentId });
        // The fetched row is changed and written back, so its id and comments survive a new score.
        // The author is replaced as given: an absent gradedBy clears the former one.
        if (grade) {
            grade->score = score;
            grade->gradedAt = at;
            grade->gradedBy = gradedBy;
            Records::update(db, *grade);
            return;
        }
        Records::insert(
            db, Grade { Uuid::generate(), evaluationId, studentId, score, std::nullopt, at, gradedBy, std::nullopt });
    });
    if (self) {
        Q_EMIT alertRefreshRequested();
    }
}

QCoro::Task<> GradingStore::deleteGrade(QString evaluationId, QString studentId)
{
    QPointer<GradingStore> self(this);
    co_await m_gate.gateActivity(QStringLiteral("grades"), evaluationId);
    co_await m_database.queue().write([evaluationId, studentId](Database& db) {
        db.execute(QStringLiteral("DELETE FROM grades WHERE evaluation_id = ? AND student_id = ?"),
            { evaluationId, studentId });
    });
    // Guards the use of m_comments after the wait.
    if (!self) {
        co_return;
    }
    // The comments were columns of the deleted row, so the evaluation may have just lost its last
    // one. The refresh is a wait of its own, hence the second check of `self` after it.
    co_await m_comments.refreshCommentPresence(evaluationId);
    if (self) {
        Q_EMIT alertRefreshRequested();
    }
}

QCoro::Task<> GradingStore::upsertCriterionGrade(
    QString criterionId, QString studentId, double score, QString evaluationId, std::optional<QString> gradedBy)
{
    const QString at = stamp();
    requireFinite(score);
    QPointer<GradingStore> self(this);
    co_await m_gate.gateActivity(QStringLiteral("grades"), evaluationId);
    co_await m_database.queue().write([criterionId, studentId, score, evaluationId, gradedBy, at](Database& db) {
        // The maximum is read in the same job as the write, because it may have changed since
        // saveTypedScore looked at it, and because this method can be called directly. The throw
        // comes before the first change.
        const QVariant max
            = db.fetchValue(QStringLiteral("SELECT max_score FROM evaluation_criteria WHERE id = ?"), { criterionId });
        if (!max.isNull() && ScoreEntry::isAboveMaximum(score, max.toDouble())) {
            throw GradesError::scoreExceedsMax();
        }
        db.execute(QStringLiteral("INSERT INTO criterion_grades (criterion_id, student_id, score) VALUES (?, ?, ?) "
                                  "ON CONFLICT(criterion_id, student_id) DO UPDATE SET score = excluded.score"),
            { criterionId, studentId, score });
        // The sum is taken after the upsert, so it includes the new score. With 4 and 3 stored,
        // changing the 3 to 5 gives a total of 9.
        const double total = db.fetchValue(QStringLiteral("SELECT COALESCE(SUM(cg.score), 0) FROM criterion_grades cg "
                                                          "JOIN evaluation_criteria c ON c.id = cg.criterion_id "
                                                          "WHERE c.evaluation_id = ? AND cg.student_id = ?"),
                                   { evaluationId, studentId })
                                 .toDouble();
        // COALESCE keeps the recorded author when gradedBy is absent, whereas upsertGrade would
        // clear it. Comments are not named in the statement and stay as they are.
        db.execute(QStringLiteral("UPDATE grades SET score = ?, graded_at = ?, graded_by = COALESCE(?, graded_by) "
                                  "WHERE evaluation_id = ? AND student_id = ?"),
            { total, at, optionalText(gradedBy), evaluationId, studentId });
        // No row was matched, so this is the student's first criterion score in the evaluation and
        // the grade that holds the total has to be created.
        if (db.changes() == 0) {
            Records::insert(db,
                Grade { Uuid::generate(), evaluationId, studentId, total, std::nullopt, at, gradedBy, std::nullopt });
        }
    });
    if (self) {
        Q_EMIT alertRefreshRequested();
    }
}

QCoro::Task<> GradingStore::deleteCriterionGrade(QString criterionId, QString studentId, QString evaluationId)
{
    QPointer<GradingStore> self(this);
    co_await m_gate.gateActivity(QStringLiteral("grades"), evaluationId);
    co_await m_database.queue().write([criterionId, studentId, evaluationId](Database& db) {
        db.execute(QStringLiteral("DELETE FROM criterion_grades WHERE criterion_id = ? AND student_id = ?"),
            { criterionId, studentId });
        // The count is needed beside the sum, because a sum of 0 has two meanings. A remaining
        // score of 0 gives a count of 1 and keeps the grade at 0, while no remaining score gives a
        // count of 0 and removes the grade.
        const std::optional<Row> rest
            = db.fetchOne(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(cg.score), 0) FROM criterion_grades cg "
                                         "JOIN evaluation_criteria c ON c.id = cg.criterion_id "
                                         "WHERE c.evaluation_id = ? AND cg.student_id = ?"),
                { evaluationId, studentId });
        const qint64 remaining = rest ? rest->at(0).toLongLong() : 0;
        if (remaining == 0) {
            db.execute(QStringLiteral("DELETE FROM grades WHERE evaluation_id = ? AND student_id = ?"),
                { evaluationId, studentId });
        } else {
            // Only the total changes: with 4 and 5 stored, deleting the 4 leaves 5, and graded_at
            // and graded_by keep their values. `rest` can be dereferenced, since a missing row
            // would have given a count of 0.
            db.execute(QStringLiteral("UPDATE grades SET score = ? WHERE evaluation_id = ? AND student_id = ?"),
                { rest->at(1).toDouble(), evaluationId, studentId });
        }
    });
    if (self) {
        Q_EMIT alertRefreshRequested();
    }
}

QCoro::Task<> GradingStore::upsertGlobalJuryGrade(
    QString jurySessionId, QString studentId, double score, std::optional<QString> comment)
{
    const QString at = stamp();
    requireFinite(score);
    m_gate.gateShared(QStringLiteral("jury_sessions"), jurySessionId);
    co_await m_database.queue().write([jurySessionId, studentId, score, comment, at](Database& db) {
        // The row is looked up first because its course_id is NULL. SQLite treats NULLs as
        // distinct in a unique constraint, so an ON CONFLICT clause on these columns would not
        // find the existing global grade. IS NULL is needed for the same reason, as = NULL matches
        // nothing.
        std::optional<JuryGrade> grade = Records::fetchOne<JuryGrade>(db,
            QStringLiteral(
                "SELECT * FROM jury_grades WHERE jury_session_id = ? AND student_id = ? AND course_id IS NULL"),
            { jurySessionId, studentId });
        if (grade) {
            // An absent comment erases the stored one, so a caller that changes only the score
            // must pass the comment again. The row's maxScore and displayScale are left alone.
            grade->score = score;
            grade->comment = comment;
            grade->gradedAt = at;
            Records::update(db, *grade);
            return;
        }
        // A new global grade is recorded out of 20 and shown on a scale of 20. The absent
        // course_id is what lets the lookup above find this row at the next save.
        JuryGrade row;
        row.id = Uuid::generate();
        row.jurySessionId = jurySessionId;
        row.studentId = studentId;
        row.courseId = std::nullopt;
        row.score = score;
        row.maxScore = 20.0;
        row.displayScale = 20.0;
        row.gradeType = JuryGradeType::Global;
        row.comment = comment;
        row.gradedAt = at;
        Records::insert(db, row);
    });
}
