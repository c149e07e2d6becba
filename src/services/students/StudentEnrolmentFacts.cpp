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

// The facts of one year while the enrolments are read.
struct YearFacts
{
    QString year;
    QHash<QString, EnrollmentOutcome> outcomes;
    QHash<QString, QString> comments;
    QSet<QString> pae;
    QSet<QString> enrolled;
    QHash<QString, ClassGroup> groups;
};

// One pass over the enrolments of every year, then the courses of the annual paths.
// The rows of the few years are gathered per year, found by comparing the row's year
// in place, and handed to the facts at the end: a year has outcomes and enrolments,
// and comments, annual paths and groups only when one of its enrolments has one.
void readEnrolments(Database& db, StudentEnrolmentFacts& facts)
{
    QList<YearFacts> years;
    db.visitRows(QStringLiteral("SELECT year_id, student_id, class_group, has_pae, outcome, outcome_comment "
                                "FROM student_enrollments"),
        {},
        [&years](const RowValues& row) {
            const QAnyStringView yearId = row.textViewAt(0);
            YearFacts* y = nullptr;
            for (YearFacts& candidate : years) {
                if (QAnyStringView::equal(yearId, candidate.year)) {
                    y = &candidate;
                    break;
                }
            }
            if (!y) {
                y = &years.emplaceBack();
                y->year = row.textAt(0);
            }
            const QString student = row.textAt(1);
            y->enrolled.insert(student);
            if (row.kindAt(3) != ValueKind::Null && row.integerAt(3) != 0) {
                y->pae.insert(student);
            }
            if (row.kindAt(2) == ValueKind::Text) {
                if (const auto group = ClassGroup::parse(row.textAt(2))) {
                    y->groups.insert(student, *group);
                }
            }
            const auto outcome
                = row.kindAt(4) == ValueKind::Text ? enumFromText<EnrollmentOutcome>(row.textViewAt(4)) : std::nullopt;
            y->outcomes.insert(student, outcome.value_or(EnrollmentOutcome::Pending));
            if (row.kindAt(5) == ValueKind::Text) {
                const QString comment = row.textAt(5);
                if (!comment.isEmpty()) {
                    y->comments.insert(student, comment);
                }
            }
            return true;
        });
    for (YearFacts& y : years) {
        facts.outcomes.insert(y.year, std::move(y.outcomes));
        facts.enrolled.insert(y.year, std::move(y.enrolled));
        if (!y.comments.isEmpty()) {
            facts.comments.insert(y.year, std::move(y.comments));
        }
        if (!y.pae.isEmpty()) {
            facts.pae.insert(y.year, std::move(y.pae));
        }
        if (!y.groups.isEmpty()) {
            facts.groups.insert(y.year, std::move(y.groups));
        }
    }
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
    readEnrolments(db, facts);
    return facts;
}
