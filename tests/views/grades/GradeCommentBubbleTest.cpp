/*
 * Tests the comment bubble of a grade, first through its static look functions and then as a live
 * widget driven by mouse and keyboard. The widget tests build a bubble in a small window, open its
 * popover and find the fields inside by object name. Saving goes to recordSave, which notes each
 * call in a Saves record and can be told to fail, so the tests can count what was committed. They
 * cover the reading and editing faces, the ways an edit ends, a failed save and the popover's
 * placement.
 */
#include <gtest/gtest.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "support/TestSupport.h"
#include "views/grades/GradeCommentBubble.h"
#include "views/widgets/MessageBoxes.h"

namespace {

QB_DECLARE_ERROR(BubbleTestError, AppError)

struct Saves
{
    // Text and private flag of each save, in call order.
    QList<QPair<QString, bool>> calls;
    // While set, a save is still recorded and then throws an error with this text.
    std::optional<QString> failWith;
};

// A coroutine keeps its parameters in its own frame, so the text is taken by value and stays valid
// across a suspension. Only the pointer is copied for saves, so the record must outlive the task.
// An exception thrown here is held by the task and reaches whoever awaits it.
QCoro::Task<> recordSave(Saves* saves, QString text, bool isPrivate)
{
    saves->calls.append({ text, isPrivate });
    if (saves->failWith) {
        throw BubbleTestError(*saves->failWith);
    }
    co_return;
}

const QString kBlocked = QStringLiteral("Saisissez d'abord une note : le commentaire est enregistré avec elle.");

// Builds the inputs for one student key. The prefix and key set here form the object names that
// inPopover() searches for, so they must change together. When both comments exist the private one
// is the text to edit, and the private flag is on exactly when there is a private text.
GradeCommentBubble::Inputs inputsWith(std::optional<QString> shared,
    std::optional<QString> privateText,
    bool editable,
    std::optional<QString> blocked = std::nullopt)
{
    GradeCommentBubble::Inputs inputs;
    inputs.idPrefix = QStringLiteral("grades.eval.comment");
    inputs.idKey = QStringLiteral("s1");
    inputs.shared = shared;
    inputs.privateText = privateText;
    inputs.editText = privateText.value_or(shared.value_or(QString()));
    inputs.editPrivate = privateText.has_value();
    inputs.isEditable = editable;
    inputs.blockedReason = blocked;
    return inputs;
}

// One set of inputs and the look it must give; opacity is the value expected when the second
// argument of opacityFor is false.
struct LookCase
{
    const char* name;
    GradeCommentBubble::Inputs inputs;
    bool drawn;
    const char* symbol;
    QString toolTip;
    double opacity;
};

class GradeCommentBubbleLook : public ::testing::TestWithParam<LookCase>
{
};

// These functions need the inputs alone, so no window is created. With the flag of opacityFor set,
// the opacity is 1 whatever the comments are.
TEST_P(GradeCommentBubbleLook, FollowsTheComments)
{
    const LookCase& c = GetParam();
    EXPECT_EQ(GradeCommentBubble::isDrawn(c.inputs), c.drawn) << c.name;
    EXPECT_EQ(GradeCommentBubble::symbolFor(c.inputs), QString::fromLatin1(c.symbol)) << c.name;
    EXPECT_EQ(GradeCommentBubble::toolTipFor(c.inputs), c.toolTip) << c.name;
    EXPECT_DOUBLE_EQ(GradeCommentBubble::opacityFor(c.inputs, false), c.opacity) << c.name;
    EXPECT_DOUBLE_EQ(GradeCommentBubble::opacityFor(c.inputs, true), 1.0) << c.name;
}

// An empty bubble is drawn only when it is editable, and then at 0.01, almost invisible until the
// flag raises it. A blocked reason replaces the invitation to add a comment as the tool tip. With
// two comments the private one comes first, joined to the shared one by a bar.
INSTANTIATE_TEST_SUITE_P(Looks,
    GradeCommentBubbleLook,
    ::testing::Values(
        LookCase { "read only empty", inputsWith({}, {}, false, kBlocked), false, "bubble.left", kBlocked, 0.01 },
        LookCase { "blocked", inputsWith({}, {}, true, kBlocked), true, "bubble.left", kBlocked, 0.01 },
        LookCase { "empty editable", inputsWith({}, {}, true), true, "bubble.left", "Ajouter un commentaire", 0.01 },
        LookCase { "shared", inputsWith(QStringLiteral("Bien"), {}, false), true, "text.bubble.fill", "Bien", 1.0 },
        LookCase {
            "private", inputsWith({}, QStringLiteral("À suivre"), true), true, "text.bubble.fill", "À suivre", 1.0 },
        LookCase { "both",
            inputsWith(QStringLiteral("Bien"), QStringLiteral("À suivre"), true),
            true,
            "text.bubble.fill",
            "À suivre | Bien",
            1.0 }),
    [](const ::testing::TestParamInfo<LookCase>& info) {
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

class GradeCommentBubbleTest : public ::testing::Test
{
protected:
    // The line edit gives the tests somewhere outside the bubble to click that can also take the
    // focus.
    GradeCommentBubbleTest()
    {
        m_window.resize(500, 400);
        auto* column = new QVBoxLayout(&m_window);
        m_outside = new QLineEdit(&m_window);
        column->addWidget(m_outside);
        m_column = column;
    }

    // Adds a bubble to the window, which owns it as its parent, and waits for activation, because
    // key events and focus checks depend on an active window.
    GradeCommentBubble* make(const GradeCommentBubble::Inputs& inputs)
    {
        auto* bubble = new GradeCommentBubble(
            inputs,
            [this](QString text, bool isPrivate) { return recordSave(&m_saves, std::move(text), isPrivate); },
            &m_window);
        m_column->addWidget(bubble);
        m_column->addStretch(1);
        m_window.show();
        m_window.activateWindow();
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
        return bubble;
    }

    // Finds a popover widget by its full name, for example "grades.eval.comment-field.s1". It
    // returns null when there is no popover, no such widget, or a widget that is hidden within it,
    // so a field kept on the face not being shown counts as absent.
    template <typename T> T* inPopover(GradeCommentBubble* bubble, const QString& suffix) const
    {
        QFrame* popover = bubble->popover();
        if (!popover) {
            return nullptr;
        }
        T* found = popover->findChild<T*>(QStringLiteral("grades.eval.comment") + suffix + QStringLiteral(".s1"));
        return found && found->isVisibleTo(popover) ? found : nullptr;
    }

    // Waits until the editor is both visible and focused, so keys are not typed before it is
    // ready. On a timeout the result may be null, which is why callers assert on it before typing.
    QPlainTextEdit* focusedField(GradeCommentBubble* bubble)
    {
        QPlainTextEdit* field = nullptr;
        EXPECT_TRUE(TestSupport::waitUntil([&]() {
            field = inPopover<QPlainTextEdit>(bubble, QStringLiteral("-field"));
            return field && field->hasFocus();
        }));
        return field;
    }

    MessageBoxes::ScopedAnswers m_answers;
    QWidget m_window;
    QVBoxLayout* m_column = nullptr;
    QLineEdit* m_outside = nullptr;
    Saves m_saves;
};

TEST_F(GradeCommentBubbleTest, ABlockedBubbleExplainsAndOffersNoEditor)
{
    GradeCommentBubble* bubble = make(inputsWith({}, {}, true, kBlocked));
    QTest::mouseClick(bubble, Qt::LeftButton);
    ASSERT_TRUE(bubble->isPopoverShown());
    auto* reason = inPopover<QLabel>(bubble, QStringLiteral("-blocked"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), kBlocked);
    // The field must not be visible even though the inputs are editable: the blocked reason takes
    // precedence.
    EXPECT_EQ(inPopover<QPlainTextEdit>(bubble, QStringLiteral("-field")), nullptr);
    EXPECT_FALSE(bubble->isEditing());
}

TEST_F(GradeCommentBubbleTest, AnEmptyWritableBubbleOpensOnTheEditor)
{
    GradeCommentBubble* bubble = make(inputsWith({}, {}, true));
    QSignalSpy ended(bubble, &GradeCommentBubble::ended);
    QTest::mouseClick(bubble, Qt::LeftButton);
    QPlainTextEdit* field = focusedField(bubble);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(bubble->isEditing());
    QTest::keyClicks(field, QStringLiteral("Bon travail"));
    // Return commits the draft and closes the popover; it does not add a line break to the text.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !bubble->isPopoverShown(); }));
    ASSERT_EQ(m_saves.calls.size(), 1);
    EXPECT_EQ(m_saves.calls[0].first, QStringLiteral("Bon travail"));
    // With no private comment to start from, the new one is saved as shared.
    EXPECT_FALSE(m_saves.calls[0].second);
    EXPECT_EQ(ended.count(), 1);
}

// Inputs with at least one comment, and what the reading face must show for them. firstBlock is
// the private text if there is one, otherwise the shared text.
struct ReadCase
{
    const char* name;
    GradeCommentBubble::Inputs inputs;
    QString firstBlock; // text of "-line"
    // Filled only when both comments exist; a shared comment on its own takes the first block.
    std::optional<QString> sharedBlock; // text of "-line-shared"
    bool offersEdit;
};

class GradeCommentBubbleReading : public GradeCommentBubbleTest, public ::testing::WithParamInterface<ReadCase>
{
};

// Opens on the reading face and checks its labels. Where an edit button is offered, it goes on to
// the editor through the keyboard and checks that the editor starts from the right text with the
// right private setting.
TEST_P(GradeCommentBubbleReading, ShowsTheCommentsThenModifierEditsTheRightOne)
{
    const ReadCase& c = GetParam();
    GradeCommentBubble* bubble = make(c.inputs);
    QTest::mouseClick(bubble, Qt::LeftButton);
    ASSERT_TRUE(bubble->isPopoverShown());
    EXPECT_FALSE(bubble->isEditing());
    auto* first = inPopover<QLabel>(bubble, QStringLiteral("-line"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), c.firstBlock);
    // Plain text keeps a comment such as "<b>Bien</b>" as typed, so markup in it is never
    // rendered.
    EXPECT_EQ(first->textFormat(), Qt::PlainText);
    auto* shared = inPopover<QLabel>(bubble, QStringLiteral("-line-shared"));
    EXPECT_EQ(shared != nullptr, c.sharedBlock.has_value());
    if (shared && c.sharedBlock) {
        EXPECT_EQ(shared->text(), *c.sharedBlock);
    }
    auto* edit = inPopover<QPushButton>(bubble, QStringLiteral("-edit"));
    ASSERT_EQ(edit != nullptr, c.offersEdit) << c.name;
    // Without a button there is no editor to reach, so a read-only case ends here.
    if (!edit) {
        return;
    }
    // Return in the reading face acts as "Modifier".
    QTest::keyClick(bubble->popover(), Qt::Key_Return);
    QPlainTextEdit* field = focusedField(bubble);
    ASSERT_NE(field, nullptr);
    // When both comments exist this is the private "À suivre", and the box below is checked.
    EXPECT_EQ(field->toPlainText(), c.inputs.editText);
    auto* keep = inPopover<QCheckBox>(bubble, QStringLiteral("-private"));
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->isChecked(), c.inputs.privateText.has_value());
}

INSTANTIATE_TEST_SUITE_P(Reading,
    GradeCommentBubbleReading,
    ::testing::Values(
        ReadCase { "shared only", inputsWith(QStringLiteral("Bien"), {}, true), "Bien", std::nullopt, true },
        ReadCase { "both",
            inputsWith(QStringLiteral("Bien"), QStringLiteral("À suivre"), true),
            "À suivre",
            QStringLiteral("Bien"),
            true },
        ReadCase {
            "read only", inputsWith(QStringLiteral("<b>Bien</b>"), {}, false), "<b>Bien</b>", std::nullopt, false }),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

TEST_F(GradeCommentBubbleTest, AClickOutsideCommitsTheDraftAndEndsOnce)
{
    GradeCommentBubble* bubble = make(inputsWith(QStringLiteral("Bien"), {}, true));
    QSignalSpy ended(bubble, &GradeCommentBubble::ended);
    QSignalSpy editing(bubble, &GradeCommentBubble::editingChanged);
    QTest::mouseClick(bubble, Qt::LeftButton);
    QTest::mouseClick(inPopover<QPushButton>(bubble, QStringLiteral("-edit")), Qt::LeftButton);
    QPlainTextEdit* field = focusedField(bubble);
    ASSERT_NE(field, nullptr);
    // The keys land after the existing text, giving "Bien et constant", so the editor has to open
    // with its cursor at the end.
    QTest::keyClicks(field, QStringLiteral(" et constant"));

    QTest::mouseClick(m_outside, Qt::LeftButton);
    // Waits for the closing and the save together, since either may happen after the click has
    // been handled.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !bubble->isPopoverShown() && !m_saves.calls.isEmpty(); }));
    ASSERT_EQ(m_saves.calls.size(), 1);
    EXPECT_EQ(m_saves.calls[0].first, QStringLiteral("Bien et constant"));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(bubble->isEditing());
    // One change when editing starts and one when it stops; the last must carry false.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return editing.count() == 2; }));
    EXPECT_FALSE(editing.last()[0].toBool());

    // The next click on a bubble with comments opens on the reading face.
    QTest::mouseClick(bubble, Qt::LeftButton);
    EXPECT_TRUE(bubble->isPopoverShown());
    EXPECT_FALSE(bubble->isEditing());
    EXPECT_NE(inPopover<QLabel>(bubble, QStringLiteral("-line")), nullptr);
}

// The popover is already hidden when the save fails, so the bubble has to open it again with the
// draft intact. Otherwise the typed text would be lost.
TEST_F(GradeCommentBubbleTest, ADismissalWhoseSaveFailsShowsTheDraftAgain)
{
    GradeCommentBubble* bubble = make(inputsWith({}, {}, true));
    QTest::mouseClick(bubble, Qt::LeftButton);
    QPlainTextEdit* field = focusedField(bubble);
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Absent"));
    // Set before the popover is hidden, because hiding is what triggers the save.
    m_saves.failWith = QStringLiteral("Saisissez d'abord une note.");
    bubble->popover()->hide(); // the platform dismissing the popover
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return bubble->isPopoverShown(); }));
    auto* again = inPopover<QPlainTextEdit>(bubble, QStringLiteral("-field"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->toPlainText(), QStringLiteral("Absent"));
    auto* line = bubble->popover()->findChild<GradeCommentLine*>();
    ASSERT_NE(line, nullptr);
    // The error's own text follows a fixed lead-in, and a message box on the line reports the
    // failure as well.
    EXPECT_EQ(line->failure(), QStringLiteral("Commentaire non enregistré : Saisissez d'abord une note."));
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return MessageBoxes::current(line) != nullptr; }));
}

// startEditing is acted on when it goes from false to true, not while it stays true. Otherwise
// each refresh of the inputs would reopen an editor the user has just closed.
TEST_F(GradeCommentBubbleTest, ARequestOpensTheEditorOncePerChange)
{
    GradeCommentBubble::Inputs inputs = inputsWith({}, {}, true);
    GradeCommentBubble* bubble = make(inputs);
    QSignalSpy ended(bubble, &GradeCommentBubble::ended);
    inputs.startEditing = true;
    bubble->setInputs(inputs);
    QPlainTextEdit* field = focusedField(bubble);
    ASSERT_NE(field, nullptr);
    // Escape closes the editor without saving, yet ended is still emitted once.
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !bubble->isPopoverShown(); }));
    EXPECT_EQ(ended.count(), 1);
    bubble->setInputs(inputs); // still requested: stays closed
    EXPECT_FALSE(bubble->isPopoverShown());
    // Dropping the flag arms it again, so raising it afterwards counts as a new request.
    inputs.startEditing = false;
    bubble->setInputs(inputs);
    inputs.startEditing = true;
    bubble->setInputs(inputs);
    EXPECT_TRUE(bubble->isPopoverShown());
    EXPECT_TRUE(m_saves.calls.isEmpty());
}

// Hiding the whole window must not lose a draft: the open editor is saved once and its popover
// closes too.
TEST_F(GradeCommentBubbleTest, HidingTheWindowCommitsAnOpenEditor)
{
    GradeCommentBubble* bubble = make(inputsWith({}, {}, true));
    QTest::mouseClick(bubble, Qt::LeftButton);
    QPlainTextEdit* field = focusedField(bubble);
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Retard"));
    m_window.hide();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_saves.calls.size() == 1; }));
    EXPECT_EQ(m_saves.calls[0].first, QStringLiteral("Retard"));
    EXPECT_FALSE(bubble->isPopoverShown());
}

} // namespace

namespace {

// A bubble at its window's right edge opens its popover leftwards, inside the window.
TEST(GradeCommentBubblePlaceTest, ThePopoverStaysInsideItsWindow)
{
    MessageBoxes::ScopedAnswers answers;
    // Declared before the window, so it is destroyed after it. The bubble's callback refers to
    // this record and the window owns the bubble.
    Saves saves;
    QWidget window;
    // The bubble sits at the right edge of a 440 pixel wide window, where a popover opening to the
    // right would pass that edge.
    window.setGeometry(20, 120, 440, 360);
    auto* row = new QHBoxLayout(&window);
    row->addStretch(1);
    auto* bubble = new GradeCommentBubble(
        inputsWith(QStringLiteral("Un commentaire partagé assez long pour une bulle large"), {}, true),
        [&saves](QString text, bool isPrivate) { return recordSave(&saves, std::move(text), isPrivate); },
        &window);
    row->addWidget(bubble, 0, Qt::AlignRight | Qt::AlignVCenter);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(bubble, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return bubble->isPopoverShown(); }));
    // Put into screen coordinates, to match the frame geometry of the popover, which is compared
    // with it below.
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QRect popover = bubble->popover()->frameGeometry();
    // A popover wider than the window could not fit on both sides, so the two checks below would
    // mean nothing.
    ASSERT_LT(popover.width(), inside.width());
    EXPECT_LE(popover.right(), inside.right()) << popover.right() << " past " << inside.right();
    EXPECT_GE(popover.left(), inside.left());
    // Closes the popover while the window, the bubble and the record still exist.
    bubble->popover()->hide();
}

} // namespace
