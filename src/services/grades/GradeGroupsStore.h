#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class Database;
class DatabaseService;
class GradeWriteGate;

// The groups of the grades store: the groups of an evaluation, their members and
// names, and every write of them. Reads give an empty answer on failure, except the
// names; each write is one transaction on the database queue, asks the edit rights
// first, and throws the database's or the store's error unchanged.
class GradeGroupsStore : public QObject
{
    Q_OBJECT

public:
    GradeGroupsStore(DatabaseService& database, GradeWriteGate& gate, QObject* parent = nullptr);

    // Student id → group id over the evaluation's groups; empty on failure.
    QCoro::Task<QHash<QString, QString>> groupMappingForEvaluation(QString evaluationId);
    // The evaluation's group ids ascending, groups without members included; empty on failure.
    QCoro::Task<QStringList> groupIds(QString evaluationId);
    // Group id → normalised name, for named groups; throws the database's error.
    QCoro::Task<QHash<QString, QString>> groupNames(QString evaluationId);
    // The mapping and the names inside the caller's job; both throw the database's error.
    static QHash<QString, QString> readGroupMapping(Database& db, const QString& evaluationId);
    static QHash<QString, QString> readGroupNames(Database& db, const QString& evaluationId);
    // A new group holding the students, who leave the evaluation's other groups.
    QCoro::Task<QString> createGroup(QString evaluationId, QStringList studentIds);
    // The students leave the evaluation's other groups and join `toGroup` (none: no group).
    QCoro::Task<> moveStudents(QStringList studentIds, QString evaluationId, std::optional<QString> toGroup);
    QCoro::Task<> deleteGroup(QString groupId);
    // Blank clears the name; throws GradeCommentsStore::NoGroupToComment for a group
    // that no longer exists.
    QCoro::Task<> setGroupName(QString groupId, std::optional<QString> name);
    // A new group id sorting after every existing id of the usual form.
    static QString groupIdSortingAfter(const QStringList& existingIds);

private:
    DatabaseService& m_database;
    GradeWriteGate& m_gate;
};
