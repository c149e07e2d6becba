/*
 * Checks the table model that shows a report's result: what the columns display, how sorting
 * rearranges the rows, and how the metric decides the columns, units and colours. A test fills the
 * model with setContent, sorts it if needed, then reads it back through the ordinary model
 * interface, as a view would. The rank travels with its row when the order changes, and a chosen
 * sort survives new content.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "views/reports/ReportResultModel.h"

namespace {

ReportRow row(const QString& id, const QString& last, double value, const QString& code = {})
{
    ReportRow out;
    out.id = id;
    out.lastName = last;
    out.firstName = QStringLiteral("A");
    out.internalCode = code;
    out.value = value;
    return out;
}

QStringList column(const ReportResultModel& model, int column)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        out.append(model.index(r, column).data().toString());
    }
    return out;
}

// Names the rows by id in their current order, which tells apart rows whose sorted cells are
// equal.
QStringList ids(const ReportResultModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        out.append(model.index(r, 0).data(ReportResultModel::IdRole).toString());
    }
    return out;
}

TEST(ReportResultModelTest, SortsByAnyColumnWhileTheRankKeepsTheRunsOrder)
{
    ReportResultModel model;
    // Attached before any content so that it watches the first fill as well as the sorts; a broken
    // model rule aborts the test run at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setContent(ReportMetricType::AverageScore,
        { row("a", "Émile", 15, "C2"),
            row("b", "Zoé", 12, "C1"),
            row("c", "eric", 15, "C3"),
            row("d", "Ali", 9, "C0") });
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(column(model, ReportResultModel::RankColumn), (QStringList { "1", "2", "3", "4" }));
    EXPECT_EQ(column(model, ReportResultModel::ValueColumn), (QStringList { "15 pts", "12 pts", "15 pts", "9 pts" }));

    struct Case
    {
        int column;
        Qt::SortOrder order;
        QStringList ids;
    };
    // Rows a and c both hold 15. Descending must give a, c, b, d; simply reversing the ascending
    // order d, b, a, c would put c before a.
    const QList<Case> cases {
        // Ties keep the run's order in both directions.
        { ReportResultModel::ValueColumn, Qt::AscendingOrder, { "d", "b", "a", "c" } },
        { ReportResultModel::ValueColumn, Qt::DescendingOrder, { "a", "c", "b", "d" } },
        // Names in the French order: accents and case weigh only on equal letters.
        { ReportResultModel::StudentColumn, Qt::AscendingOrder, { "d", "a", "c", "b" } },
        { ReportResultModel::CodeColumn, Qt::DescendingOrder, { "c", "a", "b", "d" } },
        { ReportResultModel::RankColumn, Qt::DescendingOrder, { "d", "c", "b", "a" } },
        { ReportResultModel::RankColumn, Qt::AscendingOrder, { "a", "b", "c", "d" } },
    };
    for (const Case& c : cases) {
        model.sort(c.column, c.order);
        EXPECT_EQ(ids(model), c.ids) << c.column;
    }
    model.sort(ReportResultModel::ValueColumn, Qt::AscendingOrder);
    // The rank stays the position in the run: d was fourth there and now comes first, so the
    // column reads 4, 2, 1, 3.
    EXPECT_EQ(column(model, ReportResultModel::RankColumn), (QStringList { "4", "2", "1", "3" }));
    // A new result keeps the chosen order.
    model.setContent(ReportMetricType::AverageScore, { row("x", "X", 20), row("y", "Y", 1) });
    EXPECT_EQ(ids(model), (QStringList { "y", "x" }));
    EXPECT_EQ(column(model, ReportResultModel::RankColumn), (QStringList { "2", "1" }));
}

TEST(ReportResultModelTest, AStudentListHasFourColumnsAndOtherMetricsTheirUnitsAndColours)
{
    ReportResultModel model;
    model.setContent(ReportMetricType::StudentList, { row("a", "Dupont", 0) });
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Groupe"));
    // The last name is put in capitals, and two spaces separate it from the first name.
    EXPECT_EQ(model.index(0, ReportResultModel::StudentColumn).data().toString(), QStringLiteral("DUPONT  A"));
    EXPECT_EQ(model.index(0, ReportResultModel::GroupColumn).data().toString(), QStringLiteral("—"));

    model.setContent(ReportMetricType::Progression, { row("a", "A", -2.5), row("b", "B", 0), row("c", "C", 3) });
    EXPECT_EQ(
        model.headerData(ReportResultModel::ValueColumn, Qt::Horizontal).toString(), QStringLiteral("Progression"));
    EXPECT_EQ(column(model, ReportResultModel::ValueColumn), (QStringList { "-2.5 pts", "0 pts", "3 pts" }));
    // The drop of 2.5 carries a decoration and the unchanged 0 has none; the drop and the gain of
    // 3 must also differ in text colour.
    EXPECT_FALSE(model.index(0, ReportResultModel::ValueColumn).data(Qt::DecorationRole).isNull());
    EXPECT_TRUE(model.index(1, ReportResultModel::ValueColumn).data(Qt::DecorationRole).isNull());
    EXPECT_NE(model.index(0, ReportResultModel::ValueColumn).data(Qt::ForegroundRole),
        model.index(2, ReportResultModel::ValueColumn).data(Qt::ForegroundRole));
    EXPECT_EQ(model.index(2, ReportResultModel::ValueColumn).data(ReportResultModel::TestIdRole).toString(),
        QStringLiteral("reports.result.value.c"));
}

} // namespace
