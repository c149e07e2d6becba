/*
 * Drives the grade table model through Qt's item interface, for one evaluation whose students are
 * partly grouped. The fixture owns a sheet state and a context; the model is built over the state
 * and writes typed text back into it, while the context is handed over by reset. A test therefore
 * prepares both, calls reset, then reads cells by row, column kind and role. State edited directly
 * after that is followed by refreshValues, and a changed context by another reset.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "models/grades/ScoreText.h"
#include "views/grades/GradeGridModel.h"

namespace {

Student student(const QString& id, const QString& last)
{
    Student s;
    s.id = id;
    s.lastName = last;
    s.firstName = QStringLiteral("Alex");
    return s;
}

// Two ungrouped students and a group of two, on an evaluation out of 20.
class GradeGridModelTest : public ::testing::Test
{
protected:
    // Student "a" holds 14, "b" holds nothing, and both members of g1 hold 12. The equal values
    // matter: they let the group's header show a single 12 for both.
    GradeGridModelTest()
    {
        m_state.students
            = { student("a", "Adam"), student("b", "Bodart"), student("m1", "Moreau"), student("m2", "Noel") };
        m_state.studentGroupId = { { "m1", "g1" }, { "m2", "g1" } };
        m_state.scores = { { "a", "14" }, { "m1", "12" }, { "m2", "12" } };
        m_context.evaluation.id = QStringLiteral("e");
        m_context.evaluation.maxScore = 20;
        m_context.mayGrade = true;
    }

    // The order of these members counts. The model is initialised from the state, so the state
    // comes first, and the tester is destroyed before the model it watches. In Fatal mode a breach
    // of Qt's model contract aborts the run instead of only being logged.
    EvaluationSheetState m_state;
    GradeGridModel::Context m_context;
    GradeGridModel m_model { m_state };
    QAbstractItemModelTester m_tester { &m_model, QAbstractItemModelTester::FailureReportingMode::Fatal };
};

TEST_F(GradeGridModelTest, RowsPutAGroupHeaderAboveItsMembers)
{
    m_model.reset(m_context);
    // Four students and one header make five rows: 0 is "a", 1 is "b", 2 is the header of g1, 3 is
    // "m1" and 4 is "m2". The row numbers used in the other tests follow this order.
    ASSERT_EQ(m_model.rowCount(), 5);
    EXPECT_EQ(m_model.rowKind(2), GradeGridModel::RowKind::GroupHeader);
    EXPECT_EQ(m_model.rowId(2), QStringLiteral("g1"));
    EXPECT_TRUE(m_model.index(4, 0).data(GradeGridModel::LastOfGroupRole).toBool());
    EXPECT_FALSE(m_model.index(3, 0).data(GradeGridModel::LastOfGroupRole).toBool());
    EXPECT_EQ(m_model.columnCount(), 5);

    // Members holding the group's value have no cell of their own; the header does.
    const int score = m_model.columnOf(GradeGridModel::ColumnKind::Score);
    EXPECT_FALSE(m_model.flags(m_model.index(3, score)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m_model.flags(m_model.index(2, score)) & Qt::ItemIsEditable);
    EXPECT_EQ(m_model.index(2, score).data().toString(), QStringLiteral("12"));
    EXPECT_EQ(m_model.index(2, score).data(GradeGridModel::EditorIdRole).toString(),
        QStringLiteral("grades.eval.group-score.g1"));
}

TEST_F(GradeGridModelTest, TypingChangesOnlyTheTextAndTheLiveMarks)
{
    m_model.reset(m_context);
    const int score = m_model.columnOf(GradeGridModel::ColumnKind::Score);
    const int tail = m_model.columnOf(GradeGridModel::ColumnKind::Tail);
    QSignalSpy typed(&m_model, &GradeGridModel::cellTyped);
    // Row 1 is "b", who had no score. 25 exceeds the maximum of 20, yet the text is accepted and
    // kept as typed; the excess only shows as a mark and a tooltip in the tail column.
    ASSERT_TRUE(m_model.setData(m_model.index(1, score), QStringLiteral("25")));
    EXPECT_EQ(m_state.scores.value("b"), QStringLiteral("25"));
    EXPECT_TRUE(m_model.index(1, tail).data(GradeGridModel::AboveMaxRole).toBool());
    EXPECT_EQ(
        m_model.index(1, tail).data(Qt::ToolTipRole).toString(), QStringLiteral("La note dépasse le maximum (20)"));
    EXPECT_EQ(typed.count(), 1);

    // A member given a value of its own becomes individual and its group shows every cell.
    m_state.individualShown.insert("m2");
    // The set above was changed behind the model's back, so the model has to read its state again
    // before the cell of "m2" can be typed in.
    m_model.refreshValues();
    ASSERT_TRUE(m_model.setData(m_model.index(4, score), QStringLiteral("15")));
    EXPECT_TRUE(m_model.index(4, 0).data(GradeGridModel::IndividualRole).toBool());
    // An equality and not a mask: the cell of "m1" must be enabled and nothing else, so a
    // selectable flag would fail here too.
    EXPECT_TRUE(m_model.flags(m_model.index(3, score)) == Qt::ItemIsEnabled) << "the other member stays read-only";
    EXPECT_TRUE(m_model.index(3, score).data(GradeGridModel::ShowsValueRole).toBool());

    // Without the right to grade nothing is editable.
    m_context.mayGrade = false;
    m_model.reset(m_context);
    EXPECT_FALSE(m_model.setData(m_model.index(0, score), QStringLiteral("3")));
    EXPECT_EQ(m_model.headerData(score, Qt::Horizontal).toString(), QStringLiteral("Note"));
}

TEST_F(GradeGridModelTest, CriteriaColumnsAndTotals)
{
    EvaluationCriterion a;
    a.id = QStringLiteral("ca");
    a.name = QStringLiteral("Clarté");
    a.maxScore = 5;
    // The copy keeps the name "Clarté"; only the identifier and the maximum differ, giving
    // criteria out of 5 and out of 10.
    EvaluationCriterion b = a;
    b.id = QStringLiteral("cb");
    b.maxScore = 10;
    m_state.criteria = { a, b };
    // Scores are keyed by criterion, then by student. The decimal comma in "7,5" is understood, so
    // the total of "a" is 4 + 7.5 = 11.5, while "b" has no score at all and shows a dash.
    m_state.criterionScores = { { "ca", { { "a", "4" } } }, { "cb", { { "a", "7,5" } } } };
    m_context.evaluation.mode = EvaluationMode::Multi;
    m_model.reset(m_context);
    ASSERT_EQ(m_model.columnCount(), 6);
    const int total = m_model.columnOf(GradeGridModel::ColumnKind::Total);
    EXPECT_EQ(m_model.index(0, total).data().toString(), ScoreText::display(11.5));
    EXPECT_EQ(m_model.index(1, total).data().toString(), QStringLiteral("—"));
    // 6 is above this criterion's maximum of 5. The new total, 6 + 7.5 = 13.5, stays below both 15
    // and 20, so the overflow mark on the total comes from the single criterion and not from the
    // sum.
    ASSERT_TRUE(m_model.setData(m_model.studentCell("a", QStringLiteral("ca")), QStringLiteral("6")));
    EXPECT_TRUE(m_model.index(0, total).data(GradeGridModel::TotalOverflowRole).toBool());
    EXPECT_TRUE(m_model.studentCell("a", QStringLiteral("ca")).data(GradeGridModel::AboveMaxRole).toBool());
    EXPECT_EQ(m_model
                  .headerData(m_model.columnOf(GradeGridModel::ColumnKind::Criterion, QStringLiteral("ca")),
                      Qt::Horizontal,
                      Qt::ToolTipRole)
                  .toString(),
        QStringLiteral("Clarté — 5 pts"));
}

} // namespace

// Every element a row shows can be found by its identifier through the model, as tests
// and assistive tools look for it: a table of cells and the identifiers they name.
TEST_F(GradeGridModelTest, EachCellNamesTheIdentifiersOfWhatItShows)
{
    // Each insertion makes one more identifier appear: 25 is over the maximum of 20 for "b", and
    // "a" gets both an author and a jury score.
    m_state.scores.insert("b", "25");
    m_state.gradeAuthors.insert("a", GradingStore::GradeAuthor { "t", "Sophie Marchal", "SM", std::nullopt });
    m_state.juryScores.insert("a", 15);
    m_context.evaluation.evalType = EvalType::Formal;
    m_context.jury = true;
    m_context.namesOpenRecords = true;
    m_model.reset(m_context);
    // Columns are looked up by kind, since the jury column is present here and fixed positions
    // would depend on the context.
    const auto ids = [&](int row, GradeGridModel::ColumnKind kind) {
        return m_model.index(row, m_model.columnOf(kind)).data(GradeGridModel::IdentifiersRole).toStringList();
    };
    using Kind = GradeGridModel::ColumnKind;
    EXPECT_EQ(ids(0, Kind::Name), QStringList({ "grades.eval.row.a", "grades.eval.student-link.a" }));
    EXPECT_EQ(ids(0, Kind::Jury), QStringList({ "grades.eval.jury-score.a" }));
    EXPECT_EQ(ids(1, Kind::Jury), QStringList());
    EXPECT_EQ(ids(0, Kind::Score), QStringList({ "grades.eval.score.a" }));
    EXPECT_EQ(ids(0, Kind::Tail), QStringList({ "grades.eval.score-max.a", "grades.eval.score-author.a" }));
    // The lists are compared in order, so the mark for a score over the maximum has to come before
    // the maximum itself.
    EXPECT_EQ(ids(1, Kind::Tail), QStringList({ "grades.eval.score-over.b", "grades.eval.score-max.b" }));
    EXPECT_EQ(ids(2, Kind::Name), QStringList({ "grades.eval.group.g1" }));
    EXPECT_EQ(ids(2, Kind::Score), QStringList({ "grades.eval.group-score.g1" }));
    EXPECT_EQ(ids(3, Kind::Score), QStringList()) << "a member holding the group's value shows none";

    // With both rights withdrawn, the same cells stay but name other elements: the link becomes a
    // plain name and the score field a read-only one.
    m_context.mayGrade = false;
    m_context.namesOpenRecords = false;
    m_model.reset(m_context);
    EXPECT_EQ(ids(0, Kind::Name), QStringList({ "grades.eval.row.a", "grades.eval.student-name.a" }));
    EXPECT_EQ(ids(0, Kind::Score), QStringList({ "grades.eval.score-readonly.a" }));
}

// The line under each row: none under a group's last member (its footer follows) or
// under the row before a group, a fainter inset one between members.
TEST_F(GradeGridModelTest, TheLineUnderEachRowFollowsTheGroups)
{
    m_model.reset(m_context);
    using Divider = GradeGridModel::Divider;
    QList<Divider> lines;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        lines.append(static_cast<Divider>(m_model.index(row, 0).data(GradeGridModel::DividerRole).toInt()));
    }
    // Read by row: "a" has a full line, "b" none because the group follows, the header none
    // either, "m1" the inset line before its fellow member, and "m2" none as the last of the
    // group.
    EXPECT_EQ(lines, (QList<Divider> { Divider::Full, Divider::None, Divider::None, Divider::Grouped, Divider::None }));
}
