/*
 * Holds the logic behind the evaluation form: loading a stored evaluation, checking the input,
 * working out the maximum and cleaning names for storage. The mode decides whether the criteria
 * count at all.
 */
#include "models/grades/EvaluationDraft.h"

#include "models/common/SingleLineText.h"
#include "models/common/TextRules.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"

CriterionDraft CriterionDraft::blank()
{
    // The id is set before anything is stored, so two blank rows already differ under the
    // defaulted equality.
    return CriterionDraft { Uuid::generate(), QString(), 5.0 };
}

double EvaluationDraft::effectiveMaxScore() const
{
    // Criteria left in the draft are ignored in single mode. In multi mode, maxima of 5, 5 and 10
    // give 20, whatever maxScore holds.
    if (mode == EvaluationMode::Single) {
        return maxScore;
    }
    double total = 0.0;
    for (const CriterionDraft& criterion : criterionDrafts) {
        total += criterion.maxScore;
    }
    return total;
}

bool EvaluationDraft::isValid() const
{
    if (!courseId || TextRules::trimHorizontal(name).isEmpty()) {
        return false;
    }
    // Leaves before the criteria are looked at, so unfinished rows cannot block a single-mode
    // draft.
    if (mode == EvaluationMode::Single) {
        return true;
    }
    if (criterionDrafts.isEmpty()) {
        return false;
    }
    for (const CriterionDraft& criterion : criterionDrafts) {
        // The negated comparison also refuses NaN, which `maxScore <= 0.0` would let through.
        if (TextRules::trimHorizontal(criterion.name).isEmpty() || !(criterion.maxScore > 0.0)) {
            return false;
        }
    }
    return true;
}

EvaluationDraft EvaluationDraft::from(const Evaluation& evaluation)
{
    // criterionDrafts stays empty here, so a multi-mode draft is not valid and has a maximum of 0
    // until the criteria are filled in.
    EvaluationDraft draft;
    draft.courseId = evaluation.courseId;
    draft.jurySessionId = evaluation.jurySessionId;
    draft.name = evaluation.name;
    draft.evalType = evaluation.evalType;
    draft.maxScore = evaluation.maxScore;
    draft.coefficient = evaluation.coefficient;
    draft.mode = evaluation.mode;
    draft.description = evaluation.description.value_or(QString());
    const std::optional<QDate> day = evaluation.date ? DateTexts::parsePlainDay(*evaluation.date) : std::nullopt;
    draft.date = day.value_or(QDate::currentDate());
    return draft;
}

QString CriterionDraft::storedName() const
{
    return TextRules::trimHorizontal(SingleLineText::accepted(name, QStringLiteral("Nom du critère")));
}

// isValid does not call this, so a draft that passes it can still throw here.
QString EvaluationDraft::storedName() const
{
    return TextRules::trimHorizontal(SingleLineText::accepted(name, QStringLiteral("Nom")));
}
