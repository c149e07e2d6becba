/*
 * Works out what linking chosen local students and courses, or the work kept locally for one
 * course, to a server would do, and carries out the second kind. linkPreview has JoinPlanner pair
 * the selected records with the server's, then sorts the result into matches and refusals and
 * passes the accepted pairs on as a plan with its scope. courseWorkPreview checks the course
 * against the snapshot, starts from the marks that markedCourseWork finds and follows foreign keys
 * down to the records to queue. Its CourseWorkPlan is what applyCourseWork later writes, so the
 * preview has to come first.
 */
#include <algorithm>

#include "db/Row.h"
#include "services/join/JoinService.h"
#include "services/sync/LocalOnly.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncTables.h"

namespace JoinService {

// JoinService.h does not declare this function, so applyCourseWork relies on this declaration; its
// parameters must stay identical to those of the definition, or the program no longer links.
void enqueueAll(Database& db, const QMap<QString, QStringList>& queue, const QMap<QString, QStringList>& queueSets);

namespace {

using SyncExchange::quoted;

// A record that is not found is labelled with its id, so a message can still name it. A null
// student name becomes an empty part around the joining space, while a null course name falls back
// to the id. Every table other than students is looked up in courses.
QString linkLabel(Database& db, const QString& table, const QString& id)
{
    if (table == QLatin1String("students")) {
        const auto row = db.fetchOne(QStringLiteral("SELECT last_name, first_name FROM students WHERE id = ?"), { id });
        if (!row) {
            return id;
        }
        return text(row->at(0)).value_or(QString()) + QLatin1Char(' ') + text(row->at(1)).value_or(QString());
    }
    const auto row = db.fetchOne(QStringLiteral("SELECT name FROM courses WHERE id = ?"), { id });
    if (!row) {
        return id;
    }
    return text(row->at(0)).value_or(id);
}

// Of the server's rows of `table`, the first one of each id asked for.
QHash<QString, QJsonObject> serverRows(const JoinSnapshot& snapshot, const QString& table, const QSet<QString>& ids)
{
    // An id that the server lacks gets no entry, and callers depend on that: courseWorkPreview
    // reads an empty result as an unknown course. With no ids asked for, the table is not read.
    QHash<QString, QJsonObject> out;
    if (ids.isEmpty()) {
        return out;
    }
    snapshot.forEachRow(table, [&ids, &out](const QJsonObject& row) {
        const auto id = text(row.value(QLatin1String("id")));
        if (id && ids.contains(*id) && !out.contains(*id)) {
            out.insert(*id, row);
        }
    });
    return out;
}

// Builds a preview that holds one refusal and nothing else: plan, scope, summary and course work
// keep their defaults, so the caller has nothing to apply.
LinkPreview refusal(const QString& line)
{
    LinkPreview out;
    out.refusals.append(line);
    return out;
}

} // namespace

// Gives each selected record that is still to be linked exactly one line, in either matches or
// refusals. The checks run in a fixed order: empty code, match on a course that is not the
// caller's, accepted match, ambiguous code, and last no counterpart at all.
LinkPreview linkPreview(Database& db,
    const JoinSnapshot& snapshot,
    const QSet<QString>& selection,
    const std::optional<QString>& me,
    const QString& today)
{
    const QString students = QStringLiteral("students");
    const QString courses = QStringLiteral("courses");
    QList<JoinRecord> candidates;
    for (const JoinRecord& record : records(db, me)) {
        if ((record.table == students || record.table == courses)
            && selection.contains(recordKey(record.table, record.id))) {
            candidates.append(record);
        }
    }
    const QList<JoinRecord> server = records(snapshot);
    QSet<QString> known;
    for (const JoinRecord& record : server) {
        known.insert(recordKey(record.table, record.id));
    }
    // A record whose table and id the server already has needs no link, so it leaves the list
    // without a match or a refusal. This must happen before planning, which would otherwise try to
    // pair it again.
    candidates.removeIf([&known](const JoinRecord& r) { return known.contains(recordKey(r.table, r.id)); });
    const QSet<QString> mine = myCourseIds(snapshot, today);
    const JoinPlan planned = JoinPlanner::plan(candidates, server, mine);

    LinkPreview out;
    // Lines come out by table, then id, whatever order the records were read in: courses before
    // students, since "courses" sorts first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const JoinRecord& a, const JoinRecord& b) {
        return std::tie(a.table, a.id) < std::tie(b.table, b.id);
    });
    // The server's rows of the matches, read in one pass of each table.
    QHash<QString, QSet<QString>> wanted;
    for (const JoinRecord& candidate : candidates) {
        const auto match = planned.matches.value(candidate.table).constFind(candidate.id);
        if (match != planned.matches.value(candidate.table).constEnd()) {
            wanted[candidate.table].insert(match.value());
        }
    }
    const QHash<QString, QJsonObject> serverStudents = serverRows(snapshot, students, wanted.value(students));
    const QHash<QString, QJsonObject> serverCourses = serverRows(snapshot, courses, wanted.value(courses));
    for (const JoinRecord& candidate : candidates) {
        const QString label = linkLabel(db, candidate.table, candidate.id);
        const QString code = candidate.key.trimmed();
        // The code is tested before the match, so a record whose key is only spaces is refused
        // whatever the planner found for it.
        if (code.isEmpty()) {
            out.refusals.append(label + QStringLiteral(" : le code est vide — corrigez-le d'abord"));
            continue;
        }
        const auto matches = planned.matches.value(candidate.table);
        const auto match = matches.constFind(candidate.id);
        if (match != matches.constEnd()) {
            // A refused match stays out of both plan and scope, which therefore hold accepted
            // pairs only.
            if (planned.notMine.contains(candidate.id)) {
                out.refusals.append(label + QStringLiteral(" : le serveur ne vous attribue pas ce cours"));
                continue;
            }
            const QString serverId = match.value();
            out.plan.matches[candidate.table].insert(candidate.id, serverId);
            out.scope.insert(recordKey(candidate.table, candidate.id));
            const QHash<QString, QJsonObject>& known = candidate.table == students ? serverStudents : serverCourses;
            const auto found = known.constFind(serverId);
            // The match stands even when no server row was found for its id. The line then shows
            // an empty server name and the local code, which serverCode was given as its starting
            // value.
            const std::optional<QJsonObject> row
                = found != known.constEnd() ? std::optional<QJsonObject>(found.value()) : std::nullopt;
            QString serverLabel;
            QString serverCode = code;
            if (row) {
                if (candidate.table == students) {
                    QStringList names;
                    for (const char* column : { "last_name", "first_name" }) {
                        if (const auto value = text(row->value(QLatin1String(column)))) {
                            names.append(*value);
                        }
                    }
                    serverLabel = names.join(QLatin1Char(' '));
                } else {
                    serverLabel = text(row->value(QLatin1String("name"))).value_or(QString());
                }
                // internal_code wins over code; the local code remains only if both are null on
                // the server's row.
                if (const auto internal = text(row->value(QLatin1String("internal_code")))) {
                    serverCode = *internal;
                } else if (const auto plain = text(row->value(QLatin1String("code")))) {
                    serverCode = *plain;
                }
            }
            out.matches.append(label + QStringLiteral(" \u2192 ") + serverLabel + QStringLiteral(" (") + serverCode
                + QLatin1Char(')'));
            continue;
        }
        bool ambiguous = false;
        // Both sides are trimmed and lowercased, so a planner key " MAT1" meets the local code
        // "mat1". An ambiguous code has no match, and without this test it would be reported as
        // unknown to the server.
        for (const QString& key : planned.ambiguous.value(candidate.table)) {
            ambiguous = ambiguous || key.trimmed().toLower() == code.toLower();
        }
        if (ambiguous) {
            out.refusals.append(label + QStringLiteral(" : plusieurs fiches du serveur portent le code « ") + code
                + QStringLiteral(" » — corrigez-les sur le serveur"));
        } else if (candidate.table == students) {
            out.refusals.append(label + QStringLiteral(" : aucun étudiant du serveur ne porte le code « ") + code
                + QStringLiteral(" »"));
        } else {
            out.refusals.append(
                label + QStringLiteral(" : aucun cours du serveur ne porte le code « ") + code + QStringLiteral(" »"));
        }
    }
    // With nothing accepted, the summary keeps its default value instead of being computed for an
    // empty scope.
    if (!out.scope.isEmpty()) {
        out.summary = summary(out.plan, db, snapshot, out.scope);
    }
    return out;
}

// Goes from the marks to the tables they name, and asks SQLite which columns of each table refer
// to courses. A table without such a column is skipped, so marks that reach the course only
// through another record are not returned. Tables with no marked row for the course get no entry.
QMap<QString, QStringList> markedCourseWork(Database& db, const QString& courseId)
{
    QMap<QString, QStringList> out;
    const QStringList entities
        = db.fetchStrings(QStringLiteral("SELECT DISTINCT entity FROM local_only ORDER BY entity"));
    for (const QString& entity : entities) {
        // A mark names its table; only the synchronised tables are ever looked at.
        if (!SyncTables::contains(entity)) {
            continue;
        }
        const QStringList columns = db.fetchStrings(
            QStringLiteral("SELECT \"from\" FROM pragma_foreign_key_list(?) WHERE \"table\" = 'courses'"), { entity });
        if (columns.isEmpty()) {
            continue;
        }
        QStringList tests;
        // The arguments must follow the order of the placeholders: the entity for the join, then
        // the course id once per column. Two columns referring to courses give "t.a = ? OR t.b =
        // ?" and the arguments entity, courseId, courseId.
        QVariantList args { entity };
        for (const QString& column : columns) {
            tests.append(QStringLiteral("t.") + quoted(column) + QStringLiteral(" = ?"));
            args.append(courseId);
        }
        const QStringList ids = db.fetchStrings(QStringLiteral("SELECT t.id FROM ") + quoted(entity)
                + QStringLiteral(" t JOIN local_only l ON l.entity = ? AND l.record_id = t.id WHERE ")
                + tests.join(QStringLiteral(" OR ")) + QStringLiteral(" ORDER BY t.id"),
            args);
        if (!ids.isEmpty()) {
            out.insert(entity, ids);
        }
    }
    return out;
}

// Refuses in three steps: the server lacks the course, does not attribute it to the caller, or
// lets the caller send none of the marked records. Past these, it splits the marks by rights,
// walks the records below the permitted ones and fills the queue, the link sets and the summary.
LinkPreview courseWorkPreview(Database& db, const JoinSnapshot& snapshot, const QString& courseId, const QString& today)
{
    QString label = courseId;
    if (const auto row = db.fetchOne(QStringLiteral("SELECT name, code FROM courses WHERE id = ?"), { courseId })) {
        const auto name = text(row->at(0));
        const auto code = text(row->at(1));
        // The label stays the bare id unless name and code are both present.
        if (name && code) {
            label = *name + QStringLiteral(" (") + *code + QLatin1Char(')');
        }
    }
    if (serverRows(snapshot, QStringLiteral("courses"), { courseId }).isEmpty()) {
        return refusal(label + QStringLiteral(" : le serveur ne connaît pas ce cours"));
    }
    if (!myCourseIds(snapshot, today).contains(courseId)) {
        return refusal(label + QStringLiteral(" : Le serveur ne vous attribue toujours pas ce cours"));
    }
    CourseWorkPlan plan;
    plan.courseId = courseId;
    const QMap<QString, QStringList> marked = markedCourseWork(db, courseId);
    for (auto it = marked.cbegin(); it != marked.cend(); ++it) {
        // An administrator may send every table, others only those in teacherWritable(). The rest
        // keep their marks, and the plan records just how many there are per table.
        if (snapshot.isAdmin || teacherWritable().contains(it.key())) {
            plan.unmark.insert(it.key(), it.value());
        } else {
            plan.kept.insert(it.key(), int(it->size()));
        }
    }
    if (plan.unmark.isEmpty()) {
        return refusal(label
            + QStringLiteral(
                " : rien de ce que vous avez gardé sur cet ordinateur ne peut être envoyé avec votre clé"));
    }
    // linked holds the keys of the marks about to be removed and stays fixed during the walk,
    // while pending starts with the same records and grows with their children.
    QSet<QString> linked;
    QList<std::pair<QString, QString>> pending;
    for (auto it = plan.unmark.cbegin(); it != plan.unmark.cend(); ++it) {
        for (const QString& id : it.value()) {
            linked.insert(recordKey(it.key(), id));
            pending.append({ it.key(), id });
        }
    }
    QSet<QString> visited;
    QHash<QString, QList<std::pair<QString, QString>>> childrenOf;
    QHash<QString, bool> hasId;
    while (!pending.isEmpty()) {
        const auto [table, id] = pending.takeLast();
        const QString key = recordKey(table, id);
        // A record can be reached through several foreign keys, or through a cycle of them. This
        // test keeps it from being queued twice and lets the walk end.
        if (visited.contains(key)) {
            continue;
        }
        visited.insert(key);
        const SyncTable* synced = SyncTables::find(table);
        if (!synced) {
            continue;
        }
        const auto row
            = db.fetchOne(QStringLiteral("SELECT * FROM ") + quoted(table) + QStringLiteral(" WHERE id = ?"), { id });
        if (!row) {
            continue;
        }
        // A row is queued only if it is local-only now and no longer so once the linked marks are
        // taken into account. One that another mark still holds back stays out of the queue, yet
        // its children are still visited.
        if (synced->importRule.isRow() && LocalOnly::isLocalOnly(db, table, *row)
            && !LocalOnly::isLocalOnly(db, table, *row, linked)) {
            plan.queue[table].append(id);
        }
        // The schema is read once per table and reused for its other records. SQLite reports a
        // null target column when a foreign key names none, which is taken here as id; keys to
        // other columns are not followed.
        if (!childrenOf.contains(table)) {
            QList<std::pair<QString, QString>> children;
            for (const Row& link : db.fetchAll(
                     QStringLiteral("SELECT m.name, f.\"from\" FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                                    "WHERE m.type = 'table' AND f.\"table\" = ? AND COALESCE(f.\"to\", 'id') = 'id'"),
                     { table })) {
                children.append({ link.at(0).toString(), link.at(1).toString() });
            }
            childrenOf.insert(table, children);
        }
        for (const auto& [child, column] : childrenOf.value(table)) {
            // Only the synchronised tables are followed, as quoted identifiers.
            if (!SyncTables::contains(child)) {
                continue;
            }
            // The walk identifies records by id, so tables without that column cannot take part;
            // pivot tables are dealt with after it.
            if (!hasId.contains(child)) {
                hasId.insert(child, db.columns(child).contains(QStringLiteral("id")));
            }
            if (!hasId.value(child)) {
                continue;
            }
            for (const QString& childId : db.fetchStrings(QStringLiteral("SELECT id FROM ") + quoted(child)
                         + QStringLiteral(" WHERE ") + quoted(column) + QStringLiteral(" = ?"),
                     { id })) {
                pending.append({ child, childId });
            }
        }
    }
    for (QStringList& ids : plan.queue) {
        std::sort(ids.begin(), ids.end());
    }
    // Rows of a pivot table are queued as whole sets under their parent's id. If records 3 and 5
    // are queued and the pivot has rows for 5 and 9, only 5 is listed; a queued parent without
    // pivot rows gets no set.
    for (const SyncTable& table : SyncTables::all()) {
        if (!table.importRule.isPivot()) {
            continue;
        }
        const auto parent = LocalOnly::parentTable(db, table.name, table.importRule.parent());
        if (!parent || !plan.queue.contains(*parent)) {
            continue;
        }
        const QStringList queued = plan.queue.value(*parent);
        const QSet<QString> queuedSet(queued.cbegin(), queued.cend());
        QStringList sets;
        for (const QString& value : db.fetchStrings(QStringLiteral("SELECT DISTINCT ")
                 + quoted(table.importRule.parent()) + QStringLiteral(" FROM ") + quoted(table.name))) {
            if (queuedSet.contains(value)) {
                sets.append(value);
            }
        }
        if (!sets.isEmpty()) {
            std::sort(sets.begin(), sets.end());
            plan.queueSets.insert(table.name, sets);
        }
    }
    LinkPreview out;
    JoinSummary summary;
    summary.matchedCourses = 1;
    // The moved counts cover the queued records alone; the pivot sets in queueSets are not
    // counted.
    for (auto it = plan.queue.cbegin(); it != plan.queue.cend(); ++it) {
        summary.moved.insert(it.key(), int(it->size()));
    }
    summary.keptForRights = plan.kept;
    out.summary = summary;
    out.matches.append(label + QStringLiteral(" : le serveur vous attribue maintenant ce cours"));
    out.courseWork = plan;
    return out;
}

// Uses the plan as it stands, without checking it against the database again. The marks counted in
// plan.kept are left in place, since only those in plan.unmark are removed.
void applyCourseWork(const CourseWorkPlan& plan, Database& db)
{
    for (auto it = plan.unmark.cbegin(); it != plan.unmark.cend(); ++it) {
        LocalOnly::unmark(db, it.key(), it.value());
    }
    enqueueAll(db, plan.queue, plan.queueSets);
}

} // namespace JoinService
