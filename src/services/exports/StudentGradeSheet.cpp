/*
 * Builds one student's grade lines from the database and turns them into a table for sharing. The
 * loading step runs one main query with a row per grade, then looks up the number, name and
 * comments of each group it met, and finally merges both into lines. Everything after that works
 * in memory on those lines: narrowing to some courses and sorting return copies, and the table is
 * made from the sorted copy. The year flag is set during loading and travels with the copies.
 */
#include "services/exports/StudentGradeSheet.h"

#include <algorithm>
#include <cmath>

#include <QHash>
#include <QLocale>
#include <QSet>

#include "db/Database.h"
#include "models/grades/GradeComment.h"
#include "models/programme/OptionFilter.h"
#include "services/exports/StudentAttendanceSheet.h"

namespace {

// An empty string stays a present text; only an invalid QVariant becomes absent.
std::optional<QString> optionalText(const QVariant& value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

double real(const QVariant& value, double fallback)
{
    return value.isValid() ? value.toDouble() : fallback;
}

// Private first, then " | " and the shared one; each alone as it is.
std::optional<QString> joined(const std::optional<QString>& privateText, const std::optional<QString>& sharedText)
{
    if (privateText && sharedText) {
        return *privateText + QStringLiteral(" | ") + *sharedText;
    }
    return privateText ? privateText : sharedText;
}

// What one evaluation_groups row adds to a grade line, kept by group id so that each group is
// fetched once.
struct GroupFacts
{
    std::optional<QString> comment;
    std::optional<QString> privateComment;
    std::optional<QString> name;
};

} // namespace

StudentGradeSheet StudentGradeSheet::load(
    const QString& studentId, const std::optional<QString>& yearId, const OptionFilter& filter, Database& db)
{
    // The group comes from a subquery with LIMIT 1 and not from a join, so a grade gives one row
    // even if its student sits in two groups of the evaluation. A student in no group gets NULL
    // there and keeps the row. The two joins are inner ones: a grade whose evaluation or course is
    // missing drops out.
    QString sql = QStringLiteral(
        "SELECT g.id, g.score, g.comment, g.private_comment,\n"
        "       e.id as eval_id, e.name as eval_name, e.max_score, e.coefficient, e.date,\n"
        "       c.id as course_id, c.name as course_name,\n"
        "       (SELECT egm.group_id FROM evaluation_group_members egm\n"
        "          JOIN evaluation_groups eg ON eg.id = egm.group_id\n"
        "         WHERE eg.evaluation_id = e.id AND egm.student_id = g.student_id LIMIT 1) AS group_id\n"
        "FROM grades g\n"
        "JOIN evaluations e ON g.evaluation_id = e.id\n"
        "JOIN courses c ON e.course_id = c.id\n"
        "WHERE g.student_id = ?\n"
        "  AND ");
    // The clause lands straight after "AND ", so it has to be a complete condition even when the
    // filter restricts nothing. Nothing is added to args for it, so it must not bring placeholders
    // of its own.
    sql += filter.courseClause(QStringLiteral("c.id"));
    sql += QLatin1Char('\n');
    QVariantList args { studentId };
    if (yearId) {
        // BETWEEN includes both end days. For a year without periods MIN and MAX give NULL, the
        // comparison is never true and no row comes back; an evaluation without a date drops out
        // the same way. The year is bound twice, once per subquery.
        sql += QStringLiteral(
            "  AND e.date BETWEEN\n      (SELECT MIN(start_date) FROM academic_periods WHERE year_id = "
            "?)\n  AND (SELECT MAX(end_date)   FROM academic_periods WHERE year_id = ?)");
        args << *yearId << *yearId;
    }
    // SQLite sorts NULL below every value, so descending order puts undated evaluations at the
    // end.
    sql += QStringLiteral("\nORDER BY e.date DESC");
    const QList<Row> rows = db.fetchAll(sql, args);

    // Group numbers by evaluation (groups with members, by id), and each group's comments.
    QHash<QString, int> numbers;
    QHash<QString, GroupFacts> groups;
    QSet<QString> evaluationsDone;
    for (const Row& row : rows) {
        const QVariant groupId = row.value(QStringLiteral("group_id"));
        const QVariant evalId = row.value(QStringLiteral("eval_id"));
        if (!groupId.isValid()) {
            continue;
        }
        // The groups of an evaluation are numbered once, at the first row that needs them, and all
        // of them at a time, since a group's number depends on the others.
        if (evalId.isValid() && !evaluationsDone.contains(evalId.toString())) {
            evaluationsDone.insert(evalId.toString());
            QStringList ids;
            for (const Row& g :
                db.fetchAll(QStringLiteral("SELECT DISTINCT egm.group_id FROM evaluation_group_members egm\n"
                                           "JOIN evaluation_groups eg ON eg.id = egm.group_id WHERE "
                                           "eg.evaluation_id = ?"),
                    { evalId })) {
                ids.append(g.value(QStringLiteral("group_id")).toString());
            }
            // Sorting makes the number depend on the ids alone and not on the order the query
            // returns. With members in groups "a" and "c" and none in "b", the query gives "a" and
            // "c", which become 1 and 2.
            std::sort(ids.begin(), ids.end());
            for (int i = 0; i < ids.size(); ++i) {
                numbers.insert(ids.at(i), i + 1);
            }
        }
        const QString gid = groupId.toString();
        if (!groups.contains(gid)) {
            if (const auto g = db.fetchOne(
                    QStringLiteral("SELECT comment, private_comment, name FROM evaluation_groups WHERE id = ?"),
                    { gid })) {
                groups.insert(gid,
                    GroupFacts { optionalText(g->value(QStringLiteral("comment"))),
                        optionalText(g->value(QStringLiteral("private_comment"))),
                        optionalText(g->value(QStringLiteral("name"))) });
            }
        }
    }

    StudentGradeSheet sheet;
    // Without a year the && stops before the query and the flag stays false. With one, it tells an
    // empty sheet caused by missing periods from one where the student has no grades.
    sheet.yearWithoutPeriods = yearId
        && db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM academic_periods WHERE year_id = ?"), { *yearId })
                .toLongLong()
            == 0;
    for (const Row& row : rows) {
        const QVariant id = row.value(QStringLiteral("id"));
        if (!id.isValid()) {
            continue;
        }
        // Kept apart from the joined text because the private flag below needs to know whether
        // this part was there.
        const std::optional<QString> ownPrivate = optionalText(row.value(QStringLiteral("private_comment")));
        const std::optional<QString> personal = joined(ownPrivate, optionalText(row.value(QStringLiteral("comment"))));
        const std::optional<QString> groupId = optionalText(row.value(QStringLiteral("group_id")));
        std::optional<QString> groupText;
        std::optional<QString> groupLabel;
        bool groupPrivate = false;
        std::optional<QString> groupName;
        if (groupId) {
            if (const auto found = groups.constFind(*groupId); found != groups.constEnd()) {
                // A private "A" and a shared "B" give "A | B"; the flag is taken from the private
                // part before that difference is lost in the text.
                groupText = joined(found->privateComment, found->comment);
                groupPrivate = found->privateComment.has_value();
                groupName = found->name;
            }
            // The label needs the number; the name found above is optional and may still be absent
            // here.
            if (const auto number = numbers.constFind(*groupId); number != numbers.constEnd()) {
                groupLabel = GradeComment::groupLabel(groupName, *number);
            }
        }
        Line line;
        line.id = id.toString();
        line.courseId = row.value(QStringLiteral("course_id")).toString();
        line.date = optionalText(row.value(QStringLiteral("date")));
        line.course = row.value(QStringLiteral("course_name")).toString();
        line.evaluation = row.value(QStringLiteral("eval_name")).toString();
        // Missing values take the same defaults as the fields of Line: score 0, maximum 20,
        // coefficient 1.
        line.score = real(row.value(QStringLiteral("score")), 0);
        line.max = real(row.value(QStringLiteral("max_score")), 20);
        line.coefficient = real(row.value(QStringLiteral("coefficient")), 1);
        line.comment = GradeComment::display(groupLabel, groupText, personal);
        // The displayed comment mixes up to four texts, so one private part, the student's or the
        // group's, marks the whole line as private.
        line.commentIsPrivate = ownPrivate.has_value() || groupPrivate;
        sheet.lines.append(line);
    }
    return sheet;
}

QString StudentGradeSheet::number(double value)
{
    // The finite test is needed because infinity equals its own trunc. The bound lies just under
    // the largest qint64 (about 9.22e18), which keeps the cast below defined. So 12.0 goes through
    // here as "12", while 12.5 falls to the last line.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18) {
        const auto whole = qint64(value);
        return QString::number(whole); // a negative zero gives "0"
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

StudentGradeSheet StudentGradeSheet::restricted(const std::optional<QSet<QString>>& courses) const
{
    // No set and an empty set differ: the first keeps every line, the second keeps none.
    if (!courses) {
        return *this;
    }
    // Copying the whole sheet first carries yearWithoutPeriods along; the lines are then refilled
    // in their existing order.
    StudentGradeSheet out = *this;
    out.lines.clear();
    for (const Line& line : lines) {
        if (courses->contains(line.courseId)) {
            out.lines.append(line);
        }
    }
    return out;
}

bool StudentGradeSheet::hasComments() const
{
    return std::any_of(lines.cbegin(), lines.cend(), [](const Line& line) { return !line.comment.isEmpty(); });
}

QList<StudentGradeSheet::Line> StudentGradeSheet::fileOrder() const
{
    QList<Line> out = lines;
    std::stable_sort(out.begin(), out.end(), [](const Line& a, const Line& b) {
        // Dates compare as text, and a missing one becomes the empty string, which sorts before
        // any other.
        const QString dateA = a.date.value_or(QString());
        const QString dateB = b.date.value_or(QString());
        if (dateA != dateB) {
            return dateA < dateB;
        }
        if (a.course != b.course) {
            return a.course < b.course;
        }
        if (a.evaluation != b.evaluation) {
            return a.evaluation < b.evaluation;
        }
        // The id settles ties between otherwise equal lines, so the same grades come out in the
        // same order whatever order they were loaded in.
        return a.id < b.id;
    });
    return out;
}

ShareTable StudentGradeSheet::table(bool includeComments) const
{
    ShareTable table;
    table.headers = { QStringLiteral("Date"),
        QStringLiteral("Cours"),
        QStringLiteral("Évaluation"),
        QStringLiteral("Note"),
        QStringLiteral("Sur") };
    if (includeComments) {
        table.headers.append(QStringLiteral("Commentaire"));
    }
    for (const Line& line : fileOrder()) {
        // The cells follow the order of the headers above, and the comment column depends on the
        // same flag in both places; a change to one needs the same change in the other.
        QStringList row { line.date ? StudentAttendanceSheet::frenchDate(*line.date) : QString(),
            line.course,
            line.evaluation,
            number(line.score),
            number(line.max) };
        if (includeComments) {
            row.append(line.comment);
        }
        table.rows.append(row);
    }
    return table;
}
