#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include "platform/AppError.h"

class Database;
class DatabaseService;
class GradeWriteGate;

// The comments of the grades store: the shared and private comments of grades and of
// evaluation groups, their writes, and which evaluations hold any. Comment reads
// report their errors; each write is one transaction on the database queue, asks the
// edit rights first, and throws the database's or the store's error unchanged.
class GradeCommentsStore : public QObject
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

    GradeCommentsStore(DatabaseService& database, GradeWriteGate& gate, QObject* parent = nullptr);

    // Evaluations whose last refreshCommentPresence found a comment.
    const QSet<QString>& commentedEvaluationIds() const { return m_commentedEvaluationIds; }

    // Student id → comments, for the evaluation's grades with at least one; throws.
    QCoro::Task<QHash<QString, GradeComments>> gradeComments(QString evaluationId);
    // Group id → comments, for the evaluation's groups with at least one; throws.
    QCoro::Task<QHash<QString, GradeComments>> groupComments(QString evaluationId);
    // The same two reads inside the caller's job; they throw the database's error.
    static QHash<QString, GradeComments> readGradeComments(Database& db, const QString& evaluationId);
    static QHash<QString, GradeComments> readGroupComments(Database& db, const QString& evaluationId);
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
    // Emitted at every refreshCommentPresence, changed or not.
    void commentedEvaluationIdsChanged();

private:
    DatabaseService& m_database;
    GradeWriteGate& m_gate;
    QSet<QString> m_commentedEvaluationIds;
};
