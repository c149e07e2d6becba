/*
 * Creates, fills, names and deletes the groups of an evaluation, and reads their members and
 * names. Writes ask the gate about the evaluation first and then do their work in one queue job;
 * when only a group id is given, its evaluation is looked up beforehand. Creating a group and
 * moving students both remove a student's other memberships in that evaluation before adding the
 * new one, which keeps each student they handle in at most one group.
 */
#include "services/grades/GradeGroupsStore.h"

#include <algorithm>

#include "db/BoundValue.h"
#include "db/Database.h"
#include "db/Record.h"
#include "models/grades/EvaluationGroup.h"
#include "models/grades/GradeComment.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"
#include "services/grades/GradeCommentsStore.h"
#include "services/grades/GradeWriteGate.h"

namespace {

// Leaves the student in no group of the evaluation but `keep` (none: in no group at all).
void leaveOtherGroups(Database& db, const QString& studentId, const QString& evaluationId, const QVariant& keep)
{
    // IS NOT is used because it also works with NULL: "group_id <> NULL" is never true and would
    // delete nothing, while "IS NOT NULL" matches every membership. The subquery limits the
    // deletion to this evaluation, so groups elsewhere are untouched.
    db.execute(QStringLiteral("DELETE FROM evaluation_group_members WHERE student_id = ? AND group_id IN "
                              "(SELECT id FROM evaluation_groups WHERE evaluation_id = ?) AND group_id IS NOT ?"),
        { studentId, evaluationId, keep });
}

} // namespace

GradeGroupsStore::GradeGroupsStore(DatabaseService& database, GradeWriteGate& gate, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_gate(gate)
{
}

// ---------------------------------------------------------------- groups

QString GradeGroupsStore::groupIdSortingAfter(const QStringList& existingIds)
{
    const QString candidate = Uuid::generate();
    // The first group needs no ordering, and the early return also keeps max_element from being
    // dereferenced on an empty list.
    if (existingIds.isEmpty()) {
        return candidate;
    }
    // Id order matters because StudentGradeSheet::load numbers an evaluation's groups by sorted
    // id.
    return EvaluationGroup::nextId(*std::max_element(existingIds.cbegin(), existingIds.cend()), candidate);
}

QHash<QString, QString> GradeGroupsStore::readGroupMapping(Database& db, const QString& evaluationId)
{
    QHash<QString, QString> out;
    for (const Row& row : db.fetchAll(QStringLiteral("SELECT m.student_id, m.group_id FROM "
                                                     "evaluation_group_members m JOIN evaluation_groups g ON "
                                                     "g.id = m.group_id WHERE g.evaluation_id = ?"),
             { evaluationId })) {
        // The hash holds one group per student; if two memberships existed, the row read last
        // would win.
        out.insert(row.at(0).toString(), row.at(1).toString());
    }
    return out;
}

QHash<QString, QString> GradeGroupsStore::readGroupNames(Database& db, const QString& evaluationId)
{
    QHash<QString, QString> out;
    for (const Row& row : db.fetchAll(
             QStringLiteral("SELECT id, name FROM evaluation_groups WHERE evaluation_id = ? AND name IS NOT NULL"),
             { evaluationId })) {
        // A stored name that normalizes to nothing is left out, so to the caller it looks the same
        // as a group without a name.
        if (const auto name = GradeComment::normalizedName(row.at(1).toString())) {
            out.insert(row.at(0).toString(), *name);
        }
    }
    return out;
}

QCoro::Task<QHash<QString, QString>> GradeGroupsStore::groupMappingForEvaluation(QString evaluationId)
{
    try {
        co_return co_await m_database.queue().read(
            [evaluationId](Database& db) { return readGroupMapping(db, evaluationId); });
    } catch (...) {
        // A failed read looks like an evaluation without groups. groupNames does not catch, so its
        // caller receives the error.
        co_return QHash<QString, QString>();
    }
}

QCoro::Task<QStringList> GradeGroupsStore::groupIds(QString evaluationId)
{
    try {
        co_return co_await m_database.queue().read([evaluationId](Database& db) {
            return db.fetchStrings(
                QStringLiteral("SELECT id FROM evaluation_groups WHERE evaluation_id = ? ORDER BY id"),
                { evaluationId });
        });
    } catch (...) {
        co_return QStringList();
    }
}

QCoro::Task<QHash<QString, QString>> GradeGroupsStore::groupNames(QString evaluationId)
{
    co_return co_await m_database.queue().read(
        [evaluationId](Database& db) { return readGroupNames(db, evaluationId); });
}

QCoro::Task<QString> GradeGroupsStore::createGroup(QString evaluationId, QStringList studentIds)
{
    co_await m_gate.gateActivity(QStringLiteral("evaluation_groups"), evaluationId);
    co_return co_await m_database.queue().write([evaluationId, studentIds](Database& db) {
        // The existing ids are read in the same job that inserts the new one, so the id is chosen
        // against the groups present at that moment.
        const QStringList existing = db.fetchStrings(
            QStringLiteral("SELECT id FROM evaluation_groups WHERE evaluation_id = ?"), { evaluationId });
        const QString id = groupIdSortingAfter(existing);
        // The group row goes in before the membership rows that refer to its id.
        Records::insert(db, EvaluationGroup { id, evaluationId, std::nullopt, std::nullopt, std::nullopt });
        for (const QString& student : studentIds) {
            // A student who was in another group of the evaluation leaves it here and joins the
            // new one just below. The new id is passed as the one to keep, so a student listed
            // twice does not lose the membership just added.
            leaveOtherGroups(db, student, evaluationId, id);
            db.execute(
                QStringLiteral("INSERT OR IGNORE INTO evaluation_group_members (group_id, student_id) VALUES (?, ?)"),
                { id, student });
        }
        return id;
    });
}

QCoro::Task<> GradeGroupsStore::moveStudents(
    QStringList studentIds, QString evaluationId, std::optional<QString> toGroup)
{
    co_await m_gate.gateActivity(QStringLiteral("evaluation_groups"), evaluationId);
    co_await m_database.queue().write([studentIds, evaluationId, toGroup](Database& db) {
        for (const QString& student : studentIds) {
            // Without a target each membership in the evaluation goes and the student ends up in
            // no group. With one, a membership already there is kept and the insert below can be
            // ignored. A group emptied this way stays in its table, but StudentGradeSheet::load
            // gives it no number.
            leaveOtherGroups(db, student, evaluationId, optionalText(toGroup));
            if (toGroup) {
                db.execute(QStringLiteral(
                               "INSERT OR IGNORE INTO evaluation_group_members (group_id, student_id) VALUES (?, ?)"),
                    { *toGroup, student });
            }
        }
    });
}

QCoro::Task<> GradeGroupsStore::deleteGroup(QString groupId)
{
    if (const std::optional<QString> evaluationId = co_await m_gate.evaluationOfGroup(groupId)) {
        co_await m_gate.gateActivity(QStringLiteral("evaluation_groups"), *evaluationId);
    }
    co_await m_database.queue().write([groupId](Database& db) {
        // Deleting a group that is already gone matches no row and passes quietly, whereas
        // setGroupName throws in that case.
        db.execute(QStringLiteral("DELETE FROM evaluation_groups WHERE id = ?"), { groupId });
    });
}

QCoro::Task<> GradeGroupsStore::setGroupName(QString groupId, std::optional<QString> name)
{
    const std::optional<QString> evaluationId = co_await m_gate.evaluationOfGroup(groupId);
    if (!evaluationId) {
        throw GradeCommentsStore::NoGroupToComment();
    }
    co_await m_gate.gateActivity(QStringLiteral("evaluation_groups"), *evaluationId);
    // Normalized before it is stored, as readGroupNames does on reading; an absent result clears
    // the name.
    const std::optional<QString> normalized = GradeComment::normalizedName(name);
    co_await m_database.queue().write([groupId, normalized](Database& db) {
        db.execute(QStringLiteral("UPDATE evaluation_groups SET name = ? WHERE id = ?"),
            { optionalText(normalized), groupId });
        // An UPDATE without a matching row is no SQL error, so the count is what reveals a group
        // deleted since the lookup. SQLite counts matched rows even when the value stays the same,
        // so saving an unchanged name does not throw.
        if (db.changes() == 0) {
            throw GradeCommentsStore::NoGroupToComment();
        }
    });
}
