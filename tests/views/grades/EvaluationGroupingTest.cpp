/*
 * Exercises the groups of an evaluation in its detail view: leaving grouping mode, renaming,
 * removing, and the colours shared by the board and the sheet. Groups are prepared through the
 * view model before open() shows the view, and then the tests act on visible widgets. Since the
 * work behind a click is asynchronous, settle() has to follow each action before the database or
 * the view state is read. Message boxes take their replies from a queue filled beforehand, and an
 * empty queue afterwards proves that the question was asked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "services/grades/GradesFixture.h"
#include "support/TestSupport.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"
#include "views/grades/GroupBoardView.h"
#include "views/grades/GroupGradingHeader.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// The sheet's groups: leaving grouping mode, renaming and removing a group from its
// header. The fixture's three students start in one group "g" of the evaluation.
class EvaluationGroupingTest : public GradesFixture
{
protected:
    // The group is made after load(), and it holds the three students, so a test that makes
    // another group takes its members from this one.
    void SetUp() override
    {
        GradesFixture::SetUp();
        load();
        m_group = group(m_students);
    }

    // The view holds references to the view model and the options, so it has to go before the base
    // fixture tears those down.
    void TearDown() override
    {
        m_view.reset();
        GradesFixture::TearDown();
    }

    // Waits for the creation to finish and gives the id of the new group.
    QString group(const QStringList& students)
    {
        return TestSupport::await(m_vm->groups().createGroup(m_evaluation, students));
    }
    // A group left without members, named or commented as asked.
    QString emptyGroup(std::optional<QString> name = std::nullopt, std::optional<QString> privateComment = std::nullopt)
    {
        // A group is created with a member, so the last student is lent to it and moved back to
        // m_group at the end. The name and the comment are set in between.
        const QString id = group({ m_students.last() });
        if (name) {
            TestSupport::await(m_vm->groups().setGroupName(id, name));
        }
        if (privateComment) {
            TestSupport::await(m_vm->comments().setGroupComment(id, privateComment, true, std::nullopt, false));
        }
        TestSupport::await(m_vm->groups().moveStudents({ m_students.last() }, m_evaluation, m_group));
        return id;
    }
    QStringList groupIds() { return TestSupport::await(m_vm->groups().groupIds(m_evaluation)); }
    // Reads the column directly, so a name cleared to NULL can be told apart from an empty text.
    std::optional<QString> storedName(const QString& id)
    {
        const QVariant v = value(QStringLiteral("SELECT name FROM evaluation_groups WHERE id = ?"), { id });
        return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
    }

    // Shows the view, makes it active because the rename tests depend on the focus, and waits
    // until its first load is over. The checks are EXPECT, as ASSERT cannot be used in a function
    // that returns a value.
    EvaluationDetailView& open()
    {
        EvaluationDetailView::Hooks hooks;
        GradesViewModel* store = m_vm.get();
        // The view does not build the board itself but asks this hook for it. The captured pointer
        // stays good because TearDown drops the view first.
        hooks.groupBoard = [store](const QString& id, const QList<Student>& students, auto onChanged) {
            return new GroupBoardView(*store, id, students, std::move(onChanged));
        };
        m_view = std::make_unique<EvaluationDetailView>(*m_vm, m_evaluation, std::move(hooks), *m_options);
        m_view->resize(900, 600);
        m_view->show();
        m_view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        EXPECT_TRUE(settle());
        return *m_view;
    }
    // The short wait comes first so that work queued by the last action can start; otherwise the
    // view could still look idle from before.
    bool settle()
    {
        QTest::qWait(5);
        return TestSupport::waitUntil([&]() { return m_view->isIdle(); });
    }
    // More than one button can carry this name, so the one on screen is pressed. A failed ASSERT
    // or FAIL in here ends only this helper and not the calling test.
    void pressGroupsToggle()
    {
        for (HoverRevealButton* b :
            m_view->findChildren<HoverRevealButton*>(QStringLiteral("grades.eval.groups-toggle"))) {
            if (b->isVisible()) {
                b->click();
                ASSERT_TRUE(settle());
                return;
            }
        }
        FAIL() << "no groups toggle on screen";
    }
    // Finds the visible widget among those sharing a name, and gives null if none is on screen.
    template <typename T> T* shown(const QString& name)
    {
        for (T* w : m_view->findChildren<T*>(name)) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    // Unlike shown(), this also finds a header that is not visible.
    GroupGradingHeader* header(const QString& id)
    {
        return m_view->findChild<GroupGradingHeader*>(QStringLiteral("grades.eval.group.") + id);
    }
    // Clicking the title replaces it with a field. The wait lasts until that field has the focus,
    // since keys are sent to it next. The result can be null, so callers check it.
    QLineEdit* openRename(const QString& id)
    {
        auto* title = shown<QPushButton>(QStringLiteral("grades.eval.group-name.") + id);
        EXPECT_NE(title, nullptr);
        if (!title) {
            return nullptr;
        }
        title->click();
        QLineEdit* field = nullptr;
        EXPECT_TRUE(TestSupport::waitUntil([&]() {
            field = shown<QLineEdit>(QStringLiteral("grades.eval.group-name-field.") + id);
            return field && field->hasFocus();
        }));
        return field;
    }
    // The title can be a button or another kind of widget, whose text is then read through its
    // property. A title that is not on screen reads as empty.
    QString titleText(const QString& id)
    {
        auto* title = shown<QWidget>(QStringLiteral("grades.eval.group-name.") + id);
        if (auto* button = qobject_cast<QPushButton*>(title)) {
            return button->text();
        }
        return title ? title->property("text").toString() : QString();
    }

    // Keeps the scripted replies in force for the whole test, so that no message box waits for a
    // person.
    MessageBoxes::ScopedAnswers m_answers;
    std::unique_ptr<EvaluationDetailView> m_view;
    QString m_group;
};

TEST_F(EvaluationGroupingTest, LeavingTheModeDeletesBareEmptyGroupsAndAsksAboutTheOthers)
{
    // Three groups without members: one with nothing else to lose, one with a name, and one with a
    // comment. Only the first may go without a question.
    const QString bare = emptyGroup();
    const QString named = emptyGroup(QStringLiteral("Binôme"));
    const QString privately = emptyGroup(std::nullopt, QStringLiteral("Seulement pour moi"));
    open();
    pressGroupsToggle();
    ASSERT_TRUE(m_view->isGroupingMode());

    // "Rester sur le tableau": the bare group is gone, the others stay, the mode too.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    pressGroupsToggle();
    EXPECT_TRUE(MessageBoxes::pendingAnswers() == 0) << "the question was asked";
    EXPECT_EQ(groupIds(), (QStringList { m_group, named, privately }));
    EXPECT_TRUE(m_view->isGroupingMode());

    // "Terminer" again asks again; "Supprimer" deletes them and ends the mode.
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    pressGroupsToggle();
    EXPECT_TRUE(MessageBoxes::pendingAnswers() == 0);
    EXPECT_EQ(groupIds(), QStringList { m_group });
    EXPECT_FALSE(m_view->isGroupingMode());
    // The students were all moved back to m_group, so deleting the empty groups must leave each of
    // them in a group.
    EXPECT_EQ(m_view->state().studentGroupId.size(), m_students.size());
}

// With members in the one group there is nothing to clean up, so the mode ends without a question.
TEST_F(EvaluationGroupingTest, LeavingTheModeWithEveryGroupInUseDeletesNothing)
{
    open();
    pressGroupsToggle();
    ASSERT_TRUE(m_view->isGroupingMode());
    pressGroupsToggle();
    EXPECT_FALSE(m_view->isGroupingMode());
    EXPECT_EQ(groupIds(), QStringList { m_group });
    EXPECT_EQ(MessageBoxes::current(m_view.get()), nullptr) << "nothing to ask";
    EXPECT_NE(header(m_group), nullptr) << "the grid shows the group again";
}

TEST_F(EvaluationGroupingTest, RenamingStoresTheTrimmedCutNameAndOnlyAChange)
{
    TestSupport::await(m_vm->groups().setGroupName(m_group, QStringLiteral("Binôme")));
    open();
    ASSERT_NE(header(m_group), nullptr);
    EXPECT_EQ(titleText(m_group), QStringLiteral("Binôme"));
    // Compared before and after a rename, this shows whether a write was recorded; the stored name
    // alone would look the same after a needless write.
    const auto writes = [&]() { return outbox(QStringLiteral("evaluation_groups"), m_group); };
    const qint64 before = writes();

    // The same name with spaces around it: nothing is written.
    QLineEdit* field = openRename(m_group);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Binôme"));
    field->setText(QStringLiteral("  Binôme  "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(writes(), before);
    EXPECT_EQ(storedName(m_group), QStringLiteral("Binôme"));

    // Escape keeps the old name.
    field = openRename(m_group);
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Autre"));
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(settle());
    EXPECT_EQ(storedName(m_group), QStringLiteral("Binôme"));
    EXPECT_EQ(titleText(m_group), QStringLiteral("Binôme"));

    // Longer than 100 UTF-8 bytes: cut at the last whole character within them.
    field = openRename(m_group);
    ASSERT_NE(field, nullptr);
    // Each of these letters takes two bytes in UTF-8, so the limit of 100 bytes keeps 50 of the
    // 60.
    field->setText(QString(60, QChar(0x00E9))); // 120 bytes
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(storedName(m_group), QString(50, QChar(0x00E9)));

    // A blank name clears it: the title reads "Groupe" and the number again.
    field = openRename(m_group);
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle());
    // A blank name is stored as NULL rather than as spaces, which lets the title fall back to the
    // number.
    EXPECT_EQ(storedName(m_group), std::nullopt);
    EXPECT_EQ(titleText(m_group), QStringLiteral("Groupe 1"));
}

TEST_F(EvaluationGroupingTest, RenamingAGroupDeletedElsewhereSaysSoAndReopensTheField)
{
    open();
    QLineEdit* field = openRename(m_group);
    ASSERT_NE(field, nullptr);
    // Deleted behind the back of the view while the field is open, so the rename is sent for a row
    // that is no longer there.
    exec(QStringLiteral("DELETE FROM evaluation_groups WHERE id = ?"), { m_group }); // another computer
    field->setText(QStringLiteral("Trio"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(
        m_view->failureAlert()->message(), QStringLiteral("Nom du groupe non enregistré : Ce groupe n'existe plus."));
    // Looked up again, because the field that opens after the failure need not be the same widget
    // as before.
    field = shown<QLineEdit>(QStringLiteral("grades.eval.group-name-field.") + m_group);
    ASSERT_NE(field, nullptr) << "the rename field opens again";
    // The text typed is offered again instead of being lost with the failed rename.
    EXPECT_EQ(field->text(), QStringLiteral("Trio"));
}

TEST_F(EvaluationGroupingTest, RemovingAGroupAsksOnlyWhenItIsCommentedAndKeepsTheGrades)
{
    TestSupport::await(m_vm->grading().upsertGrade(m_evaluation, m_students[0], 14, std::nullopt));
    // This takes the second student out of m_group, which keeps the first and the third. The grade
    // above belongs to the first.
    const QString commented = group({ m_students[1] });
    TestSupport::await(m_vm->comments().setGroupComment(commented, QStringLiteral("Bien"), true, std::nullopt, false));
    open();
    // Looks the button up at each use, since the headers can be rebuilt after a group changes.
    const auto removeButton
        = [&](const QString& id) { return shown<QAbstractButton>(QStringLiteral("grades.eval.group-remove.") + id); };

    // A commented group asks first: "Annuler" keeps it, "Supprimer" removes it.
    ASSERT_NE(removeButton(commented), nullptr);
    // The first reply refuses and the second accepts, so the same button is tried with both
    // outcomes.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    removeButton(commented)->click();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(MessageBoxes::pendingAnswers() == 0) << "the question was asked";
    EXPECT_TRUE(groupIds().contains(commented));
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    removeButton(commented)->click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(groupIds().contains(commented));

    // An uncommented group goes at once; its members keep their grades, ungrouped.
    ASSERT_NE(removeButton(m_group), nullptr);
    removeButton(m_group)->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(MessageBoxes::current(m_view.get()), nullptr);
    EXPECT_TRUE(groupIds().isEmpty());
    EXPECT_TRUE(m_view->state().studentGroupId.isEmpty());
    // The grade is checked in the database and, below, in the state of the view, where the score
    // is kept as text.
    EXPECT_EQ(value(QStringLiteral("SELECT score FROM grades WHERE student_id = ?"), { m_students[0] }).toDouble(), 14);
    EXPECT_EQ(m_view->state().scores.value(m_students[0]), QStringLiteral("14"));
}

} // namespace

namespace {

// The colour a group's tint gives a pixel of `ground`.
QColor tinted(const QColor& ground, const QColor& colour)
{
    // Painting the tint instead of computing it gives the same rounding as a real blend. At an
    // opacity of 0.1, a ground channel of 255 under a colour channel of 55 gives 255 × 0.9 + 55 ×
    // 0.1 = 235.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(ground);
    QPainter painter(&pixel);
    painter.fillRect(QRect(0, 0, 1, 1), Colours::withOpacity(colour, 0.1));
    painter.end();
    return pixel.pixelColor(0, 0);
}

// Group 1 and group 2 wear the same colour on the board, in their sheet header and
// behind their rows in the grid.
TEST_F(EvaluationGroupingTest, TheBoardAndTheSheetGiveEachGroupTheSameColour)
{
    // Takes the third student out of any group, then gives that student a second group, so that
    // there are two colours to compare.
    TestSupport::await(m_vm->groups().moveStudents({ m_students[2] }, m_evaluation, std::nullopt));
    const QString second = group({ m_students[2] });
    open();
    QImage grid(m_view->grid()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    m_view->grid()->viewport()->render(&grid);
    const QColor ground = m_view->grid()->viewport()->palette().color(QPalette::Base);
    QHash<QString, QColor> sheet;
    for (const QString& id : { m_group, second }) {
        ASSERT_NE(header(id), nullptr);
        sheet.insert(id, header(id)->inputs().colour);
        // Both groups have members here, which first() relies on, as it may not be called on an
        // empty list.
        const QString member = m_view->state().groupMembers.value(id).first();
        const QRect row
            = m_view->grid()->visualRect(m_view->gridModel()->index(m_view->gridModel()->rowOfStudent(member), 0));
        const QColor behind = grid.pixelColor(row.left() + 11, row.center().y());
        const QColor expected = tinted(ground, sheet.value(id));
        // A difference of 2 per channel is allowed, because blending rounds to whole values.
        EXPECT_NEAR(behind.red(), expected.red(), 2) << id.toStdString();
        EXPECT_NEAR(behind.green(), expected.green(), 2);
        EXPECT_NEAR(behind.blue(), expected.blue(), 2);
    }
    // Without this, one colour used for both groups would pass the other comparisons.
    EXPECT_NE(sheet.value(m_group), sheet.value(second));

    pressGroupsToggle();
    for (const QString& id : { m_group, second }) {
        QWidget* well = nullptr;
        ASSERT_TRUE(TestSupport::waitUntil([&]() {
            // The board is built after the toggle, so its groups are waited for instead of being
            // expected at once.
            well = m_view->findChild<QWidget*>(QStringLiteral("grades.board.group.") + id);
            return well != nullptr;
        }));
        QWidget* head = nullptr;
        // The coloured head has no name to search for. It is taken as the first direct child that
        // fills its own background, and the Window role of its palette is the colour it fills
        // with. It wears the full colour, not the tint seen behind the rows.
        for (QWidget* child : well->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child->autoFillBackground()) {
                head = child;
                break;
            }
        }
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->palette().color(QPalette::Window), sheet.value(id)) << id.toStdString();
    }
}

} // namespace
