/*
 * Checks which courses, students and evaluations are listed for a teacher, with a viewed year or
 * across years. The fixture writes years, courses and team links as rows, and the tests call the
 * static readers of TeachersViewModel inside a blocking read on the database queue. What ties the
 * results together is the year of the team link: a teacher is matched with a course only for the
 * years in which they are on its team.
 */
#include <gtest/gtest.h>

#include "services/teachers/TeachersViewModel.h"
#include "support/SchoolFixture.h"

namespace {

// Two years with their periods, two courses (units of BAC2 and BAC3) and their teams.
class TeacherActivityTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        oldYear = addYear(QStringLiteral("2024-2025"), false);
        year = addYear(QStringLiteral("2025-2026"), true);
        // The two periods leave July and August 2025 uncovered. The evaluation test relies on this
        // gap for a date that belongs to no year.
        addPeriod(Uuid::generate(), oldYear, QStringLiteral("2024-09-01"), QStringLiteral("2025-06-30"));
        addPeriod(Uuid::generate(), year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
        bac2 = addCourse(year, QStringLiteral("Algèbre"), QStringLiteral("AL"));
        bac3 = addCourse(year, QStringLiteral("Biologie"), QStringLiteral("BI"));
        setUnit(bac2, QStringLiteral("BAC2"));
        setUnit(bac3, QStringLiteral("BAC3"));
        teacher2 = addTeacher(QStringLiteral("Ana"), QStringLiteral("Deux"));
        teacher3 = addTeacher(QStringLiteral("Bob"), QStringLiteral("Trois"));
        // teacher2 has Algèbre in both years but Biologie only in the old one, where teacher3
        // takes over this year. Both courses were created under the current year, so the year of
        // the link, not of the course, is what the readers must follow. Only this first link has a
        // start date.
        link(bac2, teacher2, year, QStringLiteral("titulaire"), QStringLiteral("2025-09-01T08:00:00"));
        link(bac2, teacher2, oldYear, QStringLiteral("suppleant"));
        link(bac3, teacher2, oldYear, QStringLiteral("titulaire"));
        link(bac3, teacher3, year, QStringLiteral("titulaire"));
    }

    // The study level of the unit decides which groups follow the course: a student in BAC2A or
    // BAC2B follows units of BAC2. The unit is inserted before the course refers to it.
    void setUnit(const QString& course, const QString& level)
    {
        const QString unit = Uuid::generate();
        exec(QStringLiteral("INSERT INTO teaching_units (id, code, name, study_level) VALUES (?, ?, ?, ?)"),
            { unit, level, level, level });
        exec(QStringLiteral("UPDATE courses SET teaching_unit_id = ? WHERE id = ?"), { unit, course });
    }

    // The date is a QVariant so that a null one can be stored for an undated evaluation.
    QString addEvaluation(const QString& course, const QString& name, const QVariant& date)
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral(
                 "INSERT INTO evaluations (id, course_id, name, eval_type, date) VALUES (?, ?, ?, 'formal', ?)"),
            { id, course, name, date });
        return id;
    }

    template <typename F> auto read(F fn) { return m_queue->readBlocking(fn); }

    // Without a year the teacher's students of all years are read. The names keep the order of the
    // reader, so comparing the lists also checks the sorting.
    QStringList studentNames(const QString& teacher, const std::optional<QString>& yearId)
    {
        const auto students = read([&](Database& db) {
            return TeachersViewModel::readStudents(db, teacher, yearId, OptionFilter::unfiltered());
        });
        QStringList out;
        for (const Student& s : students) {
            out.append(s.lastName);
        }
        return out;
    }

    QString oldYear, year, bac2, bac3, teacher2, teacher3;
};

TEST_F(TeacherActivityTest, CoursesGroupedByYearViewedYearFirst)
{
    // The old year is not the active one, yet it comes first because it is the year being viewed.
    const auto viewedOld = read([&](Database& db) {
        return TeachersViewModel::readCourses(db, teacher2, oldYear, OptionFilter::unfiltered());
    });
    ASSERT_EQ(viewedOld.size(), 2);
    EXPECT_EQ(viewedOld[0].yearId, oldYear);
    EXPECT_EQ(viewedOld[0].entries.size(), 2);
    // The titulaire link is on Biologie and the suppleant one on Algèbre, so Algèbre comes first
    // although its role is the lesser one.
    EXPECT_EQ(viewedOld[0].entries[1].link.role, TeacherRole::Titulaire);
    EXPECT_EQ(viewedOld[0].entries[0].link.role, TeacherRole::Suppleant);

    const auto byLabel = read([&](Database& db) {
        return TeachersViewModel::readCourses(db, teacher2, std::nullopt, OptionFilter::unfiltered());
    });
    ASSERT_EQ(byLabel.size(), 2);
    // With no viewed year the latest label leads, 2025-2026 before 2024-2025.
    EXPECT_EQ(byLabel[0].yearLabel, QStringLiteral("2025-2026"));
    const TeamLink& current = byLabel[0].entries[0].link;
    // The link was stored with a time, 2025-09-01T08:00:00; only the day is kept.
    EXPECT_EQ(current.startDate, QStringLiteral("2025-09-01"));
    EXPECT_FALSE(current.endDate);

    const QString nobody = addTeacher(QStringLiteral("No"), QStringLiteral("Body"));
    // A teacher without links gets an empty list, not a viewed year with no entries.
    EXPECT_TRUE(read([&](Database& db) {
        return TeachersViewModel::readCourses(db, nobody, year, OptionFilter::unfiltered());
    }).isEmpty());
}

TEST_F(TeacherActivityTest, StudentsFollowTheGroupOrTheAnnualPath)
{
    const QString plain = addStudent(QStringLiteral("Plain"), QStringLiteral("P"), QVariant());
    enrol(plain, year, QStringLiteral("BAC2A"));
    const QString onPath = addStudent(QStringLiteral("Path"), QStringLiteral("Q"), QVariant());
    const QString pathEnrolment = enrol(onPath, year, QStringLiteral("BAC2B"));
    // The flag makes the annual path replace the group. This student sits in BAC2B but follows
    // only bac3, so teacher3 lists them and teacher2, who has the BAC2 course, does not.
    exec(QStringLiteral("UPDATE student_enrollments SET has_pae = 1 WHERE id = ?"), { pathEnrolment });
    exec(QStringLiteral("INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES (?, ?, ?, ?)"),
        { Uuid::generate(), onPath, year, bac3 });
    // Archived, and otherwise placed like Plain, so the archiving alone keeps this student out of
    // the expected lists.
    const QString archived = addStudent(QStringLiteral("Gone"), QStringLiteral("R"), QVariant(), true);
    enrol(archived, year, QStringLiteral("BAC2A"));
    const QString former = addStudent(QStringLiteral("Former"), QStringLiteral("S"), QVariant());
    enrol(former, oldYear, QStringLiteral("BAC2A"));

    // In the case without a year, Path must stay absent from teacher2's list: that teacher had
    // bac3 only in the old year, and Path follows it in the current one. Enrolment and team link
    // have to agree on the year.
    const struct
    {
        QString teacher;
        std::optional<QString> year;
        QStringList expected;
    } cases[] = {
        { teacher2, year, { QStringLiteral("Plain") } },
        { teacher3, year, { QStringLiteral("Path") } },
        { teacher2, oldYear, { QStringLiteral("Former") } },
        { teacher2, std::nullopt, { QStringLiteral("Former"), QStringLiteral("Plain") } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(studentNames(c.teacher, c.year), c.expected) << c.year.value_or(QStringLiteral("all")).toStdString();
    }
}

TEST_F(TeacherActivityTest, AStudentFollowingSeveralCoursesIsListedOnce)
{
    // Without a group, the first year follows both of teacher2's courses of that year;
    // in BAC2 the second year, the one of this year.
    const QString twice = addStudent(QStringLiteral("Twice"), QStringLiteral("T"), QVariant());
    // No group in the old year, so both bac2 and bac3 match; with the BAC2A enrolment below, the
    // read without a year finds this student three times and must list them once.
    enrol(twice, oldYear, QVariant());
    enrol(twice, year, QStringLiteral("BAC2A"));
    const QString once = addStudent(QStringLiteral("Once"), QStringLiteral("O"), QVariant());
    enrol(once, year, QStringLiteral("BAC2B"));
    const struct
    {
        std::optional<QString> year;
        QStringList expected;
    } cases[] = {
        { oldYear, { QStringLiteral("Twice") } },
        { year, { QStringLiteral("Once"), QStringLiteral("Twice") } },
        { std::nullopt, { QStringLiteral("Once"), QStringLiteral("Twice") } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(studentNames(teacher2, c.year), c.expected) << c.year.value_or(QStringLiteral("all")).toStdString();
    }
}

TEST_F(TeacherActivityTest, StudentsComeInTheFrenchOrderOfNames)
{
    // Plain code order would put "emma" after "Zoé" and "Éloïse" last. Here case and accents give
    // way to the letters, so Elodie precedes Éloïse because d comes before i.
    for (const char* name : { "Zoé", "emma", "Éloïse", "Elodie", "Dupont" }) {
        enrol(addStudent(QString::fromUtf8(name), QStringLiteral("A"), QVariant()), year, QStringLiteral("BAC2A"));
    }
    EXPECT_EQ(studentNames(teacher2, year),
        (QStringList { QStringLiteral("Dupont"), QStringLiteral("Elodie"), QStringLiteral("Éloïse"),
            QStringLiteral("emma"), QStringLiteral("Zoé") }));
}

TEST_F(TeacherActivityTest, EvaluationsSplitByTheYearOfTheirDate)
{
    const QString inYear = addEvaluation(bac2, QStringLiteral("Novembre"), QStringLiteral("2025-11-10"));
    const QString summer = addEvaluation(bac2, QStringLiteral("Été"), QStringLiteral("2025-07-15"));
    const QString undated = addEvaluation(bac2, QStringLiteral("Sans date"), QVariant());
    const QString previous = addEvaluation(bac2, QStringLiteral("Janvier"), QStringLiteral("2025-01-10"));
    // Dated in the current year, but teacher2 had Biologie only in the old one, so it belongs in
    // neither list.
    addEvaluation(bac3, QStringLiteral("Pas le sien"), QStringLiteral("2025-11-10"));

    const auto result = read([&](Database& db) {
        return TeachersViewModel::readEvaluations(db, teacher2, year, OptionFilter::unfiltered());
    });
    QStringList current;
    for (const Evaluation& e : result.current) {
        current.append(e.id);
    }
    // An evaluation that no year spans, like the July one in the gap or the undated one, is kept
    // with the viewed year. The latest date comes first and the undated one last.
    EXPECT_EQ(current, (QStringList { inYear, summer, undated }));
    ASSERT_EQ(result.others.size(), 1);
    // January 2025 falls in the old year, when teacher2 was on the same course, so it is listed
    // apart with that year.
    EXPECT_EQ(result.others[0].evaluation.id, previous);
    EXPECT_EQ(result.others[0].yearId, oldYear);

    const auto noYear = read([&](Database& db) {
        return TeachersViewModel::readEvaluations(db, teacher2, std::nullopt, OptionFilter::unfiltered());
    });
    // November and January remain; the July and undated evaluations have no viewed year to fall
    // back on.
    EXPECT_EQ(noYear.current.size(), 2); // only the dates some year spans
    EXPECT_TRUE(noYear.others.isEmpty());
}

} // namespace
