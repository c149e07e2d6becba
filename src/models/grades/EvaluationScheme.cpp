/*
 * Describes how jury results are weighted and keeps that description as JSON text inside a scheme
 * row. The built-in factories take a fixed component list, run it through encode and place the
 * result in componentsJson; decode turns such text back into components, checking each one with
 * fromJson. Encoding is assembled by hand to fix the order of the members, since QJsonObject sorts
 * them by key.
 */
#include "models/grades/EvaluationScheme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringDecoder>

#include "platform/DateTexts.h"
#include "platform/Uuid.h"

namespace {

// toJson and fromJson share these keys, but encodeObject spells the same names out as literals, so
// a renaming must reach both places.
const QString kId = QStringLiteral("id");
const QString kLabel = QStringLiteral("label");
const QString kWeight = QStringLiteral("weight");
const QString kMaxScore = QStringLiteral("maxScore");
const QString kDisplayScale = QStringLiteral("displayScale");
const QString kIsExternal = QStringLiteral("isExternal");
const QString kIsOptional = QStringLiteral("isOptional");

// A JSON string literal, quotes included, non-ASCII letters left as UTF-8.
QByteArray jsonString(const QString& text)
{
    // A QJsonDocument takes only an array or an object at the top, so the text is wrapped in an
    // array and the two brackets are cut off. Qt thus does the quoting and escaping.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonNumber(double value)
{
    // The shortest digits that read back as the same double: 0.7 stays 0.7, and 20 is written
    // without a decimal point.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray jsonBool(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

QByteArray encodeObject(const GradeComponent& c)
{
    // The order of these appends is the member order of the text, and each append after the first
    // brings its own leading comma.
    QByteArray out("{");
    out += "\"id\":" + jsonString(c.id);
    out += ",\"label\":" + jsonString(c.label);
    out += ",\"weight\":" + jsonNumber(c.weight);
    out += ",\"maxScore\":" + jsonNumber(c.maxScore);
    out += ",\"displayScale\":" + jsonNumber(c.displayScale);
    out += ",\"isExternal\":" + jsonBool(c.isExternal);
    out += ",\"isOptional\":" + jsonBool(c.isOptional);
    out += "}";
    return out;
}

EvaluationScheme builtIn(const QString& name, const QString& schemeId, const QList<GradeComponent>& components)
{
    // Each call yields a new id and creation time, so two calls for one scheme give different
    // rows; schemeId is the value that stays the same.
    EvaluationScheme scheme;
    scheme.componentsJson = GradeComponents::encode(components);
    scheme.createdAt = DateTexts::isoNow();
    scheme.id = Uuid::generate();
    scheme.name = name;
    scheme.schemeId = schemeId;
    scheme.isSystem = true;
    return scheme;
}

} // namespace

QJsonObject GradeComponent::toJson() const
{
    return QJsonObject {
        { kId, id },
        { kLabel, label },
        { kWeight, weight },
        { kMaxScore, maxScore },
        { kDisplayScale, displayScale },
        { kIsExternal, isExternal },
        { kIsOptional, isOptional },
    };
}

std::optional<GradeComponent> GradeComponent::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    const auto isString = [&o](const QString& key) { return o.value(key).isString(); };
    // JSON has a single number type, so a whole number such as 20 passes isDouble too.
    const auto isNumber = [&o](const QString& key) { return o.value(key).isDouble(); };
    const auto isBool = [&o](const QString& key) { return o.value(key).isBool(); };
    if (!isString(kId) || !isString(kLabel) || !isNumber(kWeight) || !isNumber(kMaxScore) || !isNumber(kDisplayScale)
        || !isBool(kIsExternal) || !isBool(kIsOptional)) {
        return std::nullopt;
    }
    GradeComponent c;
    c.id = o.value(kId).toString();
    c.label = o.value(kLabel).toString();
    c.weight = o.value(kWeight).toDouble();
    c.maxScore = o.value(kMaxScore).toDouble();
    c.displayScale = o.value(kDisplayScale).toDouble();
    c.isExternal = o.value(kIsExternal).toBool();
    c.isOptional = o.value(kIsOptional).toBool();
    return c;
}

namespace GradeComponents {

QString encode(const QList<GradeComponent>& components)
{
    QByteArray bytes("[");
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (i > 0) {
            bytes += ',';
        }
        bytes += encodeObject(components.at(i));
    }
    bytes += ']';
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // The conversion happens when the decoder's result is assigned to the QString, so the error
    // state means something only after that line.
    if (decoder.hasError()) {
        return QStringLiteral("[]");
    }
    return text;
}

std::optional<QList<GradeComponent>> decode(const QString& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    // Text can parse without error and still hold an object at the top, hence the second test. An
    // empty array passes and gives an empty list, which differs from absent.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<GradeComponent> components;
    for (const QJsonValue& value : document.array()) {
        const auto component = GradeComponent::fromJson(value);
        // One bad element rejects the whole list; skipping it would leave the remaining weights
        // without their missing share.
        if (!component) {
            return std::nullopt;
        }
        components.append(*component);
    }
    return components;
}

} // namespace GradeComponents

const RecordSchema<EvaluationScheme>& EvaluationScheme::schema()
{
    static const RecordSchema<EvaluationScheme> s { QStringLiteral("evaluation_schemes"),
        {
            column("id", &EvaluationScheme::id),
            column("name", &EvaluationScheme::name),
            column("scheme_id", &EvaluationScheme::schemeId),
            column("components_json", &EvaluationScheme::componentsJson),
            column("is_system", &EvaluationScheme::isSystem),
            column("created_at", &EvaluationScheme::createdAt),
        } };
    return s;
}

const QList<GradeComponent>& EvaluationScheme::standardComponents()
{
    // Values follow the field order of GradeComponent: id, label, weight, maxScore, displayScale,
    // isExternal, isOptional. The weights add up to 0.7 + 0.3 = 1, and the jury part has a maximum
    // of 20 but a display scale of 100.
    static const QList<GradeComponent> components {
        { QStringLiteral("course_grade"), QStringLiteral("Note de cours"), 0.7, 20, 20, false, false },
        { QStringLiteral("jury_appreciation"), QStringLiteral("Appréciation jury"), 0.3, 20, 100, false, false },
    };
    return components;
}

const QList<GradeComponent>& EvaluationScheme::bac3FinalComponents()
{
    // The weights are 0.5 + 0.5 = 1; only the second part is marked external.
    static const QList<GradeComponent> components {
        { QStringLiteral("internal_grades"),
            QStringLiteral("Notes internes (cours + jury)"),
            0.5,
            20,
            20,
            false,
            false },
        { QStringLiteral("external_jury"), QStringLiteral("Jury externe (professionnels)"), 0.5, 20, 20, true, false },
    };
    return components;
}

EvaluationScheme EvaluationScheme::standardScheme()
{
    return builtIn(QStringLiteral("Jury standard (BAC 1 & 2)"), QStringLiteral("standard"), standardComponents());
}

EvaluationScheme EvaluationScheme::bac3FinalScheme()
{
    return builtIn(QStringLiteral("Jury de fin d'études BAC 3"), QStringLiteral("bac3_final"), bac3FinalComponents());
}
