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

// The rows of one year while the enrolments are read.
template <typename T> struct YearRows
{
    QString year;
    T rows;
};

// Finds the rows of the row's year among the few years, comparing the year in place.
template <typename T> T& rowsOf(QList<YearRows<T>>& years, const RowValues& row)
{
    const QAnyStringView yearId = row.textViewAt(0);
    for (YearRows<T>& candidate : years) {
        if (QAnyStringView::equal(yearId, candidate.year)) {
            return candidate.rows;
        }
    }
    YearRows<T>& added = years.emplaceBack();
    added.year = row.textAt(0);
    return added.rows;
}

struct YearOutcomes
{
    QHash<QString, EnrollmentOutcome> outcomes;
    QHash<QString, QString> comments;
};

struct YearEnrolments
{
    QSet<QString> pae;
    QSet<QString> enrolled;
    QHash<QString, ClassGroup> groups;
};

// One pass over the enrolments of every year: every enrolment has an outcome, pending
// when its text is none of the outcomes; a year has comments only when one of its
// enrolments has one.
void readOutcomeRows(Database& db, StudentEnrolmentFacts& facts)
{
    QList<YearRows<YearOutcomes>> years;
    db.visitRows(QStringLiteral("SELECT year_id, student_id, outcome, outcome_comment FROM student_enrollments"),
        {},
        [&years](const RowValues& row) {
            YearOutcomes& y = rowsOf(years, row);
            const QString student = row.textAt(1);
            const auto outcome
                = row.kindAt(2) == ValueKind::Text ? enumFromText<EnrollmentOutcome>(row.textViewAt(2)) : std::nullopt;
            y.outcomes.insert(student, outcome.value_or(EnrollmentOutcome::Pending));
            if (row.kindAt(3) == ValueKind::Text) {
                const QString comment = row.textAt(3);
                if (!comment.isEmpty()) {
                    y.comments.insert(student, comment);
                }
            }
            return true;
        });
    for (YearRows<YearOutcomes>& y : years) {
        facts.outcomes.insert(y.year, std::move(y.rows.outcomes));
        if (!y.rows.comments.isEmpty()) {
            facts.comments.insert(y.year, std::move(y.rows.comments));
        }
    }
}

// One pass over the enrolments of every year, then the courses of the annual paths: a
// year has enrolments, and annual paths and groups only when one of its enrolments has
// one.
void readEnrolmentRows(Database& db, StudentEnrolmentFacts& facts)
{
    QList<YearRows<YearEnrolments>> years;
    db.visitRows(QStringLiteral("SELECT year_id, student_id, class_group, has_pae FROM student_enrollments"),
        {},
        [&years](const RowValues& row) {
            YearEnrolments& y = rowsOf(years, row);
            const QString student = row.textAt(1);
            y.enrolled.insert(student);
            if (row.kindAt(3) != ValueKind::Null && row.integerAt(3) != 0) {
                y.pae.insert(student);
            }
            if (row.kindAt(2) == ValueKind::Text) {
                if (const auto group = ClassGroup::parse(row.textAt(2))) {
                    y.groups.insert(student, *group);
                }
            }
            return true;
        });
    for (YearRows<YearEnrolments>& y : years) {
        facts.enrolled.insert(y.year, std::move(y.rows.enrolled));
        if (!y.rows.pae.isEmpty()) {
            facts.pae.insert(y.year, std::move(y.rows.pae));
        }
        if (!y.rows.groups.isEmpty()) {
            facts.groups.insert(y.year, std::move(y.rows.groups));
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

StudentEnrolmentFacts StudentEnrolmentFacts::readOutcomes(Database& db)
{
    StudentEnrolmentFacts facts;
    readOutcomeRows(db, facts);
    return facts;
}

StudentEnrolmentFacts StudentEnrolmentFacts::readEnrolments(Database& db)
{
    StudentEnrolmentFacts facts;
    readEnrolmentRows(db, facts);
    return facts;
}
