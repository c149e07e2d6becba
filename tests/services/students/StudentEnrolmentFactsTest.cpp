/*
 * Checks two value types without a database: the facts on enrolments by student and year, and the
 * table that numbers ids. A builder collects rows and finish turns them into facts, whose two
 * halves, enrolments and outcomes, are compared and taken over separately. Rows can be fed in
 * either order, so the comparison has to rest on the facts and not on the order read. The last
 * test checks the numbering directly, in several encodings and for UUIDs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/common/IdNumbers.h"
#include "services/students/StudentEnrolmentFacts.h"

namespace {

using Builder = StudentEnrolmentFacts::Builder;

// Two years of facts: three students, one with a non-ASCII id, a path and a comment.
void addSchool(Builder& b, bool reversed)
{
    // One entry per student, kept as functions so that they can run in either order on the same
    // builder.
    const std::function<void()> rows[] = {
        [&b]() {
            b.addEnrolment(u"y1", u"s-1", ClassGroup::bac1A(), false);
            b.addOutcome(u"y1", u"s-1", EnrollmentOutcome::Passed, QStringLiteral("bien"));
        },
        [&b]() {
            b.addEnrolment(u"y1", u"élève-2", ClassGroup::bac2(), true);
            b.addOutcome(u"y1", u"élève-2", EnrollmentOutcome::Pending, QString());
            b.addPathCourse(u"y1", u"élève-2", QStringLiteral("c1"));
        },
        [&b]() {
            b.addEnrolment(u"y2", u"s-3", std::nullopt, false);
            b.addOutcome(u"y2", u"s-3", EnrollmentOutcome::Failed, QString());
        },
    };
    if (reversed) {
        // 2 is the last index of the three rows and has to follow if one is added.
        for (int i = 2; i >= 0; --i) {
            rows[i]();
        }
    } else {
        for (const auto& row : rows) {
            row();
        }
    }
}

StudentEnrolmentFacts school(bool reversed = false, const std::function<void(Builder&)>& change = {})
{
    Builder b;
    addSchool(b, reversed);
    // Runs after the base rows, so a fact given again for the same student and year replaces the
    // earlier one. An empty function would throw if called, hence the test.
    if (change) {
        change(b);
    }
    return b.finish();
}

TEST(StudentEnrolmentFactsTest, LooksUpEachFactByStudentAndYear)
{
    const StudentEnrolmentFacts facts = school();
    const QString accented = QStringLiteral("élève-2");
    EXPECT_TRUE(facts.isEnrolled(accented, QStringLiteral("y1")));
    EXPECT_TRUE(facts.hasPAE(accented, QStringLiteral("y1")));
    EXPECT_EQ(facts.classGroup(accented, QStringLiteral("y1"))->rawValue(), QStringLiteral("BAC2"));
    EXPECT_EQ(facts.pathCourseIds(accented, QStringLiteral("y1")), QSet<QString> { QStringLiteral("c1") });
    EXPECT_EQ(facts.outcome(QStringLiteral("s-1"), QStringLiteral("y1")), EnrollmentOutcome::Passed);
    EXPECT_EQ(facts.outcomeComment(QStringLiteral("s-1"), QStringLiteral("y1")), QStringLiteral("bien"));
    EXPECT_FALSE(facts.classGroup(QStringLiteral("s-3"), QStringLiteral("y2")).has_value());
    EXPECT_EQ(facts.outcome(QStringLiteral("s-3"), QStringLiteral("y2")), EnrollmentOutcome::Failed);
    // Another year, an unknown student, an unknown year.
    EXPECT_FALSE(facts.isEnrolled(QStringLiteral("s-1"), QStringLiteral("y2")));
    EXPECT_FALSE(facts.isEnrolled(QStringLiteral("s-9"), QStringLiteral("y1")));
    // Pending is also the answer when nothing is recorded for that year.
    EXPECT_EQ(facts.outcome(QStringLiteral("s-1"), QStringLiteral("y9")), EnrollmentOutcome::Pending);
    // s-3 has no group, so there are 2 groups for 3 enrolments. The recorded Pending outcome is
    // counted as well, while empty comments are not.
    const StudentEnrolmentFacts::Counts c = facts.counts();
    EXPECT_EQ(c.enrolled, 3);
    EXPECT_EQ(c.groups, 2);
    EXPECT_EQ(c.pae, 1);
    EXPECT_EQ(c.paths, 1);
    EXPECT_EQ(c.outcomes, 3);
    EXPECT_EQ(c.comments, 1);
}

// The store announces a change only when the halves differ: the same facts read in
// another order (other numbers) are the same, and any one changed fact is not.
TEST(StudentEnrolmentFactsTest, HalvesCompareByTheirFactsWhateverTheOrderRead)
{
    // The flags tell which half should still be equal after the change. Group, PAE and path
    // courses belong to the enrolments, outcome and comment to the outcomes; a new student changes
    // both, since even a recorded Pending counts as a fact.
    struct Case
    {
        const char* name;
        std::function<void(Builder&)> change;
        bool sameOutcomes;
        bool sameEnrolments;
    };
    const Case cases[] = {
        { "nothing changed", {}, true, true },
        { "another group", [](Builder& b) { b.addEnrolment(u"y1", u"s-1", ClassGroup::bac1B(), false); }, true, false },
        { "a PAE activated", [](Builder& b) { b.addEnrolment(u"y2", u"s-3", std::nullopt, true); }, true, false },
        { "one more path course",
            [](Builder& b) { b.addPathCourse(u"y1", u"élève-2", QStringLiteral("c2")); },
            true,
            false },
        { "one more student",
            [](Builder& b) {
                b.addEnrolment(u"y2", u"s-4", std::nullopt, false);
                b.addOutcome(u"y2", u"s-4", EnrollmentOutcome::Pending, QString());
            },
            false,
            false },
        { "another comment",
            [](Builder& b) { b.addOutcome(u"y1", u"s-1", EnrollmentOutcome::Passed, QStringLiteral("très bien")); },
            false,
            true },
        { "another outcome",
            [](Builder& b) { b.addOutcome(u"y2", u"s-3", EnrollmentOutcome::Dropped, QString()); },
            false,
            true },
    };
    for (const Case& c : cases) {
        // Each pair is compared in both directions, because a fact present on one side alone has
        // to be noticed whichever side it is on.
        for (const bool reversed : { false, true }) {
            const StudentEnrolmentFacts stored = school();
            const StudentEnrolmentFacts read = school(reversed, c.change);
            EXPECT_EQ(read.sameOutcomes(stored), c.sameOutcomes) << c.name << (reversed ? ", reversed" : "");
            EXPECT_EQ(stored.sameOutcomes(read), c.sameOutcomes) << c.name << (reversed ? ", reversed" : "");
            EXPECT_EQ(read.sameEnrolments(stored), c.sameEnrolments) << c.name << (reversed ? ", reversed" : "");
            EXPECT_EQ(stored.sameEnrolments(read), c.sameEnrolments) << c.name << (reversed ? ", reversed" : "");
        }
    }
    const StudentEnrolmentFacts none;
    EXPECT_TRUE(none.sameEnrolments(Builder().finish()));
    EXPECT_FALSE(none.sameEnrolments(school()));
    EXPECT_FALSE(school().sameOutcomes(none));
}

// Each half is taken on its own, from facts read apart.
TEST(StudentEnrolmentFactsTest, HalvesTakenFromReadsOfTheirOwn)
{
    StudentEnrolmentFacts facts;
    // The two sources are read in opposite orders, so the lookups must hold although the halves
    // may number their students differently.
    facts.takeEnrolments(school(true));
    facts.takeOutcomes(
        school(false, [](Builder& b) { b.addOutcome(u"y1", u"s-1", EnrollmentOutcome::Deferred, QString()); }));
    EXPECT_TRUE(facts.hasPAE(QStringLiteral("élève-2"), QStringLiteral("y1")));
    EXPECT_EQ(facts.outcome(QStringLiteral("s-1"), QStringLiteral("y1")), EnrollmentOutcome::Deferred);
    // The replaced outcome came with an empty comment, so "bien" is gone too.
    EXPECT_TRUE(facts.outcomeComment(QStringLiteral("s-1"), QStringLiteral("y1")).isEmpty());
}

TEST(IdNumbersTest, NumbersIdsOnceAndFindsThemInAnyEncoding)
{
    IdNumbers ids;
    for (int i = 0; i < 1000; ++i) { // past several growths of the table
        ASSERT_EQ(ids.add(QString(QStringLiteral("id-%1")).arg(i)), i);
    }
    EXPECT_EQ(ids.add(QStringLiteral("id-10")), 10) << "an id already numbered keeps its number";
    // The ids before it took 0 to 999, so this one gets 1000.
    EXPECT_EQ(ids.add(QStringLiteral("Zoë")), 1000);
    // The same name as UTF-8 bytes, then as Latin-1, where ë is the single byte EB.
    EXPECT_EQ(ids.findUtf8(QByteArrayView("Zo\xc3\xab")), 1000);
    EXPECT_EQ(ids.find(QLatin1StringView("Zo\xeb")), 1000);
    EXPECT_EQ(ids.find(QUtf8StringView("id-999")), 999);
    // -1 means not found; a search adds nothing, so the size stays at 1001.
    EXPECT_EQ(ids.find(QStringLiteral("id-1000")), -1);
    EXPECT_EQ(ids.id(1000), QStringLiteral("Zoë"));
    EXPECT_EQ(ids.size(), 1001);

    // A UUID of the schema's form is kept in 16 bytes and given back as written; any
    // other spelling of it is another id, kept as it is.
    const QString uuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const int packed = ids.add(uuid);
    EXPECT_EQ(ids.id(packed), uuid);
    EXPECT_TRUE(ids.equalsUtf8(packed, uuid.toUtf8()));
    EXPECT_EQ(ids.findUtf8(uuid.toUtf8()), packed);
    // Four near misses: capitals, no hyphens, a g that is no hex digit, and an underscore in place
    // of a hyphen. Packed into 16 bytes, they could not be given back as written.
    const QStringList others = { uuid.toUpper(),
        QStringLiteral("0f8fad5bd9cb469fa16570867728950e"),
        QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950g"),
        QStringLiteral("0f8fad5b_d9cb-469f-a165-70867728950e") };
    for (const QString& other : others) {
        EXPECT_EQ(ids.find(other), -1) << other.toStdString();
        EXPECT_FALSE(ids.equalsUtf8(packed, other.toUtf8())) << other.toStdString();
        const int kept = ids.add(other);
        EXPECT_NE(kept, packed);
        EXPECT_EQ(ids.id(kept), other);
    }
    EXPECT_FALSE(ids.equalsUtf8(1000, uuid.toUtf8()));

    // Another table with the same ids in another order finds each by its own number.
    IdNumbers reversed;
    // Adds the 1006 ids from last to first, so number n becomes 1005 - n: id-0 is 0 in one table
    // and 1005 in the other.
    for (int n = int(ids.size()) - 1; n >= 0; --n) {
        reversed.add(ids.id(n));
    }
    for (int n = 0; n < int(ids.size()); ++n) {
        ASSERT_EQ(ids.numberIn(n, reversed), int(ids.size()) - 1 - n) << n;
    }
    // Equality of two tables includes the numbers, so the same ids in another order are not equal,
    // unlike the halves above.
    EXPECT_FALSE(ids == reversed);
}

} // namespace
