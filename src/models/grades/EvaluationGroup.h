#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

// One row of "evaluation_groups". The groups of an evaluation are ordered by id text;
// a group without name is shown as "Groupe " and its number in that order.
struct EvaluationGroup
{
    QString id;
    QString evaluationId;
    std::optional<QString> comment;
    std::optional<QString> privateComment;
    std::optional<QString> name;

    static const RecordSchema<EvaluationGroup>& schema();

    // The id of a new group, sorting after the greatest existing id of the evaluation:
    // a fresh UUID that does not already sort after it gets, in place of its first
    // eight characters, that id's first eight read as hexadecimal plus one (eight
    // lower-case digits); left unchanged when those do not read as hexadecimal or
    // are ffffffff.
    static QString nextId(const std::optional<QString>& greatestExistingId, const QString& freshUuid);
};
