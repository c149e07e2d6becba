/*
 * Drives the sheet on which one evaluation's grades are typed, using simulated keys and clicks,
 * and then compares what the grid model and sheet state hold, what the footer and alerts say, and
 * what the database contains. A test prepares its rows, calls load again if it added evaluations,
 * criteria or students, opens the sheet, types through the fixture's helpers, and lets the sheet
 * settle before reading anything back. That order matters because loads and saves go through the
 * database queue and finish later than the key that caused them. Parameterised suites repeat a
 * scenario over score texts, ways of leaving a cell and key sequences. Tests about late results
 * build the sheet themselves, since the usual opening waits for the first load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sqlite3.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include "db/DatabaseErrorText.h"
#include "models/grades/ScoreText.h"
#include "services/grades/GradesFixture.h"
#include "support/TestSupport.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/EvaluationSheetHeader.h"
#include "views/grades/EvaluationSheetState.h"
#include "views/grades/GradeCommentBubble.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"
#include "views/style/Colours.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/HoverRevealButton.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// Holds the sheet under test in m_view, one at a time. The helpers that reach the grid dereference
// m_view, so a sheet must have been created before they are called; store and stored work on the
// database side and need no sheet.
class EvaluationDetailViewTest : public GradesFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as load works on what it prepares. Tests that add
        // evaluations, criteria or students afterwards call load again before opening a sheet on
        // them.
        GradesFixture::SetUp();
        load();
    }

    void TearDown() override
    {
        // The sheet goes while the database is still up: it was built on m_vm and m_options, and
        // destroying it with a cell open still starts a save.
        m_view.reset();
        // The cell left by the sheet's end is saved: that save's steps end before the
        // stores go (each step resumes before a job queued after it).
        for (int step = 0; step < 4; ++step) {
            // One read would wait just for the jobs queued ahead of it, while a save may queue its
            // next job when it resumes. Four rounds follow such a chain for four steps; a save
            // with more steps would need more rounds.
            TestSupport::await(m_database->queue().read([](Database&) { return 0; }));
        }
        GradesFixture::TearDown();
    }

    // Leaves the sheet shown, active and loaded, so that the caller can look up cells at once. The
    // window has to be active because a field in an inactive window does not get the keyboard
    // focus that clickCell waits for. The checks are EXPECTs because ASSERT cannot be used in a
    // function that returns a value; a failed opening is reported and the test goes on.
    EvaluationDetailView& open(const QString& evaluation)
    {
        m_view = std::make_unique<EvaluationDetailView>(*m_vm, evaluation, EvaluationDetailView::Hooks(), *m_options);
        m_view->resize(900, 600);
        m_view->show();
        m_view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        EXPECT_TRUE(settle());
        return *m_view;
    }

    // Every load and write of the sheet has finished.
    bool settle()
    {
        // The short wait runs the event loop first, so that work a key press has merely posted can
        // start. Without it the sheet could still look idle before its save has begun. The result
        // says whether idleness was reached, and the tests assert it.
        QTest::qWait(5);
        return TestSupport::waitUntil([&]() { return m_view->isIdle(); });
    }

    // Asks the grades table itself, never the sheet, so it can contradict what the sheet shows. A
    // null answer becomes nullopt, which the tests read as "this student has no grade".
    std::optional<double> stored(const QString& evaluation, const QString& student)
    {
        const QVariant v = value(QStringLiteral("SELECT score FROM grades WHERE evaluation_id = ? AND student_id = ?"),
            { evaluation, student });
        return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
    }

    // Writes for m_evaluation and blocks until the write is done. It must come before open if the
    // sheet is to load the value, and before a trigger that refuses grades is created, since this
    // write would be refused as well. Another evaluation's grade needs upsertGrade called
    // directly.
    void store(const QString& student, double score)
    {
        TestSupport::await(m_vm->grading().upsertGrade(m_evaluation, student, score, std::nullopt));
    }

    GradeGridView* grid() const { return m_view->grid(); }

    // Clicks a cell, as a user would, and returns its open field.
    QLineEdit* clickCell(const QModelIndex& index)
    {
        EXPECT_TRUE(index.isValid());
        if (grid()->editingIndex() == index) {
            return qobject_cast<QLineEdit*>(grid()->editor()); // Tab has already opened it
        }
        // The click is aimed at the cell's rectangle in the viewport, and a row scrolled out of
        // view has its rectangle outside it, so the cell is brought into view first.
        grid()->scrollTo(index);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(index).center());
        QLineEdit* field = nullptr;
        // The field and its focus are polled, as they may come a few turns of the event loop after
        // the click. On a timeout the expectation fails but the last editor seen is still
        // returned, possibly null, which is why the tests check the pointer before sending keys.
        EXPECT_TRUE(TestSupport::waitUntil([&]() {
            field = qobject_cast<QLineEdit*>(grid()->editor());
            return field && field->hasFocus();
        }));
        return field;
    }

    // Replaces the text of a student's score cell and leaves the field open: nothing is saved
    // until the caller sends a key or leaves the cell some other way. An empty text just erases
    // what was there, which is how the tests ask for a deletion. The object name proves that the
    // field belongs to the student asked for.
    QLineEdit* typeScore(const QString& student, const QString& text)
    {
        QLineEdit* field = clickCell(m_view->gridModel()->studentCell(student, std::nullopt));
        if (field) {
            EXPECT_EQ(field->objectName(), QStringLiteral("grades.eval.score.") + student);
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            if (!text.isEmpty()) {
                QTest::keyClicks(field, text);
            }
        }
        return field;
    }

    // Declared before the sheet, so it exists before a sheet is built and is destroyed after the
    // sheet's owner.
    MessageBoxes::ScopedAnswers m_answers;
    std::unique_ptr<EvaluationDetailView> m_view;
};

// A typed text and the score expected in the table afterwards, starting from a stored 9. An
// expected 9.0 therefore means that the text was refused, and nullopt that the grade was deleted.
struct TextCase
{
    const char* typed;
    std::optional<double> stored;
};

class EvaluationSheetScoreTexts : public EvaluationDetailViewTest, public ::testing::WithParamInterface<TextCase>
{
};

// The starting grade tells a refusal from a deletion: "14abc" has to leave 9.0, "" has to leave no
// grade, and "12,5" has to replace 9 with 12.5, the comma being taken as a decimal mark.
TEST_P(EvaluationSheetScoreTexts, SavesOnlyWhatReadsAsAFiniteNumber)
{
    const TextCase& c = GetParam();
    store(m_students[0], 9); // a stored grade, so that a text that does not read leaves it alone
    open(m_evaluation);
    QLineEdit* field = typeScore(m_students[0], QString::fromUtf8(c.typed));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(settle());
    EXPECT_EQ(stored(m_evaluation, m_students[0]), c.stored) << c.typed;
}

// "1e1" and "1e999" are both well-formed numbers, but the first is 10 while the second is beyond
// the range of a double, so it is refused with "inf" and "nan". A negative score is accepted, as
// "-1" shows.
INSTANTIATE_TEST_SUITE_P(Texts,
    EvaluationSheetScoreTexts,
    ::testing::Values(TextCase { "12,5", 12.5 },
        TextCase { "12.5", 12.5 },
        TextCase { " 7 ", 7.0 },
        TextCase { "", std::nullopt }, // clearing deletes
        TextCase { "nan", 9.0 },
        TextCase { "inf", 9.0 },
        TextCase { "1e1", 10.0 },
        TextCase { "1e999", 9.0 },
        TextCase { "14abc", 9.0 },
        TextCase { "-1", -1.0 },
        TextCase { "25", 25.0 })); // above the maximum: saved, only marked

// Ways out of a score cell, all of which have to save its text. From SwitchEvaluation on, no key
// or click reaches the field: the sheet has to save because it is being switched, hidden, closed
// or destroyed.
enum class Leave {
    Tab,
    Return,
    OtherCell,
    EmptyArea,
    SwitchEvaluation,
    HideSheet,
    CloseWindow,
    DestroySheet,
};

class EvaluationSheetLeaving : public EvaluationDetailViewTest, public ::testing::WithParamInterface<Leave>
{
};

TEST_P(EvaluationSheetLeaving, EveryWayOfLeavingACellSavesIt)
{
    // The second evaluation is where SwitchEvaluation goes, and for the cases that reach the end
    // of the test it shows that 13.5 was not written under the wrong evaluation.
    const QString other = addEvaluation(m_course, QStringLiteral("Projet"), QStringLiteral("2025-11-02"));
    load();
    open(m_evaluation);
    QLineEdit* field = typeScore(m_students[0], QStringLiteral("13,5"));
    ASSERT_NE(field, nullptr);
    switch (GetParam()) {
    case Leave::Tab:
        QTest::keyClick(field, Qt::Key_Tab);
        break;
    case Leave::Return:
        QTest::keyClick(field, Qt::Key_Return);
        // Return also moves on to the next student's field.
        EXPECT_TRUE(TestSupport::waitUntil([&]() {
            return grid()->editor()
                && grid()->editor()->objectName() == QStringLiteral("grades.eval.score.") + m_students[1];
        }));
        break;
    case Leave::OtherCell:
        clickCell(m_view->gridModel()->studentCell(m_students[2], std::nullopt));
        break;
    case Leave::EmptyArea: {
        auto* title = m_view->findChild<QLabel*>(QStringLiteral("grades.eval.title"));
        ASSERT_NE(title, nullptr);
        // A label with NoFocus does not take the keyboard from the field when it is clicked, so
        // this case shows that the sheet itself ends the edit on a click elsewhere.
        ASSERT_EQ(title->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(title, Qt::LeftButton);
        break;
    }
    case Leave::SwitchEvaluation:
        m_view->showEvaluation(other);
        break;
    case Leave::HideSheet:
        m_view->hide();
        break;
    case Leave::CloseWindow:
        m_view->close();
        break;
    case Leave::DestroySheet:
        // With the sheet gone there is nothing to settle, so this case polls the table and returns
        // before the shared checks, which go through m_view. The save has to outlive the sheet
        // that started it.
        m_view.reset();
        EXPECT_TRUE(TestSupport::waitUntil([&]() { return stored(m_evaluation, m_students[0]).has_value(); }));
        EXPECT_EQ(stored(m_evaluation, m_students[0]), 13.5);
        return;
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(stored(m_evaluation, m_students[0]), 13.5);
    EXPECT_EQ(stored(other, m_students[0]), std::nullopt) << "saved for the evaluation it was typed in";
}

INSTANTIATE_TEST_SUITE_P(Ways,
    EvaluationSheetLeaving,
    ::testing::Values(Leave::Tab,
        Leave::Return,
        Leave::OtherCell,
        Leave::EmptyArea,
        Leave::SwitchEvaluation,
        Leave::HideSheet,
        Leave::CloseWindow,
        Leave::DestroySheet));

// The third student is the last row, so Return has no next field to open: the edit is saved and no
// editor remains, where wrapping would have opened the first student's field. One grade among
// three students gives "1 / 3" in the footer.
TEST_F(EvaluationDetailViewTest, ReturnInTheLastCellLeavesTheGridWithoutWrapping)
{
    open(m_evaluation);
    QLineEdit* field = typeScore(m_students[2], QStringLiteral("11"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(grid()->editor(), nullptr);
    EXPECT_EQ(stored(m_evaluation, m_students[2]), 11.0);
    EXPECT_EQ(
        m_view->findChild<QLabel*>(QStringLiteral("grades.eval.stat-graded"))->text(), QStringLiteral("1 / 3 noté(s)"));
}

TEST_F(EvaluationDetailViewTest, ClearingACellDeletesTheGradeAndItsComments)
{
    store(m_students[1], 15);
    TestSupport::await(m_vm->comments().setGradeComment(
        m_evaluation, m_students[1], QStringLiteral("Bien"), false, std::nullopt, false));
    open(m_evaluation);
    // The saved mark and the comment are first seen to be loaded. Without this, their absence at
    // the end could mean that they never arrived, not that the deletion removed them.
    EXPECT_TRUE(m_view->state().savedGradeIds.contains(m_students[1]));
    EXPECT_TRUE(m_view->state().gradeComments.contains(m_students[1]));
    QLineEdit* field = typeScore(m_students[1], QString());
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(settle());
    EXPECT_EQ(stored(m_evaluation, m_students[1]), std::nullopt);
    EXPECT_FALSE(m_view->state().savedGradeIds.contains(m_students[1]));
    EXPECT_FALSE(m_view->state().gradeComments.contains(m_students[1]));
}

// A write the database refuses is said under its title, in French with the database's
// own text below, and the sheet shows again what is stored.
TEST_F(EvaluationDetailViewTest, ARefusedSaveOrDeletionIsSaidAndTheStoredValueComesBack)
{
    // Stored before the triggers exist, since they would refuse this write too. It is the grade
    // that the refused deletion has to bring back.
    store(m_students[1], 15);
    // Saving a score can reach the table as an insert or an update, and clearing a cell as a
    // delete, so each gets a trigger. RAISE(ABORT) undoes the statement and fails it with a
    // constraint error that carries the given text, which is what the alert is searched for below.
    exec(QStringLiteral("CREATE TRIGGER refuse_grades BEFORE INSERT ON grades "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    exec(QStringLiteral("CREATE TRIGGER refuse_grade_updates BEFORE UPDATE ON grades "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    exec(QStringLiteral("CREATE TRIGGER refuse_grade_deletions BEFORE DELETE ON grades "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    open(m_evaluation);
    auto* failure = m_view->findChild<FailureAlert*>();
    ASSERT_NE(failure, nullptr);

    QLineEdit* field = typeScore(m_students[0], QStringLiteral("12"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(failure->message().has_value());
    EXPECT_TRUE(failure->message()->startsWith(QStringLiteral("Note non enregistrée : ")))
        << failure->message()->toStdString();
    EXPECT_TRUE(failure->message()->contains(DatabaseErrorText::sentenceFor(SQLITE_CONSTRAINT)))
        << failure->message()->toStdString();
    EXPECT_TRUE(failure->message()->contains(QStringLiteral("\nrefused by the test")))
        << failure->message()->toStdString();
    // This student had no grade, so the sheet must go back to an empty cell in the table, the
    // state and the model alike, not keep the refused 12.
    EXPECT_EQ(stored(m_evaluation, m_students[0]), std::nullopt);
    EXPECT_FALSE(m_view->state().savedGradeIds.contains(m_students[0]));
    EXPECT_EQ(m_view->state().scores.value(m_students[0]), QString());
    const QModelIndex cell = m_view->gridModel()->studentCell(m_students[0], std::nullopt);
    EXPECT_EQ(m_view->gridModel()->data(cell, Qt::EditRole).toString(), QString());

    // The alert's box holds the keyboard. Clearing the message closes it, and once it is gone the
    // sheet is activated again, or the next field would not get the focus that clickCell waits
    // for.
    failure->setMessage(std::nullopt);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return failure->box() == nullptr; }));
    m_view->activateWindow();
    field = typeScore(m_students[1], QString());
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(failure->message().has_value());
    EXPECT_TRUE(failure->message()->startsWith(QStringLiteral("Note non supprimée : ")))
        << failure->message()->toStdString();
    // The refused deletion leaves 15 in the table, so the sheet has to undo what the erasing did:
    // the grade counts as saved again and its text is back.
    EXPECT_EQ(stored(m_evaluation, m_students[1]), 15.0);
    EXPECT_TRUE(m_view->state().savedGradeIds.contains(m_students[1]));
    EXPECT_EQ(m_view->state().scores.value(m_students[1]), QStringLiteral("15"));
}

// Escape cancels the cell's edit: the stored value comes back and nothing is written,
// in a cell holding a grade as in an empty one; the next cell typed in saves as usual.
TEST_F(EvaluationDetailViewTest, EscapeCancelsTheEditAndPutsBackTheStoredValue)
{
    store(m_students[0], 9);
    open(m_evaluation);
    const QModelIndex graded = m_view->gridModel()->studentCell(m_students[0], std::nullopt);
    const QModelIndex empty = m_view->gridModel()->studentCell(m_students[1], std::nullopt);

    QLineEdit* field = typeScore(m_students[0], QStringLiteral("14"));
    ASSERT_NE(field, nullptr);
    // Escape arrives with 14 typed over the stored 9. The editor has to close, and both the model
    // and the state have to return to 9, since either could keep the cancelled text on its own.
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(settle());
    EXPECT_EQ(grid()->editor(), nullptr);
    EXPECT_EQ(m_view->gridModel()->data(graded, Qt::EditRole).toString(), QStringLiteral("9"));
    EXPECT_EQ(m_view->state().scores.value(m_students[0]), QStringLiteral("9"));

    field = typeScore(m_students[1], QStringLiteral("17"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_view->gridModel()->data(empty, Qt::EditRole).toString(), QString());

    // Leaving the grid after the cancel writes nothing either.
    field = typeScore(m_students[2], QStringLiteral("12"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(settle());
    // Hiding the sheet saves a cell left open, so it would bring out a cancelled text that was
    // still waiting to be written: 14 or 17 would then appear in the table below.
    m_view->hide();
    ASSERT_TRUE(settle());
    EXPECT_EQ(stored(m_evaluation, m_students[0]), 9.0);
    EXPECT_EQ(stored(m_evaluation, m_students[1]), std::nullopt);
    EXPECT_EQ(stored(m_evaluation, m_students[2]), 12.0);
}

// A text that does not read is refused and stays in its cell; Escape in that cell, once
// entered again, puts back the stored value, never the refused text: in a score cell
// and in a criterion cell alike.
TEST_F(EvaluationDetailViewTest, EscapeAfterARefusedTextPutsBackTheStoredValue)
{
    const QString multi = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-20"), "multi");
    const QString criterion = addCriterion(multi, 10, 0);
    load();
    // Both stored values are written before any sheet opens: 4 for the criterion and 9 for the
    // plain score. They are what Escape has to return to.
    TestSupport::await(m_vm->grading().upsertCriterionGrade(criterion, m_students[0], 4, multi, std::nullopt));
    store(m_students[0], 9);
    // The criterion picks the column: nullopt stands for the plain score cell, an id for that
    // criterion's cell in the "multi" evaluation. The last field is the text the cell shows for
    // the stored value, so "9" and not "9.0".
    struct Case
    {
        const char* name;
        QString evaluation;
        std::optional<QString> criterion;
        const char* stored;
    };
    for (const Case& c :
        { Case { "score cell", m_evaluation, std::nullopt, "9" }, Case { "criterion cell", multi, criterion, "4" } }) {
        SCOPED_TRACE(c.name);
        open(c.evaluation);
        const QModelIndex cell = m_view->gridModel()->studentCell(m_students[0], c.criterion);
        QLineEdit* field = clickCell(cell);
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(settle());
        EXPECT_EQ(m_view->gridModel()->data(cell, Qt::EditRole).toString(), QStringLiteral("abc"))
            << "a refused text stays where it was typed";

        // The field opens again on the refused text, so Escape has two earlier values it might
        // return to: "abc", which was there when the field opened, and the stored one. The stored
        // one has to win.
        field = clickCell(cell);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("abc"));
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(settle());
        EXPECT_EQ(grid()->editor(), nullptr);
        EXPECT_EQ(m_view->gridModel()->data(cell, Qt::EditRole).toString(), QString::fromLatin1(c.stored));

        // Typed over again and cancelled at once: the stored value too.
        field = clickCell(cell);
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("x1"));
        QTest::keyClick(field, Qt::Key_Escape);
        ASSERT_TRUE(settle());
        EXPECT_EQ(m_view->gridModel()->data(cell, Qt::EditRole).toString(), QString::fromLatin1(c.stored));
        // Releases this sheet before the next round. Left to the assignment in open, the new sheet
        // would be built while the old one still existed.
        m_view.reset();
    }
    EXPECT_EQ(stored(m_evaluation, m_students[0]), 9.0);
    // The grade of a "multi" evaluation is the sum of its criteria, here the single 4, so it too
    // has to be untouched by the refused texts.
    EXPECT_EQ(stored(multi, m_students[0]), 4.0);
}

// A key sequence in the first student's cell, then what the cell shows, what the footer
// counts and what the database holds: the three always agree, whichever way the keys went.
struct KeySequenceCase
{
    // Also becomes the test's name through the generator passed with the cases, so it must be
    // unique and made of letters and digits.
    const char* name;
    std::optional<double> before; // stored before the sheet opens
    QStringList keys; // "<Esc>", "<Tab>", "<Return>", "<Erase>", else text typed
    // Makes the write of a grade run out of room, and at the same time says that a failure message
    // is expected: the test requires a message exactly when this is set.
    bool diskFull;
    // The cell's text as typed or loaded, compared as text. It can differ in form from the stored
    // number: " 9 " keeps its spaces over a stored 9.0.
    const char* shown;
    const char* counted; // the footer's count
    const char* average; // the footer's average, "" when there is none
    std::optional<double> held;
};

class EvaluationSheetKeySequences : public EvaluationDetailViewTest,
                                    public ::testing::WithParamInterface<KeySequenceCase>
{
protected:
    // Each key goes where the keyboard is, as on a real keyboard.
    void press(const QString& key)
    {
        // Looked up for each key, because the key before may have closed the field or moved on to
        // another. After Escape the keyboard is no longer in the field that was open, and a
        // pointer kept from then could be stale.
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << key.toStdString();
        if (key == QStringLiteral("<Esc>")) {
            QTest::keyClick(target, Qt::Key_Escape);
        } else if (key == QStringLiteral("<Tab>")) {
            QTest::keyClick(target, Qt::Key_Tab);
        } else if (key == QStringLiteral("<Return>")) {
            QTest::keyClick(target, Qt::Key_Return);
        } else if (key == QStringLiteral("<Erase>")) {
            // Ctrl+A selects the whole text so that Delete clears it in one go. The focus is asked
            // for again in between, as the first key may have moved it.
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        } else {
            // Characters go one by one because the first may open a field that has to receive the
            // rest. In { "11", "<Esc>", "11" } the second "11" starts with no field open.
            for (const QChar c : key) {
                QTest::keyClicks(QApplication::focusWidget(), QString(c));
            }
        }
        // Lets focus changes and openings caused by this key happen before the next key looks for
        // its target.
        QApplication::processEvents();
    }

    // Reads one of the footer's figures by object name, whether it is a label or a container
    // holding an icon and a label. In a container, the first label with some text is taken. A
    // container that is absent or hidden gives an empty string, which is how the cases write "no
    // average".
    QString footer(const QString& id)
    {
        auto* box = m_view->findChild<QWidget*>(id);
        if (auto* label = qobject_cast<QLabel*>(box)) {
            return label->text();
        }
        if (!box || !box->isVisibleTo(m_view.get())) {
            return QString();
        }
        for (const QLabel* text : box->findChildren<QLabel*>()) {
            if (!text->text().isEmpty()) {
                return text->text(); // beside its icon
            }
        }
        return QString();
    }
};

TEST_P(EvaluationSheetKeySequences, TheCellTheFooterAndTheDatabaseAgree)
{
    const KeySequenceCase& c = GetParam();
    if (c.before) {
        // Stored before the page limit and its triggers are in place, as they would make this
        // write fail as well.
        store(m_students[0], *c.before);
    }
    if (c.diskFull) {
        // Every page the file may take is taken: the next grade written finds no room.
        exec(QStringLiteral("CREATE TABLE filler (data BLOB)"));
        // Each grade inserted or updated also adds a blob of 1,000,000 bytes. With the file held
        // at its present number of pages there is no room for it, so the whole statement fails and
        // the grade is not written.
        exec(QStringLiteral("CREATE TRIGGER fill_on_grade BEFORE INSERT ON grades "
                            "BEGIN INSERT INTO filler VALUES (zeroblob(1000000)); END"));
        exec(QStringLiteral("CREATE TRIGGER fill_on_grade_update BEFORE UPDATE ON grades "
                            "BEGIN INSERT INTO filler VALUES (zeroblob(1000000)); END"));
        // Counted after the filler table and the triggers are created, so that the pages they take
        // are included and the limit leaves nothing to spare.
        const qint64 pages = count(QStringLiteral("PRAGMA page_count"));
        exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    }
    open(m_evaluation);
    ASSERT_NE(clickCell(m_view->gridModel()->studentCell(m_students[0], std::nullopt)), nullptr);
    for (const QString& key : c.keys) {
        press(key);
    }
    ASSERT_TRUE(settle());
    auto* failure = m_view->findChild<FailureAlert*>();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->message().has_value(), c.diskFull) << c.name;
    if (c.diskFull) {
        EXPECT_TRUE(failure->message()->startsWith(QStringLiteral("Note non enregistrée : "))) << c.name;
        failure->setMessage(std::nullopt);
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return failure->box() == nullptr; }));
    }

    const QModelIndex cell = m_view->gridModel()->studentCell(m_students[0], std::nullopt);
    EXPECT_EQ(m_view->gridModel()->data(cell, Qt::EditRole).toString(), QString::fromUtf8(c.shown)) << c.name;
    EXPECT_EQ(footer(QStringLiteral("grades.eval.stat-graded")), QString::fromUtf8(c.counted)) << c.name;
    EXPECT_EQ(footer(QStringLiteral("grades.eval.stat-average")), QString::fromUtf8(c.average)) << c.name;
    EXPECT_EQ(stored(m_evaluation, m_students[0]), c.held) << c.name;
    // Escape keeps the cursor in its row, so this is checked just for sequences that move on. It
    // applies to the disk-full cases too: the stored value coming back must not send the cursor to
    // the first row.
    if (c.keys.contains(QStringLiteral("<Tab>")) || c.keys.contains(QStringLiteral("<Return>"))) {
        // The cursor stays on the next student's cell, never back on the first row.
        EXPECT_EQ(grid()->currentIndex(), m_view->gridModel()->studentCell(m_students[1], std::nullopt)) << c.name;
    }
}

// TypeWithoutLeaving shows where an edit stands before it is saved: the cell reads "14", while the
// footer counts no grade and the table has none. In DiskFullOverAGrade the 11 typed over 15 cannot
// be written, so the cell, count, average and table all end at 15 again.
INSTANTIATE_TEST_SUITE_P(Keys,
    EvaluationSheetKeySequences,
    ::testing::Values(KeySequenceCase { "TypeEscapeTwice",
                          std::nullopt,
                          { "11", "<Esc>", "11", "<Esc>" },
                          false,
                          "",
                          "0 / 3 noté(s)",
                          "",
                          std::nullopt },
        KeySequenceCase { "TypeEscapeTwiceOverAGrade",
            15.0,
            { "<Erase>", "11", "<Esc>", "12", "<Esc>" },
            false,
            "15",
            "1 / 3 noté(s)",
            "Moy. : 15.0 / 20",
            15.0 },
        KeySequenceCase { "TypeEscapeThenTab",
            std::nullopt,
            { "11", "<Esc>", "11", "<Esc>", "<Tab>" },
            false,
            "",
            "0 / 3 noté(s)",
            "",
            std::nullopt },
        KeySequenceCase {
            "TypeTab", std::nullopt, { "11", "<Tab>" }, false, "11", "1 / 3 noté(s)", "Moy. : 11.0 / 20", 11.0 },
        KeySequenceCase { "SpacesReturn",
            std::nullopt,
            { " 9 ", "<Return>" },
            false,
            " 9 ",
            "1 / 3 noté(s)",
            "Moy. : 9.0 / 20",
            9.0 },
        KeySequenceCase { "EraseTab", 15.0, { "<Erase>", "<Tab>" }, false, "", "0 / 3 noté(s)", "", std::nullopt },
        KeySequenceCase {
            "TypeWithoutLeaving", std::nullopt, { "14" }, false, "14", "0 / 3 noté(s)", "", std::nullopt },
        KeySequenceCase {
            "DiskFullOnANewGrade", std::nullopt, { "11", "<Tab>" }, true, "", "0 / 3 noté(s)", "", std::nullopt },
        KeySequenceCase { "DiskFullOverAGrade",
            15.0,
            { "<Erase>", "11", "<Tab>" },
            true,
            "15",
            "1 / 3 noté(s)",
            "Moy. : 15.0 / 20",
            15.0 }),
    [](const ::testing::TestParamInfo<KeySequenceCase>& info) { return std::string(info.param.name); });

// A save that fails once the sheet shows another evaluation, or once the sheet is gone,
// is still said over the window it was typed in; the evaluation shown meanwhile is not
// reloaded over what is being typed there.
TEST_F(EvaluationDetailViewTest, ASaveThatFailsAfterTheSheetMovedOnIsStillSaid)
{
    const QString other = addEvaluation(m_course, QStringLiteral("Projet"), QStringLiteral("2025-11-02"));
    load();
    exec(QStringLiteral("CREATE TRIGGER refuse_grades BEFORE INSERT ON grades "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    QWidget window;
    window.resize(900, 600);
    // The window is the sheet's parent and would delete it in its own destructor while m_view
    // still held it, ending in a second deletion. The guard is declared after the window, so it
    // runs first, on an early return from a failed assertion too.
    const auto release = qScopeGuard([&]() { m_view.reset(); }); // before the window goes
    // Unlike open, puts the sheet inside a window that outlives it, because a late failure has to
    // be shown over that window. Called a second time, it replaces the sheet that was left on the
    // other evaluation.
    const auto sheetIn = [&]() {
        m_view = std::make_unique<EvaluationDetailView>(
            *m_vm, m_evaluation, EvaluationDetailView::Hooks(), *m_options, &window);
        m_view->resize(900, 600);
        m_view->show();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(settle());
    };
    // Waits for a message box over the window, not for the sheet's own alert: by then that alert
    // belongs to another evaluation or is gone. The pointer is assigned inside the condition, so
    // it stays null if no box comes.
    const auto lateBox = [&]() {
        QMessageBox* box = nullptr;
        EXPECT_TRUE(TestSupport::waitUntil([&]() { return (box = MessageBoxes::current(&window)) != nullptr; }));
        return box;
    };

    sheetIn();
    QLineEdit* field = typeScore(m_students[0], QStringLiteral("12"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Tab);
    m_view->showEvaluation(other); // before the write has come back
    QMessageBox* box = lateBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), FailureAlert::title());
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Note non enregistrée : ")))
        << box->informativeText().toStdString();
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("refused by the test")));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(m_view->failureAlert()->message().has_value()) << "the other evaluation's sheet says nothing";
    EXPECT_EQ(m_view->evaluationId(), other);
    box->close();
    // The first box has to be gone before the second part starts, or lateBox would find it again
    // and take it for the second failure.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return MessageBoxes::current(&window) == nullptr; }));

    sheetIn();
    field = typeScore(m_students[1], QStringLiteral("13"));
    ASSERT_NE(field, nullptr);
    QTest::keyClick(field, Qt::Key_Tab);
    m_view.reset(); // the detail column shows something else
    box = lateBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Note non enregistrée : ")))
        << box->informativeText().toStdString();
    box->close();
    // Neither refused score may have reached the table, whether the sheet had switched or been
    // destroyed.
    EXPECT_EQ(stored(m_evaluation, m_students[0]), std::nullopt);
    EXPECT_EQ(stored(m_evaluation, m_students[1]), std::nullopt);
}

TEST_F(EvaluationDetailViewTest, CriteriaScoresSumIntoTheGradeAndOverflowsAreNotSaved)
{
    const QString multi = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-20"), "multi");
    // The maxima are 5 for the first criterion and 10 for the second, so 4 and 7,5 are accepted,
    // while a later 6 in the first is too much.
    const QString a = addCriterion(multi, 5, 0);
    const QString b = addCriterion(multi, 10, 1);
    load();
    open(multi);
    GradeGridModel* model = m_view->gridModel();
    // Types into a criterion cell that is still empty: the text is not selected first, so an
    // existing score would be added to, not replaced. Settling after each Tab makes sure that one
    // sum is written before the next score is typed. A failed ASSERT leaves the lambda, not the
    // test.
    auto type = [&](const QString& criterion, const QString& text) {
        QLineEdit* field = clickCell(model->studentCell(m_students[0], criterion));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(
            field->objectName(), QStringLiteral("grades.eval.criterion-score.%1:%2").arg(m_students[0], criterion));
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(settle());
    };
    type(a, QStringLiteral("4"));
    type(b, QStringLiteral("7,5"));
    EXPECT_EQ(stored(multi, m_students[0]), 11.5);
    // The total belongs to no criterion, so its column is found by kind and not through
    // studentCell. It has to show 4 + 7.5 = 11.5 in the application's own score format.
    const QModelIndex total
        = model->index(model->rowOfStudent(m_students[0]), model->columnOf(GradeGridModel::ColumnKind::Total));
    EXPECT_EQ(total.data().toString(), ScoreText::display(11.5));

    // Above its criterion's maximum: the total warns and nothing is written.
    QLineEdit* field = clickCell(model->studentCell(m_students[0], a));
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("6"));
    // Read while the field is still open, so the warning has to follow the text being typed, not
    // the saved score. The sum 6 + 7.5 = 13.5 is below the 15 of both maxima together: it is the
    // criterion's own 5 that is exceeded.
    EXPECT_TRUE(total.data(GradeGridModel::TotalOverflowRole).toBool());
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(settle());
    EXPECT_EQ(stored(multi, m_students[0]), 11.5);
    TestSupport::saveRender(*m_view, QStringLiteral("evaluation-sheet-criteria"), false);
}

// A criterion score the database refuses is said, and the sheet shows what is stored:
// the cell its stored value, the total the sum of the stored values.
TEST_F(EvaluationDetailViewTest, ARefusedCriterionScoreLeavesTheStoredValueAndItsTotal)
{
    const QString multi = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-20"), "multi");
    const QString a = addCriterion(multi, 5, 0);
    const QString b = addCriterion(multi, 10, 1);
    load();
    // Both criteria get a stored row, so that the score typed later over the 4 reaches the table
    // as an update, which is the statement the trigger watches.
    TestSupport::await(m_vm->grading().upsertCriterionGrade(a, m_students[0], 4, multi, std::nullopt));
    TestSupport::await(m_vm->grading().upsertCriterionGrade(b, m_students[0], 6, multi, std::nullopt));
    // Only the first criterion's writes are refused: the cell the keyboard moves on to
    // saves as usual when the failure's alert takes the keyboard.
    exec(QStringLiteral("CREATE TRIGGER refuse_criterion_updates BEFORE UPDATE ON criterion_grades "
                        "WHEN NEW.criterion_id = '%1' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
             .arg(a));
    open(multi);
    GradeGridModel* model = m_view->gridModel();
    auto* failure = m_view->findChild<FailureAlert*>();
    ASSERT_NE(failure, nullptr);
    const QModelIndex cell = model->studentCell(m_students[0], a);
    QLineEdit* field = clickCell(cell);
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(failure->message().has_value());
    EXPECT_TRUE(failure->message()->startsWith(QStringLiteral("Note non enregistrée : ")))
        << failure->message()->toStdString();
    EXPECT_EQ(model->data(cell, Qt::EditRole).toString(), QStringLiteral("4"));
    const QModelIndex total
        = model->index(model->rowOfStudent(m_students[0]), model->columnOf(GradeGridModel::ColumnKind::Total));
    // The stored 4 + 6 give 10. Had the refused 2 still counted, the total would read 8, in the
    // cell or in the table.
    EXPECT_EQ(total.data().toString(), ScoreText::display(10));
    EXPECT_EQ(stored(multi, m_students[0]), 10.0);
}

TEST_F(EvaluationDetailViewTest, AGroupValueIsWrittenToEveryMemberThatFollowsTheGroup)
{
    // Before the group exists the first student has 12, the third 15 and the second nothing. The
    // group's cell shows 12, so the third student's 15 counts as a value of its own, and the 14
    // typed below goes to the first two.
    store(m_students[2], 15); // an individual value
    store(m_students[0], 12);
    const QString group = TestSupport::await(m_vm->groups().createGroup(m_evaluation, m_students));
    open(m_evaluation);
    GradeGridModel* model = m_view->gridModel();
    const QModelIndex cell = model->groupCell(group, std::nullopt);
    ASSERT_TRUE(cell.isValid());
    EXPECT_EQ(cell.data().toString(), QStringLiteral("12"));
    QLineEdit* field = clickCell(cell);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->objectName(), QStringLiteral("grades.eval.group-score.") + group);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("14"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(stored(m_evaluation, m_students[0]), 14.0);
    EXPECT_EQ(stored(m_evaluation, m_students[1]), 14.0);
    EXPECT_EQ(stored(m_evaluation, m_students[2]), 15.0) << "an individual value is kept";
    TestSupport::saveRender(*m_view, QStringLiteral("evaluation-sheet-groups"), false);
    auto* header = m_view->findChild<QWidget*>(QStringLiteral("grades.eval.group.") + group);
    ASSERT_NE(header, nullptr);
    EXPECT_GT(header->width(), 200) << "the header spans the name, comment and jury columns";
    // The group's write has to leave exactly one outbox entry for the second student's new grade.
    // Looking the grade up by student alone is enough, since this student has a grade in no other
    // evaluation.
    EXPECT_EQ(outbox(QStringLiteral("grades"),
                  value(QStringLiteral("SELECT id FROM grades WHERE student_id = ?"), { m_students[1] }).toString()),
        1);
}

TEST_F(EvaluationDetailViewTest, ACommentTypedInTheBubbleIsSavedWhenAClickOutsideDismissesIt)
{
    store(m_students[0], 12);
    open(m_evaluation);
    GradeGridModel* model = m_view->gridModel();
    GradeCommentBubble* bubble = nullptr;
    // The bubble is polled until it is visible. Its student has a grade, so it offers to add a
    // comment; the next student has none, and that bubble explains that a score must come first.
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        bubble = m_view->findChild<GradeCommentBubble*>(QStringLiteral("grades.eval.comment-bubble.") + m_students[0]);
        return bubble && bubble->isVisible();
    }));
    EXPECT_EQ(bubble->toolTip(), QStringLiteral("Ajouter un commentaire"));
    auto* blocked
        = m_view->findChild<GradeCommentBubble*>(QStringLiteral("grades.eval.comment-bubble.") + m_students[1]);
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(
        blocked->toolTip(), QStringLiteral("Saisissez d'abord une note : le commentaire est enregistré avec elle."));

    QTest::mouseClick(bubble, Qt::LeftButton);
    QPlainTextEdit* field = nullptr;
    // The popover may not exist yet just after the click, hence the null check, and its field
    // needs the focus before any key is sent to it.
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        field = bubble->popover() ? bubble->popover()->findChild<QPlainTextEdit*>() : nullptr;
        return field && field->hasFocus();
    }));
    QTest::keyClicks(field, QStringLiteral("Progres nets"));
    // Clicks a cell of another row, outside the popover. No button confirms the comment, so the
    // dismissal itself has to save it.
    QTest::mouseClick(grid()->viewport(),
        Qt::LeftButton,
        {},
        grid()->visualRect(model->studentCell(m_students[2], std::nullopt)).center());
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !bubble->isPopoverShown(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(value(QStringLiteral("SELECT comment FROM grades WHERE student_id = ?"), { m_students[0] }).toString(),
        QStringLiteral("Progres nets"));
    // The state is checked beside the table, as the comment could have been saved without the
    // sheet keeping it, or kept without being saved.
    EXPECT_EQ(m_view->state().gradeComments.value(m_students[0]).shared, QStringLiteral("Progres nets"));
}

TEST_F(EvaluationDetailViewTest, ALateLoadForThePreviousEvaluationNeverLands)
{
    const QString second = addEvaluation(m_course, QStringLiteral("Projet"), QStringLiteral("2025-11-02"));
    // Each evaluation has a grade for a different student: 4 for the first student in one, 17 for
    // the second in the other. A late result would then show as a wrong or an extra entry, and
    // comparing the whole hash catches both.
    store(m_students[0], 4);
    TestSupport::await(m_vm->grading().upsertGrade(second, m_students[1], 17, std::nullopt));
    load();
    // Built without open, which would let the first load finish before the switch.
    m_view = std::make_unique<EvaluationDetailView>(*m_vm, m_evaluation, EvaluationDetailView::Hooks(), *m_options);
    m_view->showEvaluation(second); // while the first load is still reading
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_view->state().scores, (QHash<QString, QString> { { m_students[1], QStringLiteral("17") } }));

    // The same with a load of the first evaluation started by hand.
    m_view->showEvaluation(m_evaluation);
    // The switch follows with no waiting in between, so this load is still under way, for an
    // evaluation no longer shown, when the second one is asked for.
    auto stale = m_view->loadData();
    m_view->showEvaluation(second);
    ASSERT_TRUE(settle());
    EXPECT_EQ(m_view->state().scores, (QHash<QString, QString> { { m_students[1], QStringLiteral("17") } }));
}

TEST_F(EvaluationDetailViewTest, AMissingEvaluationShowsItsEmptyState)
{
    // A well-formed id that belongs to no evaluation. Opening still has to settle: a load that
    // finds nothing must end idle too.
    open(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    auto* empty = m_view->findChild<QWidget*>(QStringLiteral("grades.eval.not-found"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(m_view->windowTitle(), QStringLiteral("Évaluation"));
}

TEST_F(EvaluationDetailViewTest, FooterStatistics)
{
    store(m_students[0], 12);
    store(m_students[1], 15.5);
    open(m_evaluation);
    EXPECT_EQ(
        m_view->findChild<QLabel*>(QStringLiteral("grades.eval.stat-graded"))->text(), QStringLiteral("2 / 3 noté(s)"));
    const QWidget* average = m_view->findChild<QWidget*>(QStringLiteral("grades.eval.stat-average"));
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(average->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly) != nullptr, true);
    // The average sits in a container and not in a plain label, so the texts of all its labels are
    // gathered and searched.
    QStringList texts;
    for (const QLabel* label : average->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    // (12 + 15.5) / 2 = 13.75, shown to one decimal as 13.8. The student without a grade is left
    // out; counted as zero, he would bring the average down to about 9.2.
    EXPECT_TRUE(texts.contains(QStringLiteral("Moy. : 13.8 / 20"))) << texts.join('|').toStdString();
    TestSupport::saveRender(*m_view, QStringLiteral("evaluation-sheet"), false);
}

// An intermediate evaluation's score column carries "Note  ↵ pour valider": the column is
// wide enough for it, in a narrow detail column too.
TEST_F(EvaluationDetailViewTest, TheScoreColumnShowsItsWholeTitle)
{
    exec(QStringLiteral("UPDATE evaluations SET eval_type = 'informal' WHERE id = ?"), { m_evaluation });
    load();
    open(m_evaluation);
    // The column number is taken from a student's score cell, so the test does not depend on how
    // many columns come before it.
    const int score = m_view->gridModel()->studentCell(m_students.first(), std::nullopt).column();
    EXPECT_EQ(grid()->model()->headerData(score, Qt::Horizontal).toString(), QStringLiteral("Note  ↵ pour valider"));
    // The columns are laid out anew after each resize, so the sheet settles and pending events run
    // before the fit is measured. An empty answer means that nothing was found not to fit.
    for (const int width : { 900, 480 }) {
        m_view->resize(width, 600);
        EXPECT_TRUE(settle());
        QApplication::processEvents();
        EXPECT_EQ(TestSupport::fitFindings(*grid()), "") << width;
    }
}

} // namespace

namespace {

// The header's delete turns red while hovered, and the groups toggle takes the accent
// colour while the grouping mode is on.
TEST_F(EvaluationDetailViewTest, TheHeaderButtonsTakeTheirColours)
{
    open(m_evaluation);
    auto* remove = m_view->findChild<HoverRevealButton*>(QStringLiteral("grades.eval.delete"));
    ASSERT_NE(remove, nullptr);
    // Taken before hovering, so that the test can require the very same colour once the hover
    // ends.
    const QColor rest = remove->shownColour();
    remove->setHovering(true);
    EXPECT_EQ(remove->shownColour(), Colours::named(Colours::Named::Red, remove->palette()));
    remove->setHovering(false);
    EXPECT_EQ(remove->shownColour(), rest);

    auto* toggle = m_view->findChild<HoverRevealButton*>(QStringLiteral("grades.eval.groups-toggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_NE(toggle->shownColour(), m_view->palette().color(QPalette::Highlight));
    toggle->click();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return m_view->isGroupingMode(); }));
    // The old pointer is dropped because the header may have replaced its buttons when the mode
    // changed, with the earlier one still among the children. The search goes by visibility to
    // find the one on screen.
    toggle = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        for (HoverRevealButton* b :
            m_view->findChildren<HoverRevealButton*>(QStringLiteral("grades.eval.groups-toggle"))) {
            if (b->isVisible()) {
                toggle = b;
            }
        }
        return toggle != nullptr;
    }));
    EXPECT_EQ(toggle->text(), QStringLiteral("Terminer"));
    EXPECT_EQ(toggle->shownColour(), m_view->palette().color(QPalette::Highlight));
}

// An evaluation kept on this computer only wears the shared "local" mark, its meaning in its help.
TEST(EvaluationSheetHeaderTest, ALocalOnlyEvaluationWearsTheLocalMark)
{
    // The header is tested alone, without a sheet or a database: setInputs is all it needs.
    EvaluationSheetHeader header;
    EvaluationSheetHeader::Inputs inputs;
    inputs.evaluation.name = QStringLiteral("DS 1");
    inputs.courseName = QStringLiteral("Anglais 2");
    header.setInputs(inputs);
    // The badge must be absent for an evaluation that is not local, and then appear on a second
    // setInputs, so the same header has to follow a change of its inputs.
    EXPECT_EQ(header.findChild<QLabel*>(QStringLiteral("grades.eval.local-badge")), nullptr);

    inputs.localOnly = true;
    header.setInputs(inputs);
    auto* badge = header.findChild<QLabel*>(QStringLiteral("grades.eval.local-badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("local"));
    EXPECT_EQ(badge->toolTip(), QStringLiteral("Sur cet ordinateur uniquement — inconnu du serveur"));
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("Sur cet ordinateur uniquement"));
}

} // namespace

namespace {

// A cell entered with Tab brings its row to the middle of the view, not only into it.
TEST_F(EvaluationDetailViewTest, EnteringACellCentresItsRow)
{
    // Forty more rows make the grid taller than the 420-pixel sheet, so there is something to
    // scroll. Numbers padded to two digits keep the names in alphabetical order of creation,
    // "Zorn09" before "Zorn10".
    for (int i = 0; i < 40; ++i) {
        enrol(addStudent(QStringLiteral("Zorn%1").arg(i, 2, 10, QLatin1Char('0'))), m_year, QStringLiteral("BAC1A"));
    }
    load();
    open(m_evaluation);
    m_view->resize(900, 420);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    // The row at the bottom edge may be cut off, so the one above it is taken as the last wholly
    // shown. If no row reached the edge, rowAt would give -1 and the assertion below would stop
    // the test.
    const int lastShown = grid()->rowAt(grid()->viewport()->height() - 1) - 1;
    ASSERT_GT(lastShown, 2);
    const QModelIndex from = m_view->gridModel()->studentCell(m_view->gridModel()->rowId(lastShown), std::nullopt);
    QLineEdit* field = clickCell(from);
    ASSERT_NE(field, nullptr);
    // The click itself centres that row first; the Tab then centres the next one.
    QTest::keyClick(field, Qt::Key_Tab);
    const QModelIndex next = m_view->gridModel()->studentCell(m_view->gridModel()->rowId(lastShown + 1), std::nullopt);
    // Centred means that the row's middle is within one row height of the viewport's middle. It is
    // polled, as the scrolling may finish after the key press returns.
    EXPECT_TRUE(TestSupport::waitUntil([&]() {
        const int middle = grid()->visualRect(next).center().y();
        return std::abs(middle - grid()->viewport()->height() / 2) <= grid()->rowHeight(next.row());
    })) << grid()->visualRect(next).center().y()
        << " in " << grid()->viewport()->height();
    ASSERT_TRUE(settle());
}

// A group's field entered leaves the view where it is: only a student's cell centres.
TEST_F(EvaluationDetailViewTest, EnteringAGroupsFieldLeavesTheViewWhereItIs)
{
    QStringList students;
    for (int i = 0; i < 40; ++i) {
        const QString id = addStudent(QStringLiteral("Zorn%1").arg(i, 2, 10, QLatin1Char('0')));
        enrol(id, m_year, QStringLiteral("BAC1A"));
        students.append(id);
    }
    load();
    // The members are far down the list, so that the group's row is one that the view can scroll
    // to the bottom edge.
    const QString group
        = TestSupport::await(m_vm->groups().createGroup(m_evaluation, { students.at(20), students.at(21) }));
    open(m_evaluation);
    m_view->resize(900, 420);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    const QModelIndex cell = m_view->gridModel()->groupCell(group, std::nullopt);
    ASSERT_TRUE(cell.isValid());
    // At the bottom edge the cell is already in view, so the scrollTo in clickCell has nothing to
    // move, yet it is far from the middle, so centring would change the scroll bar's value.
    grid()->scrollTo(cell, QAbstractItemView::PositionAtBottom);
    QApplication::processEvents();
    const int before = grid()->verticalScrollBar()->value();
    ASSERT_LT(before, grid()->verticalScrollBar()->maximum()) << "room to centre it";
    ASSERT_NE(clickCell(cell), nullptr);
    // The test expects that nothing happens, which cannot be polled for, so it waits a fixed time
    // in which a delayed scroll would show.
    QTest::qWait(300);
    EXPECT_EQ(grid()->verticalScrollBar()->value(), before);
    ASSERT_TRUE(settle());
}

} // namespace

namespace {

// A criterion's title stays whole in its column: a long name on two lines, in the
// header's own font; only a word wider than the widest column (120) is cut.
TEST_F(EvaluationDetailViewTest, CriterionTitlesStayWholeInTheirColumns)
{
    const QString multi = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-20"), "multi");
    // One name of several words, which can be broken over two lines, among single words, short and
    // very long, which cannot.
    const QStringList names { QStringLiteral("Prononciation"),
        QStringLiteral("Qualité de la langue écrite"),
        QStringLiteral("Anticonstitutionnellement"),
        QStringLiteral("Ton") };
    for (int i = 0; i < names.size(); ++i) {
        exec(QStringLiteral("UPDATE evaluation_criteria SET name = ? WHERE id = ?"),
            { names[i], addCriterion(multi, 5, i) });
    }
    load();
    open(multi);
    QHeaderView* header = grid()->horizontalHeader();
    // The titles in the caption size and the secondary colour; "Total" in medium weight.
    int first = 0;
    // Skips the columns before the first criterion. The loop ends because the evaluation was given
    // criteria above.
    while (m_view->gridModel()->columnKind(first) != GradeGridModel::ColumnKind::Criterion) {
        ++first;
    }
    const QFont font = grid()->model()->headerData(first, Qt::Horizontal, Qt::FontRole).value<QFont>();
    EXPECT_LT(font.pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_EQ(
        grid()->model()->headerData(first, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(), Colours::secondary());
    const QFont total
        = grid()
              ->model()
              ->headerData(
                  m_view->gridModel()->columnOf(GradeGridModel::ColumnKind::Total), Qt::Horizontal, Qt::FontRole)
              .value<QFont>();
    EXPECT_EQ(total.pointSizeF(), font.pointSizeF());
    EXPECT_EQ(total.weight(), QFont::Medium);
    const QFontMetrics metrics(font);
    // The same names and maximum are given to the width rule with the header's own font metrics,
    // and the real column must match its answer. Measured in the larger application font, the
    // width would come out differently.
    QList<EvaluationCriterion> measured;
    for (const QString& name : names) {
        EvaluationCriterion criterion;
        criterion.name = name;
        criterion.maxScore = 5;
        measured.append(criterion);
    }
    EXPECT_EQ(header->sectionSize(first),
        EvaluationSheetRules::criterionColumnWidth(
            measured, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }))
        << "measured in the header's font";
    // The style keeps this margin on both sides of a title, so a text fits when its width plus
    // twice the margin is within the column.
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int criteria = 0;
    for (int c = 0; c < grid()->model()->columnCount(); ++c) {
        if (m_view->gridModel()->columnKind(c) == GradeGridModel::ColumnKind::Total) {
            EXPECT_EQ(header->sectionSize(c), 60) << "the total in a frame 60 wide";
        }
        if (m_view->gridModel()->columnKind(c) != GradeGridModel::ColumnKind::Criterion) {
            continue;
        }
        ++criteria;
        const QStringList lines = grid()->model()->headerData(c, Qt::Horizontal).toString().split('\n');
        EXPECT_LE(lines.size(), 3) << "the name on at most two lines, then its points";
        EXPECT_LE(header->sectionSize(c), 120);
        for (const QString& line : lines) {
            // A line that needs more than 120 with its margins cannot fit the widest column, so it
            // is excused. A line needing 120 or less has to fit the column as it stands.
            if (metrics.horizontalAdvance(line) + margin <= 120) {
                EXPECT_LE(metrics.horizontalAdvance(line) + margin, header->sectionSize(c)) << line.toStdString();
            }
        }
    }
    // Shows that the loop met all four criteria; if no column had been recognised as one, the
    // checks inside it would have passed without running.
    EXPECT_EQ(criteria, 4);
}

} // namespace

// The comment bubble of the first row opens without hiding the sheet's header: its
// date, type and maximum stay in view.
TEST_F(EvaluationDetailViewTest, TheFirstRowsCommentOpensBelowTheHeader)
{
    // A grade is needed first, as a student without one has a bubble that does not take a comment.
    store(m_students[0], 12);
    open(m_evaluation);
    GradeCommentBubble* bubble = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        bubble = m_view->findChild<GradeCommentBubble*>(QStringLiteral("grades.eval.comment-bubble.") + m_students[0]);
        return bubble && bubble->isVisible();
    }));
    QTest::mouseClick(bubble, Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return bubble->popover() && bubble->popover()->isVisible(); }));
    // Everything is compared in screen coordinates, where y grows downwards: the popover's top
    // must be at or below the header's lower edge.
    const QRect popover = bubble->popover()->frameGeometry();
    auto* header = m_view->findChild<EvaluationSheetHeader*>();
    ASSERT_TRUE(header);
    EXPECT_GE(popover.top(), header->mapToGlobal(QPoint(0, header->height())).y());
    for (const char* part : { "grades.eval.date", "grades.eval.type", "grades.eval.max-coef" }) {
        auto* label = m_view->findChild<QWidget*>(QString::fromLatin1(part));
        ASSERT_TRUE(label && label->isVisible()) << part;
        // The label's rectangle is moved to the screen as well, so that an overlap of even a part
        // of it with the popover fails the check.
        const QRect shown(label->mapToGlobal(QPoint()), label->size());
        EXPECT_FALSE(popover.intersects(shown)) << part;
    }
}
