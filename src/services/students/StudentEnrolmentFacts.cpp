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

// Every enrolment has an outcome, pending when its text is none of the outcomes; a
// year has comments only when one of its enrolments has one. `at`: the outcome's
// column, the comment's next to it.
void addOutcome(YearOutcomes& y, const QString& student, const RowValues& row, int at)
{
    const auto outcome
        = row.kindAt(at) == ValueKind::Text ? enumFromText<EnrollmentOutcome>(row.textViewAt(at)) : std::nullopt;
    y.outcomes.insert(student, outcome.value_or(EnrollmentOutcome::Pending));
    if (row.kindAt(at + 1) == ValueKind::Text) {
        const QString comment = row.textAt(at + 1);
        if (!comment.isEmpty()) {
            y.comments.insert(student, comment);
        }
    }
}

void keepOutcomes(QList<YearRows<YearOutcomes>>& years, StudentEnrolmentFacts& facts)
{
    for (YearRows<YearOutcomes>& y : years) {
        facts.outcomes.insert(y.year, std::move(y.rows.outcomes));
        if (!y.rows.comments.isEmpty()) {
            facts.comments.insert(y.year, std::move(y.rows.comments));
        }
    }
}

// The groups of the enrolments, each distinct text read once: a school has a few, and
// every enrolment of a group then shares its text.
class GroupsRead
{
public:
    std::optional<ClassGroup> at(const RowValues& row, int column)
    {
        const QAnyStringView raw = row.textViewAt(column);
        for (const auto& [text, group] : std::as_const(m_read)) {
            if (QAnyStringView::equal(raw, text)) {
                return group;
            }
        }
        std::optional<ClassGroup> group = ClassGroup::parse(row.textAt(column));
        if (m_read.size() < 256) {
            m_read.append({ row.textAt(column), group });
        }
        return group;
    }

private:
    QList<std::pair<QString, std::optional<ClassGroup>>> m_read;
};

// A year has annual paths and groups only when one of its enrolments has one. `at`: the
// group's column, the annual path's next to it.
void addEnrolment(YearEnrolments& y, const QString& student, const RowValues& row, int at, GroupsRead& groups)
{
    y.enrolled.insert(student);
    if (row.kindAt(at + 1) != ValueKind::Null && row.integerAt(at + 1) != 0) {
        y.pae.insert(student);
    }
    if (row.kindAt(at) == ValueKind::Text) {
        if (const auto group = groups.at(row, at)) {
            y.groups.insert(student, *group);
        }
    }
}

// Then the courses of the annual paths.
void keepEnrolments(Database& db, QList<YearRows<YearEnrolments>>& years, StudentEnrolmentFacts& facts)
{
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
    QList<YearRows<YearOutcomes>> years;
    db.visitRows(QStringLiteral("SELECT year_id, student_id, outcome, outcome_comment FROM student_enrollments"),
        {},
        [&years](const RowValues& row) {
            addOutcome(rowsOf(years, row), row.textAt(1), row, 2);
            return true;
        });
    keepOutcomes(years, facts);
    return facts;
}

StudentEnrolmentFacts StudentEnrolmentFacts::readEnrolments(Database& db)
{
    StudentEnrolmentFacts facts;
    QList<YearRows<YearEnrolments>> years;
    GroupsRead groups;
    db.visitRows(QStringLiteral("SELECT year_id, student_id, class_group, has_pae FROM student_enrollments"),
        {},
        [&years, &groups](const RowValues& row) {
            addEnrolment(rowsOf(years, row), row.textAt(1), row, 2, groups);
            return true;
        });
    keepEnrolments(db, years, facts);
    return facts;
}

StudentEnrolmentFacts StudentEnrolmentFacts::readAll(Database& db)
{
    StudentEnrolmentFacts facts;
    QList<YearRows<YearOutcomes>> outcomes;
    QList<YearRows<YearEnrolments>> enrolments;
    GroupsRead groups;
    db.visitRows(QStringLiteral("SELECT year_id, student_id, class_group, has_pae, outcome, outcome_comment "
                                "FROM student_enrollments"),
        {},
        [&](const RowValues& row) {
            const QString student = row.textAt(1);
            addEnrolment(rowsOf(enrolments, row), student, row, 2, groups);
            addOutcome(rowsOf(outcomes, row), student, row, 4);
            return true;
        });
    keepOutcomes(outcomes, facts);
    keepEnrolments(db, enrolments, facts);
    return facts;
}
