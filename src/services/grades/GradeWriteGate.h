#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QString>

class DatabaseService;
class EditAccess;
class GradesViewModel;

// The rights the grade stores ask before each write. An evaluation's rows are
// governed by its course and its local-only mark, taken from the loaded evaluations
// of the grades store, else from the database. A refusal throws the store's error.
class GradeWriteGate
{
public:
    // The course and local-only mark that decide the rights over an evaluation's rows.
    struct EvaluationReach
    {
        QString courseId;
        bool localOnly = false;
    };

    GradeWriteGate(const GradesViewModel& evaluations, DatabaseService& database, EditAccess& access);

    QCoro::Task<std::optional<EvaluationReach>> reachOf(QString evaluationId);
    // Without the evaluation there is no row to change: nothing is refused.
    QCoro::Task<> gateActivity(QString table, QString evaluationId);
    void gateActivity(const QString& table, const EvaluationReach& reach) const;
    void gateShared(const QString& table, const std::optional<QString>& recordId) const;
    // The evaluation a group belongs to; none when the group no longer exists.
    QCoro::Task<std::optional<QString>> evaluationOfGroup(QString groupId);

private:
    const GradesViewModel& m_evaluations;
    DatabaseService& m_database;
    EditAccess& m_access;
};
