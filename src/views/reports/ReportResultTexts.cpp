/*
 * Turns report data into the French texts and the table that the result screen and its exports
 * show. Values pass through formattedValue for the screen, whereas table() uses
 * ReportValues::formattedValue for exported cells. The period and year functions look up the ids
 * held by the criteria in lists given by the caller, so their result depends on what has been
 * loaded by then. Nothing is kept between calls.
 */
#include "views/reports/ReportResultTexts.h"

#include <cmath>
#include <limits>

#include "models/common/NumberTexts.h"
#include "models/programme/BranchCatalog.h"
#include "models/reports/ReportEngine.h"
#include "views/widgets/Dates.h"

namespace ReportResultTexts {

namespace {

QString yearLabelOf(const QString& yearId, const QList<AcademicYear>& years)
{
    for (const AcademicYear& year : years) {
        if (year.id == yearId) {
            return year.label;
        }
    }
    // An unknown year gives an empty text, so a period's line is still written, without its year.
    return QString();
}

std::optional<AcademicPeriod> periodOf(const QString& id, const QList<AcademicPeriod>& periods)
{
    for (const AcademicPeriod& period : periods) {
        if (period.id == id) {
            return period;
        }
    }
    return std::nullopt;
}

// Compares the first four characters, so the dates must begin with the year: "2023-09-15" and
// "2024-01-20" differ.
bool differInYear(const QString& a, const QString& b)
{
    return a.left(4) != b.left(4);
}

} // namespace

namespace {

// A rounded value without the zeros that end its fraction ("13.50" → "13.5", "80.0" → "80").
QString trimmedFraction(QString text)
{
    // Without a point the final zeros belong to the integer: "100" must not become "1".
    if (!text.contains(QLatin1Char('.'))) {
        return text;
    }
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    // A small negative value can round to zero: -0.004 gives "-0.00", is cut to "-0" and is
    // returned as "0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

// Rounds first and trims after: an attendance rate of 80 gives "80.0", then "80", and a value of
// 13.999 gives "14.00", then "14".
QString formattedValue(ReportMetricType metric, double value)
{
    if (metric == ReportMetricType::AttendanceRate) {
        return trimmedFraction(QString::asprintf("%.1f", value));
    }
    // 2^63 is the first double past the range of a 64-bit integer.
    constexpr double limit = 9223372036854775808.0;
    // The range is tested before the cast, which is undefined for a double that qint64 cannot
    // hold. -limit itself fits, limit does not, hence >= and <. Larger whole values, infinities
    // and NaN take the two-decimal path.
    if (std::isfinite(value) && value == std::trunc(value) && value >= -limit && value < limit) {
        return QString::number(static_cast<qint64>(value));
    }
    return trimmedFraction(QString::asprintf("%.2f", value));
}

// Tests the raw value, not its rounded text. The limits belong to the better colour: exactly 80 is
// green and exactly 60 is orange.
Tone tone(ReportMetricType metric, double value)
{
    switch (metric) {
    case ReportMetricType::Progression:
        return value > 0 ? Tone::Green : value < 0 ? Tone::Red : Tone::Secondary;
    case ReportMetricType::AttendanceRate:
        return value >= 80 ? Tone::Green : value >= 60 ? Tone::Orange : Tone::Red;
    default:
        return Tone::Primary;
    }
}

QString studentCount(qsizetype count)
{
    // French keeps the singular below 2, so zero reads "0 étudiant".
    return NumberTexts::integer(count) + (count < 2 ? QStringLiteral(" étudiant") : QStringLiteral(" étudiants"));
}

QString summary(ReportMetricType metric, const QList<ReportRow>& rows)
{
    if (rows.isEmpty()) {
        return QStringLiteral("—");
    }
    const QString base = studentCount(rows.size());
    if (metric == ReportMetricType::StudentList) {
        return base;
    }
    double sum = 0;
    for (const ReportRow& row : rows) {
        sum += row.value;
    }
    // The early return on an empty list keeps this division from having a zero divisor. Values 10,
    // 14 and 17 sum to 41, and 41 / 3 is shown as 13.67.
    return base + QStringLiteral(" · moy. ") + formattedValue(metric, sum / double(rows.size())) + QLatin1Char(' ')
        + ReportMetrics::unit(metric);
}

std::optional<QString> hiddenOptionsLine(const QSet<Branch>& shown)
{
    if (shown.isEmpty()) {
        return std::nullopt;
    }
    QStringList labels;
    // Walks the full list of branches and not the set, which has no fixed order, so the labels
    // come out in the same order each time.
    for (const Branch& branch : Branch::allCases()) {
        if (!shown.contains(branch)) {
            labels.append(BranchCatalog::current().info(branch.number).label);
        }
    }
    if (labels.isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("Options inactives exclues : ") + labels.join(QStringLiteral(", "));
}

QStringList periodDescriptions(
    const QList<ReportCriterion>& criteria, const QList<AcademicPeriod>& periods, const QList<AcademicYear>& years)
{
    QStringList out;
    for (const ReportCriterion& criterion : criteria) {
        if (criterion.attribute != CriterionAttribute::Period) {
            continue;
        }
        const CriterionValue& value = criterion.value;
        // A period condition holds either custom dates or the id of a stored period; with another
        // kind of value it adds no line.
        if (value.is(CriterionValue::Tag::DateRange)) {
            // The flag of the first day is true only when the two dates fall in different years;
            // that of the last day is always true.
            out.append(QStringLiteral("Période : du ")
                + Dates::formattedDay(value.from(), differInYear(value.from(), value.to())) + QStringLiteral(" au ")
                + Dates::formattedDay(value.to(), true));
        } else if (value.is(CriterionValue::Tag::PeriodId)) {
            const std::optional<AcademicPeriod> period = periodOf(value.text(), periods);
            // Also reached when the caller's list is still empty, so a stored period reads as
            // deleted until the periods are loaded.
            if (!period) {
                out.append(QStringLiteral("Période supprimée"));
                continue;
            }
            out.append(QStringLiteral("Période : ")
                + (period->type == PeriodType::Q2 ? QStringLiteral("Q2") : QStringLiteral("Q1")) + QLatin1Char(' ')
                + yearLabelOf(period->yearId, years) + QStringLiteral(" (")
                + Dates::formattedDay(period->startDate, differInYear(period->startDate, period->endDate))
                + QStringLiteral(" – ") + Dates::formattedDay(period->endDate, true) + QLatin1Char(')'));
        }
    }
    return out;
}

std::optional<QString> yearLabel(
    const QList<ReportCriterion>& criteria, const QList<AcademicPeriod>& periods, const QList<AcademicYear>& years)
{
    const auto labelOf = [&years](const QString& id) -> std::optional<QString> {
        for (const AcademicYear& year : years) {
            if (year.id == id) {
                return year.label;
            }
        }
        return std::nullopt;
    };
    // Year conditions are searched first, so one wins even when a period condition stands before
    // it. The first match ends the search: if its id is not in `years`, the result is none and the
    // periods are not tried.
    for (const ReportCriterion& criterion : criteria) {
        if (criterion.attribute == CriterionAttribute::Year && criterion.op == CriterionOperator::Is
            && criterion.value.is(CriterionValue::Tag::YearId) && !criterion.value.text().isEmpty()) {
            return labelOf(criterion.value.text());
        }
    }
    for (const ReportCriterion& criterion : criteria) {
        if (criterion.attribute != CriterionAttribute::Period || !criterion.value.is(CriterionValue::Tag::PeriodId)) {
            continue;
        }
        // An unknown period is skipped and the next one tried, but the first known period decides,
        // even if its year is missing from `years`.
        if (const std::optional<AcademicPeriod> period = periodOf(criterion.value.text(), periods)) {
            return labelOf(period->yearId);
        }
    }
    return std::nullopt;
}

ReportTable table(ReportMetricType metric, const QList<ReportRow>& rows)
{
    ReportTable out;
    out.headers = QStringList { QStringLiteral("#"),
        QStringLiteral("Nom"),
        QStringLiteral("Prénom"),
        QStringLiteral("Code"),
        QStringLiteral("Groupe") };
    // The same flag governs the headers here and the cells below, so both have 5 columns for a
    // student list and 7 otherwise.
    const bool withValues = metric != ReportMetricType::StudentList;
    if (withValues) {
        out.headers << ReportMetrics::label(metric) + QStringLiteral(" (") + ReportMetrics::unit(metric)
                + QLatin1Char(')')
                    << QStringLiteral("Données");
    }
    out.rows.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ReportRow& row = rows.at(i);
        QStringList cells {
            QString::number(i + 1), row.lastName, row.firstName, row.internalCode, row.classGroup.value_or(QString())
        };
        if (withValues) {
            // Exported values keep every decimal of their rule ("13.50", "80.0"); the
            // screen trims them.
            cells << ReportValues::formattedValue(row.value, metric) << QString::number(row.dataPointCount);
        }
        out.rows.append(cells);
    }
    return out;
}

} // namespace ReportResultTexts
