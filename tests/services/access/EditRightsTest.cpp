/*
 * Compares what the edit rights code answers with literal tables, without opening a database. The
 * first three tests call EditRights directly: the French strip texts, the joined teacher names
 * they contain, and the map from a table to its permission bit and its way to a course. The last
 * test builds EditContext values by hand and changes one field at a time.
 */
#include <gtest/gtest.h>

#include "services/access/EditRights.h"

namespace {

using Strip = EditRights::Strip;

TEST(EditRightsTest, NamesJoinWithCommasAndEt)
{
    // The last name is joined by " et " with no comma before it, so commas appear from three names
    // on. An empty list must give an empty text, which the strip for a course without a teacher
    // relies on.
    const struct
    {
        QStringList names;
        QString expected;
    } cases[] = {
        { {}, QString() },
        { { "Ada Lovelace" }, "Ada Lovelace" },
        { { "A", "B" }, "A et B" },
        { { "A", "B", "C" }, "A, B et C" },
        { { "A", "B", "C", "D" }, "A, B, C et D" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditRights::names(c.names), c.expected) << c.names.join('|').toStdString();
    }
}

TEST(EditRightsTest, StripTexts)
{
    // An empty list of teachers gives the same text as courseWithoutTeacher. Bit 2 names the
    // presences, while 4 and 1 share the text about evaluations.
    const struct
    {
        Strip strip;
        QString expected;
    } cases[] = {
        { Strip::readOnlyCourse({}), "Cours sans enseignant — consultation seulement" },
        { Strip::courseWithoutTeacher(), "Cours sans enseignant — consultation seulement" },
        { Strip::readOnlyCourse({ "A", "B" }), "Cours de A et B — consultation seulement" },
        { Strip::missingPermission(2), "Votre compte n'a pas le droit de modifier les présences" },
        { Strip::missingPermission(4), "Votre compte n'a pas le droit de modifier les évaluations" },
        { Strip::missingPermission(1), "Votre compte n'a pas le droit de modifier les évaluations" },
        { Strip::adminOverride({ "A", "B", "C" }),
            "Cours de A, B et C — vous pouvez le modifier en tant qu'administrateur" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditRights::stripText(c.strip), c.expected);
    }
}

TEST(EditRightsTest, TeacherWritableMapsTheActivityTables)
{
    const auto course = CourseReach::course();
    const auto parent = [](const char* column, const char* table) {
        return CourseReach::parent(QString::fromLatin1(column), QString::fromLatin1(table));
    };
    // A parent entry names the column to follow and the table it leads to. Group members go
    // through group_id to evaluation_groups, then evaluation_id to evaluations, which reaches the
    // course itself.
    const QHash<QString, WritableTable> expected {
        { "attendance_sessions", { course, 2 } },
        { "attendance_records", { parent("session_id", "attendance_sessions"), 2 } },
        { "evaluations", { course, 4 } },
        { "grades", { parent("evaluation_id", "evaluations"), 4 } },
        { "evaluation_groups", { parent("evaluation_id", "evaluations"), 4 } },
        { "evaluation_group_members", { parent("group_id", "evaluation_groups"), 4 } },
        { "teaching_schedule_slots", { course, 0 } },
        { "teaching_schedule_exceptions", { parent("slot_id", "teaching_schedule_slots"), 0 } },
    };
    EXPECT_EQ(EditRights::teacherWritable(), expected);
    // Every parent of a chain is itself an activity table.
    for (const WritableTable& table : EditRights::teacherWritable()) {
        if (table.reach.kind() == CourseReach::Kind::Parent) {
            EXPECT_TRUE(EditRights::teacherWritable().contains(table.reach.table()));
        }
    }
    // Zero and no value are different answers: a listed table with 0, against a table that is not
    // in the map.
    EXPECT_EQ(EditRights::bit("teaching_schedule_slots"), 0);
    EXPECT_EQ(EditRights::bit("students"), std::nullopt);
    EXPECT_EQ(EditRights::bit("courses"), std::nullopt);
}

TEST(EditRightsTest, ContextsAreEqualOnlyWhenEveryFieldIs)
{
    EditContext base;
    base.synchronised = true;
    base.callerKnown = true;
    base.me = QStringLiteral("t1");
    base.labelMe = QStringLiteral("t1");
    EditContext otherLabel = base;
    otherLabel.labelMe = QStringLiteral("t2");
    EditContext otherPermissions = base;
    otherPermissions.permissions = 2;
    EXPECT_EQ(base, EditContext(base));
    EXPECT_NE(base, otherLabel);
    EXPECT_NE(base, otherPermissions);
    EXPECT_NE(base, EditContext());
}

} // namespace
