/*
 * Checks how YearService creates, activates and deletes school years, carries teaching teams into
 * a new year, and bounds and caches group counts. A test usually inserts its rows straight into
 * the fixture's database, calls load(), awaits a service call, then compares both the tables and
 * the answers the service keeps in memory. load() comes after the inserts, since the service
 * cannot know of rows written behind its back. The ids handed back by the fixture's helpers tie
 * the rows of a test together and tell copied rows from the rows they came from.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/programme/YearService.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// Matches the order of ORDER BY teacher_id. Which of two teacher ids is smaller is known only at
// run time, so the expected rows cannot be written down already sorted.
QStringList sortedList(QStringList list)
{
    list.sort();
    return list;
}

class YearServiceTest : public SchoolFixture
{
protected:
    // The base call comes first because the next line dereferences m_queue.
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_years = std::make_unique<YearService>(fixedQueue(*m_queue), m_settings);
    }
    // Needed after rows are inserted directly. Two tests leave it out, so carrySuppleants and
    // deletionImpact must also work on a service that has loaded nothing.
    void load() { TestSupport::await(m_years->loadYears()); }

    std::unique_ptr<YearService> m_years;
};

TEST_F(YearServiceTest, CreationCarriesCountsOfCurrentOptionsAndTitulairesWithoutDays)
{
    const QString previous = addYear(QStringLiteral("2024-2025"), true);
    const QString older = addYear(QStringLiteral("2023-2024"), false);
    setGroupCount(previous, 2, QStringLiteral("BAC1"), 3);
    setGroupCount(previous, 2, QStringLiteral("BAC2"), 2);
    setGroupCount(previous, 9, QStringLiteral("BAC1"), 4); // not in the catalogue
    setGroupCount(older, 3, QStringLiteral("BAC1"), 5); // not the previous year
    const QString course = addCourse(previous, QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString titular = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    // The end date makes this teacher inactive, yet the link is still expected in the new year.
    // Inactivity does not stop the copy of a titulaire, whereas an inactive substitute gives no
    // offer (see OnlyInactiveSubstitutesGiveNoOffer).
    const QString inactiveTitular
        = addTeacher(QStringLiteral("Alan"), QStringLiteral("Turing"), QStringLiteral("2024-06-30"));
    const QString substitute = addTeacher(QStringLiteral("Grace"), QStringLiteral("Hopper"));
    // Real dates on this link give the later check its meaning: the copy must read titulaire:-:-,
    // so neither 2024-09-15 nor 2025-01-31 may follow into the new year.
    link(course,
        titular,
        previous,
        QStringLiteral("titulaire"),
        QStringLiteral("2024-09-15"),
        QStringLiteral("2025-01-31"));
    link(course, inactiveTitular, previous, QStringLiteral("titulaire"));
    link(course, substitute, previous, QStringLiteral("suppleant"));
    load();

    const AcademicYear created = TestSupport::await(m_years->createYear(QStringLiteral(" \t2025-2026 ")));
    EXPECT_EQ(created.label, QStringLiteral("2025-2026"));
    EXPECT_TRUE(created.isActive);
    // The previous year was active until now. Comparing the whole list shows that its flag was
    // cleared too, as a second active row would make the list longer.
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")), QStringList { created.id });
    ASSERT_TRUE(m_years->activeYear());
    EXPECT_EQ(m_years->activeYear()->id, created.id);

    // Of the four counts stored above two are copied. The 4 for option 9 and the 5 of the older
    // year must not appear.
    EXPECT_EQ(strings(QStringLiteral("SELECT branch || ':' || level || ':' || group_count FROM year_level_groups "
                                     "WHERE year_id = ? ORDER BY branch, level"),
                  { created.id }),
        (QStringList { "2:BAC1:3", "2:BAC2:2" }));
    EXPECT_EQ(m_years->groupCount(created.id, 2, StudyLevel::Bac1), 3);
    // The previous year stored 4 here, so 2 shows that the lookup fell back instead of reading the
    // old row.
    EXPECT_EQ(m_years->groupCount(created.id, 9, StudyLevel::Bac1), 2); // default

    // Two links are expected, not three: the substitute is kept out of the automatic copy and
    // reported through suppleantOffer. IFNULL is needed because in SQL joining a NULL to text
    // makes the whole string NULL.
    EXPECT_EQ(
        strings(QStringLiteral("SELECT teacher_id || ':' || role || ':' || IFNULL(start_date, '-') || ':' || "
                               "IFNULL(end_date, '-') FROM course_teachers WHERE year_id = ? ORDER BY teacher_id"),
            { created.id }),
        sortedList({ titular + ":titulaire:-:-", inactiveTitular + ":titulaire:-:-" }));
    ASSERT_TRUE(m_years->suppleantOffer());
    EXPECT_EQ(*m_years->suppleantOffer(), (YearService::SuppleantOffer { previous, created.id }));
}

TEST_F(YearServiceTest, FirstYearIsActiveWithNothingCarried)
{
    load();
    const AcademicYear created = TestSupport::await(m_years->createYear(QStringLiteral("2025-2026")));
    EXPECT_TRUE(m_years->activeYear() && m_years->activeYear()->id == created.id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM year_level_groups")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 0);
    EXPECT_FALSE(m_years->suppleantOffer());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM academic_periods")), 0);
}

// The typed label differs from the stored one by blanks and by the case of Bis, so the comparison
// must ignore both. It must also run before the check of the label's form:
// ANewYearsLabelIsTwoYearsThatFollowEachOther expects the same 2025-2026 bis to be refused as
// malformed when no such year is stored.
TEST_F(YearServiceTest, DuplicateLabelIsRefusedAndNamesTheStoredYear)
{
    addYear(QStringLiteral("2025-2026 Bis"), true);
    load();
    try {
        TestSupport::await(m_years->createYear(QStringLiteral("  2025-2026 bis\t")));
        FAIL() << "created";
    } catch (const YearAlreadyExistsError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("L'année « 2025-2026 Bis » existe déjà."));
        EXPECT_EQ(e.existingYear().label, QStringLiteral("2025-2026 Bis"));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM academic_years")), 1);
}

// The previous year does have a substitute link, but its teacher ended on 2025-01-01, so nobody is
// left to propose. The link itself stays, uncopied.
TEST_F(YearServiceTest, OnlyInactiveSubstitutesGiveNoOffer)
{
    const QString previous = addYear(QStringLiteral("2024-2025"), true);
    const QString course = addCourse(previous, QStringLiteral("Dessin"), QStringLiteral("DES"));
    link(course,
        addTeacher(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("2025-01-01")),
        previous,
        QStringLiteral("suppleant"));
    load();
    TestSupport::await(m_years->createYear(QStringLiteral("2025-2026")));
    EXPECT_FALSE(m_years->suppleantOffer());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers WHERE role = 'suppleant'")), 1);
}

// Ada is a substitute in the old year but already a titulaire in the new one. The skip goes by
// course and teacher, whatever the role, so she keeps her one row and only Grace is added.
TEST_F(YearServiceTest, CarryingSubstitutesSkipsPairsAlreadyLinked)
{
    const QString from = addYear(QStringLiteral("2024-2025"), false);
    const QString to = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(from, QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString already = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    const QString fresh = addTeacher(QStringLiteral("Grace"), QStringLiteral("Hopper"));
    link(course, already, from, QStringLiteral("suppleant"), QStringLiteral("2024-10-01"));
    link(course, fresh, from, QStringLiteral("suppleant"), QStringLiteral("2024-10-01"), QStringLiteral("2024-12-01"));
    link(course, already, to, QStringLiteral("titulaire"));
    load();

    // Ada is listed although she is already linked in the new year: this call is given just the
    // source year, and the skipping is left to carrySuppleants.
    const auto lines = TestSupport::await(m_years->pendingSuppleantLines(from));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].label, QStringLiteral("Ada Lovelace — Dessin"));
    EXPECT_EQ(lines[1].label, QStringLiteral("Grace Hopper — Dessin"));

    QSet<TeamLink> chosen;
    for (const auto& line : lines) {
        chosen.insert(line.link);
    }
    TestSupport::await(m_years->carrySuppleants(chosen, to));
    // Sorting by role first puts suppleant before titulaire whatever the ids are. The '-' after
    // Grace shows that her start date 2024-10-01 was not carried.
    EXPECT_EQ(strings(QStringLiteral(
                          "SELECT teacher_id || ':' || role || ':' || IFNULL(start_date, '-') FROM course_teachers "
                          "WHERE year_id = ? ORDER BY role, teacher_id"),
                  { to }),
        (QStringList { fresh + ":suppleant:-", already + ":titulaire:-" }));
}

TEST_F(YearServiceTest, CarryingOnlyTitulairesWritesNothing)
{
    const QString to = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(to, QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    // Course, teacher and target year all exist, so the role is what must keep this link from
    // being written. carrySuppleants has to filter its input itself.
    TeamLink titular {
        course, teacher, QStringLiteral("elsewhere"), TeacherRole::Titulaire, std::nullopt, std::nullopt
    };
    TestSupport::await(m_years->carrySuppleants({ titular }, to));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 0);
}

// The doomed year and a surviving one get similar rows, so the checks can tell removed rows from
// kept ones. A third, older year makes the choice of successor matter: the later year must become
// active and take the course.
TEST_F(YearServiceTest, DeletionRemovesTheYearsRowsAndMovesItsCourses)
{
    const QString kept = addYear(QStringLiteral("2025-2026"), false);
    const QString older = addYear(QStringLiteral("2023-2024"), false);
    const QString doomed = addYear(QStringLiteral("2024-2025"), true);
    exec(QStringLiteral(
             "INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
             "('p1', ?, 'Q1', 'Q1', '2024-09-01', '2025-01-31'), ('pk', ?, 'Q1', 'Q1', '2025-09-01', '2026-01-31')"),
        { doomed, kept });
    // The course must outlive the year it was created in, so the deletion has to rewrite
    // created_in_year_id to the successor.
    const QString course = addCourse(doomed, QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    link(course, teacher, doomed, QStringLiteral("titulaire"));
    link(course, teacher, kept, QStringLiteral("titulaire"));
    const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 2);
    enrol(student, doomed, QStringLiteral("BAC1A"));
    enrol(student, kept, QStringLiteral("BAC2"));
    setGroupCount(doomed, 2, QStringLiteral("BAC1"), 3);
    setGroupCount(kept, 2, QStringLiteral("BAC1"), 4);
    exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES ('j1', ?, 'p1', "
                        "'Juin', 'end_year', '2025-06-20')"),
        { doomed });
    exec(QStringLiteral(
             "INSERT INTO jury_grades (id, jury_session_id, student_id, course_id, score, grade_type, graded_at) "
             "VALUES ('g1', 'j1', ?, ?, 12, 'course', '2025-06-20T10:00:00Z')"),
        { student, course });
    exec(QStringLiteral(
             "INSERT INTO reports (id, name, year_id, metric_type, created_at) VALUES ('r1', 'R', ?, 'm', 'x')"),
        { doomed });
    load();
    // Makes the service hold the id of the year about to go, which deleteYear must drop.
    m_years->setViewingYearId(doomed);

    const auto impact
        = TestSupport::await(m_years->deletionImpact(AcademicYear { doomed, QStringLiteral("2024-2025"), true }));
    ASSERT_TRUE(impact);
    // Rows of the kept year must not count: two enrolments exist, but one belongs to the doomed
    // year. Kinds not named here keep their default values.
    EXPECT_EQ(*impact,
        (YearService::YearDeletionImpact {
            .enrollments = 1, .jurySessions = 1, .juryGrades = 1, .teamLinks = 1, .periods = 1, .groupCounts = 1 }));

    TestSupport::await(m_years->deleteYear(AcademicYear { doomed, QStringLiteral("2024-2025"), true }));
    EXPECT_EQ(strings(QStringLiteral("SELECT created_in_year_id FROM courses")), QStringList { kept });
    EXPECT_EQ(strings(QStringLiteral("SELECT year_id FROM course_teachers")), QStringList { kept });
    EXPECT_EQ(strings(QStringLiteral("SELECT year_id FROM student_enrollments")), QStringList { kept });
    EXPECT_EQ(strings(QStringLiteral("SELECT year_id FROM year_level_groups")), QStringList { kept });
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM academic_periods")), QStringList { "pk" });
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM jury_sessions")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM jury_grades")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM reports")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teachers")), 1);
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM academic_years ORDER BY label")), (QStringList { older, kept }));
    // The school keeps an active year: the one that starts last.
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")), QStringList { kept });
    // With no viewed id left, viewingYear() falls back to the active year, as the last checks
    // confirm.
    EXPECT_FALSE(m_years->viewingYearId());
    ASSERT_TRUE(m_years->activeYear());
    EXPECT_EQ(m_years->activeYear()->id, kept);
    ASSERT_TRUE(m_years->viewingYear());
    EXPECT_EQ(m_years->viewingYear()->id, kept);
}

// The confirmation counts every row that the deletion takes with the year: each kind
// of row hanging on it, its periods or its units, checked against what goes from every
// table of the file.
TEST_F(YearServiceTest, TheImpactCountsEveryRowTheDeletionRemoves)
{
    const QString kept = addYear(QStringLiteral("2025-2026"), true);
    const QString doomed = addYear(QStringLiteral("2024-2025"), false);
    const QString period
        = addNamedPeriod(doomed, QStringLiteral("Q1"), QStringLiteral("2024-09-01"), QStringLiteral("2025-01-31"));
    addNamedPeriod(kept, QStringLiteral("Q1"), QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
    const QString course = addCourse(doomed, QStringLiteral("Dessin"), QStringLiteral("DES"));
    const QString other = addCourse(kept, QStringLiteral("Peinture"), QStringLiteral("PEI"));
    const QString teacher = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    // The second link is on a course created in the kept year: links are removed by their own
    // year, not by the course's. This loop is why course_teachers is expected to lose two rows
    // below.
    for (const QString& c : { course, other }) {
        link(c, teacher, doomed, QStringLiteral("titulaire"));
    }
    link(other, teacher, kept, QStringLiteral("titulaire"));
    const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 2);
    enrol(student, doomed, QStringLiteral("BAC1A"));
    enrol(student, kept, QStringLiteral("BAC2"));
    setGroupCount(doomed, 2, QStringLiteral("BAC1"), 3);
    exec(QStringLiteral("INSERT INTO year_branch_settings (year_id, branch, bac1_split) VALUES (?, 2, 0)"), { doomed });
    exec(QStringLiteral("INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES (?, ?, ?, ?)"),
        { Uuid::generate(), student, doomed, other });
    // Neither the slot nor its exception names the year. The slot hangs on the period and the
    // exception on the slot, so the count has to follow them two and three steps down from the
    // year.
    const QString slot = Uuid::generate();
    exec(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                        "end_time, created_at) VALUES (?, ?, ?, 1, '08:00', '10:00', '2024-09-01T08:00:00Z')"),
        { slot, other, period });
    exec(QStringLiteral("INSERT INTO teaching_schedule_exceptions (id, slot_id, exception_date) VALUES (?, ?, "
                        "'2024-11-11')"),
        { Uuid::generate(), slot });
    const QString unit = addUnit(QStringLiteral("UE1"));
    exec(QStringLiteral("UPDATE teaching_units SET year_id = ? WHERE id = ?"), { doomed, unit });
    exec(QStringLiteral("INSERT INTO course_prerequisites (id, course_id, prereq_unit_id) VALUES (?, ?, ?)"),
        { Uuid::generate(), other, unit });
    // A jury of another year held on a period of this one goes with the period.
    exec(QStringLiteral("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) VALUES ('j1', ?, ?, "
                        "'Janvier', 'mid_year', '2025-01-20')"),
        { kept, period });
    exec(QStringLiteral(
             "INSERT INTO jury_grades (id, jury_session_id, student_id, course_id, score, grade_type, graded_at) "
             "VALUES ('g1', 'j1', ?, ?, 12, 'course', '2025-01-20T10:00:00Z')"),
        { student, other });
    load();

    // Counts the rows of each table. The names come from the schema, so a table added later joins
    // the comparison by itself; SQLite's own tables and those beginning with sync are left out.
    const auto rows = [this]() {
        QMap<QString, int> out;
        for (const QString& table : strings(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                           "name NOT LIKE 'sqlite%' AND name NOT LIKE 'sync%'"))) {
            out.insert(table, count(QStringLiteral("SELECT COUNT(*) FROM \"") + table + QStringLiteral("\"")));
        }
        return out;
    };
    const QMap<QString, int> before = rows();
    const auto impact
        = TestSupport::await(m_years->deletionImpact(AcademicYear { doomed, QStringLiteral("2024-2025"), false }));
    ASSERT_TRUE(impact);
    TestSupport::await(m_years->deleteYear(AcademicYear { doomed, QStringLiteral("2024-2025"), false }));
    const QMap<QString, int> after = rows();
    QMap<QString, int> removed;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        // Tables with an unchanged count get no entry. Here course_teachers falls from 3 to 1 and
        // gives 2, while courses stays at 2 and is skipped.
        if (const int gone = it.value() - after.value(it.key()); gone != 0) {
            removed.insert(it.key(), gone);
        }
    }
    const QMap<QString, int> counted {
        { QStringLiteral("academic_years"), 1 },
        { QStringLiteral("student_enrollments"), impact->enrollments },
        { QStringLiteral("jury_sessions"), impact->jurySessions },
        { QStringLiteral("jury_grades"), impact->juryGrades },
        { QStringLiteral("course_teachers"), impact->teamLinks },
        { QStringLiteral("student_path_courses"), impact->pathCourses },
        { QStringLiteral("academic_periods"), impact->periods },
        { QStringLiteral("teaching_schedule_slots"), impact->scheduleSlots },
        { QStringLiteral("teaching_schedule_exceptions"), impact->scheduleExceptions },
        { QStringLiteral("teaching_units"), impact->teachingUnits },
        { QStringLiteral("course_prerequisites"), impact->unitPrerequisites },
        { QStringLiteral("year_level_groups"), impact->groupCounts },
        { QStringLiteral("year_branch_settings"), impact->optionSettings },
    };
    // Equality works both ways: a table that loses rows without being listed adds a key to
    // removed, and a wrong figure differs in value.
    EXPECT_EQ(removed, counted);
    // Guards the test's own data: a kind of row that was not inserted would prove nothing about
    // its count.
    for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
        EXPECT_EQ(it.value(), it.key() == QLatin1String("course_teachers") ? 2 : 1) << it.key().toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM courses")), 2);
}

// Which year is active after a deletion, and which one the confirmation named.
TEST_F(YearServiceTest, DeletingTheActiveYearMakesTheYearThatStartsLastActive)
{
    struct Case
    {
        const char* name;
        QList<std::pair<const char*, const char*>> years; // label, first day of its periods ("" = none)
        int deleted; // index in `years`; the active year is the last one
        int active; // index of the year active afterwards
        int named; // index of the year the confirmation names, -1 none
    };
    // In the first case Reprise starts on 2026-02-01, later than 2025-09-15, so index 1 takes
    // over. In the second, the year without periods counts as starting in September 2025, after
    // 2024-09-16. In the third the deleted year is not active, so the active one stays and no
    // successor is named.
    const Case cases[] = {
        { "byFirstDayOfPeriodsNotByLabel",
            { { "2023-2024", "2023-09-14" },
                { "Reprise", "2026-02-01" },
                { "2025-2026", "2025-09-15" },
                { "2026-2027", "2026-09-14" } },
            3,
            1,
            1 },
        { "aYearWithoutPeriodsStartsInSeptemberOfItsLabel",
            { { "2024-2025", "2024-09-16" }, { "2025-2026", "" }, { "2026-2027", "2026-09-14" } },
            2,
            1,
            1 },
        { "aYearBeforeTheActiveOneChangesNothing",
            { { "2023-2024", "2023-09-14" }, { "2024-2025", "2024-09-16" }, { "2025-2026", "2025-09-15" } },
            0,
            2,
            -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so each empties it first, periods before the years they
        // refer to.
        exec(QStringLiteral("DELETE FROM academic_periods"));
        exec(QStringLiteral("DELETE FROM academic_years"));
        QStringList ids;
        for (qsizetype i = 0; i < c.years.size(); ++i) {
            const auto& [label, start] = c.years.at(i);
            ids.append(addYear(QString::fromUtf8(label), i == c.years.size() - 1));
            if (*start) {
                addPeriod(QStringLiteral("p") + QString::number(i),
                    ids.last(),
                    QString::fromLatin1(start),
                    QString::fromLatin1(start).left(4) + QStringLiteral("-12-31"));
            }
        }
        load();
        const AcademicYear doomed {
            ids.at(c.deleted), QString::fromUtf8(c.years.at(c.deleted).first), c.deleted == c.years.size() - 1
        };
        // Asked while the year still exists. When a successor is named here, it must be the year
        // that deleteYear then activates.
        const std::optional<AcademicYear> named = TestSupport::await(m_years->successorIfDeleted(doomed));
        EXPECT_EQ(named ? ids.indexOf(named->id) : -1, c.named);
        TestSupport::await(m_years->deleteYear(doomed));
        EXPECT_EQ(strings(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")),
            QStringList { ids.at(c.active) });
        ASSERT_TRUE(m_years->activeYear());
        EXPECT_EQ(m_years->activeYear()->id, ids.at(c.active));
    }
}

TEST_F(YearServiceTest, ANewYearsLabelIsTwoYearsThatFollowEachOther)
{
    addYear(QStringLiteral("2024-2025"), true);
    load();
    // The labels fail in different ways: years that do not follow each other, reversed order, a
    // single year, two-digit years, a slash, and trailing text.
    for (const char* label : { "2072-2028", "2025-2027", "2026-2025", "2025", "25-26", "2025/2026", "2025-2026 bis" }) {
        try {
            TestSupport::await(m_years->createYear(QString::fromUtf8(label)));
            ADD_FAILURE() << label << " created";
        } catch (const YearService::YearLabelError& e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("Le libellé doit être formé de deux années qui se suivent, par exemple « 2026-2027 »."));
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM academic_years")), 1);
    EXPECT_EQ(
        TestSupport::await(m_years->createYear(QStringLiteral(" 2025-2026\t"))).label, QStringLiteral("2025-2026"));
    // The label is stored in its one form, and a year typed again with spaces is the same year.
    EXPECT_EQ(
        TestSupport::await(m_years->createYear(QStringLiteral("2026 - 2027"))).label, QStringLiteral("2026-2027"));
    EXPECT_EQ(strings(QStringLiteral("SELECT label FROM academic_years WHERE label LIKE '2026%'")),
        QStringList { QStringLiteral("2026-2027") });
    // Spacing must be removed before the search for a duplicate, or this label would pass as a new
    // one.
    EXPECT_THROW(TestSupport::await(m_years->createYear(QStringLiteral("2026  -2027"))), YearAlreadyExistsError);
}

// The course is already waiting in the outbox when the period's deletion empties its
// period_id through ON DELETE SET NULL: the outbox trigger fired by that action must
// not make the deletion fail.
TEST_F(YearServiceTest, CoursesOfADeletedPeriodKeepExistingWithoutPeriod)
{
    const QString kept = addYear(QStringLiteral("2025-2026"), false);
    const QString doomed = addYear(QStringLiteral("2024-2025"), true);
    addPeriod(QStringLiteral("p1"), doomed, QStringLiteral("2024-09-01"), QStringLiteral("2025-01-31"));
    const QString course = addCourse(doomed, QStringLiteral("Dessin"), QStringLiteral("DES"));
    exec(QStringLiteral("UPDATE courses SET period_id = 'p1' WHERE id = ?"), { course });
    load();
    TestSupport::await(m_years->deleteYear(AcademicYear { doomed, QStringLiteral("2024-2025"), true }));
    EXPECT_EQ(strings(QStringLiteral("SELECT created_in_year_id FROM courses")), QStringList { kept });
    // The check above found the course, so an invalid value here means NULL and not a missing row.
    EXPECT_FALSE(value(QStringLiteral("SELECT period_id FROM courses")).isValid());
}

TEST_F(YearServiceTest, DeletingTheOnlyYearFails)
{
    const QString only = addYear(QStringLiteral("2025-2026"), true);
    load();
    try {
        TestSupport::await(m_years->deleteYear(AcademicYear { only, QStringLiteral("2025-2026"), true }));
        FAIL();
    } catch (const YearService::LastYearError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Impossible de supprimer la derniere annee academique."));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM academic_years")), 1);
}

// The result is optional so that a caller can tell a year with nothing attached, which gives
// zeros, from a count that could not be made.
TEST_F(YearServiceTest, ImpactThatCannotBeReadIsUnknownNotEmpty)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const auto empty
        = TestSupport::await(m_years->deletionImpact(AcademicYear { year, QStringLiteral("2025-2026"), true }));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (YearService::YearDeletionImpact { 0, 0, 0 }));

    // The service takes a function that supplies the queue. This one throws, so construction works
    // only if the queue is asked for later, and deletionImpact must turn the exception into an
    // empty result.
    YearService closed(
        []() -> DatabaseQueue& { throw DatabaseError(QStringLiteral("La base de données est fermée.")); }, m_settings);
    EXPECT_FALSE(TestSupport::await(closed.deletionImpact(AcademicYear { year, QStringLiteral("2025-2026"), true })));
}

TEST_F(YearServiceTest, GroupCountsAreBoundedStoredAndCached)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    load();
    // One value below the accepted ones and one just above 8, which is stored further down.
    for (int bad : { 0, 9 }) {
        EXPECT_THROW(TestSupport::await(m_years->setGroupCount(bad, year, 2, StudyLevel::Bac2)),
            YearService::GroupCountOutOfRange);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM year_level_groups")), 0);
    EXPECT_EQ(m_years->groupCounts(year, 2),
        (LevelCounts { { StudyLevel::Bac1, 2 }, { StudyLevel::Bac2, 1 }, { StudyLevel::Bac3, 1 } }));

    // Setting the same year, option and level twice must replace the row: after 8 then 3, a single
    // 3 remains.
    TestSupport::await(m_years->setGroupCount(8, year, 2, StudyLevel::Bac2));
    TestSupport::await(m_years->setGroupCount(3, year, 2, StudyLevel::Bac2));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM year_level_groups")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT group_count FROM year_level_groups")), 3);
    EXPECT_EQ(m_years->groupCount(year, 2, StudyLevel::Bac2), 3);
    // Without a year no stored count applies, so the answer is the BAC2 default 1, not the 3 just
    // written.
    EXPECT_EQ(m_years->groupCount(std::nullopt, 2, StudyLevel::Bac2), 1);
}

TEST_F(YearServiceTest, SeveralActiveYearsGiveTheGreatestLabel)
{
    addYear(QStringLiteral("2024-2025"), true);
    const QString latest = addYear(QStringLiteral("2025-2026"), true);
    load();
    ASSERT_TRUE(m_years->activeYear());
    EXPECT_EQ(m_years->activeYear()->id, latest);
    // An id that matches no year gives no viewed year. The fallback to the active year is for an
    // unset id, not for an unknown one.
    m_years->setViewingYearId(QStringLiteral("missing"));
    EXPECT_FALSE(m_years->viewingYear());
}

} // namespace
