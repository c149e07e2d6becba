#pragma once

#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "db/Record.h"

// One weighted part of a jury result, e.g. the course grade or the jury's appreciation.
struct GradeComponent
{
    QString id;
    QString label;
    double weight = 0.0;
    double maxScore = 0.0;
    double displayScale = 0.0;
    bool isExternal = false;
    bool isOptional = false;

    bool operator==(const GradeComponent& other) const = default;

    // The seven members, named like the fields.
    QJsonObject toJson() const;
    // Members are looked up by name; absent when one is missing or of the wrong JSON type.
    static std::optional<GradeComponent> fromJson(const QJsonValue& value);
};

namespace GradeComponents {

// A compact JSON array, members in field order, numbers in their shortest form,
// non-ASCII letters as plain UTF-8. "[]" should the text not come out as valid UTF-8.
QString encode(const QList<GradeComponent>& components);
// Absent when the text is not a JSON array of valid component objects.
std::optional<QList<GradeComponent>> decode(const QString& json);

} // namespace GradeComponents

// How a jury result is composed from weighted components. The database holds
// the two built-in schemes as reference data.
struct EvaluationScheme
{
    QString id;
    QString name;
    QString schemeId;
    QString componentsJson;
    bool isSystem = false;
    QString createdAt;

    static const RecordSchema<EvaluationScheme>& schema();

    // The built-in "standard" scheme (BAC 1 and 2 juries), with a fresh id and the current instant.
    static EvaluationScheme standardScheme();
    // The built-in "bac3_final" scheme (final BAC 3 jury), with a fresh id and the current instant.
    static EvaluationScheme bac3FinalScheme();

    // The fixed components of the two built-in schemes.
    static const QList<GradeComponent>& standardComponents();
    static const QList<GradeComponent>& bac3FinalComponents();
};
