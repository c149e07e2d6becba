/*
 * Drives an evaluation detail view over the fixture's database to check the criterion columns of
 * its grid. SetUp stores an evaluation with two criteria and many students; each test then calls
 * open(), which shows the view and waits until it is idle. The score test writes its scores before
 * opening, so the grid has to load them. TearDown drops the view before the fixture is taken down.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "services/grades/GradesFixture.h"
#include "support/TestSupport.h"
#include "views/grades/EvaluationDetailView.h"
#include "views/grades/GradeGridModel.h"
#include "views/grades/GradeGridView.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// A sheet marked on two criteria, "Fond" and "Forme", each out of 10, over the
// fixture's students and forty more.
class EvaluationSheetCriteriaTest : public GradesFixture
{
protected:
    void SetUp() override
    {
        GradesFixture::SetUp();
        // The names run from Zorn00 to Zorn39 and give the scrolling test more rows than its 420
        // pixel high window can show.
        for (int i = 0; i < 40; ++i) {
            enrol(
                addStudent(QStringLiteral("Zorn%1").arg(i, 2, 10, QLatin1Char('0'))), m_year, QStringLiteral("BAC1A"));
        }
        m_multi = addEvaluation(m_course, QStringLiteral("Oral"), QStringLiteral("2025-11-20"), "multi");
        m_fond = addCriterion(m_multi, 10, 0);
        m_forme = addCriterion(m_multi, 10, 1);
        load();
    }

    // The view was built on the fixture's view model and options, so it is destroyed before the
    // base class takes those down. Awaiting four empty reads in between gives work already queued
    // on the database the chance to finish.
    void TearDown() override
    {
        m_view.reset();
        for (int step = 0; step < 4; ++step) {
            TestSupport::await(m_database->queue().read([](Database&) { return 0; }));
        }
        GradesFixture::TearDown();
    }

    void open(int height = 600)
    {
        m_view = std::make_unique<EvaluationDetailView>(*m_vm, m_multi, EvaluationDetailView::Hooks(), *m_options);
        m_view->resize(900, height);
        m_view->show();
        m_view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
        ASSERT_TRUE(settle());
        QApplication::processEvents();
    }
    // The short wait runs the event loop first, so that work a pending event is about to start is
    // under way before isIdle() is polled. Without it the view could look idle too early.
    bool settle()
    {
        QTest::qWait(5);
        return TestSupport::waitUntil([&]() { return m_view->isIdle(); });
    }
    GradeGridView* grid() const { return m_view->grid(); }

    MessageBoxes::ScopedAnswers m_answers;
    std::unique_ptr<EvaluationDetailView> m_view;
    QString m_multi;
    QString m_fond;
    QString m_forme;
};

// Moving between criterion cells leaves the view where it is: no cell entered centres its row.
TEST_F(EvaluationSheetCriteriaTest, EnteringCriterionCellsDoesNotScroll)
{
    open(420);
    GradeGridModel* model = m_view->gridModel();
    // rowAt() gives the row under the bottom pixel, which may be cut off, so the test takes the
    // one above. If no row reaches that far, rowAt() returns -1, lastShown becomes -2 and the
    // assertion stops the test.
    const int lastShown = grid()->rowAt(grid()->viewport()->height() - 1) - 1;
    ASSERT_GT(lastShown, 2);
    const QString student = model->rowId(lastShown);
    const int scrolled = grid()->verticalScrollBar()->value();
    const QModelIndex fond = model->studentCell(student, m_fond);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(fond).center());
    QLineEdit* field = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&]() {
        // Looked up again on each poll, since the editor may appear or gain focus only after the
        // click has returned.
        field = qobject_cast<QLineEdit*>(grid()->editor());
        return field && field->hasFocus();
    }));
    QTest::keyClick(field, Qt::Key_Tab); // to "Forme", on the same row
    ASSERT_TRUE(
        TestSupport::waitUntil([&]() { return grid()->editingIndex() == model->studentCell(student, m_forme); }));
    QTest::qWait(300); // longer than a centring would take
    EXPECT_EQ(grid()->verticalScrollBar()->value(), scrolled);
}

// Stored criterion scores come back without trailing zeros: 9.5, not 9.50.
TEST_F(EvaluationSheetCriteriaTest, AReopenedSheetWritesItsScoresWithoutTrailingZeros)
{
    TestSupport::await(m_vm->grading().upsertCriterionGrade(m_fond, m_students[0], 9.5, m_multi, std::nullopt));
    TestSupport::await(m_vm->grading().upsertCriterionGrade(m_forme, m_students[0], 4.25, m_multi, std::nullopt));
    open();
    GradeGridModel* model = m_view->gridModel();
    EXPECT_EQ(model->studentCell(m_students[0], m_fond).data(Qt::EditRole).toString(), QStringLiteral("9.5"));
    EXPECT_EQ(model->studentCell(m_students[0], m_forme).data(Qt::EditRole).toString(), QStringLiteral("4.25"));
    // The sheet's score is the sum of the criteria: 9.5 + 4.25 = 13.75.
    EXPECT_EQ(m_view->state().scores.value(m_students[0]), QStringLiteral("13.75"));
}

} // namespace
