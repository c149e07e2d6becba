#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "db/Record.h"
#include "models/reports/ReportCriterion.h"

// What a report computes per student. The order is the order of `allCases`.
enum class ReportMetricType {
    StudentList,
    AverageScore,
    Progression,
    MaxScore,
    MinScore,
    AttendanceRate,
};

template <> struct EnumTexts<ReportMetricType>
{
    static const QList<std::pair<ReportMetricType, QString>>& all();
};

// Best: highest values first; worst: lowest first.
enum class TopOrder {
    Best,
    Worst,
};

template <> struct EnumTexts<TopOrder>
{
    static const QList<std::pair<TopOrder, QString>>& all();
};

// Which evaluations the grade metrics take.
enum class EvalTypeFilter {
    All,
    Formal,
    Informal,
};

template <> struct EnumTexts<EvalTypeFilter>
{
    static const QList<std::pair<EvalTypeFilter, QString>>& all();
};

namespace ReportMetrics {

// The attributes a condition may have under the metric, in the condition row's order.
QList<CriterionAttribute> applicableCriteria(ReportMetricType metric);
// "Liste d'étudiants", "Note moyenne", "Progression", "Note maximale", "Note minimale",
// "Taux de présence".
QString label(ReportMetricType metric);
// "%" for the attendance rate, "pts" for the grade metrics, empty for the student list.
QString unit(ReportMetricType metric);
// "Toutes les évaluations", "Finales uniquement", "Intermédiaires uniquement".
QString label(EvalTypeFilter filter);
// "meilleurs", "moins bons".
QString label(TopOrder order);

} // namespace ReportMetrics

// The parameters of a report's metric, stored as the JSON object of "metric_params_json".
struct ReportMetricParams
{
    EvalTypeFilter evalTypeFilter = EvalTypeFilter::All;

    // The object's key "evalTypeFilter"; none when the text is not an object or the key
    // holds an unknown text. A missing key (the column's default "{}") reads as all.
    static std::optional<ReportMetricParams> decode(const QString& json);
    QString encode() const;

    bool operator==(const ReportMetricParams& other) const = default;
};

// One row of "reports": a saved report definition.
struct Report
{
    QString id;
    QString name;
    QString yearId; // "" for a report on every year
    QString criteriaJSON = QStringLiteral("[]");
    ReportMetricType metricType = ReportMetricType::AverageScore;
    QString metricParamsJSON = QStringLiteral("{}");
    std::optional<int> topN;
    TopOrder topOrder = TopOrder::Best;
    QString createdAt; // ISO 8601 in UTC, "…T…Z"
    // A stored metric or order text that names no known case, kept as read: the row
    // still loads, as a damaged definition.
    std::optional<QString> unknownMetricType;
    std::optional<QString> unknownTopOrder;

    // The decoded conditions; empty when the stored text cannot be read.
    QList<ReportCriterion> criteria() const;
    // The decoded parameters; the filter `all` when the stored text cannot be read.
    ReportMetricParams metricParams() const;

    // Why the definition cannot be run or edited, in French; none when it is sound.
    // A damaged definition is listed so that it can be deleted.
    std::optional<QString> damage() const;
    bool isDamaged() const { return damage().has_value(); }

    static const RecordSchema<Report>& schema();

    bool operator==(const Report& other) const = default;
};
