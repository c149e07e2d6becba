/*
 * Packs the enrolments, outcomes and course paths of students into per-year lists indexed by a
 * student number, then answers look-ups and comparisons from them. The read functions visit the
 * rows and feed a Builder, which numbers student ids and class groups as they turn up; its finish
 * pads the lists to one length and hands them over. In these lists zero means that nothing is
 * recorded, so real states and outcomes are stored in a form that is never zero. Numbers depend on
 * the order of the rows, so two sets of facts are compared through the ids and groups behind them
 * unless both number alike.
 */
#include "services/students/StudentEnrolmentFacts.h"

#include <algorithm>
#include <vector>

#include "db/Database.h"

namespace {

// An enrolment is one integer: bit 0 says enrolled, bit 1 has_pae, and the bits from kGroupShift
// up hold the group's number plus one. Group 3 with has_pae set is 1 + 2 + (4 << 2) = 19. Enrolled
// with no group is 1, and 0 is no enrolment.
constexpr std::uint32_t kEnrolled = 1;
constexpr std::uint32_t kPAE = 2;
constexpr int kGroupShift = 2;

// Undoes the plus one: 19 >> 2 is 4, hence group 3. States 0 and 1 both give -1.
int groupOf(std::uint32_t state)
{
    return int(state >> kGroupShift) - 1;
}

// The year of that id among the few years, null for none.
template <typename Y> const Y* yearIn(const QList<Y>& years, QAnyStringView id)
{
    // The pointer goes into the caller's list and holds only while that list is unchanged.
    for (const Y& y : years) {
        if (QAnyStringView::equal(id, y.year)) {
            return &y;
        }
    }
    return nullptr;
}

// A number outside the list, negative ones included, reads as T's zero, so an unknown student
// looks like one with nothing recorded.
template <typename T> T valueAt(const QList<T>& values, int number)
{
    return number >= 0 && number < values.size() ? values.at(number) : T {};
}

// The group of each distinct text read once: a school has a few, and every enrolment
// of a group then shares its number.
class GroupsRead
{
public:
    explicit GroupsRead(StudentEnrolmentFacts::Builder& facts)
        : m_facts(facts)
    {
    }

    // The group's number, -1 for none.
    int at(const RowValues& row, int column)
    {
        // A null column leaves before any text is read or compared.
        if (row.kindAt(column) != ValueKind::Text) {
            return -1;
        }
        // Comparing a view spares building a QString for each row; the text is copied only when it
        // is new.
        const QAnyStringView raw = row.textViewAt(column);
        for (const auto& [text, number] : std::as_const(m_read)) {
            if (QAnyStringView::equal(raw, text)) {
                return number;
            }
        }
        const std::optional<ClassGroup> group = ClassGroup::parse(row.textAt(column));
        // A text that parses to no group is remembered as -1 as well, so it is not parsed again on
        // the next row.
        const int number = group ? m_facts.groupNumber(*group) : -1;
        // The cap keeps this linear search short if the column holds many different texts. Past
        // 256 of them a new text is parsed each time, yet it still gets the right number, because
        // groupNumber finds equal groups itself.
        if (m_read.size() < 256) {
            m_read.append({ row.textAt(column), number });
        }
        return number;
    }

private:
    // The remembered numbers index this builder's group list. Builder::finish starts a new list,
    // so a GroupsRead must not be used beyond it.
    StudentEnrolmentFacts::Builder& m_facts;
    QList<std::pair<QString, int>> m_read;
};

// `student`: the number of the row's student; `at`: the group's column, the annual
// path's next to it.
void addEnrolment(StudentEnrolmentFacts::Builder& facts, const RowValues& row, int student, int at, GroupsRead& groups)
{
    // Column 0 has to be the year id here and in addOutcome; the queries below all select it
    // first.
    const bool pae = row.kindAt(at + 1) != ValueKind::Null && row.integerAt(at + 1) != 0;
    facts.addEnrolment(row.textViewAt(0), student, groups.at(row, at), pae);
}

// Every enrolment has an outcome, pending when its text is none of the outcomes. `at`:
// the outcome's column, the comment's next to it.
void addOutcome(StudentEnrolmentFacts::Builder& facts, const RowValues& row, int student, int at)
{
    const auto outcome
        = row.kindAt(at) == ValueKind::Text ? enumFromText<EnrollmentOutcome>(row.textViewAt(at)) : std::nullopt;
    facts.addOutcome(row.textViewAt(0),
        student,
        outcome.value_or(EnrollmentOutcome::Pending),
        row.kindAt(at + 1) == ValueKind::Text ? row.textAt(at + 1) : QString());
}

// Path rows come from a table of their own, so a student can have courses in a year without being
// marked as enrolled there. They may also add students and years that the enrolment rows did not
// bring.
void addPaths(Database& db, StudentEnrolmentFacts::Builder& facts)
{
    db.visitRows(QStringLiteral("SELECT year_id, student_id, course_id FROM student_path_courses"),
        {},
        [&facts](const RowValues& row) {
            facts.addPathCourse(row.textViewAt(0), row.textViewAt(1), row.textAt(2));
            return true;
        });
}

// Whether two tables of ids give every id the same number.
bool sameNumbers(const std::shared_ptr<const IdNumbers>& a, const std::shared_ptr<const IdNumbers>& b)
{
    if (a == b) {
        return true;
    }
    // A missing table and an empty one number nobody, so they count as equal; the test also keeps
    // the comparison below from following a null pointer.
    const bool aEmpty = !a || a->isEmpty();
    const bool bEmpty = !b || b->isEmpty();
    if (aEmpty || bEmpty) {
        return aEmpty && bEmpty;
    }
    return *a == *b;
}

// The number of `b` for a's student `number`, -1 for none.
int numberIn(const std::shared_ptr<const IdNumbers>& a, int number, const std::shared_ptr<const IdNumbers>& b)
{
    return b ? a->numberIn(number, *b) : -1;
}

// The lists are padded to the number of students, so their sizes say nothing about how many values
// were recorded.
template <typename T> qsizetype nonZero(const QList<T>& values)
{
    return std::count_if(values.begin(), values.end(), [](T v) { return v != 0; });
}

// Whether the per-student values and the keyed entries of a year of `a` are those of
// the same year of `b` (either absent), students matched by their ids. `same(x, y)`
// compares two values, `sameEntry(x, y)` two entries.
template <typename T, typename E, typename Same, typename SameEntry>
bool sameYear(const std::shared_ptr<const IdNumbers>& aIds,
    const QList<T>* aValues,
    const QHash<int, E>* aEntries,
    const std::shared_ptr<const IdNumbers>& bIds,
    const QList<T>* bValues,
    const QHash<int, E>* bEntries,
    bool numbersAgree,
    Same same,
    SameEntry sameEntry)
{
    // Shared empty containers stand in for an absent year, which then compares equal to a year
    // with nothing recorded.
    static const QList<T> noValues;
    static const QHash<int, E> noEntries;
    const QList<T>& av = aValues ? *aValues : noValues;
    const QList<T>& bv = bValues ? *bValues : noValues;
    const QHash<int, E>& ae = aEntries ? *aEntries : noEntries;
    const QHash<int, E>& be = bEntries ? *bEntries : noEntries;
    // Equal counts are what make one direction enough: if both sides have 30 values and each of
    // a's 30 is matched by b's for the same student, b has no room for another. Without this test,
    // extra values in b would go unnoticed.
    if (ae.size() != be.size() || nonZero(av) != nonZero(bv)) {
        return false;
    }
    for (int n = 0; n < av.size(); ++n) {
        if (av.at(n) == 0) {
            continue;
        }
        // When both sides number alike the index is used as it is; otherwise student 4 of a may be
        // student 9 of b, found through the id.
        const int m = numbersAgree ? n : numberIn(aIds, n, bIds);
        // `same` must refuse a recorded value against zero, since zero is what valueAt gives for a
        // student b has no value for.
        if (m < 0 || !same(av.at(n), valueAt(bv, m))) {
            return false;
        }
    }
    for (auto it = ae.constBegin(); it != ae.constEnd(); ++it) {
        const int m = numbersAgree ? it.key() : numberIn(aIds, it.key(), bIds);
        const auto found = be.constFind(m);
        // A student unknown to b has the number -1, which is a mismatch and not a key.
        if (m < 0 || found == be.constEnd() || !sameEntry(it.value(), *found)) {
            return false;
        }
    }
    return true;
}

// Every year of `a` and of `b` compared by `sameIn(yearOfA, yearOfB)`, either null.
template <typename Y, typename SameIn> bool sameYears(const QList<Y>& a, const QList<Y>& b, SameIn sameIn)
{
    for (const Y& y : a) {
        if (!sameIn(&y, yearIn(b, y.year))) {
            return false;
        }
    }
    // The first loop has covered the years found in both lists, so only those missing from `a`
    // remain. The order of the years plays no part.
    for (const Y& y : b) {
        if (!yearIn(a, y.year) && !sameIn(nullptr, &y)) {
            return false;
        }
    }
    return true;
}

} // namespace

// --- look-ups ---

const StudentEnrolmentFacts::EnrolmentYear* StudentEnrolmentFacts::enrolmentYear(const QString& yearId) const
{
    // Default-built facts have no id table. Returning null for them lets the callers use `ids` as
    // soon as they have a year.
    return m_enrolments.ids ? yearIn(m_enrolments.years, yearId) : nullptr;
}

const StudentEnrolmentFacts::OutcomeYear* StudentEnrolmentFacts::outcomeYear(const QString& yearId) const
{
    return m_outcomes.ids ? yearIn(m_outcomes.years, yearId) : nullptr;
}

std::uint32_t StudentEnrolmentFacts::stateOf(const QString& studentId, const QString& yearId) const
{
    const EnrolmentYear* y = enrolmentYear(yearId);
    // An unknown year gives 0, as does a student with no enrolment in it, so the callers need no
    // separate test.
    return y ? valueAt(y->states, m_enrolments.ids->find(studentId)) : 0;
}

bool StudentEnrolmentFacts::isEnrolled(const QString& studentId, const QString& yearId) const
{
    return (stateOf(studentId, yearId) & kEnrolled) != 0;
}

std::optional<ClassGroup> StudentEnrolmentFacts::classGroup(const QString& studentId, const QString& yearId) const
{
    const int group = groupOf(stateOf(studentId, yearId));
    if (group < 0) {
        return std::nullopt;
    }
    // The index is in range because states and groups come out of the same finish.
    return m_enrolments.groups.at(group);
}

bool StudentEnrolmentFacts::hasPAE(const QString& studentId, const QString& yearId) const
{
    return (stateOf(studentId, yearId) & kPAE) != 0;
}

QSet<QString> StudentEnrolmentFacts::pathCourseIds(const QString& studentId, const QString& yearId) const
{
    const EnrolmentYear* y = enrolmentYear(yearId);
    // An unknown student or one without courses gets an empty set.
    return y ? y->paths.value(m_enrolments.ids->find(studentId)) : QSet<QString>();
}

EnrollmentOutcome StudentEnrolmentFacts::outcome(const QString& studentId, const QString& yearId) const
{
    const OutcomeYear* y = outcomeYear(yearId);
    const std::uint8_t value = y ? valueAt(y->outcomes, m_outcomes.ids->find(studentId)) : 0;
    // Outcomes are stored plus one, so 3 stands for the enum value 2, and 0, nothing recorded,
    // reads as pending.
    return value == 0 ? EnrollmentOutcome::Pending : EnrollmentOutcome(value - 1);
}

QString StudentEnrolmentFacts::outcomeComment(const QString& studentId, const QString& yearId) const
{
    const OutcomeYear* y = outcomeYear(yearId);
    return y ? y->comments.value(m_outcomes.ids->find(studentId)) : QString();
}

// The totals run over all years, so a student enrolled in two of them counts twice. `paths` counts
// students with courses in a year, not the courses, and `outcomes` includes the pending ones that
// were read.
StudentEnrolmentFacts::Counts StudentEnrolmentFacts::counts() const
{
    Counts c;
    for (const EnrolmentYear& y : m_enrolments.years) {
        for (const std::uint32_t state : y.states) {
            c.enrolled += (state & kEnrolled) != 0 ? 1 : 0;
            c.pae += (state & kPAE) != 0 ? 1 : 0;
            c.groups += groupOf(state) >= 0 ? 1 : 0;
        }
        c.paths += y.paths.size();
    }
    for (const OutcomeYear& y : m_outcomes.years) {
        c.outcomes += nonZero(y.outcomes);
        c.comments += y.comments.size();
    }
    return c;
}

// --- comparisons ---

bool StudentEnrolmentFacts::sameOutcomes(const StudentEnrolmentFacts& other) const
{
    const Outcomes& a = m_outcomes;
    const Outcomes& b = other.m_outcomes;
    // Outcomes carry no group numbers, so agreement on the student numbers is enough here.
    const bool agree = sameNumbers(a.ids, b.ids);
    return sameYears(a.years, b.years, [&](const OutcomeYear* x, const OutcomeYear* y) {
        // An absent year is compared from the other side, whose ids are then `a`'s.
        const auto& xIds = x ? a.ids : b.ids;
        const auto& yIds = x ? b.ids : a.ids;
        const OutcomeYear* first = x ? x : y;
        const OutcomeYear* second = x ? y : nullptr;
        return sameYear(
            xIds,
            &first->outcomes,
            &first->comments,
            yIds,
            second ? &second->outcomes : nullptr,
            second ? &second->comments : nullptr,
            agree,
            [](std::uint8_t p, std::uint8_t q) { return p == q; },
            [](const QString& p, const QString& q) { return p == q; });
    });
}

bool StudentEnrolmentFacts::sameEnrolments(const StudentEnrolmentFacts& other) const
{
    const Enrolments& a = m_enrolments;
    const Enrolments& b = other.m_enrolments;
    // States embed group numbers, so they can be compared directly only if the group lists are
    // identical too, order included. When just the groups differ, students are also matched by id,
    // which takes longer but gives the same answer.
    const bool agree = sameNumbers(a.ids, b.ids) && a.groups == b.groups;
    return sameYears(a.years, b.years, [&](const EnrolmentYear* x, const EnrolmentYear* y) {
        const Enrolments& xSide = x ? a : b;
        const Enrolments& ySide = x ? b : a;
        const EnrolmentYear* first = x ? x : y;
        const EnrolmentYear* second = x ? y : nullptr;
        const auto sameState = [&](std::uint32_t p, std::uint32_t q) {
            // The enrolled bit is set in each recorded state, so a recorded state never equals the
            // 0 of an absent student.
            if ((p & (kEnrolled | kPAE)) != (q & (kEnrolled | kPAE))) {
                return false;
            }
            const int pg = groupOf(p);
            const int qg = groupOf(q);
            // Without a group on one side there is nothing to look up: the states match only if
            // both are -1.
            if (agree || pg < 0 || qg < 0) {
                return pg == qg;
            }
            // The same group may be number 0 on one side and 2 on the other, so each number is
            // resolved in its own side's list.
            return xSide.groups.at(pg) == ySide.groups.at(qg);
        };
        return sameYear(xSide.ids,
            &first->states,
            &first->paths,
            ySide.ids,
            second ? &second->states : nullptr,
            second ? &second->paths : nullptr,
            agree,
            sameState,
            [](const QSet<QString>& p, const QSet<QString>& q) { return p == q; });
    });
}

// --- building ---

struct StudentEnrolmentFacts::Builder::Parts
{
    // A year's values by student number as they are read, and its entries.
    template <typename T, typename E> struct Year
    {
        QString year;
        std::vector<T> values;
        QHash<int, E> entries;
    };

    // Finds or adds the year. The reference is good only until the next call on the same vector,
    // as adding a year may move the others.
    template <typename Y> static Y& yearOf(std::vector<Y>& years, QAnyStringView id)
    {
        for (Y& y : years) {
            if (QAnyStringView::equal(id, y.year)) {
                return y;
            }
        }
        Y& added = years.emplace_back();
        added.year = id.toString();
        return added;
    }

    // The number must be one handed out by studentNumber: a negative one would become a huge
    // index. Writing student 5 into an empty list makes it six long, with zeros for 0 to 4.
    template <typename T> static void set(std::vector<T>& values, int number, T value)
    {
        if (std::size_t(number) >= values.size()) {
            values.resize(std::size_t(number) + 1, T {});
        }
        values[std::size_t(number)] = value;
    }

    // Gives each year one length, so students first met after its last row read as zero. The swap
    // frees the working memory of one year before the next is copied.
    template <typename T> static QList<T> dense(std::vector<T>& values, qsizetype size)
    {
        values.resize(std::size_t(size), T {});
        QList<T> out(values.begin(), values.end());
        std::vector<T>().swap(values);
        return out;
    }

    // One numbering serves enrolments, outcomes and paths, which lets a row's student be looked up
    // once for all of them.
    IdNumbers ids;
    QList<ClassGroup> groups;
    std::vector<Year<std::uint32_t, QSet<QString>>> enrolments;
    std::vector<Year<std::uint8_t, QString>> outcomes;
};

StudentEnrolmentFacts::Builder::Builder()
    : d(std::make_unique<Parts>())
{
}

StudentEnrolmentFacts::Builder::~Builder() = default;

// Groups are numbered in the order they first appear, so two reads of the same data in another row
// order can differ in their numbers.
int StudentEnrolmentFacts::Builder::groupNumber(const ClassGroup& group)
{
    const qsizetype known = d->groups.indexOf(group);
    if (known >= 0) {
        return int(known);
    }
    d->groups.append(group);
    return int(d->groups.size() - 1);
}

int StudentEnrolmentFacts::Builder::studentNumber(QAnyStringView studentId)
{
    return d->ids.add(studentId);
}

void StudentEnrolmentFacts::Builder::addEnrolment(QAnyStringView yearId, int student, int group, bool pae)
{
    auto& year = Parts::yearOf(d->enrolments, yearId);
    // The plus one keeps "no group" apart from group 0. A second call for the same student and
    // year replaces the first state.
    const std::uint32_t state
        = kEnrolled | (pae ? kPAE : 0) | (group >= 0 ? std::uint32_t(group + 1) << kGroupShift : 0);
    Parts::set(year.values, student, state);
}

void StudentEnrolmentFacts::Builder::addEnrolment(
    QAnyStringView yearId, QAnyStringView studentId, const std::optional<ClassGroup>& group, bool pae)
{
    addEnrolment(yearId, studentNumber(studentId), group ? groupNumber(*group) : -1, pae);
}

void StudentEnrolmentFacts::Builder::addOutcome(
    QAnyStringView yearId, QAnyStringView studentId, EnrollmentOutcome outcome, const QString& comment)
{
    addOutcome(yearId, studentNumber(studentId), outcome, comment);
}

void StudentEnrolmentFacts::Builder::addOutcome(
    QAnyStringView yearId, int student, EnrollmentOutcome outcome, const QString& comment)
{
    auto& year = Parts::yearOf(d->outcomes, yearId);
    // The plus one keeps the enum value 0 apart from nothing recorded. The result has to fit in
    // eight bits.
    Parts::set(year.values, student, std::uint8_t(int(outcome) + 1));
    // Empty comments are never kept, and one replaces an earlier comment by removing it. counts
    // and sameOutcomes rely on this, as they go by the number of entries.
    if (comment.isEmpty()) {
        year.entries.remove(student);
    } else {
        year.entries.insert(student, comment);
    }
}

void StudentEnrolmentFacts::Builder::addPathCourse(
    QAnyStringView yearId, QAnyStringView studentId, const QString& courseId)
{
    // The set drops a course listed twice. Only the entry is written: the student's state in that
    // year stays as it was.
    Parts::yearOf(d->enrolments, yearId).entries[studentNumber(studentId)].insert(courseId);
}

StudentEnrolmentFacts StudentEnrolmentFacts::Builder::finish()
{
    StudentEnrolmentFacts facts;
    // The size is taken before the ids are moved away, and only now, when the rows have all been
    // read and the last student has a number.
    const qsizetype size = d->ids.size();
    d->ids.squeeze();
    // Both halves share this one table, which is constant from here on, so copies of the facts can
    // share it too.
    auto ids = std::make_shared<const IdNumbers>(std::move(d->ids));
    facts.m_enrolments.ids = ids;
    facts.m_enrolments.groups = std::move(d->groups);
    for (auto& y : d->enrolments) {
        facts.m_enrolments.years.append({ y.year, Parts::dense(y.values, size), std::move(y.entries) });
    }
    facts.m_outcomes.ids = ids;
    for (auto& y : d->outcomes) {
        facts.m_outcomes.years.append({ y.year, Parts::dense(y.values, size), std::move(y.entries) });
    }
    // The contents were moved out, so the builder starts again from empty parts and can be used
    // for another read.
    d = std::make_unique<Parts>();
    return facts;
}

// --- reads ---

StudentEnrolmentFacts StudentEnrolmentFacts::readOutcomes(Database& db)
{
    // Fills the outcomes only; enrolment look-ups on the result find no year.
    Builder facts;
    db.visitRows(QStringLiteral("SELECT year_id, student_id, outcome, outcome_comment FROM student_enrollments"),
        {},
        [&facts](const RowValues& row) {
            addOutcome(facts, row, facts.studentNumber(row.textViewAt(1)), 2);
            return true;
        });
    return facts.finish();
}

StudentEnrolmentFacts StudentEnrolmentFacts::readEnrolments(Database& db)
{
    Builder facts;
    // Declared after the builder because it keeps a reference to it.
    GroupsRead groups(facts);
    db.visitRows(QStringLiteral("SELECT year_id, student_id, class_group, has_pae FROM student_enrollments"),
        {},
        [&facts, &groups](const RowValues& row) {
            addEnrolment(facts, row, facts.studentNumber(row.textViewAt(1)), 2, groups);
            return true;
        });
    // Paths must be added before finish, which fixes the number of students and the length of the
    // lists.
    addPaths(db, facts);
    return facts.finish();
}

StudentEnrolmentFacts StudentEnrolmentFacts::readAll(Database& db)
{
    Builder facts;
    GroupsRead groups(facts);
    db.visitRows(QStringLiteral("SELECT year_id, student_id, class_group, has_pae, outcome, outcome_comment "
                                "FROM student_enrollments"),
        {},
        [&](const RowValues& row) {
            // Each row's id looked up once for both.
            const int student = facts.studentNumber(row.textViewAt(1));
            // The last numbers are columns of the query above: group and has_pae at 2 and 3,
            // outcome and comment at 4 and 5. A change to the SELECT has to be carried over here.
            addEnrolment(facts, row, student, 2, groups);
            addOutcome(facts, row, student, 4);
            return true;
        });
    addPaths(db, facts);
    return facts.finish();
}
