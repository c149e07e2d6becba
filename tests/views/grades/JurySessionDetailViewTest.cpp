/*
 * Drives the page of one jury session against the test database: the listed students, typing and
 * saving scores, the refusal to edit without the right, failures, deletion, the option filter and
 * the layout of the linked courses. A typed score goes into the model at once, which updates the
 * statistics, and is written to the database only when the field is left with Return or Tab. The
 * tests therefore compare three places: the field, the model's scores and the stored row. Saves
 * end later than the key press, so a test waits for the row, or lets the event loop run briefly
 * when nothing should be written.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>

#include "support/TestSupport.h"
#include "views/grades/GradesScreensFixture.h"
#include "views/grades/JurySessionDetailView.h"
#include "views/grades/JuryStudentModel.h"
#include "views/widgets/FailureAlert.h"
#include "views/widgets/MessageBoxes.h"

using TestSupport::await;
using TestSupport::waitUntil;

namespace {

} // namespace

class JurySessionDetailViewTest : public GradesScreensFixture
{
protected:
    // The students cover each case of the grouping: two share BAC1B, one is alone in BAC1A and Bob
    // has no group. Only Anna starts with a score, so her saves meet an existing row while the
    // others start without one.
    void SetUp() override
    {
        GradesScreensFixture::SetUp();
        m_jury = addJury(QStringLiteral("Jury de janvier"));
        m_anna = addStudent("Aubry", "Anna", QStringLiteral("BAC1B"));
        m_bob = addStudent("Bernard", "Bob");
        m_chloe = addStudent("Carpentier", QStringLiteral("Chloé"), QStringLiteral("BAC1A"));
        m_dan = addStudent("Dumont", "Dan", QStringLiteral("BAC1B"));
        exec(QStringLiteral("INSERT INTO jury_grades (id, jury_session_id, student_id, score, grade_type, graded_at) "
                            "VALUES ('g1', ?, ?, 12, 'global', '2026-01-20T10:00:00Z')"),
            { m_jury, m_anna });
        loadGrades();
    }
    // The page is shown before it loads, because focus and visibility checks need a visible
    // window. Rights, triggers or rows that must affect the first load have to be set before this
    // call.
    std::unique_ptr<JurySessionDetailView> page()
    {
        auto view = std::make_unique<JurySessionDetailView>(
            *m_grades, *m_options, *m_years, m_jury, [this]() { ++m_deleted; });
        view->resize(700, 500);
        view->show();
        await(view->reload());
        return view;
    }
    // Returns the score field of a student, or null when none opens, so callers check it first. A
    // field may already be open, for example after Return moved on to this student, and is then
    // reused with its text. Otherwise the cell is made current, which can open the field by
    // itself; edit() is called only if it did not, so that no second editor is asked for. The
    // focus is set at the end because leaving the field is what saves it.
    QLineEdit* openField(JurySessionDetailView& view, const QString& studentId)
    {
        const QModelIndex index = view.model()->index(view.model()->rowOf(studentId), JuryStudentModel::ScoreColumn);
        QLineEdit* field = find<QLineEdit>(view, "juries.detail.score." + studentId);
        if (!field) {
            view.list()->setCurrentIndex(index);
            if (!view.list()->indexWidget(index)) {
                view.list()->edit(index);
            }
            field = find<QLineEdit>(view, "juries.detail.score." + studentId);
        }
        if (field) {
            field->setFocus();
        }
        return field;
    }
    // Reads the score in the database, whatever the page shows. Grades tied to a course are left
    // out, and a student without a score gives nullopt.
    std::optional<double> stored(const QString& studentId)
    {
        const QVariant score
            = value("SELECT score FROM jury_grades WHERE jury_session_id = ? AND student_id = ? AND course_id IS NULL",
                { m_jury, studentId });
        return score.isNull() ? std::nullopt : std::optional<double>(score.toDouble());
    }

    QString m_jury, m_anna, m_bob, m_chloe, m_dan;
    int m_deleted = 0;
};

TEST_F(JurySessionDetailViewTest, ListsTheYearsStudentsByGroupWithTheirScoresAndStatistics)
{
    auto view = page();
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.title")->text(), QStringLiteral("Jury de janvier"));
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.period")->text(), "Q1");
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.date")->text(), "20 janvier 2026");
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.type")->text(), QStringLiteral("Mi-année"));
    // Bob (no group) first without a header, then BAC 1A, then BAC 1B.
    EXPECT_EQ(view->model()->order(), QStringList({ m_bob, m_chloe, m_anna, m_dan }));
    // Headers take rows of their own: Bob is row 0, the BAC 1A header row 1 and Chloé row 2. A
    // student's place in order() is therefore not a row number, and rowOf() has to be used to
    // build an index.
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), "BAC 1A");
    EXPECT_EQ(view->model()->scores().value(m_anna), "12");
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.stat-graded")->text(), QStringLiteral("1 / 4 noté(s)"));
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.stat-average")->text(), "Moy. globale : 12.00 / 20");
    EXPECT_TRUE(find<QWidget>(*view, "juries.detail.admin-only")->isHidden());
}

TEST_F(JurySessionDetailViewTest, ReturnSavesTheTypedScoreAndMovesToTheNextStudent)
{
    auto view = page();
    QLineEdit* field = openField(*view, m_chloe);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "13,5");
    // Nothing is saved yet: the average takes Anna's stored 12 and the 13.5 still being typed, (12
    // + 13.5) / 2 = 12.75.
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.stat-average")->text(), "Moy. globale : 12.75 / 20")
        << "the statistics follow the typing";
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return stored(m_chloe).has_value(); }));
    EXPECT_EQ(stored(m_chloe), 13.5);
    // Anna follows Chloé in the list, past the BAC 1B header, so Return must skip the header row.
    ASSERT_TRUE(waitUntil([&]() { return find<QLineEdit>(*view, "juries.detail.score." + m_anna) != nullptr; }));

    // Texts that do not read, or an emptied field, write nothing.
    for (const QString& typed :
        { QStringLiteral("abc"), QStringLiteral("12pts"), QStringLiteral("1,2,3"), QString() }) {
        QLineEdit* anna = openField(*view, m_anna);
        ASSERT_TRUE(anna);
        anna->selectAll();
        anna->del();
        // The null text types nothing, so that round leaves the field empty; an emptied field does
        // not delete the stored score.
        QTest::keyClicks(anna, typed);
        QTest::keyClick(anna, Qt::Key_Tab);
        // No write is expected, so there is nothing to wait for but a short run of the event loop.
        QTest::qWait(30);
        EXPECT_EQ(stored(m_anna), 12) << typed.toStdString();
    }

    // A space around the number is trimmed for the save; Return in the last field leaves the scores.
    QLineEdit* dan = openField(*view, m_dan);
    ASSERT_TRUE(dan);
    QTest::keyClicks(dan, " 25 ");
    QTest::keyClick(dan, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return stored(m_dan).has_value(); }));
    // A score above 20 is stored as typed.
    EXPECT_EQ(stored(m_dan), 25);
    QTest::qWait(50); // the closed field goes at the next deferred deletion
    EXPECT_EQ(find<QLineEdit>(*view, "juries.detail.score." + m_dan), nullptr);
    // Bob is the first student of the list, so an empty result here shows that Return does not
    // wrap round from the last field to the first.
    EXPECT_EQ(find<QLineEdit>(*view, "juries.detail.score." + m_bob), nullptr) << "no field took the focus";
}

TEST_F(JurySessionDetailViewTest, WithoutTheRightScoresAreReadOnlyAndNothingIsWritten)
{
    // The right is taken away before the page is built, so its first load already sees the locked
    // state.
    lock();
    auto view = page();
    EXPECT_FALSE(find<QWidget>(*view, "juries.detail.admin-only")->isHidden());
    const QModelIndex bob = view->model()->index(view->model()->rowOf(m_bob), JuryStudentModel::ScoreColumn);
    EXPECT_EQ(bob.data().toString(), QStringLiteral("—"));
    EXPECT_FALSE(bob.flags() & Qt::ItemIsEditable);
    // The model refuses the write itself, so the lock does not rest on the view alone declining to
    // open a field.
    EXPECT_FALSE(view->model()->setData(bob, "10"));
    EXPECT_FALSE(stored(m_bob));
}

TEST_F(JurySessionDetailViewTest, AFailedScoreSaveIsShownAndTheTextStays)
{
    auto view = page();
    // The trigger stops inserts only. Bob has no row yet, so saving his score needs one.
    exec("CREATE TRIGGER no_jury BEFORE INSERT ON jury_grades BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
    QLineEdit* field = openField(*view, m_bob);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "8");
    QTest::keyClick(field, Qt::Key_Tab);
    auto* failure = view->findChild<FailureAlert*>();
    // The alert exists from the start and its message stays empty until the write has failed,
    // hence the wait on the message and not on the widget.
    ASSERT_TRUE(waitUntil([&]() { return failure->message().has_value(); }));
    EXPECT_TRUE(failure->message()->startsWith(QStringLiteral("Note de jury non enregistrée : ")));
    // The typed text stays in the model although nothing was stored, so the user can try again
    // without typing it anew.
    EXPECT_EQ(view->model()->scores().value(m_bob), "8");
    EXPECT_FALSE(stored(m_bob));
}

// Escape in a score field puts back the stored score and writes nothing.
TEST_F(JurySessionDetailViewTest, EscapeCancelsTheEditAndPutsBackTheStoredScore)
{
    auto view = page();
    QLineEdit* field = openField(*view, m_anna);
    ASSERT_TRUE(field);
    field->selectAll();
    field->del();
    QTest::keyClicks(field, "17");
    // The model already holds the unsaved 17, so Escape has to restore the score there as well as
    // close the field.
    EXPECT_EQ(view->model()->scores().value(m_anna), "17");
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::qWait(30);
    EXPECT_EQ(view->model()->scores().value(m_anna), "12");
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.stat-average")->text(), "Moy. globale : 12.00 / 20");
    // Taking the focus away would save an edit that was still pending. The stored 12 shows that
    // Escape really ended it.
    view->setFocus();
    QTest::qWait(30);
    EXPECT_EQ(stored(m_anna), 12);

    // A refused text stays in its field; Escape there, once the field is opened again,
    // puts back the stored score, not that text.
    field = openField(*view, m_anna);
    ASSERT_TRUE(field);
    field->selectAll();
    field->del();
    QTest::keyClicks(field, "abc");
    QTest::keyClick(field, Qt::Key_Tab);
    QTest::qWait(30);
    // Tab closed the field without a save, and the model now holds a text that differs from the
    // stored score. That is the state in which Escape could restore the wrong one.
    EXPECT_EQ(view->model()->scores().value(m_anna), "abc");
    field = openField(*view, m_anna);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "abc");
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::qWait(30);
    EXPECT_EQ(view->model()->scores().value(m_anna), "12");
    EXPECT_EQ(stored(m_anna), 12);
}

// A save that fails once the page is gone is still said, over the window it was typed in.
TEST_F(JurySessionDetailViewTest, AScoreSaveThatFailsAfterThePageWentIsStillSaid)
{
    exec("CREATE TRIGGER no_jury BEFORE INSERT ON jury_grades BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
    MessageBoxes::ScopedAnswers answers;
    QWidget window;
    window.resize(700, 500);
    // The page is a raw pointer because the test deletes it by hand. Its parent window stays
    // alive, since the message has to appear over something that outlasts the page.
    auto* view = new JurySessionDetailView(
        *m_grades, *m_options, *m_years, m_jury, []() {}, {}, &window);
    window.show();
    await(view->reload());
    QLineEdit* field = openField(*view, m_bob);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "8");
    QTest::keyClick(field, Qt::Key_Tab);
    // The event loop has not run since Tab, so the result of the save can only arrive once the
    // page no longer exists.
    delete view; // before the write has come back
    QMessageBox* box = nullptr;
    // The condition also stores the box it finds, for the checks that follow.
    ASSERT_TRUE(waitUntil([&]() { return (box = MessageBoxes::current(&window)) != nullptr; }));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Note de jury non enregistrée : ")))
        << box->informativeText().toStdString();
    box->close();
    EXPECT_FALSE(stored(m_bob));
}

TEST_F(JurySessionDetailViewTest, DeletingAfterConfirmationCallsBackAndShowsNotFound)
{
    auto view = page();
    // Each answer is queued before the question is asked. The first one refuses, and the session
    // must still be there afterwards.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    view->confirmDelete();
    QTest::qWait(30);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jury_sessions"), 1);
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    view->confirmDelete();
    ASSERT_TRUE(waitUntil([&]() { return m_deleted == 1; }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM jury_sessions"), 0);
    // Anna's grade goes with the session, so no row is left pointing to a deleted jury.
    EXPECT_EQ(count("SELECT COUNT(*) FROM jury_grades"), 0);
    // The page itself stays open after the deletion and turns to its not-found state, with a
    // general title instead of the session's name.
    EXPECT_TRUE(find<QWidget>(*view, "juries.detail.not-found")->isVisible());
    EXPECT_EQ(view->windowTitle(), "Jury");
}

TEST_F(JurySessionDetailViewTest, ShowingOnlyOneOptionReloadsTheStudents)
{
    // Only Dan and Anna get a branch. Bob and Chloé have none and stay listed whichever options
    // are active, so hiding branch 2 removes Dan alone and leaves three students.
    exec("UPDATE students SET branch = 2 WHERE id = ?", { m_dan });
    exec("UPDATE students SET branch = 1 WHERE id = ?", { m_anna });
    auto view = page();
    ASSERT_EQ(view->model()->students().size(), 4);
    m_options->setActive(Branch { 1 }, true);
    m_options->setActive(Branch { 2 }, false);
    ASSERT_TRUE(waitUntil([&]() { return view->model()->students().size() == 3; }));
    // rowOf() gives -1 for a student who is not listed, so its result needs a check before it is
    // used as a row.
    EXPECT_EQ(view->model()->rowOf(m_dan), -1);
    EXPECT_EQ(find<QLabel>(*view, "juries.detail.stat-graded")->text(), QStringLiteral("1 / 3 noté(s)"));
}

// Many linked courses on a narrow page: every code stays readable, on as many lines as it takes.
TEST_F(JurySessionDetailViewTest, EveryLinkedCourseStaysReadableOnANarrowPage)
{
    for (int i = 0; i < 16; ++i) {
        const QString course = addCourse(QStringLiteral("Cours %1").arg(i), QStringLiteral("NEER6%1").arg(10 + i));
        const QString evaluation = addEvaluation(course, QStringLiteral("Examen %1").arg(i));
        exec(QStringLiteral("UPDATE evaluations SET eval_type = 'formal', jury_session_id = ? WHERE id = ?"),
            { m_jury, evaluation });
    }
    // The courses and evaluations were added after the fixture had loaded its data, so both loads
    // run again before the page is built.
    load();
    loadGrades();
    auto view = page();
    view->resize(480, 500);
    auto* linked = find<QLabel>(*view, "juries.detail.linked-courses");
    ASSERT_NE(linked, nullptr);
    // The codes run from NEER610 to NEER625, so this looks for the last one, the first to be lost
    // if the text were cut.
    EXPECT_TRUE(linked->text().contains(QStringLiteral("NEER625")));
    // An empty result means that no text on the page was found not to fit.
    EXPECT_EQ(TestSupport::fitFindings(*view), "");
}

// The linked courses keep the width of the bar once the first grade brings the average
// in: they never fold into a narrow column.
TEST_F(JurySessionDetailViewTest, TheLinkedCoursesKeepTheBarsWidthAfterAGrade)
{
    // Without Anna's grade there is no average at the start, so its label is hidden and the
    // courses can first be measured without it.
    exec(QStringLiteral("DELETE FROM jury_grades"));
    for (int i = 0; i < 24; ++i) {
        const QString course = addCourse(QStringLiteral("Cours %1").arg(i), QStringLiteral("NEER6%1").arg(10 + i));
        const QString evaluation = addEvaluation(course, QStringLiteral("Examen %1").arg(i));
        exec(QStringLiteral("UPDATE evaluations SET eval_type = 'formal', jury_session_id = ? WHERE id = ?"),
            { m_jury, evaluation });
    }
    load();
    loadGrades();
    auto view = page();
    view->resize(1000, 600);
    // The new size reaches the child widgets only when the layout has run, and the widths are read
    // just after.
    QApplication::processEvents();
    auto* linked = find<QLabel>(*view, "juries.detail.linked-courses");
    auto* average = find<QLabel>(*view, "juries.detail.stat-average");
    ASSERT_TRUE(linked && average);
    ASSERT_FALSE(average->isVisible());
    const int bar = linked->parentWidget()->width();
    const int before = linked->width();
    EXPECT_GT(before, bar / 2) << "the codes take the bar's free width";

    QLineEdit* field = openField(*view, m_chloe);
    ASSERT_TRUE(field);
    QTest::keyClicks(field, "13");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return stored(m_chloe).has_value(); }));
    // The average has just appeared, and the layout has to run again before the second measure.
    QApplication::processEvents();
    ASSERT_TRUE(average->isVisible());
    // The 20 pixels leave room for the spacing around the average, so the label may lose the
    // average's width and little more.
    EXPECT_GE(linked->width(), before - average->width() - 20) << "only the average's place is taken";
    EXPECT_GT(linked->width(), bar / 2);
    // A label folded into a narrow column would grow tall, so its height is held to four lines of
    // text for the 24 codes.
    EXPECT_LE(linked->height(), 4 * linked->fontMetrics().lineSpacing());
    TestSupport::saveRender(*view, QStringLiteral("jury-linked-courses"), false);
}
