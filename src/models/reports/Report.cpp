/*
 * Turns saved report definitions into typed values and back, and tells whether a stored definition
 * can still be read. Metric and order columns go through text tables while a row loads; the two
 * JSON columns stay as text in the Report and are decoded anew at each call of criteria(),
 * metricParams() or damage(). Those first two accessors replace unreadable text with defaults, so
 * damage() has to be consulted to tell a default from a failure. The rest supplies the French
 * labels, the units and the conditions that suit each metric.
 */
#include "models/reports/Report.h"

#include <QJsonDocument>
#include <QJsonObject>

const QList<std::pair<ReportMetricType, QString>>& EnumTexts<ReportMetricType>::all()
{
    // These texts are what the metric_type column holds, so renaming one makes rows already stored
    // under the old text load as damaged.
    static const QList<std::pair<ReportMetricType, QString>> texts {
        { ReportMetricType::StudentList, QStringLiteral("student_list") },
        { ReportMetricType::AverageScore, QStringLiteral("average_score") },
        { ReportMetricType::Progression, QStringLiteral("progression") },
        { ReportMetricType::MaxScore, QStringLiteral("max_score") },
        { ReportMetricType::MinScore, QStringLiteral("min_score") },
        { ReportMetricType::AttendanceRate, QStringLiteral("attendance_rate") },
    };
    return texts;
}

const QList<std::pair<TopOrder, QString>>& EnumTexts<TopOrder>::all()
{
    static const QList<std::pair<TopOrder, QString>> texts {
        { TopOrder::Best, QStringLiteral("best") },
        { TopOrder::Worst, QStringLiteral("worst") },
    };
    return texts;
}

const QList<std::pair<EvalTypeFilter, QString>>& EnumTexts<EvalTypeFilter>::all()
{
    static const QList<std::pair<EvalTypeFilter, QString>> texts {
        { EvalTypeFilter::All, QStringLiteral("all") },
        { EvalTypeFilter::Formal, QStringLiteral("formal") },
        { EvalTypeFilter::Informal, QStringLiteral("informal") },
    };
    return texts;
}

namespace ReportMetrics {

QList<CriterionAttribute> applicableCriteria(ReportMetricType metric)
{
    using A = CriterionAttribute;
    // The student list computes no value, so it takes neither a period, course or teacher nor a
    // value condition. The attendance rate drops only the evaluation type, and the default branch
    // covers the four grade metrics.
    switch (metric) {
    case ReportMetricType::StudentList:
        return { A::Year, A::Branch, A::ClassGroup };
    case ReportMetricType::AttendanceRate:
        return { A::Year, A::Period, A::Course, A::Teacher, A::Branch, A::ClassGroup, A::MetricValue };
    default:
        return { A::Year, A::Period, A::Course, A::Teacher, A::Branch, A::ClassGroup, A::EvalType, A::MetricValue };
    }
}

QString label(ReportMetricType metric)
{
    switch (metric) {
    case ReportMetricType::StudentList:
        return QStringLiteral("Liste d'étudiants");
    case ReportMetricType::AverageScore:
        return QStringLiteral("Note moyenne");
    case ReportMetricType::Progression:
        return QStringLiteral("Progression");
    case ReportMetricType::MaxScore:
        return QStringLiteral("Note maximale");
    case ReportMetricType::MinScore:
        return QStringLiteral("Note minimale");
    case ReportMetricType::AttendanceRate:
        // The last case leaves the switch for the shared return below, which gives every path a
        // result. A new metric without its own case would get the attendance label too.
        break;
    }
    return QStringLiteral("Taux de présence");
}

QString unit(ReportMetricType metric)
{
    switch (metric) {
    case ReportMetricType::StudentList:
        return {};
    case ReportMetricType::AttendanceRate:
        return QStringLiteral("%");
    default:
        return QStringLiteral("pts");
    }
}

QString label(EvalTypeFilter filter)
{
    switch (filter) {
    case EvalTypeFilter::All:
        return QStringLiteral("Toutes les évaluations");
    case EvalTypeFilter::Formal:
        return QStringLiteral("Finales uniquement");
    case EvalTypeFilter::Informal:
        break;
    }
    return QStringLiteral("Intermédiaires uniquement");
}

QString label(TopOrder order)
{
    return order == TopOrder::Best ? QStringLiteral("meilleurs") : QStringLiteral("moins bons");
}

} // namespace ReportMetrics

// Three outcomes are kept apart: "{}" gives the default parameters, {"evalTypeFilter":"formal"}
// gives Formal, and {"evalTypeFilter":"other"} or an empty text gives none.
std::optional<ReportMetricParams> ReportMetricParams::decode(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    ReportMetricParams params;
    if (!object.contains(QStringLiteral("evalTypeFilter"))) {
        return params;
    }
    const QJsonValue value = object.value(QStringLiteral("evalTypeFilter"));
    // A value that is not a string, such as a number or null, is rejected like an unknown text and
    // does not fall back to the default.
    const auto filter = value.isString() ? enumFromText<EvalTypeFilter>(value.toString()) : std::nullopt;
    if (!filter) {
        return std::nullopt;
    }
    params.evalTypeFilter = *filter;
    return params;
}

QString ReportMetricParams::encode() const
{
    QJsonObject object;
    // The key is written even for the default filter, so "{}" decoded and encoded again becomes
    // {"evalTypeFilter":"all"}: equal in meaning, different as text.
    object.insert(QStringLiteral("evalTypeFilter"), enumText(evalTypeFilter));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QList<ReportCriterion> Report::criteria() const
{
    return ReportCriteriaJson::decode(criteriaJSON).value_or(QList<ReportCriterion> {});
}

ReportMetricParams Report::metricParams() const
{
    return ReportMetricParams::decode(metricParamsJSON).value_or(ReportMetricParams {});
}

// The checks run in a fixed order and the first failure is the one reported, so a row with several
// faults shows a single message. Both JSON texts are parsed on each call, and isDamaged() costs
// the same.
std::optional<QString> Report::damage() const
{
    if (unknownMetricType) {
        return QStringLiteral("Ce rapport est illisible : sa mesure « %1 » est inconnue.").arg(*unknownMetricType);
    }
    if (unknownTopOrder) {
        return QStringLiteral("Ce rapport est illisible : son ordre « %1 » est inconnu.").arg(*unknownTopOrder);
    }
    if (!ReportCriteriaJson::decode(criteriaJSON)) {
        return QStringLiteral("Ce rapport est illisible : ses conditions sont endommagées.");
    }
    if (!ReportMetricParams::decode(metricParamsJSON)) {
        return QStringLiteral("Ce rapport est illisible : les paramètres de sa mesure sont endommagés.");
    }
    return std::nullopt;
}

namespace {

// An enumeration column whose unknown text is kept in `unknown` instead of failing
// the read; the known case is written back as its text, the unknown one as read.
template <typename E>
ColumnDef<Report> keptEnumColumn(const char* name, E Report::*member, std::optional<QString> Report::*unknown)
{
    const QString columnName = QString::fromLatin1(name);
    // The lambdas capture by value because the static schema keeps them long after this call has
    // returned.
    return ColumnDef<Report> {
        columnName,
        [member, unknown](
            const Report& r) { return (r.*unknown) ? QVariant(*(r.*unknown)) : QVariant(enumText(r.*member)); },
        [member, unknown, columnName](Report& r, const RowValues& row, int index) {
            const QString text = RecordCodec::decode<QString>(row, index, columnName);
            const std::optional<E> e = enumFromText<E>(text);
            // A known text clears the kept one, so a Report that is read into twice does not stay
            // damaged. An unknown text leaves the member as it was, AverageScore or Best in a
            // fresh Report, and that value then says nothing about the row.
            if (e) {
                r.*member = *e;
                r.*unknown = std::nullopt;
            } else {
                r.*unknown = text;
            }
        },
    };
}

} // namespace

const RecordSchema<Report>& Report::schema()
{
    // Built once, on first use, and shared by reference afterwards. The two columns with kept text
    // must name their own unknown field, since damage() words its message by which of the two is
    // set.
    static const RecordSchema<Report> s { QStringLiteral("reports"),
        {
            column("id", &Report::id),
            column("name", &Report::name),
            column("year_id", &Report::yearId),
            column("criteria_json", &Report::criteriaJSON),
            keptEnumColumn("metric_type", &Report::metricType, &Report::unknownMetricType),
            column("metric_params_json", &Report::metricParamsJSON),
            column("top_n", &Report::topN),
            keptEnumColumn("top_order", &Report::topOrder, &Report::unknownTopOrder),
            column("created_at", &Report::createdAt),
        } };
    return s;
}
