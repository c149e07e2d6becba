#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "db/Record.h"

// What a condition of a saved report is about. The order is the order of `allCases`.
enum class CriterionAttribute {
    Year,
    Period,
    Course,
    Teacher,
    Branch,
    ClassGroup,
    EvalType,
    MetricValue,
};

template <> struct EnumTexts<CriterionAttribute>
{
    static const QList<std::pair<CriterionAttribute, QString>>& all();
};

// How a condition compares.
enum class CriterionOperator {
    Is,
    IsNot,
    LessThan,
    LessThanOrEqual,
    GreaterThan,
    GreaterThanOrEqual,
};

template <> struct EnumTexts<CriterionOperator>
{
    static const QList<std::pair<CriterionOperator, QString>>& all();
};

enum class ReportMetricType;

namespace CriterionAttributes {

// The operators a condition row offers for the attribute, in the row's order.
QList<CriterionOperator> availableOperators(CriterionAttribute attribute);
// "Année académique", "Période" ...; the metric value is named after the metric
// ("Note", "Progression", "Taux", "Valeur").
QString label(CriterionAttribute attribute, ReportMetricType metric);

} // namespace CriterionAttributes

namespace CriterionOperators {

// "est", "n'est pas", "<", "≤", ">", "≥".
QString label(CriterionOperator op);
// The SQL comparison: "=", "!=", "<", "<=", ">", ">=".
QString sql(CriterionOperator op);

} // namespace CriterionOperators

// The value a condition compares with: one payload per kind.
class CriterionValue
{
public:
    enum class Tag {
        YearId,
        CourseId,
        TeacherId,
        BranchId,
        GroupName,
        EvalType,
        Number,
        PeriodId,
        DateRange,
    };

    CriterionValue() = default;

    static CriterionValue yearId(QString id) { return textValue(Tag::YearId, std::move(id)); }
    static CriterionValue courseId(QString id) { return textValue(Tag::CourseId, std::move(id)); }
    static CriterionValue teacherId(QString id) { return textValue(Tag::TeacherId, std::move(id)); }
    static CriterionValue branchId(qint64 number);
    static CriterionValue groupName(QString group) { return textValue(Tag::GroupName, std::move(group)); }
    static CriterionValue evalType(QString type) { return textValue(Tag::EvalType, std::move(type)); }
    static CriterionValue number(double value);
    static CriterionValue periodId(QString id) { return textValue(Tag::PeriodId, std::move(id)); }
    // Two "yyyy-MM-dd" days, the first and the last of the range.
    static CriterionValue dateRange(QString from, QString to);

    Tag tag() const { return m_tag; }
    bool is(Tag tag) const { return m_tag == tag; }
    // The id, group or evaluation type of the text kinds; the first day of a range.
    const QString& text() const { return m_text; }
    // The text when the value is of kind `tag`, else none.
    std::optional<QString> textOf(Tag tag) const;
    qint64 branch() const { return m_branch; }
    double numberValue() const { return m_number; }
    const QString& from() const { return m_text; }
    const QString& to() const { return m_to; }

    // "yearId", "courseId" ... as written under "tag".
    static QString tagText(Tag tag);

    bool operator==(const CriterionValue& other) const = default;

private:
    static CriterionValue textValue(Tag tag, QString text);

    Tag m_tag = Tag::YearId;
    QString m_text;
    QString m_to;
    qint64 m_branch = 0;
    double m_number = 0;
};

// One condition of a report. Its id only tells conditions apart in a list.
struct ReportCriterion
{
    QString id;
    CriterionAttribute attribute = CriterionAttribute::Year;
    CriterionOperator op = CriterionOperator::Is;
    CriterionValue value;

    // A new condition on `attribute` with its first operator and value.
    static ReportCriterion makeDefault(CriterionAttribute attribute);

    bool operator==(const ReportCriterion& other) const = default;
};

namespace CriterionAttributes {

// The value a new condition on the attribute starts with.
CriterionValue defaultValue(CriterionAttribute attribute);

} // namespace CriterionAttributes

// The JSON array of "criteria_json". Every id is written verbatim as a JSON string, so
// that replacing an id as plain text in the stored text re-keys the definition.
namespace ReportCriteriaJson {

// The conditions, in stored order; none when the text is not such an array or any
// element is faulty (a key missing, an unknown text, a payload of the wrong type).
std::optional<QList<ReportCriterion>> decode(const QString& json);
// The compact JSON text of the conditions.
QString encode(const QList<ReportCriterion>& criteria);

} // namespace ReportCriteriaJson
