/*
 * Checks how comments on grades and groups are edited, stored and read back. Two tests call
 * GradeCommentsStore::editedComments directly, which merges the text an editor submits with the
 * comments stored by then. The fixture tests go through the view model to a real database, where a
 * grade or group must exist before it can carry a comment and comment writes refresh the set of
 * commented evaluations.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/grades/GradesFixture.h"

using TestSupport::await;
using Comments = GradeCommentsStore::GradeComments;

namespace {

// Absent, as distinct from a present but empty text. As submitted text, both ask for removal.
const std::optional<QString> none;

// One edit and its result. The stored comments may have changed since the editor opened, so
// editedShared is compared with stored.shared to decide whether the old shared text may be moved
// or removed.
struct EditCase
{
    const char* what;
    Comments stored;
    std::optional<QString> text;
    bool isPrivate;
    std::optional<QString> editedShared;
    bool openedOnPrivate;
    Comments expected;
};

} // namespace

TEST(GradesCommentEdit, TheEditorsTextReplacesMovesOrJoinsTheComments)
{
    const QString A = QStringLiteral("A"), B = QStringLiteral("B"), C = QStringLiteral("C"), X = QStringLiteral("X");
    // With A opened, C submitted as private and A still stored, the text moves and gives { none, C
    // }; if X is stored by then, X stays beside C. A shared save makes no such check and replaces
    // X, whereas a removal leaves X alone.
    const EditCase cases[] = {
        { "private made shared joins the stored shared", { A, B }, B, false, none, true, { A + "\nB", none } },
        { "shared moved to private", { A, none }, C, true, A, false, { none, C } },
        { "shared changed meanwhile stays", { X, none }, C, true, A, false, { X, C } },
        { "shared replaced even when changed meanwhile", { X, none }, C, false, A, false, { C, none } },
        { "shared saved over a private removes it", { none, B }, C, false, none, true, { C, none } },
        { "removal from the private keeps the shared", { A, B }, none, false, none, true, { A, none } },
        { "removal of the shared it started from",
            { A, none },
            QStringLiteral(" \n\t"),
            false,
            A,
            false,
            { none, none } },
        { "removal of a shared changed meanwhile", { X, none }, QString(), false, A, false, { X, none } },
        { "absent stored shared is never unchanged", { none, none }, C, true, none, false, { none, C } },
        { "text trimmed",
            { none, none },
            QStringLiteral("  bien \n"),
            false,
            none,
            false,
            { QStringLiteral("bien"), none } },
    };
    for (const EditCase& c : cases) {
        EXPECT_EQ(GradeCommentsStore::editedComments(c.stored, c.text, c.isPrivate, c.editedShared, c.openedOnPrivate),
            c.expected)
            << c.what;
    }
}

TEST(GradesCommentEdit, LongTextsAreCutAtACharacterBoundary)
{
    const QString ascii(1200, QLatin1Char('a'));
    EXPECT_EQ(GradeCommentsStore::editedComments({}, ascii, false, none, false).shared, ascii.left(1000));
    // The limit counts UTF-8 bytes: 999 letters and one two-byte é make 1001, over 1000, so the
    // cut falls before the é and leaves 999.
    const QString accent = QString(999, QLatin1Char('a')) + QStringLiteral("éé");
    EXPECT_EQ(GradeCommentsStore::editedComments({}, accent, true, none, false).privateText, accent.left(999));
}

class GradeCommentsStoreTest : public GradesFixture
{
};

TEST_F(GradeCommentsStoreTest, CommentsNeedAGradeOrAGroupAndFollowThePresenceSet)
{
    load();
    const QString student = m_students.first();
    EXPECT_EQ(messageOfThrown<GradeCommentsStore::NoGradeToComment>([&]() {
        await(m_vm->comments().setGradeComment(m_evaluation, student, QStringLiteral("x"), false, none, false));
    }),
        QStringLiteral("Saisissez d'abord une note."));
    EXPECT_EQ(messageOfThrown<GradeCommentsStore::NoGroupToComment>([&]() {
        await(m_vm->comments().setGroupComment(QStringLiteral("gone"), QStringLiteral("x"), false, none, false));
    }),
        QStringLiteral("Ce groupe n'existe plus."));

    // The comment is a column of the grade's row, so the grade has to be written before the
    // comment calls below can succeed.
    await(m_vm->grading().upsertGrade(m_evaluation, student, 12, std::nullopt));
    QSignalSpy presence(&m_vm->comments(), &GradeCommentsStore::commentedEvaluationIdsChanged);
    await(m_vm->comments().setGradeComment(m_evaluation, student, QStringLiteral("Partagé"), false, none, false));
    await(m_vm->comments().setGradeComment(m_evaluation, student, QStringLiteral("Privé"), true, none, false));
    EXPECT_EQ(await(m_vm->comments().gradeComments(m_evaluation)).value(student),
        (Comments { QStringLiteral("Partagé"), QStringLiteral("Privé") }));
    EXPECT_TRUE(m_vm->comments().commentedEvaluationIds().contains(m_evaluation));

    const QString group = await(m_vm->groups().createGroup(m_evaluation, { student }));
    await(m_vm->comments().setGroupComment(group, QStringLiteral("Groupe soigné"), false, none, false));
    EXPECT_EQ(await(m_vm->comments().groupComments(m_evaluation)).value(group),
        (Comments { QStringLiteral("Groupe soigné"), none }));

    // Removing every comment takes the evaluation out of the set.
    await(m_vm->comments().setGradeComment(m_evaluation, student, none, false, none, true));
    // The text passed as editedShared must equal the stored one, or the removal would leave the
    // shared comment in place.
    await(m_vm->comments().setGradeComment(m_evaluation, student, none, false, QStringLiteral("Partagé"), false));
    EXPECT_TRUE(m_vm->comments().commentedEvaluationIds().contains(m_evaluation)) << "the group comment remains";
    await(m_vm->comments().setGroupComment(group, QString(), false, QStringLiteral("Groupe soigné"), false));
    EXPECT_FALSE(m_vm->comments().commentedEvaluationIds().contains(m_evaluation));
    EXPECT_TRUE(await(m_vm->comments().gradeComments(m_evaluation)).isEmpty());
    // Three writes that set a comment and three that remove one give six signals, including those
    // that left the set as it was. Creating the group adds none.
    EXPECT_EQ(presence.count(), 6) << "announced at every refresh";

    // An empty text written elsewhere still counts as a comment.
    exec(QStringLiteral("UPDATE grades SET comment = '' WHERE evaluation_id = ?"), { m_evaluation });
    // The raw UPDATE bypasses the store, so the set has to be refreshed by hand.
    await(m_vm->comments().refreshCommentPresence(m_evaluation));
    EXPECT_TRUE(m_vm->comments().commentedEvaluationIds().contains(m_evaluation));
}

TEST_F(GradeCommentsStoreTest, CommentReadsReportTheirFailure)
{
    load();
    // With the database closed, the three reads that return maps throw, so a caller can tell a
    // failure from no data. The presence refresh and groupIds absorb the failure instead.
    m_database->close();
    EXPECT_ANY_THROW(await(m_vm->comments().gradeComments(m_evaluation)));
    EXPECT_ANY_THROW(await(m_vm->comments().groupComments(m_evaluation)));
    EXPECT_ANY_THROW(await(m_vm->groups().groupNames(m_evaluation)));
    EXPECT_NO_THROW(await(m_vm->comments().refreshCommentPresence(m_evaluation)));
    EXPECT_TRUE(await(m_vm->groups().groupIds(m_evaluation)).isEmpty());
}
