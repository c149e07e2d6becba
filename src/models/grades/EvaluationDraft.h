#pragma once

#include <optional>

#include <QDate>
#include <QList>
#include <QString>

#include "models/grades/Evaluation.h"

// One criterion row of the evaluation form. A row read from a stored criterion keeps
// its id, so that an update can tell kept, new and removed criteria apart.
struct CriterionDraft
{
    QString id;
    QString name;
    double maxScore = 5.0;

    bool operator==(const CriterionDraft& other) const = default;

    // The name a criterion is stored with: without control characters, trimmed of
    // spaces and tabs. Throws TextFieldError when the field cannot hold it.
    QString storedName() const;

    // A new row: a fresh lower-case UUID, no name, a maximum of 5.
    static CriterionDraft blank();
};

// What the evaluation form edits before the store writes it.
struct EvaluationDraft
{
    std::optional<QString> courseId;
    std::optional<QString> jurySessionId; // kept only for a formal evaluation
    QString name;
    QDate date = QDate::currentDate();
    double maxScore = 20.0; // single mode
    double coefficient = 1.0;
    EvalType evalType = EvalType::Informal;
    QString description;
    EvaluationMode mode = EvaluationMode::Single;
    QList<CriterionDraft> criterionDrafts; // display order, multi mode

    bool operator==(const EvaluationDraft& other) const = default;

    // The name an evaluation is stored with, as CriterionDraft::storedName.
    QString storedName() const;

    // The sum of the criteria maxima in multi mode (0 without criteria), else maxScore.
    double effectiveMaxScore() const;
    // A course and a name with text once spaces and tabs are trimmed; in multi mode
    // also at least one criterion, each named and with a maximum above 0.
    bool isValid() const;

    // The draft of a stored evaluation, without its criteria (the form reads them);
    // today when the stored day is absent or unreadable.
    static EvaluationDraft from(const Evaluation& evaluation);
};
