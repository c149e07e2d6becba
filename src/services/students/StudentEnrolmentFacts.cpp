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

// One pass over the enrolments of every year, then the courses of the annual paths.
// A year's or a student's id is read once per row and shared by the maps it keys.
void readEnrolments(Database& db, StudentEnrolmentFacts& facts)
{
    // The rows come year by year from the (year) index: the maps of the row's year are
    // looked up once per run of rows of that year.
    QString year;
    QHash<QString, EnrollmentOutcome>* outcomes = nullptr;
    QSet<QString>* enrolled = nullptr;
    db.visitRows(QStringLiteral("SELECT year_id, student_id, class_group, has_pae, outcome, outcome_comment "
                                "FROM student_enrollments"),
        {},
        [&](const RowValues& row) {
            if (!outcomes || !QAnyStringView::equal(row.textViewAt(0), year)) {
                year = row.textAt(0);
                outcomes = &facts.outcomes[year];
                enrolled = &facts.enrolled[year];
            }
            const QString student = row.textAt(1);
            enrolled->insert(student);
            if (row.kindAt(3) != ValueKind::Null && row.integerAt(3) != 0) {
                facts.pae[year].insert(student);
            }
            if (row.kindAt(2) == ValueKind::Text) {
                if (const auto group = ClassGroup::parse(row.textAt(2))) {
                    facts.groups[year].insert(student, *group);
                }
            }
            const auto outcome
                = row.kindAt(4) == ValueKind::Text ? enumFromText<EnrollmentOutcome>(row.textViewAt(4)) : std::nullopt;
            outcomes->insert(student, outcome.value_or(EnrollmentOutcome::Pending));
            if (row.kindAt(5) == ValueKind::Text) {
                const QString comment = row.textAt(5);
                if (!comment.isEmpty()) {
                    facts.comments[year].insert(student, comment);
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
    readEnrolments(db, facts);
    return facts;
}
