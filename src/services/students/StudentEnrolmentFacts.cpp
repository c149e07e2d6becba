#include "services/students/StudentEnrolmentFacts.h"

#include "db/Database.h"

namespace {

template <typename K, typename V>
V lookup(const QHash<QString, QHash<K, V>>& map, const QString& year, const K& key, V fallback)
{
    const auto y = map.constFind(year);
    if (y == map.constEnd()) {
        return fallback;
    }
    return y->value(key, fallback);
}

void readOutcomes(Database& db, StudentEnrolmentFacts& facts)
{
    db.visitRows(QStringLiteral("SELECT year_id, student_id, outcome, outcome_comment FROM student_enrollments"),
        {},
        [&facts](const RowValues& row) {
            const QString year = row.textAt(0);
            const QString student = row.textAt(1);
            const auto outcome
                = row.kindAt(2) == ValueKind::Text ? enumFromText<EnrollmentOutcome>(row.textViewAt(2)) : std::nullopt;
            facts.outcomes[year].insert(student, outcome.value_or(EnrollmentOutcome::Pending));
            if (row.kindAt(3) == ValueKind::Text) {
                const QString comment = row.textAt(3);
                if (!comment.isEmpty()) {
                    facts.comments[year].insert(student, comment);
                }
            }
            return true;
        });
}

void readEnrolments(Database& db, StudentEnrolmentFacts& facts)
{
    db.visitRows(QStringLiteral("SELECT year_id, student_id, class_group, has_pae FROM student_enrollments"),
        {},
        [&facts](const RowValues& row) {
            const QString year = row.textAt(0);
            const QString student = row.textAt(1);
            facts.enrolled[year].insert(student);
            if (row.kindAt(3) != ValueKind::Null && row.integerAt(3) != 0) {
                facts.pae[year].insert(student);
            }
            if (row.kindAt(2) == ValueKind::Text) {
                if (const auto group = ClassGroup::parse(row.textAt(2))) {
                    facts.groups[year].insert(student, *group);
                }
            }
            return true;
        });
    db.visitRows(QStringLiteral("SELECT year_id, student_id, course_id FROM student_path_courses"),
        {},
        [&facts](const RowValues& row) {
            facts.paths[row.textAt(0)][row.textAt(1)].insert(row.textAt(2));
            return true;
        });
}

} // namespace

bool StudentEnrolmentFacts::isEnrolled(const QString& studentId, const QString& yearId) const
{
    return enrolled.value(yearId).contains(studentId);
}

std::optional<ClassGroup> StudentEnrolmentFacts::classGroup(const QString& studentId, const QString& yearId) const
{
    const auto y = groups.constFind(yearId);
    if (y == groups.constEnd()) {
        return std::nullopt;
    }
    const auto g = y->constFind(studentId);
    if (g == y->constEnd()) {
        return std::nullopt;
    }
    return *g;
}

bool StudentEnrolmentFacts::hasPAE(const QString& studentId, const QString& yearId) const
{
    return pae.value(yearId).contains(studentId);
}

QSet<QString> StudentEnrolmentFacts::pathCourseIds(const QString& studentId, const QString& yearId) const
{
    return lookup(paths, yearId, studentId, QSet<QString>());
}

EnrollmentOutcome StudentEnrolmentFacts::outcome(const QString& studentId, const QString& yearId) const
{
    return lookup(outcomes, yearId, studentId, EnrollmentOutcome::Pending);
}

QString StudentEnrolmentFacts::outcomeComment(const QString& studentId, const QString& yearId) const
{
    return lookup(comments, yearId, studentId, QString());
}

bool StudentEnrolmentFacts::sameOutcomes(const StudentEnrolmentFacts& other) const
{
    return outcomes == other.outcomes && comments == other.comments;
}

bool StudentEnrolmentFacts::sameEnrolments(const StudentEnrolmentFacts& other) const
{
    return pae == other.pae && enrolled == other.enrolled && groups == other.groups && paths == other.paths;
}

StudentEnrolmentFacts StudentEnrolmentFacts::read(Database& db)
{
    StudentEnrolmentFacts facts;
    readOutcomes(db, facts);
    readEnrolments(db, facts);
    return facts;
}
