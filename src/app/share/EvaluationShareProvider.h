#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>

#include "app/share/MainShareContext.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/students/Student.h"

// The grades section's offer: the grade sheet of the selected evaluation, with the
// criterion scores, the jury grade and, on request, one comment per graded student.
namespace EvaluationShareProvider {

struct Rows
{
    QList<Student> students;
    QHash<QString, QString> scores;
    QHash<QString, double> juryScores;
    QList<EvaluationCriterion> criteria;
    QHash<QString, QHash<QString, QString>> criterionScores;
    QHash<QString, QString> comments; // graded students with a comment only
};

// "Inclure les commentaires" is offered while the grades store's presence set holds
// the evaluation.
ShareProvider make(const MainShareContext& context, const MainShareState& state);
// Looks up again whether the evaluation carries a grade or group comment, for the
// window's selected evaluation.
QCoro::Task<> refreshComments(MainShareContext context, QString evaluationId);

QCoro::Task<Rows> rows(MainShareContext context, Evaluation evaluation);
// "12", "12.5": a whole score without decimals, any other in its shortest form.
QString scoreText(double value);
// "4", "2.50": a whole criterion score without decimals, any other with two.
QString criterionScoreText(double value);

} // namespace EvaluationShareProvider
