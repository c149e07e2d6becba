#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

enum class EvalType {
    Formal,
    Informal,
};

template <> struct EnumTexts<EvalType>
{
    static const QList<std::pair<EvalType, QString>>& all();
};

// "Finale", "Intermédiaire".
QString label(EvalType type);

enum class EvaluationMode {
    Single,
    Multi,
};

template <> struct EnumTexts<EvaluationMode>
{
    static const QList<std::pair<EvaluationMode, QString>>& all();
};

// "Note unique", "Multi-critères".
QString label(EvaluationMode mode);

// One row of "evaluations": one piece of graded work of a course, scored as a whole
// or per criterion.
struct Evaluation
{
    QString id;
    QString courseId;
    std::optional<QString> sessionId;
    std::optional<QString> jurySessionId;
    QString name;
    EvalType evalType = EvalType::Formal;
    std::optional<QString> date;
    std::optional<QString> periodId;
    double maxScore = 20.0;
    double coefficient = 1.0;
    bool isVisibleToExport = true;
    std::optional<QString> description;
    EvaluationMode mode = EvaluationMode::Single;

    static const RecordSchema<Evaluation>& schema();
};
