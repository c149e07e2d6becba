/*
 * Checks the groups of students within an evaluation: how their ids are made, how students move
 * between them, and what deleting or naming one does. Ids are built to sort after the existing
 * ones, so that ordering by id gives creation order. The fixture tests write through groups() and
 * then read the mapping, the ids or the raw tables back, since a student may be in one group per
 * evaluation.
 */
#include <gtest/gtest.h>

#include "models/grades/EvaluationGroup.h"
#include "services/grades/GradesFixture.h"

using TestSupport::await;

class GradeGroupsStoreTest : public GradesFixture
{
protected:
    QString addGroup(const QString& id, const QString& evaluation)
    {
        exec(QStringLiteral("INSERT INTO evaluation_groups (id, evaluation_id) VALUES (?, ?)"), { id, evaluation });
        return id;
    }
};

TEST(GradesGroupIds, NewIdsSortAfterTheGreatestOfTheUsualForm)
{
    // With no existing group there is nothing to sort after, and the result is still a
    // 36-character UUID text.
    EXPECT_EQ(GradeGroupsStore::groupIdSortingAfter({}).size(), 36);
    const QString fresh = QStringLiteral("00000001-1111-4111-8111-111111111111");
    struct Case
    {
        const char* greatest;
        const char* expectedStart;
    };
    // Only the first eight hexadecimal digits are raised: 7b00ffff plus one gives 7b010000, and
    // the rest comes from the candidate. Fixed width and lower case make text order agree with
    // numeric order.
    const Case cases[] = {
        { "0000000a-0000-4000-8000-000000000000", "0000000b-1111-4111" },
        { "7b00ffff-0000-4000-8000-000000000000", "7b010000-1111-4111" },
        { "ffffffff-0000-4000-8000-000000000000", "00000001-1111-4111" }, // no room left: the candidate
        { "groupe-a", "00000001-1111-4111" }, // not hexadecimal: the candidate
        { "00000000-0000-4000-8000-000000000000", "00000001-1111-4111" }, // the candidate already sorts after
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(
            EvaluationGroup::nextId(QString::fromLatin1(c.greatest), fresh).startsWith(QLatin1String(c.expectedStart)))
            << c.greatest;
    }
    // Listed in ascending order, so last() is the greatest id, the one a new id must exceed.
    const QStringList existing { QStringLiteral("3f2a9c01-aaaa-4aaa-8aaa-aaaaaaaaaaaa"),
        QStringLiteral("7b00ffff-aaaa-4aaa-8aaa-aaaaaaaaaaaa") };
    // Each call makes do without a given candidate, so the order is checked repeatedly rather than
    // trusted to one lucky id.
    for (int i = 0; i < 20; ++i) {
        EXPECT_GT(GradeGroupsStore::groupIdSortingAfter(existing), existing.last());
    }
}

TEST_F(GradeGroupsStoreTest, CreatingAGroupMovesItsStudentsWithinTheEvaluationOnly)
{
    const QString other = addEvaluation(m_course, QStringLiteral("Autre"), QStringLiteral("2025-10-20"));
    load();
    const auto [a, b, c] = std::tuple { m_students.at(0), m_students.at(1), m_students.at(2) };
    // Student a is listed twice on purpose: a repeated id must neither fail nor give a second
    // membership.
    const QString first = await(m_vm->groups().createGroup(m_evaluation, { a, b, a }));
    const QString elsewhere = await(m_vm->groups().createGroup(other, { a }));
    // b is already in the first group, so creating this one has to move b, not add a second
    // membership.
    const QString second = await(m_vm->groups().createGroup(m_evaluation, { b, c }));
    EXPECT_GT(second, first);
    EXPECT_EQ(outbox(QStringLiteral("evaluation_groups"), first), 1);

    QHash<QString, QString> mapping = await(m_vm->groups().groupMappingForEvaluation(m_evaluation));
    EXPECT_EQ(mapping, (QHash<QString, QString> { { a, first }, { b, second }, { c, second } }));
    // Moves are confined to one evaluation: a keeps a separate group in the other one.
    EXPECT_EQ(await(m_vm->groups().groupMappingForEvaluation(other)).value(a), elsewhere);

    // To no group: the student leaves, the group stays even when empty.
    await(m_vm->groups().moveStudents({ a }, m_evaluation, std::nullopt));
    EXPECT_EQ(await(m_vm->groups().groupIds(m_evaluation)), (QStringList { first, second }));
    EXPECT_FALSE(await(m_vm->groups().groupMappingForEvaluation(m_evaluation)).contains(a));
    await(m_vm->groups().moveStudents({ b }, m_evaluation, first));
    mapping = await(m_vm->groups().groupMappingForEvaluation(m_evaluation));
    EXPECT_EQ(mapping.value(b), first);
    EXPECT_EQ(mapping.value(c), second);

    // An unknown target fails on its key and writes nothing.
    EXPECT_ANY_THROW(await(m_vm->groups().moveStudents({ c, b }, m_evaluation, QStringLiteral("missing"))));
    // The mapping read before the failed call still holds for both students, so leaving the old
    // group and joining the new one succeed or fail together.
    EXPECT_EQ(await(m_vm->groups().groupMappingForEvaluation(m_evaluation)), mapping);
}

TEST_F(GradeGroupsStoreTest, DeletingAGroupKeepsTheGrades)
{
    load();
    const QString group = await(m_vm->groups().createGroup(m_evaluation, m_students));
    await(m_vm->grading().upsertGrade(m_evaluation, m_students.first(), 12, std::nullopt));
    await(m_vm->comments().setGroupComment(group, QStringLiteral("Bon travail"), false, std::nullopt, false));
    await(m_vm->groups().setGroupName(group, QStringLiteral("Les rapides")));
    await(m_vm->groups().deleteGroup(group));
    EXPECT_TRUE(await(m_vm->groups().groupIds(m_evaluation)).isEmpty());
    // The memberships go with the group, while the grade, which belongs to the student and the
    // evaluation, stays.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM evaluation_group_members")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM grades")), 1);
    EXPECT_NO_THROW(await(m_vm->groups().deleteGroup(group))) << "an id without a group is no error";
    // Unlike deletion, naming needs an existing group, and it reports a missing one with the
    // exception type that the comments store also uses.
    EXPECT_EQ(messageOfThrown<GradeCommentsStore::NoGroupToComment>(
                  [&]() { await(m_vm->groups().setGroupName(group, QStringLiteral("X"))); }),
        QStringLiteral("Ce groupe n'existe plus."));
}

TEST_F(GradeGroupsStoreTest, GroupNamesAreTrimmedCappedAndBlankClears)
{
    load();
    // A group may be created with no students.
    const QString group = await(m_vm->groups().createGroup(m_evaluation, {}));
    struct Case
    {
        std::optional<QString> typed;
        std::optional<QString> stored;
    };
    const QString hundredAndFifty(150, QLatin1Char('n'));
    // The cap is 100 UTF-8 bytes: 99 letters and a two-byte é make 101, so the é is dropped whole
    // and 99 letters remain.
    const QString accentAtTheCut = QString(99, QLatin1Char('n')) + QStringLiteral("é");
    const Case cases[] = {
        { QStringLiteral("  Équipe A \n"), QStringLiteral("Équipe A") },
        { QStringLiteral(" \t\n "), std::nullopt },
        { std::nullopt, std::nullopt },
        { hundredAndFifty, hundredAndFifty.left(100) },
        { accentAtTheCut, accentAtTheCut.left(99) },
    };
    // The cases share one group and run in order, so the blank text of the second has to clear the
    // name stored by the first.
    for (const Case& c : cases) {
        await(m_vm->groups().setGroupName(group, c.typed));
        // Read from the column itself, because a cleared name must be NULL and not an empty text.
        const QVariant stored = value(QStringLiteral("SELECT name FROM evaluation_groups WHERE id = ?"), { group });
        EXPECT_EQ(stored.isNull() ? std::nullopt : std::optional<QString>(stored.toString()), c.stored)
            << c.typed.value_or("(none)").toStdString();
    }
    await(m_vm->groups().setGroupName(group, QStringLiteral("Alpha")));
    EXPECT_EQ(await(m_vm->groups().groupNames(m_evaluation)),
        (QHash<QString, QString> { { group, QStringLiteral("Alpha") } }));
}
