/*
 * Checks how single rows turn into records and back without opening a database. Each test builds a
 * Row in memory, hands it to Records::decode and looks at the fields or expects a DatabaseError.
 * The cell lists start out valid and withCell changes one column at a time, so a failure points to
 * that column alone. Encoded values are checked by position, which makes the column order of a
 * schema part of what is tested.
 */
#include <gtest/gtest.h>

#include <memory>

#include "db/Record.h"
#include "models/courses/Course.h"
#include "models/courses/CourseTeacher.h"
#include "models/courses/TeachingUnit.h"
#include "models/grades/Evaluation.h"
#include "models/grades/JurySession.h"
#include "models/students/Student.h"
#include "models/students/StudentEnrollment.h"
#include "models/students/StudentNote.h"

namespace {

// A row built from (column, value) pairs; an invalid QVariant is NULL.
Row makeRow(const QList<std::pair<QString, QVariant>>& cells)
{
    // Names and values are filled in the same loop, so the name at an index belongs to the value
    // at that index. The Row gets the names through a shared pointer.
    auto names = std::make_shared<QStringList>();
    QVariantList values;
    for (const auto& [name, value] : cells) {
        names->append(name);
        values.append(value);
    }
    return Row(names, values);
}

// The row with one column replaced (or added).
Row withCell(QList<std::pair<QString, QVariant>> cells, const QString& name, const QVariant& value)
{
    // The list is taken by value, so the caller's cells stay valid for the next case. A column
    // already present is overwritten in place, because appending it would give the row two cells
    // with one name.
    bool found = false;
    for (auto& cell : cells) {
        if (cell.first == name) {
            cell.second = value;
            found = true;
        }
    }
    if (!found) {
        cells.append({ name, value });
    }
    return makeRow(cells);
}

// A valid row for a student. The email column is left out altogether while chosen_first_name is
// present but NULL; both forms must end up as an absent value.
QList<std::pair<QString, QVariant>> studentCells()
{
    return {
        { "id", QString("s1") },
        { "internal_code", QString("DUBE01") },
        { "last_name", QString("Dubois") },
        { "first_name", QString("Émilie") },
        { "chosen_first_name", QVariant() },
        { "class_group", QString("BAC1A") },
        { "gender", QString("female") },
        { "created_at", QString("2026-03-05T10:20:00Z") },
        { "is_archived", qint64(0) },
        { "branch", qint64(2) },
        { "is_erasmus", qint64(1) },
    };
}

TEST(StudentDecoding, ReadsGroupGenderAndOption)
{
    const Student s = Records::decode<Student>(makeRow(studentCells()));
    // Stored forms become typed values: the text "BAC1A" a class group, the integer 2 a branch
    // with that number, and the integer 1 true.
    EXPECT_EQ(s.classGroup, ClassGroup::bac1A());
    EXPECT_EQ(s.gender, Gender::Female);
    ASSERT_TRUE(s.branch);
    EXPECT_EQ(s.branch->number, 2);
    EXPECT_TRUE(s.isErasmus);
    // The row has no email column at all, so a missing optional column must read as absent instead
    // of throwing.
    EXPECT_EQ(s.email, std::nullopt);
}

TEST(StudentDecoding, StrictOnGenderGroupOptionAndRequiredColumns)
{
    const auto cells = studentCells();
    // Texts must match a known value exactly: "BAC1A" is accepted as a group but "1A" is not.
    EXPECT_THROW(Records::decode<Student>(withCell(cells, "gender", QString("Male"))), DatabaseError);
    EXPECT_THROW(Records::decode<Student>(withCell(cells, "class_group", QString("1A"))), DatabaseError);
    // Zero is not a way to store "no branch": 2 decodes, 0 fails the row.
    EXPECT_THROW(Records::decode<Student>(withCell(cells, "branch", qint64(0))), DatabaseError);
    // NULL in a required column throws, also for a flag such as is_erasmus, which does not fall
    // back to false.
    EXPECT_THROW(Records::decode<Student>(withCell(cells, "internal_code", QVariant())), DatabaseError);
    EXPECT_THROW(Records::decode<Student>(withCell(cells, "is_erasmus", QVariant())), DatabaseError);
    // A NULL gender is allowed and reads as absent, unlike a text that matches no gender, which
    // fails the row.
    EXPECT_EQ(Records::decode<Student>(withCell(cells, "gender", QVariant())).gender, std::nullopt);
}

TEST(StudentEncoding, TwentyOneColumnsWithoutTheClassGroup)
{
    // The order matters as much as the names, since encoded values are matched to columns by
    // index. The class_group column is missing here although decoding reads it: it is never
    // written from a Student.
    EXPECT_EQ(Student::schema().encodedColumnNames(),
        QStringList({ "id",
            "internal_code",
            "last_name",
            "first_name",
            "chosen_first_name",
            "email",
            "phone",
            "street_address",
            "zip_code",
            "city",
            "country",
            "gender",
            "pronouns",
            "photo_path",
            "photo_hash",
            "photo_local_hash",
            "notes",
            "created_at",
            "is_archived",
            "branch",
            "is_erasmus" }));
    Student s = Records::decode<Student>(makeRow(studentCells()));
    const QVariantList values = Records::encode(s);
    ASSERT_EQ(values.size(), 21);
    // Positions 11, 19, 20 and 4 are gender, branch, is_erasmus and chosen_first_name in the list
    // above. The enum goes back to its text, the branch and the flag to integers, and the absent
    // name to an invalid QVariant, which is NULL.
    EXPECT_EQ(values.at(11), QVariant(QString("female")));
    EXPECT_EQ(values.at(19), QVariant(qint64(2)));
    EXPECT_EQ(values.at(20), QVariant(qint64(1)));
    EXPECT_FALSE(values.at(4).isValid());
}

// A valid enrollment row whose class group is NULL, which must decode as an absent group.
QList<std::pair<QString, QVariant>> enrollmentCells()
{
    return {
        { "id", QString("e1") },
        { "student_id", QString("s1") },
        { "year_id", QString("y1") },
        { "class_group", QVariant() },
        { "outcome", QString("passed") },
        { "has_pae", qint64(1) },
    };
}

TEST(EnrollmentDecoding, UnknownOutcomeReadsAsPending)
{
    const auto cells = enrollmentCells();
    const auto passed = Records::decode<StudentEnrollment>(makeRow(cells));
    EXPECT_EQ(passed.outcome, EnrollmentOutcome::Passed);
    EXPECT_TRUE(passed.hasPae);
    EXPECT_EQ(passed.classGroup, std::nullopt);
    // Unlike gender, an outcome that is not recognised does not fail the row. The comparison is
    // case-sensitive, so "Passed" also falls back to Pending while "passed" is read as Passed.
    EXPECT_EQ(Records::decode<StudentEnrollment>(withCell(cells, "outcome", QString("admitted"))).outcome,
        EnrollmentOutcome::Pending);
    EXPECT_EQ(Records::decode<StudentEnrollment>(withCell(cells, "outcome", QString("Passed"))).outcome,
        EnrollmentOutcome::Pending);
    // The tolerance covers the outcome only; a NULL flag in the same row still throws.
    EXPECT_THROW(Records::decode<StudentEnrollment>(withCell(cells, "has_pae", QVariant())), DatabaseError);
}

// One replacement to try on a valid row: the column to change, its new value, and whether the row
// must still decode.
struct EnumRowCase
{
    const char* column;
    QVariant value;
    bool decodes;
};

// Tries each case on a new copy of the same cells, so cases do not affect one another. Only
// success or failure is checked, not the decoded value. R appears in no parameter, so the caller
// has to name it.
template <typename R>
void expectEnumColumn(const QList<std::pair<QString, QVariant>>& cells, const QList<EnumRowCase>& cases)
{
    for (const auto& c : cases) {
        const Row row = withCell(cells, QString::fromLatin1(c.column), c.value);
        if (c.decodes) {
            EXPECT_NO_THROW(Records::decode<R>(row)) << c.value.toString().toStdString();
        } else {
            EXPECT_THROW(Records::decode<R>(row), DatabaseError) << c.value.toString().toStdString();
        }
    }
}

TEST(EnumColumns, UnknownTextsFailTheRow)
{
    // The text must match with its case, and NULL is refused as well: a note cannot be without a
    // type.
    expectEnumColumn<StudentNote>({ { "id", QString("n1") },
                                      { "student_id", QString("s1") },
                                      { "content", QString("x") },
                                      { "type", QString("neutral") },
                                      { "created_at", QString("2026-03-05T10:20:00Z") },
                                      { "is_private", qint64(0) } },
        { { "type", QString("positive"), true },
            { "type", QString("Positive"), false },
            { "type", QVariant(), false } });

    // An empty text is refused like any unknown one and is not taken as an absent type.
    expectEnumColumn<Course>({ { "id", QString("c1") },
                                 { "created_in_year_id", QString("y1") },
                                 { "name", QString("Dessin") },
                                 { "code", QString("DES") },
                                 { "color", QString("#007AFF") },
                                 { "type", QString("atelier") } },
        { { "type", QString("theorique"), true },
            { "type", QString("Theorique"), false },
            { "type", QString(""), false } });

    // This row has two enum columns. Each case changes one and leaves the other at its valid
    // value, "formal" or "multi", so the result depends on the changed column.
    expectEnumColumn<Evaluation>({ { "id", QString("ev1") },
                                     { "course_id", QString("c1") },
                                     { "name", QString("Examen") },
                                     { "eval_type", QString("formal") },
                                     { "max_score", 20.0 },
                                     { "coefficient", 1.0 },
                                     { "is_visible_to_export", qint64(1) },
                                     { "mode", QString("multi") } },
        { { "eval_type", QString("informal"), true },
            { "eval_type", QString("exam"), false },
            { "mode", QString("single"), true },
            { "mode", QString("double"), false } });

    expectEnumColumn<JurySession>({ { "id", QString("j1") },
                                      { "year_id", QString("y1") },
                                      { "period_id", QString("p1") },
                                      { "name", QString("Jury") },
                                      { "type", QString("mid_year") },
                                      { "date", QString("2026-01-30") },
                                      { "is_external", qint64(0) },
                                      { "external_weight", 0.0 } },
        { { "type", QString("end_year"), true }, { "type", QString("final"), false } });

    // Here the enum column may be NULL in the starting cells, yet a text that is present must
    // still match exactly: "BAC2" decodes, "bac2" does not.
    expectEnumColumn<TeachingUnit>({ { "id", QString("u1") },
                                       { "code", QString("UE1") },
                                       { "name", QString("Bases") },
                                       { "study_level", QVariant() },
                                       { "is_archived", qint64(1) },
                                       { "branch", QVariant() } },
        { { "study_level", QString("BAC2"), true }, { "study_level", QString("bac2"), false } });
}

TEST(CourseDecoding, AbsentCountsStayAbsent)
{
    const Course c = Records::decode<Course>(makeRow({ { "id", QString("c1") },
        { "created_in_year_id", QString("y1") },
        { "name", QString("Dessin") },
        { "code", QString("DES") },
        { "color", QString("#007AFF") },
        { "type", QString("atelier") },
        { "ects", QVariant() },
        { "total_hours", QVariant() } }));
    EXPECT_EQ(c.ects, std::nullopt);
    EXPECT_EQ(c.totalHours, std::nullopt);
    const QVariantList values = Records::encode(c);
    // A count that was NULL must be written back as NULL; a 0 would turn "not given" into a real
    // figure.
    EXPECT_FALSE(values.at(8).isValid());
    EXPECT_FALSE(values.at(10).isValid());
}

TEST(CourseTeacherDecoding, AnyRoleTextButTheYearIsRequired)
{
    const QList<std::pair<QString, QVariant>> cells { { "course_id", QString("c1") },
        { "teacher_id", QString("t1") },
        { "year_id", QString("y1") },
        { "role", QString("coordinateur") } };
    // The role is free text and is kept as it stands, with no list of accepted values.
    EXPECT_EQ(Records::decode<CourseTeacher>(makeRow(cells)).role, QStringLiteral("coordinateur"));
    EXPECT_THROW(Records::decode<CourseTeacher>(withCell(cells, "year_id", QVariant())), DatabaseError);
    // The year is part of the key, so one teacher can be linked to the same course in several
    // years, with one row for each.
    EXPECT_EQ(CourseTeacher::schema().primaryKey, QStringList({ "course_id", "teacher_id", "year_id" }));
}

} // namespace
