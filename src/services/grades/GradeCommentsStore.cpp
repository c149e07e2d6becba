/*
 * Reads and edits the shared and private comments of grades and evaluation groups, and remembers
 * which evaluations have any. A write waits for the gate, then reads the stored pair, works out
 * the new pair and updates the row within one queue job. Once that is done it refreshes the
 * remembered set for the evaluation, which also emits the change signal. Grades and groups follow
 * the same editing rule and differ in their table and in how the evaluation is found.
 */
#include "services/grades/GradeCommentsStore.h"

#include <QPointer>

#include "db/BoundValue.h"
#include "db/Database.h"
#include "models/common/TextRules.h"
#include "models/grades/GradeComment.h"
#include "services/core/DatabaseService.h"
#include "services/grades/GradeWriteGate.h"

namespace {

// Testing both states makes a NULL column absent whether it arrives as an invalid or as a null
// QVariant.
std::optional<QString> optionalOf(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// student or group id → comments, over rows (key, comment, private_comment).
QHash<QString, GradeCommentsStore::GradeComments> commentsOf(const QList<Row>& rows)
{
    QHash<QString, GradeCommentsStore::GradeComments> out;
    for (const Row& row : rows) {
        // Columns are read by position, so each query passed here must select the key, the shared
        // comment and the private one in that order.
        out.insert(row.at(0).toString(), { optionalOf(row.at(1)), optionalOf(row.at(2)) });
    }
    return out;
}

} // namespace

GradeCommentsStore::NoGradeToComment::NoGradeToComment()
    : AppError(QStringLiteral("Saisissez d'abord une note."))
{
}

GradeCommentsStore::NoGroupToComment::NoGroupToComment()
    : AppError(QStringLiteral("Ce groupe n'existe plus."))
{
}

GradeCommentsStore::GradeCommentsStore(DatabaseService& database, GradeWriteGate& gate, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_gate(gate)
{
}

// ---------------------------------------------------------------- comments

GradeCommentsStore::GradeComments GradeCommentsStore::editedComments(const GradeComments& stored,
    const std::optional<QString>& text,
    bool isPrivate,
    const std::optional<QString>& editedShared,
    bool openedOnPrivate)
{
    // True when the shared text the editor started from is still the stored one, so the edit may
    // replace or remove it. It is false when either is absent or they differ, and then clearing
    // the text or saving it as private leaves the stored shared comment alone.
    const bool unchanged = stored.shared && editedShared && *stored.shared == *editedShared;
    const QString trimmed = text ? TextRules::trimSpaceAndNewlines(*text) : QString();
    // Clearing removes only what the editor had opened. With shared "A" and private "B" stored, an
    // editor opened on the private text alone leaves "A" and removes "B".
    if (trimmed.isEmpty()) {
        return { unchanged ? std::nullopt : stored.shared, openedOnPrivate ? std::nullopt : stored.privateText };
    }
    const QString t = GradeComment::prefix(trimmed, GradeComment::commentMaxBytes);
    // Saving as private moves a shared text the editor started from: stored "A", edited from "A"
    // and saved as "B", ends with no shared comment and private "B". Had the editor not started
    // from "A", both would remain.
    if (isPrivate) {
        return { unchanged ? std::nullopt : stored.shared, t };
    }
    // With shared "A" and private "B" stored, an editor that did not start from "A" and saves "C"
    // as shared ends with "A", a line break and "C", and no private comment.
    if (stored.privateText && stored.shared && !unchanged) {
        // A private comment made shared keeps what was already shared.
        const QString joined = TextRules::trimSpaceAndNewlines(*stored.shared + QLatin1Char('\n') + t);
        // Each part may fit the limit while the two together do not, so the joined text is cut
        // again.
        return { GradeComment::prefix(joined, GradeComment::commentMaxBytes), std::nullopt };
    }
    // In the remaining cases the new text replaces the shared comment, and a private one is
    // dropped: the edit turned it into this text or started from the shared one.
    return { t, std::nullopt };
}

QHash<QString, GradeCommentsStore::GradeComments> GradeCommentsStore::readGradeComments(
    Database& db, const QString& evaluationId)
{
    // Rows with both columns NULL are filtered out here, which lets refreshCommentPresence take a
    // non-empty result as "has a comment".
    return commentsOf(db.fetchAll(QStringLiteral("SELECT student_id, comment, private_comment FROM grades "
                                                 "WHERE evaluation_id = ? AND (comment IS NOT NULL OR "
                                                 "private_comment IS NOT NULL)"),
        { evaluationId }));
}

QHash<QString, GradeCommentsStore::GradeComments> GradeCommentsStore::readGroupComments(
    Database& db, const QString& evaluationId)
{
    return commentsOf(db.fetchAll(QStringLiteral("SELECT id, comment, private_comment FROM evaluation_groups "
                                                 "WHERE evaluation_id = ? AND (comment IS NOT NULL OR "
                                                 "private_comment IS NOT NULL)"),
        { evaluationId }));
}

QCoro::Task<QHash<QString, GradeCommentsStore::GradeComments>> GradeCommentsStore::gradeComments(QString evaluationId)
{
    co_return co_await m_database.queue().read(
        [evaluationId](Database& db) { return readGradeComments(db, evaluationId); });
}

QCoro::Task<QHash<QString, GradeCommentsStore::GradeComments>> GradeCommentsStore::groupComments(QString evaluationId)
{
    co_return co_await m_database.queue().read(
        [evaluationId](Database& db) { return readGroupComments(db, evaluationId); });
}

QCoro::Task<> GradeCommentsStore::setGradeComment(QString evaluationId,
    QString studentId,
    std::optional<QString> text,
    bool isPrivate,
    std::optional<QString> editedShared,
    bool openedOnPrivate)
{
    QPointer<GradeCommentsStore> self(this);
    // Awaited before the write job is queued, so an exception from the gate leaves the grade
    // untouched.
    co_await m_gate.gateActivity(QStringLiteral("grades"), evaluationId);
    co_await m_database.queue().write([evaluationId, studentId, text, isPrivate, editedShared, openedOnPrivate](
                                          Database& db) {
        // The stored pair is read again in the same job as the update, so the rule is applied to
        // the current comments and not to those the editor was opened with.
        const std::optional<Row> row = db.fetchOne(
            QStringLiteral("SELECT comment, private_comment FROM grades WHERE evaluation_id = ? AND student_id = ?"),
            { evaluationId, studentId });
        // An UPDATE that matches no row would succeed silently, so the missing grade has to be
        // detected here.
        if (!row) {
            throw NoGradeToComment();
        }
        const GradeComments after = editedComments(
            { optionalOf(row->at(0)), optionalOf(row->at(1)) }, text, isPrivate, editedShared, openedOnPrivate);
        db.execute(QStringLiteral("UPDATE grades SET comment = ?, private_comment = ? "
                                  "WHERE evaluation_id = ? AND student_id = ?"),
            { optionalText(after.shared), optionalText(after.privateText), evaluationId, studentId });
    });
    // The store may have been destroyed while the write was awaited; the write then stands and
    // only the refresh is skipped.
    if (self) {
        co_await refreshCommentPresence(evaluationId);
    }
}

QCoro::Task<> GradeCommentsStore::setGroupComment(QString groupId,
    std::optional<QString> text,
    bool isPrivate,
    std::optional<QString> editedShared,
    bool openedOnPrivate)
{
    QPointer<GradeCommentsStore> self(this);
    // The gate works by evaluation, while the caller knows only the group, so the owner is looked
    // up first.
    const std::optional<QString> owner = co_await m_gate.evaluationOfGroup(groupId);
    if (!owner) {
        throw NoGroupToComment();
    }
    co_await m_gate.gateActivity(QStringLiteral("evaluation_groups"), *owner);
    const QString evaluationId
        = co_await m_database.queue().write([groupId, text, isPrivate, editedShared, openedOnPrivate](Database& db) {
              const std::optional<Row> row = db.fetchOne(
                  QStringLiteral("SELECT comment, private_comment, evaluation_id FROM evaluation_groups WHERE id = ?"),
                  { groupId });
              // Checked a second time because the group can be deleted between the lookup above
              // and this job.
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

QCoro::Task<> GradeCommentsStore::refreshCommentPresence(QString evaluationId)
{
    QPointer<GradeCommentsStore> self(this);
    bool any = false;
    try {
        any = co_await m_database.queue().read([evaluationId](Database& db) {
            bool found = false;
            // Each read has its own catch, so a failure on the grades still lets the groups be
            // tried. The outer catch covers a failure of the queue itself.
            try {
                found = !readGradeComments(db, evaluationId).isEmpty();
            } catch (...) {
                found = false;
            }
            // One comment is enough, so the groups are read only when the grades gave none.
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
    // Members may be touched only after this test, as the store can disappear while the read is
    // awaited.
    if (!self) {
        co_return;
    }
    if (any) {
        m_commentedEvaluationIds.insert(evaluationId);
    } else {
        // A failed read ends here as well, so an evaluation marked earlier loses its mark until a
        // later refresh succeeds.
        m_commentedEvaluationIds.remove(evaluationId);
    }
    Q_EMIT commentedEvaluationIdsChanged();
}
