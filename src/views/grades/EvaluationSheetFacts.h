#pragma once

#include <optional>

#include <QString>

#include "models/grades/Evaluation.h"

class GradesViewModel;

// What the evaluation sheet knows of the evaluation it shows: the record, its course's
// name and what the user's rights allow on it. Every part of the sheet asks here.
class EvaluationSheetFacts
{
public:
    EvaluationSheetFacts(GradesViewModel& store, const QString& evaluationId);

    const QString& evaluationId() const { return m_evaluationId; }
    void setEvaluationId(const QString& evaluationId) { m_evaluationId = evaluationId; }

    std::optional<Evaluation> current() const;
    QString courseName(const Evaluation& evaluation) const;
    bool isLocalOnly() const;
    bool mayGrade() const;
    bool mayEditGroups() const;
    bool mayEditEvaluation() const;

private:
    GradesViewModel& m_store;
    QString m_evaluationId;
};
