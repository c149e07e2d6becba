/*
 * Keeps an evaluation's student groups and the shared and private comments written on grades and
 * groups. Reads and writes each run as a job on the database queue, and a write asks gateActivity
 * about the evaluation before its job. Calls that receive only a group id find that evaluation
 * through evaluationOfGroup. Both comment setters pass the stored and typed texts through
 * editedComments, then call refreshCommentPresence, which updates the set of commented evaluations
 * held in memory. Some reads answer a failure with an empty result, while others let the error
 * reach the caller.
 */
#include <algorithm>

#include <QPointer>

#include "db/Database.h"
#include "db/Record.h"
#include "models/common/TextRules.h"
#include "models/grades/EvaluationGroup.h"
#include "models/grades/GradeComment.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"
#include "services/grades/GradesViewModel.h"

namespace {

// An absent text becomes an invalid QVariant, which the statements below bind as NULL. A present
// but empty string stays a text.
QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

std::optional<QString> optionalOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// student or group id → comments, over rows (key, comment, private_comment).
QHash<QString, GradesViewModel::GradeComments> commentsOf(const QList<Row>& rows)
{
    QHash<QString, GradesViewModel::GradeComments> out;
    for (const Row& row : rows) {
        out.insert(row.at(0).toString(), { optionalOf(row.at(1)), optionalOf(row.at(2)) });
    }
    return out;
}

// Grades with neither comment are left out, so a missing key means no comment, and an empty result
// means that no grade of the evaluation has one. refreshCommentPresence relies on this.
QHash<QString, GradesViewModel::GradeComments> readGradeComments(Database& db, const QString& evaluationId)
{
    return commentsOf(db.fetchAll(QStringLiteral("SELECT student_id, comment, private_comment FROM grades "
                                                 "WHERE evaluation_id = ? AND (comment IS NOT NULL OR "
                                                 "private_comment IS NOT NULL)"),
        { evaluationId }));
}

QHash<QString, GradesViewModel::GradeComments> readGroupComments(Database& db, const QString& evaluationId)
{
    return commentsOf(db.fetchAll(QStringLiteral("SELECT id, comment, private_comment FROM evaluation_groups "
                                                 "WHERE evaluation_id = ? AND (comment IS NOT NULL OR "
                                                 "private_comment IS NOT NULL)"),
        { evaluationId }));
}

// Leaves the student in no group of the evaluation but `keep` (none: in no group at all).
void leaveOtherGroups(Database& db, const QString& studentId, const QString& evaluationId, const QVariant& keep)
{
    // IS NOT also works when `keep` is NULL: the test is then true for each membership, so all of
    // them go, whereas <> NULL would match nothing. With `keep` g2 and a student in g1 and g2,
    // only the g1 row is deleted. The subquery spares the groups of other evaluations.
    db.execute(QStringLiteral("DELETE FROM evaluation_group_members WHERE student_id = ? AND group_id IN "
                              "(SELECT id FROM evaluation_groups WHERE evaluation_id = ?) AND group_id IS NOT ?"),
        { studentId, evaluationId, keep });
}

} // namespace

// ---------------------------------------------------------------- groups

QString GradesViewModel::groupIdSortingAfter(const QStringList& existingIds)
{
    const QString candidate = Uuid::generate();
    // Without this return, max_element would give the end iterator of an empty list, which must
    // not be dereferenced.
    if (existingIds.isEmpty()) {
        return candidate;
    }
    // max_element compares the ids as QString does, so existingIds may come in any order.
    // groupIds() sorts by id, so the id chosen here decides where the new group is listed.
    return EvaluationGroup::nextId(*std::max_element(existingIds.cbegin(), existingIds.cend()), candidate);
}

QCoro::Task<QHash<QString, QString>> GradesViewModel::groupMappingForEvaluation(QString evaluationId)
{
    try {
        // The co_await has to stand inside the try: that is where an error of the queue job is
        // rethrown. The caller gets the same empty map for a failed read as for an evaluation
        // without groups.
        co_return co_await database().queue().read([evaluationId](Database& db) {
            QHash<QString, QString> out;
            for (const Row& row : db.fetchAll(QStringLiteral("SELECT m.student_id, m.group_id FROM "
                                                             "evaluation_group_members m JOIN evaluation_groups g ON "
                                                             "g.id = m.group_id WHERE g.evaluation_id = ?"),
                     { evaluationId })) {
                out.insert(row.at(0).toString(), row.at(1).toString());
            }
            return out;
        });
    } catch (...) {
        co_return QHash<QString, QString>();
    }
}

QCoro::Task<QStringList> GradesViewModel::groupIds(QString evaluationId)
{
    try {
        co_return co_await database().queue().read([evaluationId](Database& db) {
            return db.fetchStrings(
                QStringLiteral("SELECT id FROM evaluation_groups WHERE evaluation_id = ? ORDER BY id"),
                { evaluationId });
        });
    } catch (...) {
        co_return QStringList();
    }
}

// A failed read throws here, unlike in groupMappingForEvaluation and groupIds, so an empty map
// does mean that no group has a usable name. Names are normalized on reading too, and a group
// whose stored name normalizes to nothing is left out.
QCoro::Task<QHash<QString, QString>> GradesViewModel::groupNames(QString evaluationId)
{
    co_return co_await database().queue().read([evaluationId](Database& db) {
        QHash<QString, QString> out;
        for (const Row& row : db.fetchAll(
                 QStringLiteral("SELECT id, name FROM evaluation_groups WHERE evaluation_id = ? AND name IS NOT NULL"),
                 { evaluationId })) {
            if (const auto name = GradeComment::normalizedName(row.at(1).toString())) {
                out.insert(row.at(0).toString(), *name);
            }
        }
        return out;
    });
}

QCoro::Task<QString> GradesViewModel::createGroup(QString evaluationId, QStringList studentIds)
{
    // Whatever the gate throws ends the call before the queue job starts, so nothing is written.
    co_await gateActivity(QStringLiteral("evaluation_groups"), evaluationId);
    co_return co_await database().queue().write([evaluationId, studentIds](Database& db) {
        const QStringList existing = db.fetchStrings(
            QStringLiteral("SELECT id FROM evaluation_groups WHERE evaluation_id = ?"), { evaluationId });
        // The ids are read in the same job as the insert, so no other write can add a group
        // between the choice of the id and its use.
        const QString id = groupIdSortingAfter(existing);
        Records::insert(db, EvaluationGroup { id, evaluationId, std::nullopt, std::nullopt, std::nullopt });
        // An empty list makes a group without members. Each student first leaves the evaluation's
        // other groups, which keeps the rule of one group per student and evaluation.
        for (const QString& student : studentIds) {
            leaveOtherGroups(db, student, evaluationId, id);
            db.execute(
                QStringLiteral("INSERT OR IGNORE INTO evaluation_group_members (group_id, student_id) VALUES (?, ?)"),
                { id, student });
        }
        return id;
    });
}

QCoro::Task<> GradesViewModel::moveStudents(
    QStringList studentIds, QString evaluationId, std::optional<QString> toGroup)
{
    co_await gateActivity(QStringLiteral("evaluation_groups"), evaluationId);
    co_await database().queue().write([studentIds, evaluationId, toGroup](Database& db) {
        // With toGroup absent, the students only leave their groups. With toGroup g2, a student of
        // g1 loses that row and gains one in g2, while a student already in g2 keeps the row,
        // since leaveOtherGroups spares it. The whole selection moves in one job.
        for (const QString& student : studentIds) {
            leaveOtherGroups(db, student, evaluationId, optionalText(toGroup));
            if (toGroup) {
                db.execute(QStringLiteral(
                               "INSERT OR IGNORE INTO evaluation_group_members (group_id, student_id) VALUES (?, ?)"),
                    { *toGroup, student });
            }
        }
    });
}

QCoro::Task<std::optional<QString>> GradesViewModel::evaluationOfGroup(QString groupId)
{
    const QVariant id = co_await database().queue().read([groupId](Database& db) {
        return db.fetchValue(QStringLiteral("SELECT evaluation_id FROM evaluation_groups WHERE id = ?"), { groupId });
    });
    // A null or invalid value becomes nullopt, which the setters below take to mean that the group
    // does not exist.
    co_return optionalOf(id);
}

QCoro::Task<> GradesViewModel::deleteGroup(QString groupId)
{
    // A group that is already gone has no evaluation to ask rights for. The delete then finds no
    // row and the call ends quietly, where setGroupName would throw.
    if (const std::optional<QString> evaluationId = co_await evaluationOfGroup(groupId)) {
        co_await gateActivity(QStringLiteral("evaluation_groups"), *evaluationId);
    }
    co_await database().queue().write([groupId](Database& db) {
        db.execute(QStringLiteral("DELETE FROM evaluation_groups WHERE id = ?"), { groupId });
    });
}

QCoro::Task<> GradesViewModel::setGroupName(QString groupId, std::optional<QString> name)
{
    const std::optional<QString> evaluationId = co_await evaluationOfGroup(groupId);
    if (!evaluationId) {
        throw NoGroupToComment();
    }
    co_await gateActivity(QStringLiteral("evaluation_groups"), *evaluationId);
    // An absent name, or one that normalizes to nothing, is stored as NULL and so clears the
    // group's name.
    const std::optional<QString> normalized = GradeComment::normalizedName(name);
    co_await database().queue().write([groupId, normalized](Database& db) {
        db.execute(QStringLiteral("UPDATE evaluation_groups SET name = ? WHERE id = ?"),
            { optionalText(normalized), groupId });
        // The lookup above was a separate job, so the group may have been deleted since. SQLite
        // counts matched rows, so saving the same name again is not taken for a missing group.
        if (db.changes() == 0) {
            throw NoGroupToComment();
        }
    });
}

// ---------------------------------------------------------------- comments

GradesViewModel::GradeComments GradesViewModel::editedComments(const GradeComments& stored,
    const std::optional<QString>& text,
    bool isPrivate,
    const std::optional<QString>& editedShared,
    bool openedOnPrivate)
{
    // True only when the shared text still stored is the one the editor was opened with. When it
    // differs, it was not what the user edited, and most branches below keep it.
    const bool unchanged = stored.shared && editedShared && *stored.shared == *editedShared;
    const QString trimmed = text ? TextRules::trimSpaceAndNewlines(*text) : QString();
    // Emptying the text removes only what the editor had open. With shared "A", private "B",
    // editedShared "A" and openedOnPrivate false, the result is no shared comment and private "B".
    if (trimmed.isEmpty()) {
        return { unchanged ? std::nullopt : stored.shared, openedOnPrivate ? std::nullopt : stored.privateText };
    }
    const QString t = GradeComment::prefix(trimmed, GradeComment::commentMaxBytes);
    // Saving as private moves the shared text that was edited: shared "A" edited into "A2" leaves
    // only private "A2". With editedShared absent, "A" stays shared beside the private text.
    if (isPrivate) {
        return { unchanged ? std::nullopt : stored.shared, t };
    }
    // With shared "Good", private "Late", editedShared absent and "Late again" typed, the result
    // is shared "Good\nLate again" and no private text. The joined text can exceed the byte limit
    // even when both halves respect it, so it is cut again, from its end.
    if (stored.privateText && stored.shared && !unchanged) {
        // A private comment made shared keeps what was already shared.
        const QString joined = TextRules::trimSpaceAndNewlines(*stored.shared + QLatin1Char('\n') + t);
        return { GradeComment::prefix(joined, GradeComment::commentMaxBytes), std::nullopt };
    }
    return { t, std::nullopt };
}

QCoro::Task<QHash<QString, GradesViewModel::GradeComments>> GradesViewModel::gradeComments(QString evaluationId)
{
    co_return co_await database().queue().read(
        [evaluationId](Database& db) { return readGradeComments(db, evaluationId); });
}

QCoro::Task<QHash<QString, GradesViewModel::GradeComments>> GradesViewModel::groupComments(QString evaluationId)
{
    co_return co_await database().queue().read(
        [evaluationId](Database& db) { return readGroupComments(db, evaluationId); });
}

QCoro::Task<> GradesViewModel::setGradeComment(QString evaluationId,
    QString studentId,
    std::optional<QString> text,
    bool isPrivate,
    std::optional<QString> editedShared,
    bool openedOnPrivate)
{
    // The object can be destroyed while the coroutine waits. The QPointer then turns null, and the
    // refresh, which uses members, is skipped although the write itself stands.
    QPointer<GradesViewModel> self(this);
    co_await gateActivity(QStringLiteral("grades"), evaluationId);
    co_await database().queue().write([evaluationId, studentId, text, isPrivate, editedShared, openedOnPrivate](
                                          Database& db) {
        // The stored comments are read in the job that replaces them, so editedComments works on
        // the current texts and not on those the editor loaded earlier.
        const std::optional<Row> row = db.fetchOne(
            QStringLiteral("SELECT comment, private_comment FROM grades WHERE evaluation_id = ? AND student_id = ?"),
            { evaluationId, studentId });
        // Comments are columns of the grade's row, so a student without a grade has nowhere to
        // keep one.
        if (!row) {
            throw NoGradeToComment();
        }
        const GradeComments after = editedComments(
            { optionalOf(row->at(0)), optionalOf(row->at(1)) }, text, isPrivate, editedShared, openedOnPrivate);
        db.execute(QStringLiteral("UPDATE grades SET comment = ?, private_comment = ? "
                                  "WHERE evaluation_id = ? AND student_id = ?"),
            { optionalText(after.shared), optionalText(after.privateText), evaluationId, studentId });
    });
    if (self) {
        co_await refreshCommentPresence(evaluationId);
    }
}

QCoro::Task<> GradesViewModel::setGroupComment(QString groupId,
    std::optional<QString> text,
    bool isPrivate,
    std::optional<QString> editedShared,
    bool openedOnPrivate)
{
    QPointer<GradesViewModel> self(this);
    const std::optional<QString> owner = co_await evaluationOfGroup(groupId);
    if (!owner) {
        throw NoGroupToComment();
    }
    co_await gateActivity(QStringLiteral("evaluation_groups"), *owner);
    const QString evaluationId
        = co_await database().queue().write([groupId, text, isPrivate, editedShared, openedOnPrivate](Database& db) {
              const std::optional<Row> row = db.fetchOne(
                  QStringLiteral("SELECT comment, private_comment, evaluation_id FROM evaluation_groups WHERE id = ?"),
                  { groupId });
              // Checked a second time because the group may have been deleted between
              // evaluationOfGroup and this job.
              if (!row) {
                  throw NoGroupToComment();
              }
              const GradeComments after = editedComments(
                  { optionalOf(row->at(0)), optionalOf(row->at(1)) }, text, isPrivate, editedShared, openedOnPrivate);
              db.execute(QStringLiteral("UPDATE evaluation_groups SET comment = ?, private_comment = ? WHERE id = ?"),
                  { optionalText(after.shared), optionalText(after.privateText), groupId });
              return row->at(2).toString();
          });
    if (self) {
        co_await refreshCommentPresence(evaluationId);
    }
}

QCoro::Task<> GradesViewModel::refreshCommentPresence(QString evaluationId)
{
    QPointer<GradesViewModel> self(this);
    bool any = false;
    try {
        any = co_await database().queue().read([evaluationId](Database& db) {
            bool found = false;
            try {
                // Each table is read under its own try, so a failure on the grades still lets the
                // group comments answer. Groups are read only when no grade comment was found.
                found = !readGradeComments(db, evaluationId).isEmpty();
            } catch (...) {
                found = false;
            }
            if (!found) {
                try {
                    found = !readGroupComments(db, evaluationId).isEmpty();
                } catch (...) {
                    found = false;
                }
            }
            return found;
        });
    } catch (...) {
        any = false;
    }
    if (!self) {
        co_return;
    }
    // A failed read counts as no comment and takes the evaluation out of the set. The signal is
    // emitted even when the set did not change.
    if (any) {
        m_commentedEvaluationIds.insert(evaluationId);
    } else {
        m_commentedEvaluationIds.remove(evaluationId);
    }
    Q_EMIT commentedEvaluationIdsChanged();
}
