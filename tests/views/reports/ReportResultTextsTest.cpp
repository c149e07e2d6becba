/*
 * Checks the wording of a report's result, worked out from the metric, rows, criteria, periods and
 * years: a value and its colour, the summary line, the period conditions, the year label and the
 * exported table. Small builders supply rows and criteria, so a test states mainly the fields that
 * matter to it. Periods and years are looked up by id in the lists passed in, and an id with no
 * match has its own expected result. Text for the screen trims decimals that the table keeps.
 */
#include <gtest/gtest.h>

#include "views/reports/ReportResultTexts.h"

namespace {

ReportRow row(const QString& id, double value, int points = 1, const QString& last = QStringLiteral("Nom"))
{
    ReportRow out;
    out.id = id;
    out.lastName = last;
    out.firstName = QStringLiteral("Prénom");
    out.internalCode = QStringLiteral("C-") + id;
    out.value = value;
    out.dataPointCount = points;
    return out;
}

// Starts from the attribute's default and then overwrites operator and value, so a test can pair
// an attribute with a value that doesn't suit it, such as a number for a period.
ReportCriterion criterion(CriterionAttribute attribute, CriterionOperator op, const CriterionValue& value)
{
    ReportCriterion out = ReportCriterion::makeDefault(attribute);
    out.op = op;
    out.value = value;
    return out;
}

struct ValueCase
{
    ReportMetricType metric;
    double value;
    const char* text;
    ReportResultTexts::Tone tone;
};

class ValueTextTest : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ValueTextTest, WritesAndColoursTheValueByMetric)
{
    const ValueCase& c = GetParam();
    EXPECT_EQ(ReportResultTexts::formattedValue(c.metric, c.value), QString::fromUtf8(c.text));
    EXPECT_EQ(ReportResultTexts::tone(c.metric, c.value), c.tone);
}

using M = ReportMetricType;
using T = ReportResultTexts::Tone;
// The colour follows the raw value, not the text: 79.96 is written as 80 but stays orange. 60 is
// still orange and 59.9 is red. 1e20 is a whole number beyond the 64-bit integer range, so it
// can't be formatted by way of such an integer.
INSTANTIATE_TEST_SUITE_P(Values,
    ValueTextTest,
    ::testing::Values(ValueCase { M::AverageScore, 14, "14", T::Primary },
        ValueCase { M::AverageScore, 13.666666, "13.67", T::Primary },
        ValueCase { M::MinScore, -3, "-3", T::Primary },
        ValueCase { M::MaxScore, 1e20, "100000000000000000000", T::Primary },
        ValueCase { M::Progression, 0, "0", T::Secondary },
        ValueCase { M::Progression, -2.5, "-2.5", T::Red },
        ValueCase { M::Progression, -0.5, "-0.5", T::Red },
        ValueCase { M::Progression, 3, "3", T::Green },
        ValueCase { M::AttendanceRate, 100, "100", T::Green },
        ValueCase { M::AttendanceRate, 87.5, "87.5", T::Green },
        ValueCase { M::AttendanceRate, 79.96, "80", T::Orange },
        ValueCase { M::AttendanceRate, 60, "60", T::Orange },
        ValueCase { M::AttendanceRate, 59.9, "59.9", T::Red }));

TEST(ReportResultTextsTest, SummaryCountsTheStudentsAndAveragesTheirValues)
{
    // Without rows there is nothing to average, so a dash replaces the whole line.
    EXPECT_EQ(ReportResultTexts::summary(M::AverageScore, {}), QStringLiteral("—"));
    EXPECT_EQ(ReportResultTexts::summary(M::StudentList, { row("a", 0) }), QStringLiteral("1 étudiant"));
    EXPECT_EQ(ReportResultTexts::summary(M::StudentList, { row("a", 0), row("b", 0) }), QStringLiteral("2 étudiants"));
    // (12 + 15) / 2 = 13.5 keeps its decimal, while (12 + 14) / 2 = 13 below is written without
    // one.
    EXPECT_EQ(ReportResultTexts::summary(M::AverageScore, { row("a", 12), row("b", 15) }),
        QStringLiteral("2 étudiants · moy. 13.5 pts"));
    EXPECT_EQ(ReportResultTexts::summary(M::AverageScore, { row("a", 12), row("b", 14) }),
        QStringLiteral("2 étudiants · moy. 13 pts"));
    EXPECT_EQ(ReportResultTexts::summary(M::AttendanceRate, { row("a", 75), row("b", 100), row("c", 87.5) }),
        QStringLiteral("3 étudiants · moy. 87.5 %"));
    // The count groups its digits as French does.
    QList<ReportRow> many;
    // Half the rows hold 15 and half 15.34, so the average is 15.17.
    for (int i = 0; i < 3424; ++i) {
        many.append(row(QString::number(i), i % 2 == 0 ? 15 : 15.34));
    }
    // U+202F is a narrow no-break space. The escape takes exactly four hexadecimal digits, so the
    // 424 after it is ordinary text.
    EXPECT_EQ(
        ReportResultTexts::summary(M::AverageScore, many), QStringLiteral("3\u202F424 étudiants · moy. 15.17 pts"));
    EXPECT_EQ(ReportResultTexts::studentCount(1000), QStringLiteral("1\u202F000 étudiants"));
}

TEST(ReportResultTextsTest, PeriodLinesNameTheirDatesOrTheirDeletedPeriod)
{
    const QList<AcademicYear> years { AcademicYear { QStringLiteral("y1"), QStringLiteral("2025-2026") } };
    AcademicPeriod q2;
    q2.id = QStringLiteral("p2");
    q2.yearId = QStringLiteral("y1");
    q2.type = PeriodType::Q2;
    q2.startDate = QStringLiteral("2026-02-01");
    q2.endDate = QStringLiteral("2026-06-30");
    // The copy carries over yearId, so both periods belong to y1 and share its label.
    AcademicPeriod q1 = q2;
    q1.id = QStringLiteral("p1");
    q1.type = PeriodType::Q1;
    q1.startDate = QStringLiteral("2025-09-01");
    q1.endDate = QStringLiteral("2026-01-31");
    // Seven conditions give five lines: the year condition and the period condition that holds a
    // number produce none.
    const QList<ReportCriterion> criteria {
        criterion(CriterionAttribute::Year, CriterionOperator::Is, CriterionValue::yearId(QStringLiteral("y1"))),
        criterion(CriterionAttribute::Period, CriterionOperator::Is, CriterionValue::periodId(QStringLiteral("p2"))),
        criterion(CriterionAttribute::Period, CriterionOperator::IsNot, CriterionValue::periodId(QStringLiteral("p1"))),
        criterion(CriterionAttribute::Period, CriterionOperator::Is, CriterionValue::periodId(QStringLiteral("gone"))),
        criterion(CriterionAttribute::Period,
            CriterionOperator::Is,
            CriterionValue::dateRange(QStringLiteral("2026-03-01"), QStringLiteral("2026-04-15"))),
        criterion(CriterionAttribute::Period,
            CriterionOperator::Is,
            CriterionValue::dateRange(QStringLiteral("2025-12-01"), QStringLiteral("2026-01-15"))),
        criterion(CriterionAttribute::Period, CriterionOperator::Is, CriterionValue::number(3)),
    };
    // Lines follow the order of the criteria, and IsNot reads the same as Is. The first date
    // carries its year only when the two years differ: 1 sept. 2025 – 31 janv. 2026, but 1 févr. –
    // 30 juin 2026.
    EXPECT_EQ(ReportResultTexts::periodDescriptions(criteria, { q2, q1 }, years),
        (QStringList { QStringLiteral("Période : Q2 2025-2026 (1 févr. – 30 juin 2026)"),
            QStringLiteral("Période : Q1 2025-2026 (1 sept. 2025 – 31 janv. 2026)"),
            QStringLiteral("Période supprimée"),
            QStringLiteral("Période : du 1 mars au 15 avr. 2026"),
            QStringLiteral("Période : du 1 déc. 2025 au 15 janv. 2026") }));
    // Without the periods (a failed read) every period condition reads as deleted.
    EXPECT_EQ(ReportResultTexts::periodDescriptions(criteria, {}, years).mid(0, 3),
        (QStringList(3, QStringLiteral("Période supprimée"))));
}

TEST(ReportResultTextsTest, TheYearLabelComesFromTheFirstYearConditionElseFromAKnownPeriod)
{
    const QList<AcademicYear> years { AcademicYear { QStringLiteral("y1"), QStringLiteral("2024-2025") },
        AcademicYear { QStringLiteral("y2"), QStringLiteral("2025-2026") } };
    AcademicPeriod period;
    period.id = QStringLiteral("p2");
    period.yearId = QStringLiteral("y2");
    const auto year = [](CriterionOperator op, const QString& id) {
        return criterion(CriterionAttribute::Year, op, CriterionValue::yearId(id));
    };
    const auto periodOf = [](const QString& id) {
        return criterion(CriterionAttribute::Period, CriterionOperator::IsNot, CriterionValue::periodId(id));
    };
    EXPECT_EQ(
        ReportResultTexts::yearLabel({ year(CriterionOperator::Is, "y1") }, {}, years), QStringLiteral("2024-2025"));
    // An empty year id is skipped, and the next year condition gives the label.
    EXPECT_EQ(
        ReportResultTexts::yearLabel({ year(CriterionOperator::Is, ""), year(CriterionOperator::Is, "y2") }, {}, years),
        QStringLiteral("2025-2026"));
    // A year excluded with IsNot gives no label, and the unknown period is passed over; p2 then
    // leads to y2 through its yearId, even though its own condition is IsNot.
    EXPECT_EQ(ReportResultTexts::yearLabel(
                  { year(CriterionOperator::IsNot, "y1"), periodOf("gone"), periodOf("p2") }, { period }, years),
        QStringLiteral("2025-2026"));
    // An unknown year id ends the search with no label, although the period after it would have
    // given 2025-2026.
    EXPECT_EQ(
        ReportResultTexts::yearLabel({ year(CriterionOperator::Is, "deleted"), periodOf("p2") }, { period }, years),
        std::nullopt);
    EXPECT_EQ(ReportResultTexts::yearLabel({}, {}, years), std::nullopt);
}

TEST(ReportResultTextsTest, TheTableNumbersEveryRowAndLeavesTheValuesOutOfAStudentList)
{
    ReportRow first = row("a", 13.5, 4, QStringLiteral("Dupont"));
    first.classGroup = QStringLiteral("BAC2");
    // The three values are equal, yet the numbers run 1, 2, 3: each is the row's position, and
    // ties don't share one.
    const QList<ReportRow> rows { first, row("b", 13.5, 2), row("c", 13.5, 1) };
    const ReportTable grades = ReportResultTexts::table(M::AverageScore, rows);
    EXPECT_EQ(
        grades.headers, (QStringList { "#", "Nom", "Prénom", "Code", "Groupe", "Note moyenne (pts)", "Données" }));
    EXPECT_EQ(grades.rows.at(0), (QStringList { "1", "Dupont", "Prénom", "C-a", "BAC2", "13.50", "4" }));
    EXPECT_EQ(grades.rows.at(2).mid(0, 1), QStringList { "3" });
    // An unset group is an empty cell in the table, with no dash in its place.
    EXPECT_EQ(grades.rows.at(1).at(4), QString());
    EXPECT_EQ(ReportResultTexts::table(M::AttendanceRate, { row("a", 100) }).headers.at(5),
        QStringLiteral("Taux de présence (%)"));
    // The value and the data count drop out together, which leaves five of the seven columns.
    const ReportTable list = ReportResultTexts::table(M::StudentList, rows);
    EXPECT_EQ(list.headers, (QStringList { "#", "Nom", "Prénom", "Code", "Groupe" }));
    EXPECT_EQ(list.rows.at(0).size(), 5);
}

} // namespace
