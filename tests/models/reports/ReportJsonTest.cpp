/*
 * Checks the JSON text in which a report keeps its conditions and metric parameters, and the
 * choices offered for each metric. ReportCriteriaJson turns a list of conditions into text and
 * back, and gives no list at all when the text is faulty. Report reads the same texts through
 * criteria() and metricParams(), which fall back to an empty list or to the All filter, while
 * isDamaged() tells such a fallback from a genuine value. The exact spelling of keys, operators
 * and ids matters, because stored text is also edited by plain replacement.
 */
#include <gtest/gtest.h>

#include <QString>

#include "models/reports/Report.h"

namespace {

// Takes an id, unlike a builder with a fixed one, so that the round trip can show that each
// condition keeps its own.
ReportCriterion criterion(QString id, CriterionAttribute attribute, CriterionOperator op, CriterionValue value)
{
    return ReportCriterion { std::move(id), attribute, op, std::move(value) };
}

} // namespace

// The list uses each of the six operators and every kind of value built in these tests, with a
// fraction and a negative number among the metric values, so a spelling that is written but not
// read back shows up in the final comparison.
TEST(ReportJson, EveryKindOfValueRoundTripsThroughItsCompactText)
{
    const QList<ReportCriterion> criteria {
        criterion("A", CriterionAttribute::Year, CriterionOperator::Is, CriterionValue::yearId("y-1")),
        criterion("B", CriterionAttribute::Period, CriterionOperator::Is, CriterionValue::periodId("p-1")),
        criterion("C",
            CriterionAttribute::Period,
            CriterionOperator::Is,
            CriterionValue::dateRange("2025-09-01", "2025-12-31")),
        criterion("D", CriterionAttribute::Course, CriterionOperator::IsNot, CriterionValue::courseId("c-1")),
        criterion("E", CriterionAttribute::Teacher, CriterionOperator::Is, CriterionValue::teacherId("t-1")),
        criterion("F", CriterionAttribute::Branch, CriterionOperator::IsNot, CriterionValue::branchId(3)),
        criterion("G", CriterionAttribute::ClassGroup, CriterionOperator::Is, CriterionValue::groupName("BAC2A")),
        criterion("H", CriterionAttribute::EvalType, CriterionOperator::Is, CriterionValue::evalType("informal")),
        criterion("I", CriterionAttribute::MetricValue, CriterionOperator::LessThan, CriterionValue::number(9.5)),
        criterion("J", CriterionAttribute::MetricValue, CriterionOperator::LessThanOrEqual, CriterionValue::number(1)),
        criterion("K", CriterionAttribute::MetricValue, CriterionOperator::GreaterThan, CriterionValue::number(-2)),
        criterion(
            "L", CriterionAttribute::MetricValue, CriterionOperator::GreaterThanOrEqual, CriterionValue::number(12)),
    };
    const QString json = ReportCriteriaJson::encode(criteria);
    // Pins the keys in alphabetical order with no white space between them.
    EXPECT_TRUE(json.startsWith(
        QStringLiteral(R"([{"attribute":"year","id":"A","op":"is","value":{"tag":"yearId","val":"y-1"}})")))
        << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral(R"("value":{"tag":"dateRange","val":["2025-09-01","2025-12-31"]})")));
    // A branch id is written as a JSON number, without quotes; the decoder refuses it as a string.
    EXPECT_TRUE(json.contains(QStringLiteral(R"("op":"is_not","value":{"tag":"branchId","val":3})")));
    EXPECT_TRUE(json.contains(QStringLiteral(R"("attribute":"class_group")")));
    EXPECT_TRUE(json.contains(QStringLiteral(R"("attribute":"eval_type")")));
    EXPECT_TRUE(json.contains(QStringLiteral(R"("attribute":"metric_value","id":"I","op":"lt")")));
    // Works as a check for compact output because none of the values above holds a space.
    EXPECT_FALSE(json.contains(QLatin1Char(' ')));
    // Compares the decoder's result directly with the list, so a failed decoding counts as
    // unequal.
    EXPECT_EQ(ReportCriteriaJson::decode(json), criteria);
}

// An id can be changed in the stored text without parsing it, provided that it appears there
// exactly as it is. If the writer escaped a character, a search for the id would miss it and the
// condition would go on naming the old one.
TEST(ReportJson, IdsAreWrittenVerbatimSoThatAPlainTextReplacementReKeysTheDefinition)
{
    const QString oldYear = QStringLiteral("4f1c2b9e-0000-4000-8000-000000000001");
    // The slash and the accented letter are characters that JSON allows to be written as escapes.
    const QString odd = QStringLiteral("cours/é-1");
    Report report;
    report.yearId = oldYear;
    report.criteriaJSON = ReportCriteriaJson::encode({
        criterion("A", CriterionAttribute::Year, CriterionOperator::Is, CriterionValue::yearId(oldYear)),
        criterion("B", CriterionAttribute::Course, CriterionOperator::Is, CriterionValue::courseId(odd)),
    });
    // The quotes on both sides show that the id is the whole string value and not part of a longer
    // one.
    EXPECT_TRUE(report.criteriaJSON.contains(QLatin1Char('"') + oldYear + QLatin1Char('"')));
    EXPECT_TRUE(report.criteriaJSON.contains(QLatin1Char('"') + odd + QLatin1Char('"')));

    const QString newYear = QStringLiteral("server-year-7");
    // The year is held twice, in the conditions and in yearId, and both must change together.
    report.criteriaJSON.replace(oldYear, newYear);
    report.yearId = newYear;
    const QList<ReportCriterion> read = report.criteria();
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0).value, CriterionValue::yearId(newYear));
    // The replacement leaves the other condition as it was.
    EXPECT_EQ(read.at(1).value, CriterionValue::courseId(odd));
}

// A range is read from the ends of its array: one entry serves as both first and last day, entries
// in between are ignored, and an empty array gives two empty days instead of an error.
TEST(ReportJson, DateRangesReadTheirFirstAndLastDays)
{
    const struct
    {
        const char* val;
        QString from;
        QString to;
    } cases[] = {
        { R"(["2025-10-01"])", "2025-10-01", "2025-10-01" },
        { R"([])", "", "" },
        { R"(["2025-09-01","ignored","2025-11-30"])", "2025-09-01", "2025-11-30" },
    };
    for (const auto& c : cases) {
        const QString json
            = QStringLiteral(R"([{"id":"A","attribute":"period","op":"is","value":{"tag":"dateRange","val":%1}}])")
                  .arg(QLatin1String(c.val));
        const auto read = ReportCriteriaJson::decode(json);
        ASSERT_TRUE(read) << c.val;
        ASSERT_EQ(read->size(), 1);
        EXPECT_EQ(read->first().value, CriterionValue::dateRange(c.from, c.to)) << c.val;
    }
}

// Conditions narrow a report, so leaving out one that cannot be read would silently widen it. The
// decoder therefore refuses the list as a whole.
TEST(ReportJson, OneFaultyConditionFailsTheWholeList)
{
    const QString good
        = QStringLiteral(R"({"id":"A","attribute":"year","op":"is","value":{"tag":"yearId","val":"y"}})");
    // Covers unknown operators, attributes and tags, missing keys, and values of the wrong type.
    // Types are strict: the text "2" is no branch id, the text "12" is no number, and 2.5 is
    // refused because a branch id must be whole.
    const char* faulty[] = {
        R"({"id":"B","attribute":"year","op":"like","value":{"tag":"yearId","val":"y"}})",
        R"({"id":"B","attribute":"colour","op":"is","value":{"tag":"yearId","val":"y"}})",
        R"({"id":"B","attribute":"branch","op":"is","value":{"tag":"branchId","val":"2"}})",
        R"({"id":"B","attribute":"branch","op":"is","value":{"tag":"branchId","val":2.5}})",
        R"({"id":"B","attribute":"year","op":"is","value":{"tag":"season","val":"y"}})",
        R"({"id":"B","attribute":"year","op":"is","value":{"tag":"yearId"}})",
        R"({"id":"B","attribute":"year","op":"is"})",
        R"({"attribute":"year","op":"is","value":{"tag":"yearId","val":"y"}})",
        R"({"id":"B","attribute":"metric_value","op":"gte","value":{"tag":"number","val":"12"}})",
        R"({"id":"B","attribute":"period","op":"is","value":{"tag":"dateRange","val":[1,2]}})",
        R"("not an object")",
    };
    for (const char* f : faulty) {
        // The faulty entry sits between two good ones, so a decoder that skipped it, or stopped at
        // it and kept what came before, would be caught.
        const QString json = QLatin1Char('[') + good + QLatin1Char(',') + QLatin1String(f) + QLatin1Char(',') + good
            + QLatin1Char(']');
        EXPECT_FALSE(ReportCriteriaJson::decode(json)) << f;
        Report report;
        report.criteriaJSON = json;
        EXPECT_TRUE(report.criteria().isEmpty()) << f;
        // The empty list alone looks like a report without conditions; only isDamaged() shows the
        // difference.
        EXPECT_TRUE(report.isDamaged()) << f;
    }
    // Some of these are valid JSON but not an array of objects, such as "{}", "null" or a string
    // that merely contains brackets. The empty text fails too.
    for (const char* text : { "", "{}", "[", "null", "[1]", "\"[]\"" }) {
        EXPECT_FALSE(ReportCriteriaJson::decode(QLatin1String(text))) << text;
    }
    // An empty array is a successful reading with no conditions, which is distinct from a failed
    // one.
    EXPECT_EQ(ReportCriteriaJson::decode(QStringLiteral("[]")), QList<ReportCriterion> {});
    // Unknown keys and white space are no fault.
    const auto extra = ReportCriteriaJson::decode(QStringLiteral(
        R"([ {"value": {"val": "y", "tag": "yearId", "x": 1}, "op": "is", "attribute": "year", "id": "A", "note": true} ])"));
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->size(), 1);
}

// A missing key is normal and means All. An unknown filter name, a filter that is not text, or a
// text that is not a JSON object also gives All, but marks the report as damaged.
TEST(ReportJson, MetricParametersReadTheirFilterAndFallBackToAll)
{
    const struct
    {
        const char* json;
        EvalTypeFilter filter;
        bool damaged;
    } cases[] = {
        { "{}", EvalTypeFilter::All, false },
        { R"({"evalTypeFilter":"formal"})", EvalTypeFilter::Formal, false },
        { R"({"other":1,"evalTypeFilter":"informal"})", EvalTypeFilter::Informal, false },
        { R"({"evalTypeFilter":"final"})", EvalTypeFilter::All, true },
        { R"({"evalTypeFilter":3})", EvalTypeFilter::All, true },
        { "[]", EvalTypeFilter::All, true },
        { "not json", EvalTypeFilter::All, true },
    };
    for (const auto& c : cases) {
        Report report;
        report.metricParamsJSON = QLatin1String(c.json);
        EXPECT_EQ(report.metricParams().evalTypeFilter, c.filter) << c.json;
        // criteriaJSON keeps its default here, so the result depends on the parameters alone.
        EXPECT_EQ(report.isDamaged(), c.damaged) << c.json;
    }
    EXPECT_EQ(
        ReportMetricParams { EvalTypeFilter::Informal }.encode(), QStringLiteral(R"({"evalTypeFilter":"informal"})"));
}

// What is offered can be narrower than what is understood: IsNot is not offered for the metric's
// value, although applyValueFilters handles it. The student list takes only year, branch and
// group, and attendance leaves out the evaluation type.
TEST(ReportJson, TheOperatorsAndAttributesOfferedFollowTheMetric)
{
    using A = CriterionAttribute;
    using O = CriterionOperator;
    EXPECT_EQ(CriterionAttributes::availableOperators(A::Period), QList<O> { O::Is });
    EXPECT_EQ(CriterionAttributes::availableOperators(A::MetricValue),
        (QList<O> { O::LessThan, O::LessThanOrEqual, O::Is, O::GreaterThanOrEqual, O::GreaterThan }));
    EXPECT_EQ(CriterionAttributes::availableOperators(A::Teacher), (QList<O> { O::Is, O::IsNot }));
    EXPECT_EQ(ReportMetrics::applicableCriteria(ReportMetricType::StudentList),
        (QList<A> { A::Year, A::Branch, A::ClassGroup }));
    EXPECT_FALSE(ReportMetrics::applicableCriteria(ReportMetricType::AttendanceRate).contains(A::EvalType));
    EXPECT_EQ(ReportMetrics::applicableCriteria(ReportMetricType::Progression).size(), 8);
    // The label of the value condition depends on the metric, hence the second argument.
    EXPECT_EQ(CriterionAttributes::label(A::MetricValue, ReportMetricType::AttendanceRate), QStringLiteral("Taux"));
    EXPECT_EQ(ReportMetrics::unit(ReportMetricType::AttendanceRate), QStringLiteral("%"));
    EXPECT_EQ(ReportMetrics::unit(ReportMetricType::MinScore), QStringLiteral("pts"));

    // A new condition starts out complete, with an operator and a value of the kind that its
    // attribute expects.
    const ReportCriterion value = ReportCriterion::makeDefault(A::MetricValue);
    EXPECT_EQ(value.op, O::GreaterThanOrEqual);
    EXPECT_EQ(value.value, CriterionValue::number(0));
    // Comparing the id with its own upper-case form checks the letter case without knowing the id.
    EXPECT_EQ(value.id, value.id.toUpper());
    EXPECT_EQ(ReportCriterion::makeDefault(A::ClassGroup).value, CriterionValue::groupName("BAC1"));
    EXPECT_EQ(ReportCriterion::makeDefault(A::Branch).value, CriterionValue::branchId(1));
    EXPECT_EQ(ReportCriterion::makeDefault(A::EvalType).value, CriterionValue::evalType("formal"));
}
