/*
 * Checks ReportDraft, the editable form of a report, on its way in and out: makeNew and from fill
 * a draft, and toReport turns it back into a Report. The year lives in two places, as a condition
 * in the draft and as yearId in the report, and several tests fix how one follows from the other.
 * The rest covers when a draft is valid and which period conditions contradict the year
 * conditions. Everything runs on values built in memory, without a database.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "models/reports/ReportDraft.h"

namespace {

// The default for the attribute comes first, then operator and value are replaced. Nothing here
// checks that they suit the attribute, which lets the tests build odd pairs.
ReportCriterion condition(CriterionAttribute attribute, CriterionOperator op, CriterionValue value)
{
    ReportCriterion c = ReportCriterion::makeDefault(attribute);
    c.op = op;
    c.value = std::move(value);
    return c;
}

// The dates are the same whatever the type, so a test that depends on dates must set its own. The
// messages expected below name a period by its type and year.
AcademicPeriod period(QString id, QString year, PeriodType type)
{
    AcademicPeriod p;
    p.id = std::move(id);
    p.yearId = std::move(year);
    p.type = type;
    p.startDate = QStringLiteral("2025-09-01");
    p.endDate = QStringLiteral("2026-01-31");
    return p;
}

} // namespace

// The year given becomes a "Year is" condition and returns as yearId on saving. The draft holds 10
// as a ready limit, but while hasTopN is false the report gets none.
TEST(ReportDraft, ANewDraftWithAYearStartsWithThatYearAndSavesIt)
{
    const ReportDraft draft = ReportDraft::makeNew(QStringLiteral("Y"));
    ASSERT_EQ(draft.criteria.size(), 1);
    EXPECT_EQ(draft.criteria.first().attribute, CriterionAttribute::Year);
    EXPECT_EQ(draft.criteria.first().op, CriterionOperator::Is);
    EXPECT_EQ(draft.criteria.first().value, CriterionValue::yearId("Y"));
    EXPECT_EQ(draft.metricType, ReportMetricType::AverageScore);
    EXPECT_FALSE(draft.hasTopN);
    EXPECT_EQ(draft.topN, 10);

    const Report report = draft.toReport(QStringLiteral("2025-10-01T08:00:00Z"));
    EXPECT_EQ(report.yearId, QStringLiteral("Y"));
    // The draft has no id yet, so toReport draws one: a lower-case UUID without the braces that
    // QUuid::toString adds by default.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(report.id)
                    .hasMatch());
    // This is a text comparison, so spacing in the JSON matters as well as its content.
    EXPECT_EQ(report.metricParamsJSON, QStringLiteral(R"({"evalTypeFilter":"all"})"));
    EXPECT_FALSE(report.topN);
    EXPECT_EQ(report.criteria(), draft.criteria);
    // Without an argument toReport supplies the time itself, so only its shape can be tested: UTC,
    // to the second.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(draft.toReport().createdAt)
                    .hasMatch());

    // An empty year id is treated like an absent one, so no condition with an empty value is
    // created.
    EXPECT_TRUE(ReportDraft::makeNew(QString()).criteria.isEmpty());
    EXPECT_TRUE(ReportDraft::makeNew(std::nullopt).criteria.isEmpty());
}

// While the draft has no id, each toReport draws a new one, and two saves would make two reports.
// assignId fills the id only if it is missing, so calling it before every save does no harm.
TEST(ReportDraft, AnIdDrawnOnceKeepsEverySaveOnTheSameReport)
{
    ReportDraft draft = ReportDraft::makeNew(std::nullopt);
    EXPECT_NE(draft.toReport().id, draft.toReport().id);
    draft.assignId();
    const QString id = *draft.id;
    draft.assignId();
    EXPECT_EQ(*draft.id, id);
    EXPECT_EQ(draft.toReport().id, id);
}

// The stored report has yearId Y but only a Branch condition, so from puts a "Year is Y" condition
// in front and 1 condition becomes 2. The name keeps its outer spaces in both directions.
TEST(ReportDraft, ASavedReportOpensWithItsYearAndLimit)
{
    Report saved;
    saved.id = QStringLiteral("r1");
    saved.name = QStringLiteral("  Top  ");
    saved.yearId = QStringLiteral("Y");
    saved.criteriaJSON = ReportCriteriaJson::encode(
        { condition(CriterionAttribute::Branch, CriterionOperator::Is, CriterionValue::branchId(2)) });
    saved.metricParamsJSON = QStringLiteral(R"({"evalTypeFilter":"formal"})");
    saved.topOrder = TopOrder::Worst;

    ReportDraft draft = ReportDraft::from(saved);
    EXPECT_EQ(draft.id, QStringLiteral("r1"));
    ASSERT_EQ(draft.criteria.size(), 2);
    EXPECT_EQ(draft.criteria.at(0).value, CriterionValue::yearId("Y"));
    EXPECT_EQ(draft.criteria.at(1).attribute, CriterionAttribute::Branch);
    EXPECT_EQ(draft.metricParams.evalTypeFilter, EvalTypeFilter::Formal);
    EXPECT_FALSE(draft.hasTopN);
    EXPECT_EQ(draft.topN, 10);
    EXPECT_EQ(draft.topOrder, TopOrder::Worst);

    // The flag alone decides whether the limit is written. The number 10 stays in the draft, so
    // switching the limit off and on again does not lose it.
    draft.hasTopN = true;
    const Report limited = draft.toReport();
    EXPECT_EQ(limited.id, QStringLiteral("r1"));
    EXPECT_EQ(limited.name, QStringLiteral("  Top  "));
    EXPECT_EQ(limited.topN, 10);

    draft.hasTopN = false;
    EXPECT_FALSE(draft.toReport().topN);

    // A year condition with "is not" keeps the stored conditions as they are.
    saved.criteriaJSON = ReportCriteriaJson::encode(
        { condition(CriterionAttribute::Year, CriterionOperator::IsNot, CriterionValue::yearId("X")) });
    // yearId is still Y here, yet no second Year condition is added beside the stored one.
    EXPECT_EQ(ReportDraft::from(saved).criteria.size(), 1);
}

// Conditions with "is not" are passed over, so X then Y gives Y. The search ends at the first
// "Year is" condition even if its value is no year: with period P first, the result is empty and Y
// is not tried.
TEST(ReportDraft, TheStoredYearIsThatOfTheFirstYearIsCondition)
{
    using A = CriterionAttribute;
    using O = CriterionOperator;
    const struct
    {
        QList<ReportCriterion> criteria;
        QString year;
    } cases[] = {
        { {}, "" },
        { { condition(A::Year, O::IsNot, CriterionValue::yearId("X")) }, "" },
        { { condition(A::Year, O::IsNot, CriterionValue::yearId("X")),
              condition(A::Year, O::Is, CriterionValue::yearId("Y")) },
            "Y" },
        { { condition(A::Year, O::Is, CriterionValue::periodId("P")),
              condition(A::Year, O::Is, CriterionValue::yearId("Y")) },
            "" },
        { { condition(A::Year, O::Is, CriterionValue::yearId("Y")),
              condition(A::Year, O::Is, CriterionValue::yearId("Z")) },
            "Y" },
    };
    for (const auto& c : cases) {
        ReportDraft draft;
        draft.criteria = c.criteria;
        EXPECT_EQ(draft.toReport().yearId, c.year);
    }
}

// The name is judged after trimming, so spaces and a tab count as empty. The number 0 is a
// complete value, unlike an empty id. A date range needs both ends, and the start may equal the
// end but not come after it.
TEST(ReportDraft, ValidityNeedsANameAndCompleteConditions)
{
    using A = CriterionAttribute;
    using O = CriterionOperator;
    const struct
    {
        QString name;
        CriterionAttribute attribute;
        CriterionValue value;
        bool valid;
    } cases[] = {
        { " \t ", A::Branch, CriterionValue::branchId(1), false },
        { "  Top  ", A::Branch, CriterionValue::branchId(1), true },
        { "R", A::Course, CriterionValue::courseId(""), false },
        { "R", A::Teacher, CriterionValue::teacherId(""), false },
        { "R", A::Year, CriterionValue::yearId(""), false },
        { "R", A::Period, CriterionValue::periodId(""), false },
        { "R", A::ClassGroup, CriterionValue::groupName(""), false },
        { "R", A::EvalType, CriterionValue::evalType(""), false },
        { "R", A::MetricValue, CriterionValue::number(0), true },
        { "R", A::Period, CriterionValue::dateRange("2025-10-02", "2025-10-01"), false },
        { "R", A::Period, CriterionValue::dateRange("2025-10-01", "2025-10-01"), true },
        { "R", A::Period, CriterionValue::dateRange("", "2025-10-01"), false },
        { "R", A::Period, CriterionValue::dateRange("2025-10-01", ""), false },
        // The value alone counts, not whether it suits the attribute.
        { "R", A::Course, CriterionValue::branchId(2), true },
    };
    for (const auto& c : cases) {
        ReportDraft draft;
        draft.name = c.name;
        draft.criteria = { condition(c.attribute, O::Is, c.value) };
        EXPECT_EQ(draft.isValid(), c.valid) << c.name.toStdString() << int(c.attribute);
        // incompleteCriteria looks at the conditions and not at the name. The case with the blank
        // name has a complete condition, so its list is empty although the draft is invalid.
        EXPECT_EQ(draft.incompleteCriteria().isEmpty(), c.valid || c.name.trimmed().isEmpty());
    }
}

// A period is checked against each year condition, so pA against both B and Z gives two messages,
// in the order of the conditions. A period id that is not in the list gives the message about
// deletion instead. Date ranges and empty period ids give no message, since they name no period to
// compare.
TEST(ReportDraft, PeriodConditionsThatContradictYearConditionsAreDescribed)
{
    using A = CriterionAttribute;
    using O = CriterionOperator;
    // Year C, to which pGone belongs, and year Z are not in this list, so the messages show "?" in
    // place of their names.
    const QList<AcademicYear> years { { "A", "2024-2025", false }, { "B", "2025-2026", true } };
    const QList<AcademicPeriod> periods { period("pA", "A", PeriodType::Q1), period("pGone", "C", PeriodType::Q2) };
    const ReportCriterion onA = condition(A::Period, O::Is, CriterionValue::periodId("pA"));
    const struct
    {
        QList<ReportCriterion> criteria;
        QStringList problems;
    } cases[] = {
        { { onA, condition(A::Year, O::Is, CriterionValue::yearId("B")) },
            { "Q1 2024-2025 n'appartient pas à 2025-2026" } },
        { { onA, condition(A::Year, O::IsNot, CriterionValue::yearId("A")) },
            { "Q1 2024-2025 appartient à 2024-2025, exclue par une autre condition" } },
        { { onA, condition(A::Year, O::Is, CriterionValue::yearId("A")) }, {} },
        { { onA, condition(A::Year, O::IsNot, CriterionValue::yearId("B")) }, {} },
        { { condition(A::Period, O::Is, CriterionValue::periodId("deleted")),
              condition(A::Year, O::Is, CriterionValue::yearId("B")) },
            { "La période choisie a été supprimée" } },
        { { condition(A::Period, O::Is, CriterionValue::periodId("pGone")),
              condition(A::Year, O::Is, CriterionValue::yearId("B")) },
            { "Q2 ? n'appartient pas à 2025-2026" } },
        { { onA,
              condition(A::Year, O::Is, CriterionValue::yearId("B")),
              condition(A::Year, O::Is, CriterionValue::yearId("Z")) },
            { "Q1 2024-2025 n'appartient pas à 2025-2026", "Q1 2024-2025 n'appartient pas à ?" } },
        { { condition(A::Period, O::Is, CriterionValue::dateRange("2020-01-01", "2020-02-01")),
              condition(A::Year, O::Is, CriterionValue::yearId("B")) },
            {} },
        { { condition(A::Period, O::Is, CriterionValue::periodId("")),
              condition(A::Year, O::Is, CriterionValue::yearId("B")) },
            {} },
    };
    for (const auto& c : cases) {
        ReportDraft draft;
        draft.criteria = c.criteria;
        EXPECT_EQ(draft.periodProblems(periods, years), c.problems);
    }
}
