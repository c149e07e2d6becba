/*
 * Writes records to a real SQLite database, reads them back and checks that nothing changed, then
 * checks composite keys, the column that student writes skip, and the queries for the year of a
 * day and the students of a course. Each test starts with its own database file in a temporary
 * directory, migrated and filled with one year, period, unit, course and teacher. Foreign keys are
 * switched on, so rows that others refer to are inserted first and the order of the inserts
 * matters.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/Record.h"
#include "models/attendance/AttendanceRecord.h"
#include "models/attendance/AttendanceSession.h"
#include "models/courses/Course.h"
#include "models/courses/CoursePrerequisite.h"
#include "models/courses/CourseTeacher.h"
#include "models/courses/TeachingUnit.h"
#include "models/grades/CriterionGrade.h"
#include "models/grades/Evaluation.h"
#include "models/grades/EvaluationCriterion.h"
#include "models/grades/EvaluationGroup.h"
#include "models/grades/Grade.h"
#include "models/grades/JuryGrade.h"
#include "models/grades/JurySession.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/AcademicYear.h"
#include "models/programme/OptionFilter.h"
#include "models/rooms/Building.h"
#include "models/rooms/Equipment.h"
#include "models/rooms/Room.h"
#include "models/students/Student.h"
#include "models/students/StudentAttachment.h"
#include "models/students/StudentEnrollment.h"
#include "models/students/StudentNote.h"
#include "models/teachers/Teacher.h"
#include "models/timetable/ScheduleException.h"
#include "models/timetable/ScheduleSlot.h"
#include "platform/Settings.h"
#include "services/migrations/Migrations.h"

namespace {

const QString createdAt = QStringLiteral("2026-03-05T10:20:00Z");

// A database at the current schema, with one year, its periods, a teaching unit at
// BAC1, a course in it and a few people.
class RecordRoundTripTest : public ::testing::Test
{
protected:
    // Opens the database, migrates it, then inserts the shared records. A fatal failure here makes
    // GoogleTest skip the test body, so no test runs on a half-built database.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = std::make_unique<Database>(m_dir.filePath(QStringLiteral("records.db")));
        // SQLite sets foreign key enforcement per connection and normally leaves it off, so it is
        // requested on the connection the tests use.
        m_db->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        MigrationContext context;
        context.settings = &m_settings;
        // A fixed day and counted identifiers keep the migrations from depending on the clock or
        // on chance, so each run builds the same database.
        context.today = [] { return QStringLiteral("2026-03-05"); };
        int counter = 0;
        // The counter is captured by value, and mutable lets the lambda advance its own copy. The
        // number is padded with zeros to twelve decimal digits, so the first identifier is
        // 00000000-0000-4000-8000-000000000001.
        context.newIdentifier = [counter]() mutable {
            return QStringLiteral("00000000-0000-4000-8000-%1").arg(++counter, 12, 10, QLatin1Char('0'));
        };
        const Migrator migrator = Migrations::all(context);
        migrator.migrate(*m_db);
        ASSERT_TRUE(migrator.isComplete(*m_db));
        // Positions start at zero, so 53 is the fifty-fourth entry. When it is missing, value()
        // gives an empty text and the comparison fails without reading out of range. A new
        // migration after v54 does not break this line, but one inserted before it does.
        ASSERT_EQ(Migrator::recordedIdentifiers(*m_db).value(53), QStringLiteral("v54"));

        // These records take identifiers from the ones above them, so the assignments must stay in
        // this order: a course built before its unit would copy an empty unit id. Values are
        // matched to fields by position.
        year = { QStringLiteral("y1"), QStringLiteral("2025-2026"), true };
        period = { QStringLiteral("p1"),
            year.id,
            QStringLiteral("Premier quadrimestre"),
            PeriodType::Q1,
            QStringLiteral("2025-09-15"),
            QStringLiteral("2026-01-31"),
            true };
        unit = { QStringLiteral("u1"),
            year.id,
            QStringLiteral("UE1"),
            QStringLiteral("Bases"),
            StudyLevel::Bac1,
            false,
            Branch { 2 } };
        course = { QStringLiteral("c1"),
            year.id,
            period.id,
            QStringLiteral("Dessin"),
            QStringLiteral("DES1"),
            QStringLiteral("#007AFF"),
            std::nullopt,
            CourseType::Atelier,
            5,
            unit.id,
            std::nullopt,
            QStringLiteral("fr"),
            std::nullopt,
            std::nullopt,
            std::nullopt };
        teacher = { QStringLiteral("t1"),
            QStringLiteral("Luc"),
            QStringLiteral("Ost"),
            QStringLiteral("luc@example.org"),
            std::nullopt,
            std::nullopt,
            std::nullopt,
            QString() };
        // Parents go in before the rows that name them: the year before the period and the unit,
        // and all three before the course.
        Records::insert(db(), year);
        Records::insert(db(), period);
        Records::insert(db(), unit);
        Records::insert(db(), course);
        Records::insert(db(), teacher);
    }

    Database& db() { return *m_db; }

    // Builds a student in memory without inserting it, so a test can change fields first. The
    // internal code is the id in capitals, "s1" giving "S1", which keeps codes distinct as long as
    // the ids differ by more than case.
    Student student(const QString& id, const QString& last, const QString& first)
    {
        Student s;
        s.id = id;
        s.internalCode = id.toUpper();
        s.lastName = last;
        s.firstName = first;
        s.createdAt = createdAt;
        return s;
    }

    // Inserts the student and then an enrollment in the fixture's year, in that order because the
    // second names the first. The group is stored on the enrollment; the student's own class_group
    // column stays NULL. The student must not be in the database yet.
    void enrol(const Student& s, const QString& group, bool hasPae = false)
    {
        Records::insert(db(), s);
        Records::insert(db(),
            StudentEnrollment { s.id + QStringLiteral("-e"),
                s.id,
                year.id,
                ClassGroup::parse(group),
                EnrollmentOutcome::Pending,
                std::nullopt,
                std::nullopt,
                hasPae });
    }

    // Inserts the record, finds it again by its key values and compares the two in encoded form.
    // The comparison therefore covers just the columns that are written, and the type needs no
    // equality operator. The row stays in the database, so later records can refer to it, and
    // passing a second record with the same key would fail.
    template <typename R> void expectRoundTrip(const R& record)
    {
        Records::insert(db(), record);
        const auto fetched = Records::find<R>(db(), Records::keyValues(record));
        // This has to be fatal, as the next line dereferences the result. It leaves this helper
        // only; the calling test goes on with its next record.
        ASSERT_TRUE(fetched) << Records::schemaOf<R>().table.toStdString();
        EXPECT_EQ(Records::encode(*fetched), Records::encode(record)) << Records::schemaOf<R>().table.toStdString();
    }

    // Members are destroyed in reverse order, so the database declared below is closed before this
    // directory and its file are removed.
    QTemporaryDir m_dir;
    Settings m_settings;
    std::unique_ptr<Database> m_db;
    AcademicYear year;
    AcademicPeriod period;
    TeachingUnit unit;
    Course course;
    Teacher teacher;
};

// All records share one database and build on each other: the room comes before the equipment and
// the course placed in it, the slot before its exception, and the session and the jury before the
// evaluation that names both. Moving a block can break the foreign keys of a later one.
TEST_F(RecordRoundTripTest, EveryRecordTypeReadsBackAsWritten)
{
    expectRoundTrip(AcademicYear { QStringLiteral("y2"), QStringLiteral("2026-2027"), false });
    expectRoundTrip(AcademicPeriod { QStringLiteral("p2"),
        year.id,
        QStringLiteral("Second quadrimestre"),
        PeriodType::Q2,
        QStringLiteral("2026-02-01"),
        QStringLiteral("2026-06-30"),
        false });
    // The absent year, level and branch cover the optional columns that the fixture's unit fills.
    expectRoundTrip(TeachingUnit { QStringLiteral("u2"),
        std::nullopt,
        QStringLiteral("UE2"),
        QStringLiteral("Projets"),
        std::nullopt,
        true,
        std::nullopt });

    // No id is assigned to the building, the room or the equipment: default construction supplies
    // it. The two pieces of equipment below rely on getting different ones, as both go into the
    // same table.
    Building building;
    building.code = QStringLiteral("B1");
    building.name = QStringLiteral("Bâtiment A");
    building.designation = QStringLiteral("Aile nord");
    expectRoundTrip(building);
    Room room;
    room.buildingId = building.id;
    room.code = QStringLiteral("A101");
    room.name = QStringLiteral("Atelier");
    // A negative level with a half checks that the column keeps both sign and fraction. The two
    // flags below have opposite values, so reading one in place of the other would show.
    room.level = -1.5;
    room.capacity = 24;
    room.isWorkspace = true;
    room.offeredForCourses = false;
    expectRoundTrip(room);
    Equipment placed;
    placed.name = QStringLiteral("Projecteur");
    placed.quantity = 2;
    placed.roomId = room.id;
    expectRoundTrip(placed);
    Equipment loose;
    loose.name = QStringLiteral("Chevalet");
    expectRoundTrip(loose);
    EXPECT_EQ(Records::find<Equipment>(db(), loose.id), loose);
    // Comparing encoded values could miss an absent room stored as an empty text, if it were read
    // back as absent. The raw column is read for that reason and must be NULL.
    EXPECT_FALSE(db().fetchValue(QStringLiteral("SELECT room_id FROM equipment WHERE id = ?"), { loose.id }).isValid());

    // Copies the fixture's course and swaps which optional values are present: the credits go from
    // 5 to absent, the total hours from absent to 30.
    Course second = course;
    second.id = QStringLiteral("c2");
    second.code = QStringLiteral("DES2");
    second.type = CourseType::Theorique;
    second.ects = std::nullopt;
    second.totalHours = 30;
    second.roomId = room.id;
    second.description = QStringLiteral("Suite");
    expectRoundTrip(second);
    // A prerequisite points either to a course or to a unit, and each kind is written once. Both
    // belong to the second course, which therefore has to be in the database already.
    expectRoundTrip(CoursePrerequisite::make(QStringLiteral("pr1"), second.id, PrerequisiteTarget::course(course.id)));
    expectRoundTrip(CoursePrerequisite::make(QStringLiteral("pr2"), second.id, PrerequisiteTarget::unit(unit.id)));
    expectRoundTrip(
        CourseTeacher { course.id, teacher.id, year.id, QStringLiteral("titulaire"), std::nullopt, std::nullopt });
    expectRoundTrip(Teacher { QStringLiteral("t2"),
        QStringLiteral("Ana"),
        QStringLiteral("Lima"),
        std::nullopt,
        QStringLiteral("teacher_t2.jpg"),
        QStringLiteral("h1"),
        QStringLiteral("h2"),
        QStringLiteral("2026-02-01") });

    Student s = student(QStringLiteral("s1"), QStringLiteral("Dubois"), QStringLiteral("Émilie"));
    s.chosenFirstName = QStringLiteral("Mimi");
    s.gender = Gender::NonBinary;
    s.branch = Branch { 3 };
    s.isErasmus = true;
    s.notes = QString();
    expectRoundTrip(s);
    expectRoundTrip(StudentEnrollment { QStringLiteral("e1"),
        s.id,
        year.id,
        ClassGroup::bac1B(),
        EnrollmentOutcome::Deferred,
        createdAt,
        QStringLiteral("Session d'août"),
        false });
    // The capitals in the stored name and in the extension must come back unchanged, so nothing on
    // the way may fold case.
    expectRoundTrip(StudentAttachment { QStringLiteral("a1"),
        s.id,
        QStringLiteral("0A1B2C3D-0000-4000-8000-00000000ABCD.pdf"),
        QStringLiteral("Bulletin.PDF"),
        std::nullopt,
        createdAt });
    expectRoundTrip(StudentNote { QStringLiteral("n1"),
        s.id,
        QStringLiteral("Très investie"),
        NoteType::Concerning,
        createdAt,
        teacher.id,
        true,
        std::nullopt });

    ScheduleSlot slot { QStringLiteral("sl1"),
        course.id,
        period.id,
        3,
        QStringLiteral("08:30"),
        QStringLiteral("10:30"),
        createdAt,
        ClassGroup::bac1A(),
        room.id };
    expectRoundTrip(slot);
    // Compares the whole record with its own equality, in addition to the encoded columns checked
    // by the round trip.
    EXPECT_EQ(Records::find<ScheduleSlot>(db(), slot.id), slot);
    // The same kind of slot without a group or a room, so both optional columns are also checked
    // when absent.
    ScheduleSlot bare { QStringLiteral("sl2"),
        course.id,
        period.id,
        5,
        QStringLiteral("13:00"),
        QStringLiteral("15:00"),
        createdAt,
        std::nullopt,
        std::nullopt };
    expectRoundTrip(bare);
    expectRoundTrip(ScheduleException { QStringLiteral("x1"), slot.id, QStringLiteral("2025-11-11"), std::nullopt });

    const AttendanceSession session {
        QStringLiteral("as1"), course.id, QStringLiteral("2025-10-01"), QStringLiteral("Cours 1"), false, true
    };
    expectRoundTrip(session);
    expectRoundTrip(AttendanceRecord { QStringLiteral("ar1"), session.id, s.id, AttendanceStatus::Excused, QString() });
    const auto record = Records::find<AttendanceRecord>(db(), QStringLiteral("ar1"));
    ASSERT_TRUE(record);
    // QString treats a null and an empty string as equal, so this accepts either form of text for
    // the comment written above.
    EXPECT_EQ(record->comment, QString());

    const JurySession jury { QStringLiteral("j1"),
        year.id,
        period.id,
        QStringLiteral("Jury Q1 — BAC 1"),
        JuryType::EndYear,
        QStringLiteral("2026-01-30"),
        false,
        0.0 };
    expectRoundTrip(jury);
    // The two grades cover both shapes: a global one without a course or a comment, and one tied
    // to a course with a comment. The second has three different numbers, so a mix-up between
    // those columns on reading would show.
    expectRoundTrip(JuryGrade { QStringLiteral("jg1"),
        jury.id,
        s.id,
        std::nullopt,
        14.5,
        20.0,
        20.0,
        JuryGradeType::Global,
        std::nullopt,
        createdAt });
    expectRoundTrip(JuryGrade { QStringLiteral("jg2"),
        jury.id,
        s.id,
        course.id,
        7.0,
        10.0,
        20.0,
        JuryGradeType::Course,
        QStringLiteral("Bien"),
        createdAt });

    // Names the course, the attendance session and the jury session together, so all three
    // references are checked at once.
    const Evaluation evaluation { QStringLiteral("ev1"),
        course.id,
        session.id,
        jury.id,
        QStringLiteral("Projet"),
        EvalType::Formal,
        QStringLiteral("2025-12-12"),
        std::nullopt,
        25.0,
        2.0,
        true,
        std::nullopt,
        EvaluationMode::Multi };
    expectRoundTrip(evaluation);
    const EvaluationCriterion criterion { QStringLiteral("cr1"), evaluation.id, QStringLiteral("Idée"), 12.5, 0 };
    expectRoundTrip(criterion);
    // This grade has no id of its own: criterion and student together form its key. A score of
    // 10.25 would come back as 10 if it were handled as an integer.
    expectRoundTrip(CriterionGrade { criterion.id, s.id, 10.25 });
    expectRoundTrip(EvaluationGroup {
        QStringLiteral("g1"), evaluation.id, QStringLiteral("Bien"), std::nullopt, QStringLiteral("Les Aigles") });
    expectRoundTrip(Grade { QStringLiteral("gr1"),
        evaluation.id,
        s.id,
        10.25,
        QStringLiteral("Soigné"),
        createdAt,
        teacher.id,
        QStringLiteral("Vu en classe") });
}

TEST_F(RecordRoundTripTest, CompositeKeysUpdateAndRemoveTheirRow)
{
    const Student s = student(QStringLiteral("s1"), QStringLiteral("Dubois"), QStringLiteral("Emma"));
    Records::insert(db(), s);
    const Evaluation evaluation { QStringLiteral("ev1"),
        course.id,
        std::nullopt,
        std::nullopt,
        QStringLiteral("Projet"),
        EvalType::Informal,
        std::nullopt,
        std::nullopt,
        20.0,
        1.0,
        true,
        std::nullopt,
        EvaluationMode::Multi };
    Records::insert(db(), evaluation);
    Records::insert(db(), EvaluationCriterion { QStringLiteral("cr1"), evaluation.id, QStringLiteral("A"), 10.0, 0 });
    CriterionGrade grade { QStringLiteral("cr1"), s.id, 4.0 };
    Records::insert(db(), grade);
    // Only the score changes. The update finds its row through the criterion and the student, so
    // changing either of them here would make it look for another row.
    grade.score = 8.0;
    EXPECT_TRUE(Records::update(db(), grade));
    // A composite key is passed as a list of values, here the criterion first and then the
    // student.
    EXPECT_EQ(Records::find<CriterionGrade>(db(), QVariantList { grade.criterionId, grade.studentId })->score, 8.0);

    CourseTeacher link { course.id, teacher.id, year.id, QStringLiteral("titulaire"), std::nullopt, std::nullopt };
    Records::insert(db(), link);
    // Inserting the same course, teacher and year again must throw and not replace the row, which
    // the update below still expects to find.
    EXPECT_THROW(Records::insert(db(), link), DatabaseError);
    link.role = QStringLiteral("suppleant");
    link.startDate = QStringLiteral("2025-10-01");
    EXPECT_TRUE(Records::update(db(), link));
    // The table holds only this link, so the query needs no condition. The changed role shows that
    // the update reached the existing row.
    EXPECT_EQ(
        db().fetchValue(QStringLiteral("SELECT role FROM course_teachers")), QVariant(QStringLiteral("suppleant")));
    EXPECT_TRUE(Records::remove(db(), link));
    EXPECT_EQ(db().fetchValue(QStringLiteral("SELECT COUNT(*) FROM course_teachers")), QVariant(qint64(0)));
}

TEST_F(RecordRoundTripTest, StudentWritesLeaveTheClassGroupColumnAlone)
{
    Student s = student(QStringLiteral("s1"), QStringLiteral("Dubois"), QStringLiteral("Emma"));
    // Three different groups are used so that the result tells where a value came from: BAC2 is in
    // memory at the insert, BAC3 at the update, and BAC1B is set by SQL in between.
    s.classGroup = ClassGroup::bac2();
    Records::insert(db(), s);
    const QString groupSql = QStringLiteral("SELECT class_group FROM students WHERE id = ?");
    // An invalid value is NULL: the group held in memory was not written by the insert.
    EXPECT_FALSE(db().fetchValue(groupSql, { s.id }).isValid());

    db().execute(QStringLiteral("UPDATE students SET class_group = 'BAC1B' WHERE id = ?"), { s.id });
    s.classGroup = ClassGroup::bac3();
    s.lastName = QStringLiteral("Durand");
    // The update must write the new last name and still leave BAC1B in place; writing the group
    // from memory would overwrite it with BAC3.
    EXPECT_TRUE(Records::update(db(), s));
    EXPECT_EQ(db().fetchValue(groupSql, { s.id }), QVariant(QStringLiteral("BAC1B")));
    const auto fetched = Records::find<Student>(db(), s.id);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->lastName, QStringLiteral("Durand"));
    // The column is skipped on writing but still read, so the stored group replaces the one the
    // record had in memory.
    EXPECT_EQ(fetched->classGroup, ClassGroup::bac1B());
}

TEST_F(RecordRoundTripTest, StoredTextsOutsideTheListFailOrReadAsPending)
{
    Records::insert(db(), student(QStringLiteral("s1"), QStringLiteral("Dubois"), QStringLiteral("Emma")));
    // Plain SQL is needed because the outcome enum cannot hold an unknown text. The statement
    // leaves out has_pae, which must not be NULL when decoded, so the test also relies on the
    // column's default.
    db().execute(QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, outcome) "
                                "VALUES ('e1', 's1', 'y1', 'admitted')"));
    EXPECT_EQ(Records::find<StudentEnrollment>(db(), QStringLiteral("e1"))->outcome, EnrollmentOutcome::Pending);

    db().execute(QStringLiteral("UPDATE students SET gender = 'Male' WHERE id = 's1'"));
    // One row that cannot be decoded fails the whole fetch; it is not skipped.
    EXPECT_THROW(Records::fetchAll<Student>(db(), QStringLiteral("SELECT * FROM students")), DatabaseError);
    db().execute(QStringLiteral("UPDATE courses SET type = 'Theorique'"));
    EXPECT_THROW(Records::fetchAll<Course>(db(), QStringLiteral("SELECT * FROM courses")), DatabaseError);
}

// A day and the id of the year expected for it, or nothing when no year covers that day.
struct DayCase
{
    const char* day;
    std::optional<QString> expected;
};

TEST_F(RecordRoundTripTest, YearOfADayGoesBySpanOfPeriods)
{
    // y1 (fixture): 2025-09-15 .. 2026-01-31, plus a second period after a gap.
    Records::insert(db(),
        AcademicPeriod { QStringLiteral("p1b"),
            year.id,
            QStringLiteral("Q2"),
            PeriodType::Q2,
            QStringLiteral("2026-02-15"),
            QStringLiteral("2026-06-30"),
            false });
    // y2 starts later and overlaps y1; y3 starts on the same day as y2; y4 has no period.
    Records::insert(db(), AcademicYear { QStringLiteral("y2"), QStringLiteral("B"), false });
    Records::insert(db(), AcademicYear { QStringLiteral("y3"), QStringLiteral("C"), false });
    // With no period this year has no first or last day, so it must not be returned for any date.
    Records::insert(db(), AcademicYear { QStringLiteral("y4"), QStringLiteral("D"), true });
    Records::insert(db(),
        AcademicPeriod { QStringLiteral("p2"),
            QStringLiteral("y2"),
            QStringLiteral("Q1"),
            PeriodType::Q1,
            QStringLiteral("2026-06-01"),
            QStringLiteral("2026-12-31"),
            false });
    Records::insert(db(),
        AcademicPeriod { QStringLiteral("p3"),
            QStringLiteral("y3"),
            QStringLiteral("Q1"),
            PeriodType::Q1,
            QStringLiteral("2026-06-01"),
            QStringLiteral("2026-07-31"),
            false });
    // A year runs from its earliest start to its latest end, both days included, so 2026-02-05
    // belongs to y1 although it falls between two periods. Where years overlap the later start
    // wins: 2026-06-15 is also within y1, but not expected there. y2 and y3 both start on
    // 2026-06-01, and y3 is expected until it ends on 2026-07-31; from 2026-08-01 only y2 is left.
    // Days before the first start or after the last end give no year.
    const DayCase cases[] = {
        { "2025-09-15", QStringLiteral("y1") },
        { "2026-02-05", QStringLiteral("y1") },
        { "2026-05-31", QStringLiteral("y1") },
        { "2026-06-15", QStringLiteral("y3") },
        { "2026-08-01", QStringLiteral("y2") },
        { "2026-12-31", QStringLiteral("y2") },
        { "2025-09-14", std::nullopt },
        { "2027-01-01", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AcademicYear::idContaining(QString::fromLatin1(c.day), db()), c.expected) << c.day;
    }
}

TEST_F(RecordRoundTripTest, EnrolledStudentsOfACourse)
{
    Records::insert(db(), AcademicYear { QStringLiteral("y2"), QStringLiteral("Autre"), false });
    // The course's unit is at BAC1, so s1 in BAC1B takes the course through the level and s2 in
    // BAC2 does not.
    enrol(student(QStringLiteral("s1"), QStringLiteral("Martin"), QStringLiteral("Zoé")), QStringLiteral("BAC1B"));
    enrol(student(QStringLiteral("s2"), QStringLiteral("Adam"), QStringLiteral("Lou")), QStringLiteral("BAC2"));
    // Students with hasPae set follow their own list of courses instead of the level of their
    // group. s3 gets this course in that list below, while s4 does not and must stay out.
    enrol(
        student(QStringLiteral("s3"), QStringLiteral("Bernard"), QStringLiteral("Max")), QStringLiteral("BAC3"), true);
    enrol(student(QStringLiteral("s4"), QStringLiteral("Claes"), QStringLiteral("Ana")), QStringLiteral("BAC2"), true);
    // This student serves two checks: being archived drops it when archived students are excluded,
    // and branch 4 drops it when the filter asks for branch 1.
    Student archived = student(QStringLiteral("s5"), QStringLiteral("Dumont"), QStringLiteral("Eva"));
    archived.isArchived = true;
    archived.branch = Branch { 4 };
    enrol(archived, QStringLiteral("BAC1"));
    Student elsewhere = student(QStringLiteral("s6"), QStringLiteral("Evrard"), QStringLiteral("Ian"));
    Records::insert(db(), elsewhere);
    // The group is set on the student row, but there is no enrollment in the year, so s6 must not
    // appear in any result.
    db().execute(QStringLiteral("UPDATE students SET class_group = 'BAC1A' WHERE id = 's6'"));
    db().execute(QStringLiteral("INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES "
                                "('pc1', 's3', 'y1', 'c1')"));

    // Keeps the order of the result, so the comparisons below also check the sorting: Bernard,
    // Dumont and Martin give s3, s5, s1.
    const auto ids = [](const QList<Student>& students) {
        QStringList out;
        for (const Student& s : students) {
            out.append(s.id);
        }
        return out;
    };
    const auto all = Student::fetchEnrolled(course.id, year.id, OptionFilter::unfiltered(), false, db());
    EXPECT_EQ(ids(all), QStringList({ "s3", "s5", "s1" }));
    ASSERT_EQ(all.size(), 3);
    // The group must come from the enrollment, because enrol leaves the student's own column NULL.
    EXPECT_EQ(all.at(2).classGroup, ClassGroup::bac1B());
    EXPECT_EQ(ids(Student::fetchEnrolled(course.id, year.id, OptionFilter::unfiltered(), true, db())),
        QStringList({ "s3", "s1" }));
    // A filter on branch 1 removes s5, which has branch 4, but keeps s3 and s1, which have no
    // branch.
    EXPECT_EQ(
        ids(Student::fetchEnrolled(course.id, year.id, OptionFilter({ 1 }), false, db())), QStringList({ "s3", "s1" }));
    // An unknown course, or a year without enrollments, gives an empty list and not an error.
    EXPECT_TRUE(Student::fetchEnrolled(QStringLiteral("missing"), year.id, {}, false, db()).isEmpty());
    EXPECT_TRUE(Student::fetchEnrolled(course.id, QStringLiteral("y2"), {}, false, db()).isEmpty());

    // A course without a unit takes every student of the year not on an annual programme.
    Course free = course;
    free.id = QStringLiteral("c2");
    free.code = QStringLiteral("LIB");
    free.teachingUnitId = std::nullopt;
    Records::insert(db(), free);
    // s2 now appears, as there is no level to match. s3 and s4 are left out because both have
    // hasPae set and neither has this course in a list of their own; s3's entry names only c1.
    EXPECT_EQ(ids(Student::fetchEnrolled(free.id, year.id, {}, false, db())), QStringList({ "s2", "s5", "s1" }));
}

} // namespace
