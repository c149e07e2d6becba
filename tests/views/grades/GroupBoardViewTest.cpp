/*
 * Drives the group board against the test database and checks both what it shows and which rows it
 * stores. The fixture prepares one evaluation and three students, and board() returns a view that
 * is shown and loaded. Operations called directly are coroutines that await() runs to their end,
 * while a button click or requestRemove() only starts the work, so the tests then wait for a sign
 * that it is over. That sign is often m_changes, which the board's callback raises; the same
 * counter shows when an operation did nothing.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "support/TestSupport.h"
#include "views/grades/GradesScreensFixture.h"
#include "views/grades/GroupBoardStudentModel.h"
#include "views/grades/GroupBoardView.h"
#include "views/widgets/FailureAlert.h"

using GroupBoardRules::Modifier;
using TestSupport::await;
using TestSupport::waitUntil;

namespace {

QStringList ids(const QList<Student>& students)
{
    QStringList result;
    for (const Student& s : students) {
        result.append(s.id);
    }
    return result;
}

} // namespace

// The students are handed to the view in the order they were added, Zoé, Léa, Anne, so the order
// the tests expect comes from the board's own sorting.
class GroupBoardViewTest : public GradesScreensFixture
{
protected:
    void SetUp() override
    {
        GradesScreensFixture::SetUp();
        m_evaluation = addEvaluation(addCourse(QStringLiteral("Chimie"), QStringLiteral("CHI")), "TP");
        // Only the first pair names its type, which the loop needs to deduce the list; the other
        // two braces convert to it. The order here fixes the indexes used below for m_lea, m_anne
        // and m_zoe.
        for (const auto& [last, first] : { std::pair { "Martin", "Zoé" }, { "Dubois", "Léa" }, { "Martin", "Anne" } }) {
            Student s;
            s.id = addStudent(QString::fromUtf8(last), QString::fromUtf8(first));
            s.lastName = QString::fromUtf8(last);
            s.firstName = QString::fromUtf8(first);
            m_students.append(s);
        }
        // Board order: Dubois Léa, Martin Anne, Martin Zoé.
        m_lea = m_students[1].id;
        m_anne = m_students[2].id;
        m_zoe = m_students[0].id;
    }
    // The callback captures the fixture, so the view must not outlive the test. Tests hold it in a
    // local pointer, which goes before the fixture does.
    std::unique_ptr<GroupBoardView> board()
    {
        auto view
            = std::make_unique<GroupBoardView>(*m_grades, m_evaluation, m_students, [this]() { return changed(); });
        view->resize(900, 500);
        view->show();
        await(view->reload());
        return view;
    }
    // The count goes up as soon as the board calls this, and the coroutine ends without
    // suspending, so it never holds the board back.
    QCoro::Task<> changed()
    {
        ++m_changes;
        co_return;
    }
    // Reads the table, not the view, so a test can tell what is stored from what is shown. The
    // rows come in id order, which need not be the board order.
    QStringList members(const QString& group)
    {
        return strings(
            "SELECT student_id FROM evaluation_group_members WHERE group_id = ? ORDER BY student_id", { group });
    }

    QString m_evaluation, m_lea, m_anne, m_zoe;
    QList<Student> m_students;
    int m_changes = 0;
};

TEST_F(GroupBoardViewTest, GroupsAreCreatedFromTheSelectionAndMovedByDrops)
{
    auto view = board();
    // The tester follows the model through the whole test and aborts on the first broken model
    // rule. It is declared after the view and so is destroyed before the model it watches.
    QAbstractItemModelTester tester(view->unassignedModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(find<QLabel>(*view, "grades.board.unassigned-title")->text(), "Sans groupe (3)");
    EXPECT_EQ(ids(view->unassigned()), QStringList({ m_lea, m_anne, m_zoe }));
    EXPECT_TRUE(view->groupIds().isEmpty());

    // Léa and Anne selected (plain then Ctrl-click), then "Nouveau groupe avec la sélection".
    const QStringList column = view->unassignedModel()->ids();
    view->click(m_lea, column, Modifier::None);
    view->click(m_anne, column, Modifier::Command);
    auto* newWell = find<QToolButton>(*view, "grades.board.new");
    EXPECT_EQ(newWell->text(), "Nouveau groupe avec la sélection");
    newWell->click();
    // The click returns before the group is stored. The board's callback marks the end of the
    // operation, and only then are the group list and the cleared selection worth reading.
    ASSERT_TRUE(waitUntil([&]() { return m_changes == 1; }));
    ASSERT_EQ(view->groupIds().size(), 1);
    const QString first = view->groupIds()[0];
    EXPECT_EQ(view->label(first), "Groupe 1");
    EXPECT_EQ(ids(view->members(first)), QStringList({ m_lea, m_anne }));
    EXPECT_TRUE(view->selection().isEmpty());

    // An empty second group, then a drop of Anne's card text on it.
    await(view->create({}));
    ASSERT_EQ(view->groupIds().size(), 2);
    const QString second = view->groupIds()[1];
    EXPECT_GT(second, first) << "a new group sorts after the others";
    await(view->dropOnGroup(second, { m_anne }));
    EXPECT_EQ(members(second), QStringList({ m_anne }));
    EXPECT_EQ(members(first), QStringList({ m_lea }));
    // One call each for the group made from the selection, the empty group and the drop.
    EXPECT_EQ(m_changes, 3);

    // A drop holding no student of the board changes nothing and calls nothing.
    await(view->dropOnGroup(second, { "someone,else", "" }));
    await(view->dropOnUnassigned({ "nobody" }));
    EXPECT_EQ(m_changes, 3);
    // ... but on the new-group well it makes an empty group.
    await(view->dropOnNew({ "nobody" }));
    EXPECT_EQ(view->groupIds().size(), 3);

    // "Retirer des groupes" shows for a grouped selection and empties their groups.
    view->click(m_lea, ids(view->members(first)), Modifier::None);
    auto* ungroup = find<QPushButton>(*view, "grades.board.ungroup");
    EXPECT_FALSE(ungroup->isHidden());
    EXPECT_TRUE(find<QPushButton>(*view, "grades.board.add-to." + first)->isHidden()) << "already in that well";
    EXPECT_FALSE(find<QPushButton>(*view, "grades.board.add-to." + second)->isHidden());
    // Léa is alone in the first group since Anne moved to the second, so taking her out leaves it
    // empty.
    ungroup->click();
    ASSERT_TRUE(waitUntil([&]() { return members(first).isEmpty(); }));
    EXPECT_EQ(view->groupIds().size(), 3) << "an emptied group stays";
}

TEST_F(GroupBoardViewTest, DeletingRenumbersAndAsksFirstOnlyForNamedOrCommentedGroups)
{
    auto view = board();
    await(view->create({ m_lea }));
    await(view->create({}));
    await(view->create({}));
    // This copy keeps the three ids at fixed places while groupIds() shrinks with each deletion
    // below.
    const QStringList groups = view->groupIds();
    ASSERT_EQ(groups.size(), 3);
    // Both updates go straight to the database, so the board knows nothing of them until the
    // reload. One group gets only a comment and the other only a name, so that each reason to ask
    // is tested alone.
    exec("UPDATE evaluation_groups SET private_comment = 'à revoir' WHERE id = ?", { groups[2] });
    exec("UPDATE evaluation_groups SET name = '  Les chimistes ' WHERE id = ?", { groups[1] });
    await(view->reload());
    EXPECT_EQ(view->label(groups[1]), "Les chimistes");

    // Unnamed, uncommented: deleted at once; its member goes back unassigned.
    const int before = m_changes;
    find<QToolButton>(*view, "grades.board.remove." + groups[0])->click();
    ASSERT_TRUE(waitUntil([&]() { return m_changes == before + 1; }));
    EXPECT_EQ(view->groupIds().size(), 2);
    // The named group still takes a number: groups[1] is now the first and groups[2] the second,
    // though only the latter shows it.
    EXPECT_EQ(view->label(groups[2]), "Groupe 2") << "renumbered";
    EXPECT_TRUE(ids(view->unassigned()).contains(m_lea));

    // A private comment only: asks; "Annuler" keeps it, "Supprimer" deletes it.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    view->requestRemove(groups[2]);
    // A refusal gives no event to wait for, so the event loop runs for a moment to let a wrong
    // deletion show itself.
    QTest::qWait(30);
    EXPECT_EQ(view->groupIds().size(), 2);
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    view->requestRemove(groups[1]);
    ASSERT_TRUE(waitUntil([&]() { return m_changes == before + 2; }));
    EXPECT_EQ(view->groupIds(), QStringList({ groups[2] }));
}

TEST_F(GroupBoardViewTest, AFailedMoveIsShownThenTheBoardShowsWhatIsStored)
{
    auto view = board();
    await(view->create({ m_zoe }));
    const int before = m_changes;
    // The trigger comes after Zoé's group is made, since it stops every insert of a member from
    // here on.
    exec("CREATE TRIGGER no_members BEFORE INSERT ON evaluation_group_members BEGIN SELECT RAISE(ABORT, 'disque "
         "plein'); END");
    view->click(m_lea, view->unassignedModel()->ids(), Modifier::None);
    await(view->move({ m_lea }, view->groupIds()[0]));
    auto* failure = view->findChild<FailureAlert*>();
    ASSERT_TRUE(failure->message());
    EXPECT_TRUE(failure->message()->startsWith(QStringLiteral("Groupe non modifié : ")));
    EXPECT_TRUE(view->selection().isEmpty());
    // The callback runs after a failed move too, so the count goes up by one although nothing was
    // stored.
    EXPECT_EQ(m_changes, before + 1);
    // Léa is absent from the group, so the board does not keep a move that the database refused.
    EXPECT_EQ(ids(view->members(view->groupIds()[0])), QStringList({ m_zoe }));
}

TEST_F(GroupBoardViewTest, ACardDroppedOnAWellJoinsItsGroup)
{
    auto view = board();
    await(view->create({}));
    const QString group = view->groupIds()[0];
    auto* well = find<QWidget>(*view, "grades.board.group." + group);
    ASSERT_TRUE(well);
    QMimeData mime;
    // The text has the form a dragged card carries, with Zoé first on purpose: the board order
    // checked at the end cannot come from the drop order. The events only point to this object, so
    // it has to outlive both.
    mime.setText(m_zoe + "," + m_lea);
    const QPointF at(well->width() / 2.0, well->height() / 2.0);
    // The events are sent straight to the well, without a real drag. The enter event comes first,
    // as it would from the mouse, and has to be accepted for a drop to follow.
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(well, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(well, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(waitUntil([&]() { return members(group).size() == 2; }));
    // The rows are written before the board has reloaded, so the view needs a wait of its own.
    ASSERT_TRUE(waitUntil([&]() { return view->members(group).size() == 2; }));
    EXPECT_EQ(ids(view->members(group)), QStringList({ m_lea, m_zoe })) << "in board order";
}
