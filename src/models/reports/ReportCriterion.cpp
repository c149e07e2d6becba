/*
 * Holds the conditions of a report: the attributes, operators and values they may have, their
 * French and SQL wording, and their JSON form. A condition's value is a tagged payload whose tag
 * decides which fields count, and the factories set the tag and payload together. Decoding walks
 * the JSON array, resolves each text through the tables and passes the value to decodeValue,
 * giving up on the whole list at the first faulty element. Encoding goes the opposite way through
 * the same tables, so both directions agree on the texts.
 */
#include "models/reports/ReportCriterion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

#include "models/reports/Report.h"

const QList<std::pair<CriterionAttribute, QString>>& EnumTexts<CriterionAttribute>::all()
{
    // These texts are stored inside the criteria JSON. Changing one makes every stored list that
    // uses the old text undecodable, not just the one condition.
    static const QList<std::pair<CriterionAttribute, QString>> texts {
        { CriterionAttribute::Year, QStringLiteral("year") },
        { CriterionAttribute::Period, QStringLiteral("period") },
        { CriterionAttribute::Course, QStringLiteral("course") },
        { CriterionAttribute::Teacher, QStringLiteral("teacher") },
        { CriterionAttribute::Branch, QStringLiteral("branch") },
        { CriterionAttribute::ClassGroup, QStringLiteral("class_group") },
        { CriterionAttribute::EvalType, QStringLiteral("eval_type") },
        { CriterionAttribute::MetricValue, QStringLiteral("metric_value") },
    };
    return texts;
}

const QList<std::pair<CriterionOperator, QString>>& EnumTexts<CriterionOperator>::all()
{
    static const QList<std::pair<CriterionOperator, QString>> texts {
        { CriterionOperator::Is, QStringLiteral("is") },
        { CriterionOperator::IsNot, QStringLiteral("is_not") },
        { CriterionOperator::LessThan, QStringLiteral("lt") },
        { CriterionOperator::LessThanOrEqual, QStringLiteral("lte") },
        { CriterionOperator::GreaterThan, QStringLiteral("gt") },
        { CriterionOperator::GreaterThanOrEqual, QStringLiteral("gte") },
    };
    return texts;
}

namespace CriterionAttributes {

QList<CriterionOperator> availableOperators(CriterionAttribute attribute)
{
    // A period can only be matched, a metric value can be compared but not excluded with "is not",
    // and the remaining attributes allow equality and its opposite.
    switch (attribute) {
    case CriterionAttribute::Period:
        return { CriterionOperator::Is };
    case CriterionAttribute::MetricValue:
        return { CriterionOperator::LessThan,
            CriterionOperator::LessThanOrEqual,
            CriterionOperator::Is,
            CriterionOperator::GreaterThanOrEqual,
            CriterionOperator::GreaterThan };
    default:
        return { CriterionOperator::Is, CriterionOperator::IsNot };
    }
}

// The metric matters only for MetricValue; the other attributes return from the first switch
// without looking at it.
QString label(CriterionAttribute attribute, ReportMetricType metric)
{
    switch (attribute) {
    case CriterionAttribute::Year:
        return QStringLiteral("Année académique");
    case CriterionAttribute::Period:
        return QStringLiteral("Période");
    case CriterionAttribute::Course:
        return QStringLiteral("Cours");
    case CriterionAttribute::Teacher:
        return QStringLiteral("Enseignant");
    case CriterionAttribute::Branch:
        return QStringLiteral("Option");
    case CriterionAttribute::ClassGroup:
        return QStringLiteral("Groupe");
    case CriterionAttribute::EvalType:
        return QStringLiteral("Type d'évaluation");
    case CriterionAttribute::MetricValue:
        break;
    }
    switch (metric) {
    case ReportMetricType::AverageScore:
    case ReportMetricType::MaxScore:
    case ReportMetricType::MinScore:
        return QStringLiteral("Note");
    case ReportMetricType::Progression:
        return QStringLiteral("Progression");
    case ReportMetricType::AttendanceRate:
        return QStringLiteral("Taux");
    // The student list has no value of its own, so it ends at the neutral "Valeur" below.
    case ReportMetricType::StudentList:
        break;
    }
    return QStringLiteral("Valeur");
}

// The kind of value returned is the one that belongs to the attribute. Year, period, course and
// teacher start with an empty id, which stands for no choice yet, while branch, group, evaluation
// type and number start with a concrete value.
CriterionValue defaultValue(CriterionAttribute attribute)
{
    switch (attribute) {
    case CriterionAttribute::Year:
        return CriterionValue::yearId({});
    case CriterionAttribute::Period:
        return CriterionValue::periodId({});
    case CriterionAttribute::Course:
        return CriterionValue::courseId({});
    case CriterionAttribute::Teacher:
        return CriterionValue::teacherId({});
    case CriterionAttribute::Branch:
        return CriterionValue::branchId(1);
    case CriterionAttribute::ClassGroup:
        return CriterionValue::groupName(QStringLiteral("BAC1"));
    case CriterionAttribute::EvalType:
        // The same text as EvalTypeFilter::Formal has in its table.
        return CriterionValue::evalType(QStringLiteral("formal"));
    case CriterionAttribute::MetricValue:
        break;
    }
    return CriterionValue::number(0);
}

} // namespace CriterionAttributes

namespace CriterionOperators {

QString label(CriterionOperator op)
{
    switch (op) {
    case CriterionOperator::Is:
        return QStringLiteral("est");
    case CriterionOperator::IsNot:
        return QStringLiteral("n'est pas");
    case CriterionOperator::LessThan:
        return QStringLiteral("<");
    case CriterionOperator::LessThanOrEqual:
        return QStringLiteral("≤");
    case CriterionOperator::GreaterThan:
        return QStringLiteral(">");
    case CriterionOperator::GreaterThanOrEqual:
        break;
    }
    return QStringLiteral("≥");
}

// Returns the bare operator, without column or value. It differs from label() where the display
// sign is not SQL: "≤" is shown but "<=" is returned.
QString sql(CriterionOperator op)
{
    switch (op) {
    case CriterionOperator::Is:
        return QStringLiteral("=");
    case CriterionOperator::IsNot:
        return QStringLiteral("!=");
    case CriterionOperator::LessThan:
        return QStringLiteral("<");
    case CriterionOperator::LessThanOrEqual:
        return QStringLiteral("<=");
    case CriterionOperator::GreaterThan:
        return QStringLiteral(">");
    case CriterionOperator::GreaterThanOrEqual:
        break;
    }
    return QStringLiteral(">=");
}

} // namespace CriterionOperators

// Shared by the factories of the text kinds. It does not check the tag, so callers must pass one
// whose payload is a single text.
CriterionValue CriterionValue::textValue(Tag tag, QString text)
{
    CriterionValue v;
    v.m_tag = tag;
    v.m_text = std::move(text);
    return v;
}

CriterionValue CriterionValue::branchId(qint64 number)
{
    // Starting from a default value leaves the unused fields at their defaults. The defaulted
    // operator== compares all fields, so leftovers in an unused one would make equal values
    // differ.
    CriterionValue v;
    v.m_tag = Tag::BranchId;
    v.m_branch = number;
    return v;
}

CriterionValue CriterionValue::number(double value)
{
    CriterionValue v;
    v.m_tag = Tag::Number;
    v.m_number = value;
    return v;
}

CriterionValue CriterionValue::dateRange(QString from, QString to)
{
    CriterionValue v;
    v.m_tag = Tag::DateRange;
    // The first day shares m_text with the text kinds, which is why text() and from() return the
    // same string; only the last day needs a field of its own.
    v.m_text = std::move(from);
    v.m_to = std::move(to);
    return v;
}

std::optional<QString> CriterionValue::textOf(Tag tag) const
{
    // Kinds without a single text give none even when the tag matches: a range asked for with
    // Tag::DateRange returns none, although text() would return its first day.
    if (m_tag != tag || tag == Tag::BranchId || tag == Tag::Number || tag == Tag::DateRange) {
        return std::nullopt;
    }
    return m_text;
}

namespace {

// Read in both directions, by tagFromText when decoding and by tagText when encoding. A tag left
// out here would be written as an empty text and could not be read back.
const QList<std::pair<CriterionValue::Tag, QString>>& tagTexts()
{
    using Tag = CriterionValue::Tag;
    static const QList<std::pair<Tag, QString>> texts {
        { Tag::YearId, QStringLiteral("yearId") },
        { Tag::CourseId, QStringLiteral("courseId") },
        { Tag::TeacherId, QStringLiteral("teacherId") },
        { Tag::BranchId, QStringLiteral("branchId") },
        { Tag::GroupName, QStringLiteral("groupName") },
        { Tag::EvalType, QStringLiteral("evalType") },
        { Tag::Number, QStringLiteral("number") },
        { Tag::PeriodId, QStringLiteral("periodId") },
        { Tag::DateRange, QStringLiteral("dateRange") },
    };
    return texts;
}

std::optional<CriterionValue::Tag> tagFromText(const QString& text)
{
    for (const auto& [tag, t] : tagTexts()) {
        if (t == text) {
            return tag;
        }
    }
    return std::nullopt;
}

// An integer as JSON holds it: a number with no fractional part within 2^53.
std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    constexpr double limit = 9007199254740992.0;
    // The range is tested first because converting a double that qint64 cannot hold is undefined;
    // written as a negation, the test also rejects NaN. The round trip then finds fractions: 3.5
    // becomes 3, and 3.0 differs from 3.5, so the result is none, while 4.0 passes as 4.
    if (!(d >= -limit && d <= limit) || d != double(qint64(d))) {
        return std::nullopt;
    }
    return qint64(d);
}

// Expects an object such as {"tag":"branchId","val":2}. The tag is resolved first because it
// decides which JSON type "val" must have; a mismatch gives none and nothing is converted, so the
// text "2" is not accepted as a branch.
std::optional<CriterionValue> decodeValue(const QJsonValue& json)
{
    if (!json.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    const QJsonValue tagValue = object.value(QStringLiteral("tag"));
    // Only the presence of "val" is tested here. A null passes this line and fails later at the
    // type check of its tag.
    if (!tagValue.isString() || !object.contains(QStringLiteral("val"))) {
        return std::nullopt;
    }
    const std::optional<CriterionValue::Tag> tag = tagFromText(tagValue.toString());
    if (!tag) {
        return std::nullopt;
    }
    const QJsonValue val = object.value(QStringLiteral("val"));
    using Tag = CriterionValue::Tag;
    switch (*tag) {
    case Tag::BranchId: {
        const std::optional<qint64> number = jsonInteger(val);
        if (!number) {
            return std::nullopt;
        }
        return CriterionValue::branchId(*number);
    }
    case Tag::Number:
        if (!val.isDouble()) {
            return std::nullopt;
        }
        return CriterionValue::number(val.toDouble());
    case Tag::DateRange: {
        if (!val.isArray()) {
            return std::nullopt;
        }
        const QJsonArray days = val.toArray();
        // Every element must be a string, including those between the first and the last that are
        // then dropped. Neither the day format nor the order of the two ends is checked.
        for (const QJsonValue& day : days) {
            if (!day.isString()) {
                return std::nullopt;
            }
        }
        // An empty array has no first or last element to take, so it becomes a range with two
        // empty ends. Encoded again it is ["",""], not [].
        if (days.isEmpty()) {
            return CriterionValue::dateRange({}, {});
        }
        // One day serves as both ends: ["a"] gives a to a. With ["a","b","c"] the range runs from
        // a to c, and b is lost on the next encoding.
        return CriterionValue::dateRange(days.first().toString(), days.last().toString());
    }
    // The remaining tags all carry a string, so its type is checked once before the inner switch
    // picks the factory.
    default:
        if (!val.isString()) {
            return std::nullopt;
        }
        switch (*tag) {
        case Tag::YearId:
            return CriterionValue::yearId(val.toString());
        case Tag::CourseId:
            return CriterionValue::courseId(val.toString());
        case Tag::TeacherId:
            return CriterionValue::teacherId(val.toString());
        case Tag::GroupName:
            return CriterionValue::groupName(val.toString());
        case Tag::EvalType:
            return CriterionValue::evalType(val.toString());
        // PeriodId is the only tag left at this point. A new text tag needs its own case above, or
        // its values would be read as periods.
        default:
            return CriterionValue::periodId(val.toString());
        }
    }
}

// Must write the JSON type that decodeValue demands for the same tag: a number for a branch or
// number, an array for a range, a string otherwise. A new kind with another payload needs a case
// in both functions.
QJsonObject encodeValue(const CriterionValue& value)
{
    QJsonObject object;
    object.insert(QStringLiteral("tag"), CriterionValue::tagText(value.tag()));
    switch (value.tag()) {
    case CriterionValue::Tag::BranchId:
        object.insert(QStringLiteral("val"), QJsonValue(value.branch()));
        break;
    case CriterionValue::Tag::Number:
        object.insert(QStringLiteral("val"), value.numberValue());
        break;
    case CriterionValue::Tag::DateRange:
        object.insert(QStringLiteral("val"), QJsonArray { value.from(), value.to() });
        break;
    default:
        object.insert(QStringLiteral("val"), value.text());
        break;
    }
    return object;
}

} // namespace

QString CriterionValue::tagText(Tag tag)
{
    for (const auto& [t, text] : tagTexts()) {
        if (t == tag) {
            return text;
        }
    }
    // Only reached for a tag missing from the table.
    return {};
}

ReportCriterion ReportCriterion::makeDefault(CriterionAttribute attribute)
{
    ReportCriterion c;
    // A fresh UUID in upper case without braces, so two conditions on the same attribute still
    // have different ids.
    c.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    c.attribute = attribute;
    // Both choices are among the available operators of their attribute. A new metric condition
    // therefore reads "≥ 0", and a new branch condition "is 1".
    c.op = attribute == CriterionAttribute::MetricValue ? CriterionOperator::GreaterThanOrEqual : CriterionOperator::Is;
    c.value = CriterionAttributes::defaultValue(attribute);
    return c;
}

namespace ReportCriteriaJson {

// All or nothing: one faulty element discards the conditions already read, so a report never runs
// with part of its conditions missing. The text "[]" gives an empty list, which is a valid result
// and distinct from none.
std::optional<QList<ReportCriterion>> decode(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<ReportCriterion> out;
    const QJsonArray array = document.array();
    out.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = element.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue attribute = object.value(QStringLiteral("attribute"));
        const QJsonValue op = object.value(QStringLiteral("op"));
        // A missing key yields an undefined value, which is not a string, so absent and wrongly
        // typed keys are both caught here.
        if (!id.isString() || !attribute.isString() || !op.isString()) {
            return std::nullopt;
        }
        const auto a = enumFromText<CriterionAttribute>(attribute.toString());
        const auto o = enumFromText<CriterionOperator>(op.toString());
        // A missing "value" key is undefined too and fails in decodeValue as not being an object.
        // The attribute, operator and value are each decoded on their own, and the value's tag is
        // not compared with the attribute.
        const std::optional<CriterionValue> value = decodeValue(object.value(QStringLiteral("value")));
        if (!a || !o || !value) {
            return std::nullopt;
        }
        out.append(ReportCriterion { id.toString(), *a, *o, *value });
    }
    return out;
}

QString encode(const QList<ReportCriterion>& criteria)
{
    QJsonArray array;
    for (const ReportCriterion& c : criteria) {
        // QJsonObject keeps its keys sorted, so the order of these inserts does not show in the
        // text. A metric condition of at least 10 comes out as
        // {"attribute":"metric_value","id":"…","op":"gte","value":{"tag":"number","val":10}}.
        QJsonObject object;
        object.insert(QStringLiteral("id"), c.id);
        object.insert(QStringLiteral("attribute"), enumText(c.attribute));
        object.insert(QStringLiteral("op"), enumText(c.op));
        object.insert(QStringLiteral("value"), encodeValue(c.value));
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace ReportCriteriaJson
