/*
 * Decides before a grade write whether it may go ahead, and throws a GradesError when the edit
 * rights refuse. An evaluation id is first resolved to its course and local-only mark, from the
 * loaded list or else by a read on the database queue, and that pair is put to the edit rights. A
 * caller already holding the pair uses the synchronous overload and spares the lookup.
 */
#include "services/grades/GradeWriteGate.h"

#include "db/Database.h"
#include "services/access/EditAccess.h"
#include "services/core/DatabaseService.h"
#include "services/grades/GradesError.h"
#include "services/grades/GradesViewModel.h"
#include "services/sync/LocalOnly.h"

GradeWriteGate::GradeWriteGate(const GradesViewModel& evaluations, DatabaseService& database, EditAccess& access)
    : m_evaluations(evaluations)
    , m_database(database)
    , m_access(access)
{
}

void GradeWriteGate::gateActivity(const QString& table, const EvaluationReach& reach) const
{
    if (!m_access.canEditActivity(table, reach.courseId, reach.localOnly)) {
        // Only `evaluations` has its own wording; a refusal on another table name is reported as
        // one on grades.
        throw GradesError(table == QLatin1String("evaluations") ? GradesError::Case::RefusedEvaluations
                                                                : GradesError::Case::RefusedGrades);
    }
}

void GradeWriteGate::gateShared(const QString& table, const std::optional<QString>& recordId) const
{
    if (!m_access.canEditShared(table, recordId)) {
        throw GradesError(GradesError::Case::AdminOnly);
    }
}

QCoro::Task<std::optional<GradeWriteGate::EvaluationReach>> GradeWriteGate::reachOf(QString evaluationId)
{
    // A loaded evaluation is answered without a database job.
    for (const Evaluation& evaluation : m_evaluations.evaluations()) {
        if (evaluation.id == evaluationId) {
            co_return EvaluationReach { evaluation.courseId,
                m_evaluations.localOnlyEvaluationIds().contains(evaluationId) };
        }
    }
    // Not among the loaded ones: its course, and its mark, from the database.
    struct Found
    {
        std::optional<QString> courseId;
        bool local = false;
    };
    const Found found = co_await m_database.queue().read([evaluationId](Database& db) {
        Found out;
        const QVariant course
            = db.fetchValue(QStringLiteral("SELECT course_id FROM evaluations WHERE id = ?"), { evaluationId });
        // A missing evaluation and one with a null course both leave `courseId` empty, so the
        // caller gets no reach in either case.
        if (!course.isNull()) {
            out.courseId = course.toString();
            out.local = LocalOnly::isLocalOnly(db, QStringLiteral("evaluations"), evaluationId);
        }
        return out;
    });
    if (!found.courseId) {
        co_return std::nullopt;
    }
    co_return EvaluationReach { *found.courseId, found.local };
}

QCoro::Task<> GradeWriteGate::gateActivity(QString table, QString evaluationId)
{
    const std::optional<EvaluationReach> reach = co_await reachOf(evaluationId);
    // Without the evaluation there is no row to change; the write finds none (or
    // fails on its foreign key).
    if (reach) {
        gateActivity(table, *reach);
    }
}

QCoro::Task<std::optional<QString>> GradeWriteGate::evaluationOfGroup(QString groupId)
{
    const QVariant id = co_await m_database.queue().read([groupId](Database& db) {
        return db.fetchValue(QStringLiteral("SELECT evaluation_id FROM evaluation_groups WHERE id = ?"), { groupId });
    });
    // An invalid or null value means no evaluation, so the caller never receives an empty id in
    // its place.
    co_return id.isValid() && !id.isNull() ? std::optional<QString>(id.toString()) : std::nullopt;
}
