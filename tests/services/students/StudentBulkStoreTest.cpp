/*
 * Tests the operations on a selection of students (group, option, archive and delete), the warning
 * text for a deletion, the search for a student who already exists, and re-enrolment. The bulk
 * store is reached through the students store, whose roster these operations also concern. Rows
 * are mostly prepared and checked by SQL; m_year is the year being changed, while m_lastYear
 * supplies a student's history and shows that other years are left alone.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/students/StudentBulkStore.h"
#include "services/students/StudentsFixture.h"

using TestSupport::await;

class StudentBulkStoreTest : public StudentsFixture
{
protected:
    void SetUp() override
    {
        StudentsFixture::SetUp();
        // Borrowed from m_store, which the base SetUp has to provide first; the pointer is valid
        // as long as that store lives.
        m_bulk = &m_store->bulkStore();
    }

    StudentBulkStore* m_bulk = nullptr;
};

// With no student chosen, the option change reports 0 cleared groups and the deletion warning
// shrinks to its closing sentence.
TEST_F(StudentBulkStoreTest, AnEmptySelectionChangesNothingAndReloadsNothing)
{
    QSignalSpy roster(m_store.get(), &StudentsViewModel::studentsChanged);
    await(m_bulk->setArchived(true, {}));
    await(m_bulk->setClassGroup(ClassGroup::bac1(), {}, m_year));
    EXPECT_EQ(await(m_bulk->setBranch(Branch { 1 }, {}, m_year)), 0);
    await(m_bulk->deleteStudents({}));
    EXPECT_EQ(roster.count(), 0);
    EXPECT_EQ(await(m_bulk->deletionImpact({})), QStringLiteral("Cette action est irréversible."));
}

TEST_F(StudentBulkStoreTest, GroupArchiveAndDeleteApplyToTheWholeSelectionInOneWrite)
{
    const QString a = addStudent(QStringLiteral("A"), QStringLiteral("A"), QVariant());
    const QString b = addStudent(QStringLiteral("B"), QStringLiteral("B"), QVariant());
    const QString c = addStudent(QStringLiteral("C"), QStringLiteral("C"), QVariant());
    // a is enrolled without a group, b in BAC1, and c not at all. Setting the group changes the
    // two enrolments that exist and creates none for c.
    enrol(a, m_year, QVariant());
    enrol(b, m_year, QStringLiteral("BAC1"));
    await(m_bulk->setClassGroup(ClassGroup::bac2(), { a, b, c }, m_year));
    EXPECT_EQ(strings(QStringLiteral("SELECT class_group FROM student_enrollments ORDER BY class_group")),
        (QStringList { "BAC2", "BAC2" }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE student_id = ?"), { c }), 0);

    await(m_bulk->setArchived(true, { a, c }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE is_archived = 1")), 2);

    const QString photo = writeDataFile(QStringLiteral("photos/") + a + QStringLiteral(".jpg"));
    exec(QStringLiteral("UPDATE students SET photo_path = ? WHERE id = ?"),
        { QStringLiteral("photos/") + a + ".jpg", a });
    // This path points to no file: deleting b must still succeed.
    exec(QStringLiteral("UPDATE students SET photo_path = 'photos/missing.jpg' WHERE id = ?"), { b });
    load();
    // A failing statement keeps every row and every file.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON students BEGIN SELECT RAISE(ABORT, 'non'); END"));
    // Files may thus be removed only after the rows are deleted; the other order would lose the
    // photo of a student who is still there.
    EXPECT_THROW(await(m_bulk->deleteStudents({ a, b })), DatabaseError);
    EXPECT_TRUE(QFile::exists(photo));
    exec(QStringLiteral("DROP TRIGGER refuse"));
    await(m_bulk->deleteStudents({ a, b }));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM students")), (QStringList { c }));
}

TEST_F(StudentBulkStoreTest, ChangingTheOptionClearsTheGroupsThatNoLongerFit)
{
    // In option 1, BAC1 has two groups, A and B, and BAC2 a single one without a letter. That
    // decides the table below: plain BAC1, BAC1C and BAC2A do not fit, BAC1A does.
    setGroupCount(m_year, 1, QStringLiteral("BAC1"), 2);
    setGroupCount(m_year, 1, QStringLiteral("BAC2"), 1);
    await(m_years->loadYears());
    struct Row
    {
        const char* group;
        bool pae;
        bool kept;
    };
    // BAC1 appears twice with opposite results: the PAE is what keeps the second one.
    const QList<Row> rows { { "BAC1", false, false },
        { "BAC1", true, true },
        { "BAC1A", false, true },
        { "BAC1A", true, true },
        { "BAC1C", false, false },
        { "BAC2A", false, false },
        { "BAC2", true, true } };
    QSet<QString> ids;
    QHash<QString, Row> byId;
    for (const Row& r : rows) {
        const QString id = addStudent(QStringLiteral("S"), QString::fromLatin1(r.group), QVariant());
        enrol(id, m_year, QString::fromLatin1(r.group));
        // Last year's BAC1C would not fit either, so its survival shows that the change is limited
        // to the year passed in.
        enrol(id, m_lastYear, QStringLiteral("BAC1C"));
        if (r.pae) {
            exec(QStringLiteral("UPDATE student_enrollments SET has_pae = 1 WHERE student_id = ?"), { id });
        }
        ids.insert(id);
        byId.insert(id, r);
    }
    // Has no enrolment and so no group to clear, but still receives the option: hence 8 students
    // with branch 1, not 7.
    const QString unenrolled = addStudent(QStringLiteral("U"), QStringLiteral("U"), QVariant());
    ids.insert(unenrolled);

    // 3 is the number of groups cleared, not of students changed: BAC1 without a PAE, BAC1C and
    // BAC2A.
    EXPECT_EQ(await(m_bulk->setBranch(Branch { 1 }, ids, m_year)), 3);
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const bool kept
            = value(QStringLiteral("SELECT class_group FROM student_enrollments WHERE student_id = ? AND year_id = ?"),
                { it.key(), m_year })
                  .isValid();
        EXPECT_EQ(kept, it->kept) << it->group << (it->pae ? " with path" : "");
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE branch = 1")), 8);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE year_id = ? AND class_group = 'BAC1C'"),
            { m_lastYear }),
        7)
        << "other years keep their groups";
    // Removing the option, with no year named, clears no group.
    EXPECT_EQ(await(m_bulk->setBranch(std::nullopt, ids, std::nullopt)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE branch IS NULL")), 8);
}

TEST_F(StudentBulkStoreTest, DeletionImpactCountsAttendanceAndGrades)
{
    const QString a = addStudent(QStringLiteral("A"), QStringLiteral("A"), QVariant());
    const QString course = addCourse(m_year, QStringLiteral("M"), QStringLiteral("M"));
    // Each call adds a new session with one presence for the student, so the number of calls is
    // the count expected in the message.
    const auto record = [&]() {
        const QString session = Uuid::generate();
        exec(QStringLiteral(
                 "INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, '2025-10-01', 'S')"),
            { session, course });
        exec(QStringLiteral(
                 "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, 'present')"),
            { Uuid::generate(), session, a });
    };
    record();
    EXPECT_EQ(await(m_bulk->deletionImpact({ a })),
        QStringLiteral("Supprime aussi 1 présence enregistrée. Cette action est irréversible."));
    record();
    record();
    const QString eval = Uuid::generate();
    exec(QStringLiteral(
             "INSERT INTO evaluations (id, course_id, name, eval_type, max_score) VALUES (?, ?, 'E', 'formal', 20)"),
        { eval, course });
    exec(QStringLiteral(
             "INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 12, 'T')"),
        { Uuid::generate(), eval, a });
    // Three presences take the plural, and the grade adds a part that the earlier message left out
    // when there was none.
    EXPECT_EQ(await(m_bulk->deletionImpact({ a })),
        QStringLiteral("Supprime aussi 3 présences enregistrées et 1 note. Cette action est irréversible."));
}

// --- existing students ---

TEST_F(StudentBulkStoreTest, ACodeMatchesWithoutCaseOrBlanksUnlessItIsTheStudentsOwn)
{
    const QString id
        = addCodedStudent(QStringLiteral("DUPJ01"), QStringLiteral("DUPONT"), QStringLiteral("Jean Pierre"));
    // Blanks and small letters are set aside, so this finds DUPJ01. The student was never
    // enrolled, which leaves the last year empty and the outcome at Pending.
    auto match = await(m_bulk->findExisting(QStringLiteral(" dupj01 "), QString(), QString(), std::nullopt));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->reason, ExistingStudentMatch::Reason::Code);
    EXPECT_FALSE(match->lastYearId.has_value());
    EXPECT_EQ(match->lastOutcome, EnrollmentOutcome::Pending);

    // The last argument excludes the student's own record, whose code must not count as a
    // duplicate.
    match = await(m_bulk->findExisting(QStringLiteral("dupj01"), QString(), QString(), id));
    EXPECT_FALSE(match.has_value());
    // An unknown code does not end the search: the names are tried next, and the reason tells
    // which search succeeded.
    match = await(m_bulk->findExisting(
        QStringLiteral("NOPE"), QStringLiteral("Dupont"), QStringLiteral("Jean-Pierre"), std::nullopt));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->reason, ExistingStudentMatch::Reason::Name);
}

struct NameCase
{
    const char* last;
    const char* first;
    bool matches;
};

class StudentsNameMatchTest : public StudentsFixture, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(StudentsNameMatchTest, NamesMatchOnceCaseAccentsAndPunctuationAreSetAside)
{
    // The student can be found by either first name, the registered one or the chosen one:
    // Jean-Pierre matches through the second.
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("Müller"), QStringLiteral("Anne-Marie"));
    exec(QStringLiteral("UPDATE students SET chosen_first_name = 'jean pierre' WHERE id = ?"), { id });
    const auto match = await(m_store->bulkStore().findExisting(
        QString(), QString::fromUtf8(GetParam().last), QString::fromUtf8(GetParam().first), std::nullopt));
    EXPECT_EQ(match.has_value(), GetParam().matches) << GetParam().last << " " << GetParam().first;
}

// Names are compared in full, so Anne does not find Anne-Marie. A last name made only of dashes
// leaves nothing once punctuation is set aside and, like a missing first name, matches nobody.
INSTANTIATE_TEST_SUITE_P(Keys,
    StudentsNameMatchTest,
    ::testing::Values(NameCase { "muller", "ANNE MARIE", true },
        NameCase { "MÜLLER", "anne marie", true },
        NameCase { "Muller", "Jean-Pierre", true },
        NameCase { "Muller", "Anne", false },
        NameCase { "--", "Anne-Marie", false },
        NameCase { "Muller", "", false }));

TEST_F(StudentBulkStoreTest, AMatchTellsItsLastYearTheViewedYearAndHiddenOptions)
{
    const QString id = addCodedStudent(QStringLiteral("C1"), QStringLiteral("Dupont"), QStringLiteral("Léa"));
    exec(QStringLiteral("UPDATE students SET branch = 2 WHERE id = ?"), { id });
    enrol(id, m_lastYear, QStringLiteral("BAC1A"), QStringLiteral("failed"));
    auto match = await(m_bulk->findExisting(QStringLiteral("C1"), QString(), QString(), std::nullopt));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->lastYearLabel, QStringLiteral("2024-2025"));
    EXPECT_EQ(match->lastGroup, ClassGroup::bac1A());
    EXPECT_EQ(match->lastOutcome, EnrollmentOutcome::Failed);
    EXPECT_FALSE(match->enrolledInViewedYear);
    EXPECT_FALSE(match->hiddenByActiveOptions);

    enrol(id, m_year, QStringLiteral("BAC2"));
    // The student has option 2 while the test activates option 1, so the match is now reported as
    // hidden.
    m_options->setActive(Branch { 1 }, true);
    match = await(m_bulk->findExisting(QStringLiteral("C1"), QString(), QString(), std::nullopt));
    EXPECT_EQ(match->lastYearLabel, QStringLiteral("2025-2026")) << "label order";
    EXPECT_TRUE(match->enrolledInViewedYear);
    EXPECT_TRUE(match->hiddenByActiveOptions);
}

TEST_F(StudentBulkStoreTest, ReEnrollingReactivatesSetsTheOptionAndWritesOneEnrolment)
{
    // Archived, with option 1 and a group on the student's own row; re-enrolling has to change all
    // three.
    const QString id = addStudent(QStringLiteral("Dupont"), QStringLiteral("Léa"), 1, true);
    exec(QStringLiteral("UPDATE students SET class_group = 'BAC1' WHERE id = ?"), { id });
    enrol(id, m_lastYear, QStringLiteral("BAC1"), QStringLiteral("failed"));

    await(m_bulk->enrollExisting(id, m_year, std::nullopt, Branch { 2 }));
    // "02-" reads as not archived, option 2 and no group. Without ifnull the missing group would
    // make the joined text NULL.
    EXPECT_EQ(strings(QStringLiteral("SELECT is_archived || branch || ifnull(class_group, '-') FROM students")),
        (QStringList { "02-" }));
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments WHERE year_id = ? AND class_group IS NULL AND "
                             "outcome = 'pending'"),
            { m_year }),
        1);
    ASSERT_TRUE(rosterStudent(id).has_value());

    // The same year again: the enrolment is updated, not doubled, so two rows remain, last year's
    // and this one.
    await(m_bulk->enrollExisting(id, m_year, ClassGroup::bac2(), std::nullopt));
    EXPECT_EQ(m_store->classGroup(id)->rawValue(), QStringLiteral("BAC2"));
    EXPECT_EQ(count(QStringLiteral("SELECT branch FROM students")), 2) << "no option given keeps the option";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 2);
}
