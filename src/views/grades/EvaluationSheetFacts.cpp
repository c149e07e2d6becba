/*
 * Answers questions about one evaluation by reading the store's lists again at each call. Only the
 * id is kept, so a change in the store or a new id shows in the next answer.
 */
#include "views/grades/EvaluationSheetFacts.h"

#include "services/access/EditAccess.h"
#include "services/grades/GradesViewModel.h"

namespace {

const QString kGrades = QStringLiteral("grades");
const QString kGroups = QStringLiteral("evaluation_groups");
const QString kEvaluations = QStringLiteral("evaluations");

} // namespace

EvaluationSheetFacts::EvaluationSheetFacts(GradesViewModel& store, const QString& evaluationId)
    : m_store(store)
    , m_evaluationId(evaluationId)
{
}

// Gives a copy, which a coroutine can hold across a wait, or nullopt when the store lists no such
// id; callers must test it.
std::optional<Evaluation> EvaluationSheetFacts::current() const
{
    for (const Evaluation& evaluation : m_store.evaluations()) {
        if (evaluation.id == m_evaluationId) {
            return evaluation;
        }
    }
    return std::nullopt;
}

QString EvaluationSheetFacts::courseName(const Evaluation& evaluation) const
{
    for (const Course& course : m_store.courses()) {
        if (course.id == evaluation.courseId) {
            return course.name;
        }
    }
    return QStringLiteral("Cours inconnu");
}

bool EvaluationSheetFacts::isLocalOnly() const
{
    return m_store.localOnlyEvaluationIds().contains(m_evaluationId);
}

// Without an evaluation the && stops before courseId is read and the answer is no. The two methods
// below follow the same pattern with their own activity name.
bool EvaluationSheetFacts::mayGrade() const
{
    const auto evaluation = current();
    return evaluation && m_store.access().canEditActivity(kGrades, evaluation->courseId, isLocalOnly());
}

bool EvaluationSheetFacts::mayEditGroups() const
{
    const auto evaluation = current();
    return evaluation && m_store.access().canEditActivity(kGroups, evaluation->courseId, isLocalOnly());
}

bool EvaluationSheetFacts::mayEditEvaluation() const
{
    const auto evaluation = current();
    return evaluation && m_store.access().canEditActivity(kEvaluations, evaluation->courseId, isLocalOnly());
}
