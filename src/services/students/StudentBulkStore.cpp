/*
 * Runs SQL changes over a set of students, and searches the stored ones by code and then by name.
 * Each bulk change turns its id set into a list, lets the placeholders helper append the ids
 * behind the fixed arguments, and hands the statement to the database queue. Parameters and
 * captures are held by value, since the work goes on after the caller has been suspended. An
 * exception from a write leaves the method before the afterWrite step, whereas findExisting turns
 * one into no match. The name search keeps its computed keys from one call to the next.
 */
#include "services/students/StudentBulkStore.h"

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "db/Record.h"
#include "models/common/TextRules.h"
#include "models/programme/ClassGroupRules.h"
#include "models/students/StudentTextOrder.h"
#include "models/students/StudentTexts.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentFiles.h"
#include "services/students/StudentsViewModel.h"

namespace {

// "?, ?, ?" for the ids, which are appended to `args`.
QString placeholders(const QStringList& ids, QVariantList& args)
{
    // Arguments are bound by position, so `args` must already hold the values of each `?` that
    // stands earlier in the SQL. Two ids give "?, ?" and two more arguments; no ids give an empty
    // string, hence `IN ()`, which SQLite accepts and matches with nothing.
    QStringList marks;
    for (const QString& id : ids) {
        marks << QStringLiteral("?");
        args << id;
    }
    return marks.join(QStringLiteral(", "));
}

// The groups are kept as their raw text, the form stored in `class_group`, so a column value can
// be tested without parsing it.
QSet<QString> rawTexts(const QList<ClassGroup>& groups)
{
    QSet<QString> texts;
    for (const ClassGroup& g : groups) {
        texts.insert(g.rawValue());
    }
    return texts;
}

} // namespace

// Both references are kept, so the students store and the database service must outlive this
// object.
StudentBulkStore::StudentBulkStore(StudentsViewModel& students, DatabaseService& database)
    : m_students(students)
    , m_database(database)
    , m_nameKeyCache(std::make_shared<QHash<QString, QString>>())
{
}

DatabaseQueue& StudentBulkStore::queue() const
{
    return m_database.queue();
}

// --- bulk changes ---

QCoro::Task<> StudentBulkStore::setClassGroup(ClassGroup group, QSet<QString> studentIds, QString yearId)
{
    const QStringList ids(studentIds.begin(), studentIds.end());
    if (ids.isEmpty()) {
        co_return;
    }
    // Group and year come first because their marks precede the id list: three students make five
    // arguments.
    QVariantList args { group.rawValue(), yearId };
    // This updates enrolments that exist. A selected student with no row in that year gets none
    // and raises no error.
    const QString sql
        = QStringLiteral("UPDATE student_enrollments SET class_group = ? WHERE year_id = ? AND student_id IN (")
        + placeholders(ids, args) + QStringLiteral(")");
    co_await queue().write([sql, args](Database& db) { db.execute(sql, args); });
    co_await m_students.afterWrite(true);
}

// Sets the branch, then clears the class groups of that year which the new branch does not offer,
// and returns how many enrolments lost theirs. With no year the branch alone changes and the
// result is 0. Enrolments of other years are not touched.
QCoro::Task<int> StudentBulkStore::setBranch(
    std::optional<Branch> branch, QSet<QString> studentIds, std::optional<QString> yearId)
{
    const QStringList ids(studentIds.begin(), studentIds.end());
    if (ids.isEmpty()) {
        co_return 0;
    }
    const LevelCounts counts
        = m_students.years().groupCounts(yearId, branch ? std::optional<int>(branch->number) : std::nullopt);
    // Which groups are allowed depends on the enrolment's own has_pae, so both sets are prepared
    // here and each row picks one below.
    const QSet<QString> withoutPath = rawTexts(ClassGroupRules::groups(counts, false));
    const QSet<QString> withPath = rawTexts(ClassGroupRules::groups(counts, true));
    const QVariant number = branch ? QVariant(qint64(branch->number)) : QVariant();
    const int cleared = co_await queue().write([ids, number, yearId, withoutPath, withPath](Database& db) {
        QVariantList args { number };
        db.execute(QStringLiteral("UPDATE students SET branch = ? WHERE id IN (") + placeholders(ids, args)
                + QStringLiteral(")"),
            args);
        if (!yearId) {
            return 0;
        }
        QVariantList readArgs { *yearId };
        // Rows without a group are left out: they have nothing to clear and must not add to the
        // count.
        const QList<Row> rows
            = db.fetchAll(QStringLiteral("SELECT student_id, class_group, has_pae FROM student_enrollments "
                                         "WHERE year_id = ? AND class_group IS NOT NULL AND student_id IN (")
                    + placeholders(ids, readArgs) + QStringLiteral(")"),
                readArgs);
        int count = 0;
        for (const Row& row : rows) {
            const bool pae = row.value(QStringLiteral("has_pae")).toLongLong() != 0;
            const QString group = row.value(QStringLiteral("class_group")).toString();
            // If five students are selected and the groups of two are missing from their set,
            // those two rows are updated and the result is 2.
            if ((pae ? withPath : withoutPath).contains(group)) {
                continue;
            }
            db.execute(QStringLiteral(
                           "UPDATE student_enrollments SET class_group = NULL WHERE year_id = ? AND student_id = ?"),
                { *yearId, row.value(QStringLiteral("student_id")) });
            ++count;
        }
        return count;
    });
    co_await m_students.afterWrite(true);
    co_return int(cleared);
}

QCoro::Task<> StudentBulkStore::setArchived(bool archived, QSet<QString> studentIds)
{
    const QStringList ids(studentIds.begin(), studentIds.end());
    if (ids.isEmpty()) {
        co_return;
    }
    // The flag is stored as 1 or 0 and bound ahead of the ids, as `SET` comes before `IN`.
    QVariantList args { qint64(archived ? 1 : 0) };
    const QString sql = QStringLiteral("UPDATE students SET is_archived = ? WHERE id IN (") + placeholders(ids, args)
        + QStringLiteral(")");
    co_await queue().write([sql, args](Database& db) { db.execute(sql, args); });
    co_await m_students.afterWrite(true);
}

QCoro::Task<> StudentBulkStore::deleteStudents(QSet<QString> studentIds)
{
    const QStringList ids(studentIds.begin(), studentIds.end());
    if (ids.isEmpty()) {
        co_return;
    }
    // The photo paths are gathered from the loaded students before the write, because after the
    // delete and the reload no record would name those files any more.
    QList<std::optional<QString>> photos;
    for (const Student& s : m_students.students()) {
        if (studentIds.contains(s.id) && s.photoPath) {
            photos.append(s.photoPath);
        }
    }
    QVariantList args;
    const QString sql
        = QStringLiteral("DELETE FROM students WHERE id IN (") + placeholders(ids, args) + QStringLiteral(")");
    co_await queue().write([sql, args](Database& db) { db.execute(sql, args); });
    // The files go only once the delete has succeeded. A failed write throws above, and the
    // students who remain keep their photos.
    for (const auto& photo : photos) {
        StudentFiles::removePhoto(photo);
    }
    co_await m_students.afterWrite(true);
}

// Changes nothing: it counts the attendance records and grades of these students and has
// StudentTexts word the result.
QCoro::Task<QString> StudentBulkStore::deletionImpact(QSet<QString> studentIds)
{
    const QStringList ids(studentIds.begin(), studentIds.end());
    const auto counts = co_await queue().read([ids](Database& db) {
        QVariantList a;
        // The ids are all that either query binds, so one string of marks and one argument list
        // serve both counts.
        const QString marks = placeholders(ids, a);
        const qint64 attendance
            = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE student_id IN (") + marks
                        + QStringLiteral(")"),
                    a)
                  .toLongLong();
        const qint64 grades = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM grades WHERE student_id IN (") + marks
                                        + QStringLiteral(")"),
                                    a)
                                  .toLongLong();
        return std::pair<qint64, qint64>(attendance, grades);
    });
    co_return StudentTexts::deletionImpact(counts.first, counts.second);
}

// --- existing students ---

QString StudentBulkStore::nameKey(const QString& text)
{
    // The cached search below uses the same rule, so keys from both places can be compared.
    return StudentTextOrder::nameKey(text);
}

// A code match wins over a name match, as names are tried only when the code found nobody. A blank
// code skips the first search, and a blank key for either name skips the second. The match is then
// completed with the student's last enrolment and whether the viewed year has one.
QCoro::Task<std::optional<ExistingStudentMatch>> StudentBulkStore::findExisting(
    QString code, QString lastName, QString firstName, std::optional<QString> excludingId)
{
    const QString trimmedCode = TextRules::trimHorizontal(code);
    const QString lastKey = nameKey(lastName);
    const QString firstKey = nameKey(firstName);
    // The viewed year and the filter are copied before the read suspends this coroutine, so the
    // whole answer reflects one moment even if the user switches meanwhile.
    const std::optional<QString> viewed = m_students.viewedYearId();
    const OptionFilter filter = m_students.optionFilter();
    // The job holds its own share of the cache, which therefore stays alive while the read runs.
    const auto cache = m_nameKeyCache;
    std::optional<ExistingStudentMatch> match;
    try {
        match = co_await queue().read([trimmedCode, lastKey, firstKey, viewed, excludingId, cache](Database& db) {
            std::optional<ExistingStudentMatch> found;
            const QVariant excluded = excludingId ? QVariant(*excludingId) : QVariant();
            if (!trimmedCode.isEmpty()) {
                // `IS NOT` matters when there is no id to exclude: `id <> NULL` is never true and
                // would reject each row, while `id IS NOT NULL` lets the stored ids through.
                if (auto s = Records::fetchOne<Student>(db,
                        QStringLiteral("SELECT * FROM students WHERE internal_code = ? COLLATE NOCASE AND id IS NOT ? "
                                       "LIMIT 1"),
                        { trimmedCode, excluded })) {
                    found = ExistingStudentMatch { *s, ExistingStudentMatch::Reason::Code };
                }
            }
            if (!found && !lastKey.isEmpty() && !firstKey.isEmpty()) {
                // Each distinct spelling is keyed once and then looked up, so later searches skip
                // most of the work.
                const auto keyOf = [&cache](const QString& text) {
                    const auto it = cache->constFind(text);
                    if (it != cache->constEnd()) {
                        return *it;
                    }
                    const QString key = StudentTextOrder::nameKey(text);
                    cache->insert(text, key);
                    return key;
                };
                // The keys are computed in C++ and not in SQL, so the table has to be scanned. The
                // last name is tested first, which spares keying the first names of the other
                // rows. Returning true moves on to the next row, false ends the scan.
                db.visitRows(QStringLiteral("SELECT id, last_name, first_name, chosen_first_name FROM students"),
                    {},
                    [&](const RowValues& row) {
                        const QString id = row.textAt(0);
                        if (excludingId && id == *excludingId) {
                            return true;
                        }
                        if (keyOf(row.textAt(1)) != lastKey) {
                            return true;
                        }
                        // Either first name may match. The chosen one is read only when the column
                        // holds text, as it can be null.
                        const bool first = keyOf(row.textAt(2)) == firstKey
                            || (row.kindAt(3) == ValueKind::Text && keyOf(row.textAt(3)) == firstKey);
                        if (!first) {
                            return true;
                        }
                        if (auto s = Records::find<Student>(db, id)) {
                            found = ExistingStudentMatch { *s, ExistingStudentMatch::Reason::Name };
                        }
                        return false;
                    });
            }
            if (!found) {
                return found;
            }
            // The last year is the one whose label sorts highest as text. A student with no
            // enrolment keeps the match's initial values for these fields.
            if (const auto last
                = db.fetchOne(QStringLiteral("SELECT e.year_id, y.label, e.class_group, e.outcome FROM "
                                             "student_enrollments e JOIN academic_years y ON y.id = "
                                             "e.year_id WHERE e.student_id = ? ORDER BY y.label DESC LIMIT 1"),
                    { found->student.id })) {
                found->lastYearId = last->value(QStringLiteral("year_id")).toString();
                found->lastYearLabel = last->value(QStringLiteral("label")).toString();
                const QVariant group = last->value(QStringLiteral("class_group"));
                if (group.isValid()) {
                    found->lastGroup = ClassGroup::parse(group.toString());
                }
                // A missing outcome and a text that is none of the known ones both read as
                // pending.
                const QVariant outcome = last->value(QStringLiteral("outcome"));
                found->lastOutcome = outcome.isValid()
                    ? enumFromText<EnrollmentOutcome>(outcome.toString()).value_or(EnrollmentOutcome::Pending)
                    : EnrollmentOutcome::Pending;
            }
            if (viewed) {
                found->enrolledInViewedYear
                    = db.fetchValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM student_enrollments "
                                                   "WHERE student_id = ? AND year_id = ?)"),
                            { found->student.id, *viewed })
                          .toLongLong()
                    != 0;
            }
            return found;
        });
    } catch (...) {
        // A failed read looks the same to the caller as finding nobody.
        match.reset();
    }
    if (match) {
        const auto branch = match->student.branch;
        match->hiddenByActiveOptions = !filter.isVisible(branch ? std::optional<int>(branch->number) : std::nullopt);
    }
    co_return match;
}

// Opens no write and reloads nothing, so a caller other than enrollExisting has to do both around
// it.
void StudentBulkStore::writeEnrollment(Database& db,
    const QString& studentId,
    const QString& yearId,
    const std::optional<ClassGroup>& group,
    const std::optional<Branch>& branch)
{
    StudentEnrollment::write(db, studentId, yearId, group, branch);
}

QCoro::Task<> StudentBulkStore::enrollExisting(
    QString studentId, QString yearId, std::optional<ClassGroup> group, std::optional<Branch> branch)
{
    co_await queue().write(
        [studentId, yearId, group, branch](Database& db) { writeEnrollment(db, studentId, yearId, group, branch); });
    co_await m_students.afterWrite(true);
}
