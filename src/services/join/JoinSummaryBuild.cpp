/*
 * Turns a computed Work into the counts and readable labels of a JoinSummary. summary() builds the
 * Work and passes it to summaryOf(), which can also be called with a Work the caller already has.
 * Counts come straight from the Work and the plan, while labels need the local database and, for
 * courses that are not the caller's and for sessions of the same day, rows of the snapshot. The
 * snapshot is read row by row, keeping only what was found to be wanted beforehand. The label
 * lists are sorted, so their order does not depend on the order in which ids or rows were met.
 */
#include <algorithm>

#include "db/Row.h"
#include "services/join/JoinService.h"
#include "services/join/JoinSummaryOf.h"
#include "services/join/JoinWorkTables.h"

namespace JoinService {

namespace {

// Gives "Last First (code)" for a student and "Name (code)" for a course. A table other than
// students is looked up in courses, so callers must pass one of these two. A null column becomes
// empty text; only a missing row gives nullopt.
std::optional<QString> label(Database& db, const QString& table, const QString& id)
{
    if (table == QLatin1String("students")) {
        const auto row = db.fetchOne(
            QStringLiteral("SELECT last_name, first_name, internal_code FROM students WHERE id = ?"), { id });
        if (!row) {
            return std::nullopt;
        }
        return text(row->at(0)).value_or(QString()) + QLatin1Char(' ') + text(row->at(1)).value_or(QString())
            + QStringLiteral(" (") + text(row->at(2)).value_or(QString()) + QLatin1Char(')');
    }
    const auto row = db.fetchOne(QStringLiteral("SELECT name, code FROM courses WHERE id = ?"), { id });
    if (!row) {
        return std::nullopt;
    }
    return text(row->at(0)).value_or(QString()) + QStringLiteral(" (") + text(row->at(1)).value_or(QString())
        + QLatin1Char(')');
}

// Ids without a row are left out, so the result can be shorter than ids.
QStringList labels(Database& db, const QString& table, const QStringList& ids)
{
    QStringList out;
    for (const QString& id : ids) {
        if (const auto l = label(db, table, id)) {
            out.append(*l);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

JoinSummary summaryOf(const Work& work, const JoinPlan& plan, Database& db, const JoinSnapshot& snapshot)
{
    JoinSummary out;
    const QString students = QStringLiteral("students");
    const QString courses = QStringLiteral("courses");
    out.matchedStudents = int(plan.matches.value(students).size());
    // Courses that are not the caller's are listed apart in notMineCourses and taken off here: 5
    // matches with 2 of them not mine give 3. This relies on each notMine id being among the
    // matched courses.
    out.matchedCourses = int(plan.matches.value(courses).size()) - int(plan.notMine.size());
    out.ambiguous = plan.ambiguous;
    for (auto it = work.queue.cbegin(); it != work.queue.cend(); ++it) {
        // Empty lists are skipped so that moved never shows a table with a count of 0.
        if (!it->isEmpty()) {
            out.moved.insert(it.key(), int(it->size()));
        }
    }
    out.clearedLinks = work.clears;
    out.localByReference = work.localByReference;
    for (auto it = work.keptForRights.cbegin(); it != work.keptForRights.cend(); ++it) {
        out.keptForRights.insert(it.key(), int(it->size()));
    }
    // dropped and lost may name the same table, so both add to one total, which starts at 0: 2
    // dropped ids and 3 lost rows give 5. A plain insert in the second loop would overwrite the
    // first count.
    for (auto it = work.dropped.cbegin(); it != work.dropped.cend(); ++it) {
        out.dropped[it.key()] += int(it->size());
    }
    for (auto it = work.lost.cbegin(); it != work.lost.cend(); ++it) {
        out.dropped[it.key()] += it.value();
    }
    // If several branches share a number, the one with the lowest sort_order gives the label. With
    // no row or an empty label, the text falls back to the number, as in "option 3".
    for (const KeptGroupCount& kept : work.groupCounts) {
        const auto option = db.fetchOne(
            QStringLiteral("SELECT label FROM branches WHERE number = ? ORDER BY sort_order LIMIT 1"), { kept.branch });
        const QString optionText = option ? text(option->at(0)).value_or(QString()) : QString();
        out.keptGroupCounts.append(JoinTexts::keptGroupCount(kept.year,
            optionText.isEmpty() ? QStringLiteral("option ") + QString::number(kept.branch) : optionText,
            kept.level,
            kept.count,
            kept.serverCount));
    }
    std::sort(out.keptGroupCounts.begin(), out.keptGroupCounts.end());
    out.localStudents = labels(db, students, work.unmatched.value(students));
    out.localCourses = labels(db, courses, work.unmatched.value(courses));

    // Of the server's courses, the first row of each one a not-mine course is matched to.
    const QMap<QString, QString> courseMatches = plan.matches.value(courses);
    QSet<QString> wantedCourses;
    for (const QString& id : plan.notMine) {
        const auto server = courseMatches.constFind(id);
        if (server != courseMatches.constEnd()) {
            wantedCourses.insert(server.value());
        }
    }
    QHash<QString, std::pair<std::optional<QString>, std::optional<QString>>> serverCourses; // name, code
    // The snapshot's courses are not read at all when no match is wanted. In the callback, the
    // test on serverCourses is what keeps the first row of a repeated id.
    if (!wantedCourses.isEmpty()) {
        snapshot.forEachRow(courses,
            { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("code") },
            [&wantedCourses, &serverCourses](const QList<QJsonValue>& row) {
                const auto id = text(row.at(0));
                if (id && wantedCourses.contains(*id) && !serverCourses.contains(*id)) {
                    serverCourses.insert(*id, { text(row.at(1)), text(row.at(2)) });
                }
            });
    }
    for (const QString& id : plan.notMine) {
        const auto server = courseMatches.constFind(id);
        if (server != courseMatches.constEnd() && serverCourses.contains(server.value())) {
            const auto& [name, code] = serverCourses[server.value()];
            // The server's wording is used only if both name and code are present. Otherwise the
            // local course is labelled, and a course with no local row either is left out of the
            // list.
            if (name && code) {
                out.notMineCourses.append(*name + QStringLiteral(" (") + *code + QLatin1Char(')'));
                continue;
            }
        }
        if (const auto l = label(db, courses, id)) {
            out.notMineCourses.append(*l);
        }
    }
    std::sort(out.notMineCourses.begin(), out.notMineCourses.end());

    // The queued sessions of a course and day the server already has a session of: the
    // queued ones read first, then the server's sessions looked up among them.
    const QStringList queuedSessions = work.queue.value(QStringLiteral("attendance_sessions"));
    if (!queuedSessions.isEmpty()) {
        QList<std::pair<QString, QString>> queued; // course | date, label
        QSet<QString> wantedDays;
        for (const QString& id : queuedSessions) {
            const auto row = db.fetchOne(QStringLiteral("SELECT s.course_id, s.date, c.name FROM attendance_sessions s "
                                                        "JOIN courses c ON c.id = s.course_id WHERE s.id = ?"),
                { id });
            if (!row) {
                continue;
            }
            QString course = text(row->at(0)).value_or(QString());
            // The local course id is replaced by the id it is matched to, because the server's
            // sessions carry server ids. With course c1 matched to s7, a session's key becomes
            // "s7|" and its date; an unmatched course keeps its own id. Without this step a
            // matched course with a different id would never be found among the server's days.
            course = courseMatches.value(course, course);
            const QString date = text(row->at(1)).value_or(QString());
            const QString day = course + QLatin1Char('|') + date;
            wantedDays.insert(day);
            queued.append({ day, text(row->at(2)).value_or(QString()) + QStringLiteral(" — ") + date });
        }
        QSet<QString> serverDays;
        if (!wantedDays.isEmpty()) {
            snapshot.forEachRow(QStringLiteral("attendance_sessions"),
                { QStringLiteral("course_id"), QStringLiteral("date") },
                [&wantedDays, &serverDays](const QList<QJsonValue>& row) {
                    const auto course = text(row.at(0));
                    const auto date = text(row.at(1));
                    if (course && date) {
                        const QString day = *course + QLatin1Char('|') + *date;
                        if (wantedDays.contains(day)) {
                            serverDays.insert(day);
                        }
                    }
                });
        }
        // Going through the queued list, not the set of days, gives one entry per queued session:
        // two of them on the same course and day both appear.
        for (const auto& [day, label] : queued) {
            if (serverDays.contains(day)) {
                out.sameDaySessions.append(label);
            }
        }
        std::sort(out.sameDaySessions.begin(), out.sameDaySessions.end());
    }
    return out;
}

JoinSummary summary(const JoinPlan& plan, Database& db, const JoinSnapshot& snapshot, const Scope& scope)
{
    // Declared before the Work so that it lasts until summaryOf() has run its own queries; the one
    // created inside the Work constructor ends with that constructor.
    const WorkTables::CacheLimit cache(db, WorkTables::readingCacheKiB);
    const Work work(plan, snapshot, scope, db);
    return summaryOf(work, plan, db, snapshot);
}

} // namespace JoinService
