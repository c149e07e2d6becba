/*
 * Gives evaluations their text forms and their table mapping. Each of the two enums has a list
 * pairing its values with fixed lower-case texts, and a separate label function for the French
 * wording, so a label can be reworded without changing the paired texts. The schema ties the
 * struct's fields to columns.
 */
#include "models/grades/Evaluation.h"

const QList<std::pair<EvalType, QString>>& EnumTexts<EvalType>::all()
{
    // A new enumerator needs a pair here and a case in label below; neither follows from the
    // other.
    static const QList<std::pair<EvalType, QString>> texts {
        { EvalType::Formal, QStringLiteral("formal") },
        { EvalType::Informal, QStringLiteral("informal") },
    };
    return texts;
}

QString label(EvalType type)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // at a missing case. A value outside the enumerators falls through to the null string.
    switch (type) {
    case EvalType::Formal:
        return QStringLiteral("Finale");
    case EvalType::Informal:
        return QStringLiteral("Intermédiaire");
    }
    return {};
}

const QList<std::pair<EvaluationMode, QString>>& EnumTexts<EvaluationMode>::all()
{
    static const QList<std::pair<EvaluationMode, QString>> texts {
        { EvaluationMode::Single, QStringLiteral("single") },
        { EvaluationMode::Multi, QStringLiteral("multi") },
    };
    return texts;
}

QString label(EvaluationMode mode)
{
    // Built like the EvalType switch: Multi is "multi" in the list above but reads
    // "Multi-critères" here.
    switch (mode) {
    case EvaluationMode::Single:
        return QStringLiteral("Note unique");
    case EvaluationMode::Multi:
        return QStringLiteral("Multi-critères");
    }
    return {};
}

const RecordSchema<Evaluation>& Evaluation::schema()
{
    static const RecordSchema<Evaluation> s { QStringLiteral("evaluations"),
        {
            column("id", &Evaluation::id),
            column("course_id", &Evaluation::courseId),
            column("session_id", &Evaluation::sessionId),
            column("jury_session_id", &Evaluation::jurySessionId),
            column("name", &Evaluation::name),
            column("eval_type", &Evaluation::evalType),
            column("date", &Evaluation::date),
            column("period_id", &Evaluation::periodId),
            column("max_score", &Evaluation::maxScore),
            column("coefficient", &Evaluation::coefficient),
            column("is_visible_to_export", &Evaluation::isVisibleToExport),
            column("description", &Evaluation::description),
            column("mode", &Evaluation::mode),
        } };
    return s;
}
