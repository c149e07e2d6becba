/*
 * Drives a GradeCommentLine in a real window with clicks and key presses, then checks what it
 * shows, what it asks to save and which signals it sends. A coroutine that notes its calls stands
 * in for the real save, and a test sets its delay or failure before triggering the save. The
 * shared fixture holds the window, the recorder and a second field that can take the focus. A test
 * fills the inputs, builds the line from them and, where it edits, waits for the field's focus
 * before typing. Saves and focus changes may finish later, so their results are awaited.
 */
#include <gtest/gtest.h>

#include <optional>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "support/TestSupport.h"
#include "views/style/Colours.h"
#include "views/widgets/GradeCommentLine.h"
#include "views/widgets/MessageBoxes.h"

namespace {

QB_DECLARE_ERROR(CommentTestError, AppError)

struct SaveCall
{
    QString text;
    bool isPrivate = false;
};

// Both the script and the log of the fake save: a test sets failWith and delayMs, then reads
// calls. A failure set here stays in force for later saves until it is reset.
struct SaveRecorder
{
    QList<SaveCall> calls;
    std::optional<QString> failWith;
    int delayMs = 0;
};

// The text is taken by value because the coroutine may suspend, and its frame must then own the
// string. The recorder is only pointed to, so it has to outlive a save that is still waiting.
QCoro::Task<> recordSave(SaveRecorder* recorder, QString text, bool isPrivate)
{
    // Noted before the delay and the failure, so a save that is pending or that fails still counts
    // as a call.
    recorder->calls.append({ text, isPrivate });
    if (recorder->delayMs > 0) {
        // The timer lives in the coroutine's frame and so survives the suspension. With a delay of
        // 0 this block is skipped and the save ends without suspending.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(recorder->delayMs);
        co_await timer;
    }
    if (recorder->failWith) {
        // The task carries the exception to whoever awaits it, which is how the line under test
        // learns the reason.
        throw CommentTestError(*recorder->failWith);
    }
}

const QString kPrefix = QStringLiteral("grades.eval.comment");
const QString kKey = QStringLiteral("s1");

// Builds the object name of one part of the line: "-add" gives "grades.eval.comment-add.s1". It
// matches only because make() passes the same prefix and key to the line.
QString idOf(const QString& suffix)
{
    return kPrefix + suffix + QStringLiteral(".") + kKey;
}

class GradeCommentLineTest : public ::testing::Test
{
protected:
    GradeCommentLineTest()
    {
        // Narrow on purpose for the folding test, whose 241-character comment must not fit on one
        // line at this width.
        m_window.resize(360, 200);
        auto* column = new QVBoxLayout(&m_window);
        m_other = new QLineEdit(&m_window);
        m_other->setObjectName(QStringLiteral("other"));
        column->addWidget(m_other);
        m_column = column;
    }

    // Adds the line below the other field and returns it once the window is active. The caller's
    // idPrefix and idKey are overwritten, so idOf() finds the parts whatever the test filled in.
    // The window becomes the line's parent and deletes it.
    GradeCommentLine* make(GradeCommentLine::Inputs inputs)
    {
        inputs.idPrefix = kPrefix;
        inputs.idKey = kKey;
        auto* line = new GradeCommentLine(
            inputs,
            [this](QString text, bool isPrivate) { return recordSave(&m_saves, std::move(text), isPrivate); },
            &m_window);
        m_column->addWidget(line);
        m_window.show();
        m_window.activateWindow();
        // A widget has the focus only in the active window, so each later hasFocus() check depends
        // on this wait. EXPECT is used because ASSERT cannot return from a function that has a
        // result.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m_window));
        return line;
    }

    // Opens the editor from the add link or the pencil and waits for the field's focus.
    QPlainTextEdit* startEditing(GradeCommentLine* line)
    {
        auto* opener = m_window.findChild<QPushButton*>(idOf(QStringLiteral("-add")));
        // The add link may exist while hidden, so finding it is not enough: when it is not
        // visible, the comment already has text and the pencil is the way in.
        if (!opener || !opener->isVisible()) {
            opener = m_window.findChild<QPushButton*>(idOf(QStringLiteral("-edit")));
        }
        EXPECT_NE(opener, nullptr);
        QTest::mouseClick(opener, Qt::LeftButton);
        auto* field = m_window.findChild<QPlainTextEdit*>(idOf(QStringLiteral("-field")));
        EXPECT_TRUE(TestSupport::waitUntil([&]() { return field && field->hasFocus(); }));
        EXPECT_TRUE(line->isEditing());
        return field;
    }

    // A part that does not exist counts as not shown. Opacity plays no role, so a control faded to
    // 0.01 is still shown.
    bool shown(const QString& suffix) const
    {
        const QWidget* widget = m_window.findChild<QWidget*>(idOf(suffix));
        return widget && widget->isVisibleTo(&m_window);
    }

    // Declared before the window, so it is in place first and is destroyed after the window and
    // its children.
    MessageBoxes::ScopedAnswers m_answers;
    QWidget m_window;
    QVBoxLayout* m_column = nullptr;
    QLineEdit* m_other = nullptr;
    SaveRecorder m_saves;
};

// One set of inputs and the exact parts it must show. controlOpacity is ignored when neither
// "-add" nor "-edit" is listed.
struct FaceCase
{
    const char* name;
    QString text;
    bool isPrivate;
    bool isEditable;
    bool rowHovered;
    QStringList visible; // suffixes shown
    double controlOpacity; // of the add link or the pencil, when shown
};

class GradeCommentLineFaces : public GradeCommentLineTest, public ::testing::WithParamInterface<FaceCase>
{
};

TEST_P(GradeCommentLineFaces, ShowsTheFaceOfItsInputs)
{
    const FaceCase& c = GetParam();
    GradeCommentLine::Inputs inputs;
    inputs.text = c.text;
    inputs.isPrivate = c.isPrivate;
    inputs.isEditable = c.isEditable;
    inputs.rowHovered = c.rowHovered;
    make(inputs);
    const QStringList all { "-lock", "-line", "-edit", "-add", "-field", "-private", "-bytes", "-hint" };
    // Goes through all the suffixes, not just the expected ones, so a part that shows when it
    // should not also fails.
    for (const QString& suffix : all) {
        EXPECT_EQ(shown(suffix), c.visible.contains(suffix)) << c.name << " " << suffix.toStdString();
    }
    for (const QString& suffix : { QStringLiteral("-add"), QStringLiteral("-edit") }) {
        if (c.visible.contains(suffix)) {
            auto* effect
                = qobject_cast<QGraphicsOpacityEffect*>(m_window.findChild<QWidget*>(idOf(suffix))->graphicsEffect());
            ASSERT_NE(effect, nullptr);
            EXPECT_DOUBLE_EQ(effect->opacity(), c.controlOpacity) << c.name;
        }
    }
}

// Hovering changes only the opacity, from 0.01 to 1.0, and never which parts are there. Without
// isEditable there is no control at all, even on a hovered row.
INSTANTIATE_TEST_SUITE_P(Faces,
    GradeCommentLineFaces,
    ::testing::Values(FaceCase { "nothing", "", false, false, true, {}, 1.0 },
        FaceCase { "add faint", "", false, true, false, { "-add" }, 0.01 },
        FaceCase { "add hovered", "", false, true, true, { "-add" }, 1.0 },
        FaceCase { "read only text", "Bon travail", false, false, true, { "-line" }, 1.0 },
        FaceCase { "private editable", "À revoir", true, true, false, { "-lock", "-line", "-edit" }, 0.01 },
        FaceCase { "shared editable hovered", "Bien", false, true, true, { "-line", "-edit" }, 1.0 }),
    [](const ::testing::TestParamInfo<FaceCase>& info) {
        // Test names may hold only letters, digits and underscores, so "add faint" becomes
        // "add_faint".
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

// What the comment holds at first, what the user does to it, and the one save that must follow, if
// there is one.
struct CommitCase
{
    const char* name;
    QString editText;
    bool editPrivate;
    QString typed; // replaces the whole draft; "=" keeps it
    bool togglePrivate;
    std::optional<SaveCall> expected; // none: nothing is written
};

class GradeCommentLineCommits : public GradeCommentLineTest, public ::testing::WithParamInterface<CommitCase>
{
};

TEST_P(GradeCommentLineCommits, ReturnWritesOnlyARealChange)
{
    const CommitCase& c = GetParam();
    GradeCommentLine::Inputs inputs;
    inputs.text = c.editText;
    inputs.isPrivate = c.editPrivate;
    inputs.editText = c.editText;
    inputs.editPrivate = c.editPrivate;
    inputs.isEditable = true;
    inputs.rowHovered = true;
    GradeCommentLine* line = make(inputs);
    QSignalSpy ended(line, &GradeCommentLine::ended);
    QPlainTextEdit* field = startEditing(line);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), c.editText);
    if (c.typed != QStringLiteral("=")) {
        // Typing goes in at the cursor, so the old draft is removed first. An empty typed string
        // therefore leaves the field cleared.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, c.typed);
    }
    if (c.togglePrivate) {
        QTest::mouseClick(m_window.findChild<QCheckBox*>(idOf(QStringLiteral("-private"))), Qt::LeftButton);
        EXPECT_TRUE(field->hasFocus()) << "the checkbox keeps the focus in the field";
        EXPECT_TRUE(line->isEditing());
        EXPECT_TRUE(m_saves.calls.isEmpty()) << "the checkbox alone saves nothing";
    }
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !line->isEditing(); })) << c.name;
    // Editing ends once whether or not something was written; only the save depends on a real
    // change.
    EXPECT_EQ(ended.count(), 1);
    if (!c.expected) {
        EXPECT_TRUE(m_saves.calls.isEmpty()) << c.name;
        return;
    }
    ASSERT_EQ(m_saves.calls.size(), 1) << c.name;
    EXPECT_EQ(m_saves.calls[0].text, c.expected->text) << c.name;
    EXPECT_EQ(m_saves.calls[0].isPrivate, c.expected->isPrivate) << c.name;
}

// Outer spaces are ignored when deciding whether the text changed, but kept when it is saved: "
// Bien  " over "Bien" writes nothing, while " Bien vu " over an empty comment is written with its
// spaces. A changed private flag is enough for a save, and so is clearing the text.
INSTANTIATE_TEST_SUITE_P(Commits,
    GradeCommentLineCommits,
    ::testing::Values(CommitCase { "blank on empty", "", false, "   ", false, std::nullopt },
        CommitCase { "spaces around unchanged", "Bien", false, "  Bien  ", false, std::nullopt },
        CommitCase { "untouched", "Bien", true, "=", false, std::nullopt },
        CommitCase { "private flag alone", "Bien", false, "=", true, SaveCall { "Bien", true } },
        CommitCase { "cleared", "Bien", false, "", false, SaveCall { "", false } },
        CommitCase { "new text as typed", "", false, " Bien vu ", false, SaveCall { " Bien vu ", false } }),
    [](const ::testing::TestParamInfo<CommitCase>& info) {
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

TEST_F(GradeCommentLineTest, LosingTheFocusCommitsOnceEvenWhileTheSaveRuns)
{
    GradeCommentLine::Inputs inputs;
    inputs.isEditable = true;
    GradeCommentLine* line = make(inputs);
    QSignalSpy editing(line, &GradeCommentLine::editingChanged);
    QPlainTextEdit* field = startEditing(line);
    QTest::keyClicks(field, QStringLiteral("Absent au TP"));
    // Keeps the save running for 100 ms, so that the focus leaves the field while it is still
    // pending.
    m_saves.delayMs = 100;
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(line->isSaving());
    m_other->setFocus(Qt::MouseFocusReason); // the loss of focus right after Return
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !line->isEditing(); }));
    ASSERT_EQ(m_saves.calls.size(), 1);
    EXPECT_EQ(m_saves.calls[0].text, QStringLiteral("Absent au TP"));
    // One signal as the editor opens and one as it closes; the loss of focus in between must add
    // none.
    ASSERT_EQ(editing.count(), 2);
    EXPECT_EQ(editing[0][0].toBool(), true);
    EXPECT_EQ(editing[1][0].toBool(), false);

    // Focus moving elsewhere alone also commits.
    m_saves.delayMs = 0;
    // The line's inputs were not renewed after the first save and still hold an empty editText, so
    // the draft starts blank and the second save gets "Autre" alone.
    field = startEditing(line);
    QTest::keyClicks(field, QStringLiteral("Autre"));
    QTest::mouseClick(m_other, Qt::LeftButton);
    // Asks for the focus directly, so the move does not depend on the click alone having caused
    // it.
    m_other->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_saves.calls.size() == 2 && !line->isEditing(); }));
    EXPECT_EQ(m_saves.calls[1].text, QStringLiteral("Autre"));
}

TEST_F(GradeCommentLineTest, EscapeEndsWithoutSaving)
{
    GradeCommentLine::Inputs inputs;
    inputs.text = QStringLiteral("Bien");
    inputs.editText = QStringLiteral("Bien");
    inputs.isEditable = true;
    GradeCommentLine* line = make(inputs);
    QSignalSpy ended(line, &GradeCommentLine::ended);
    QPlainTextEdit* field = startEditing(line);
    QTest::keyClicks(field, QStringLiteral(" et plus"));
    QTest::keyClick(field, Qt::Key_Escape);
    // Checked without waiting: Escape has no save to wait for and ends the editing at once.
    EXPECT_FALSE(line->isEditing());
    EXPECT_EQ(ended.count(), 1);
    // The focus leaves after Escape, which would commit if the editor were still open. The short
    // wait gives a late save time to show up.
    m_other->setFocus(Qt::MouseFocusReason);
    QTest::qWait(20);
    EXPECT_TRUE(m_saves.calls.isEmpty());
    EXPECT_TRUE(shown(QStringLiteral("-line")));
}

TEST_F(GradeCommentLineTest, AFailedSaveKeepsTheDraftAndShowsTheReason)
{
    GradeCommentLine::Inputs inputs;
    inputs.isEditable = true;
    GradeCommentLine* line = make(inputs);
    QSignalSpy ended(line, &GradeCommentLine::ended);
    QPlainTextEdit* field = startEditing(line);
    QTest::keyClicks(field, QStringLiteral("Bonne progression"));
    m_saves.failWith = QStringLiteral("Saisissez d'abord une note.");
    QTest::keyClick(field, Qt::Key_Return);
    // The failure reaches the line through the awaited task, so it is polled for rather than read
    // right after the key press.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return line->failure().has_value(); }));
    EXPECT_EQ(*line->failure(), QStringLiteral("Commentaire non enregistré : Saisissez d'abord une note."));
    EXPECT_TRUE(line->isEditing());
    EXPECT_EQ(line->draft(), QStringLiteral("Bonne progression"));
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(m_saves.calls.size(), 1) << "the alert taking the focus starts no second save";

    // Once the alert is gone the focus is back in the field and a retry saves.
    QMessageBox* box = MessageBoxes::current(line);
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !line->failure() && field->hasFocus(); }));
    // Without this reset the retry would fail as well. The count of 2 below includes the failed
    // attempt.
    m_saves.failWith.reset();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !line->isEditing(); }));
    EXPECT_EQ(m_saves.calls.size(), 2);
}

struct BytesCase
{
    const char* name;
    QString pasted;
    int bytesKept;
    bool counterShown;
    bool red;
};

class GradeCommentLineBytes : public GradeCommentLineTest, public ::testing::WithParamInterface<BytesCase>
{
};

TEST_P(GradeCommentLineBytes, KeepsTheDraftWithinTheLimit)
{
    const BytesCase& c = GetParam();
    GradeCommentLine::Inputs inputs;
    inputs.isEditable = true;
    GradeCommentLine* line = make(inputs);
    QPlainTextEdit* field = startEditing(line);
    // Inserts the text in one go, as a paste does, so the limit must hold without any key press.
    field->insertPlainText(c.pasted);
    // The limit counts UTF-8 bytes, not characters, so an accented letter weighs more than a plain
    // one.
    EXPECT_EQ(line->draft().toUtf8().size(), c.bytesKept) << c.name;
    EXPECT_TRUE(c.pasted.startsWith(line->draft())) << "cut at a character boundary";
    EXPECT_EQ(shown(QStringLiteral("-bytes")), c.counterShown) << c.name;
    if (c.counterShown) {
        auto* counter = m_window.findChild<QLabel*>(idOf(QStringLiteral("-bytes")));
        EXPECT_EQ(counter->text(), QStringLiteral("%1 / 1000").arg(c.bytesKept));
        const QColor red = Colours::named(Colours::Named::Red, counter->palette());
        EXPECT_EQ(counter->palette().color(QPalette::WindowText) == red, c.red) << c.name;
    }
}

// The counter appears at 900 bytes and turns red at 1000. In the last case each é takes 2 bytes:
// the "a" and 499 of them make 999, and one more would make 1001, so the draft stops at 999 and
// the counter is not yet red.
INSTANTIATE_TEST_SUITE_P(Bytes,
    GradeCommentLineBytes,
    ::testing::Values(BytesCase { "below the counter", QString(899, QLatin1Char('a')), 899, false, false },
        BytesCase { "counter from 900", QString(900, QLatin1Char('a')), 900, true, false },
        BytesCase { "paste cut to 1000", QString(1500, QLatin1Char('a')), 1000, true, true },
        BytesCase { "cut inside a character", QStringLiteral("a") + QString(750, QChar(0x00E9)), 999, true, false }),
    [](const ::testing::TestParamInfo<BytesCase>& info) {
        return QString::fromLatin1(info.param.name).replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

TEST_F(GradeCommentLineTest, AClickUnfoldsAndFoldsALongComment)
{
    GradeCommentLine::Inputs inputs;
    // 40 + 1 + 200 = 241 characters, with a single space where the text could wrap.
    inputs.text = QString(40, QLatin1Char('x')) + QStringLiteral(" ") + QString(200, QLatin1Char('y'));
    GradeCommentLine* line = make(inputs);
    auto* text = m_window.findChild<QLabel*>(idOf(QStringLiteral("-line")));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026))) << "one line, cut with an ellipsis";
    EXPECT_EQ(text->toolTip(), QStringLiteral("Cliquer pour déplier"));
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_TRUE(line->isExpanded());
    EXPECT_EQ(text->text(), inputs.text);
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(text->toolTip(), QStringLiteral("Cliquer pour replier"));
    QTest::mouseClick(text, Qt::LeftButton);
    EXPECT_FALSE(line->isExpanded());
    EXPECT_EQ(text->toolTip(), QStringLiteral("Cliquer pour déplier"));
    TestSupport::saveRender(m_window, QStringLiteral("grade-comment-line"), false);
}

TEST_F(GradeCommentLineTest, StartsEditingWhenShownWithTheRequest)
{
    GradeCommentLine::Inputs inputs;
    // Only editText is filled, not text, which shows that the draft comes from editText. No click
    // is made: startEditing alone must open the editor and give it the focus.
    inputs.editText = QStringLiteral("Privé");
    inputs.editPrivate = true;
    inputs.isEditable = true;
    inputs.startEditing = true;
    GradeCommentLine* line = make(inputs);
    auto* field = m_window.findChild<QPlainTextEdit*>(idOf(QStringLiteral("-field")));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return field->hasFocus(); }));
    EXPECT_TRUE(line->isEditing());
    EXPECT_EQ(line->draft(), QStringLiteral("Privé"));
    EXPECT_TRUE(line->draftPrivate());
    EXPECT_TRUE(shown(QStringLiteral("-hint")));
    TestSupport::saveRender(m_window, QStringLiteral("grade-comment-line-editing"), false);
}

} // namespace
