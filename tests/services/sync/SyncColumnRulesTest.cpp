/*
 * Pins down the limits that synchronised data meets before it is used. The first two tests call
 * the SyncColumnRules functions on single values: numeric ranges by column, the shape of
 * identifiers, which columns have a text form, and how numbers are written as text. The third
 * feeds malformed JSON to ServerChanges and checks both what is kept and what is reported as
 * unreadable. The last computes request deadlines from announced reply sizes. The tests share no
 * state and need no database or network.
 */
#include <limits>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "services/sync/ServerChanges.h"
#include "services/sync/SyncColumnRules.h"
#include "services/sync/SyncTransport.h"

namespace {

// What each kind of column takes, at its bounds and just past them.
TEST(SyncColumnRulesTest, ValuesOutsideWhatTheirColumnMeansAreRefused)
{
    // Each row is one call of outOfRange. The rule depends on the column and not just on the type:
    // -5 is fine as a building's sort_order, while -1 is refused as an equipment quantity.
    const struct
    {
        const char* table;
        const char* column;
        QJsonValue value;
        // Upper limit handed to the check, empty when none is known: a grade of 1e308 is refused
        // against 20 but accepted without a limit.
        std::optional<double> maximum;
        bool refused;
    } cases[] = {
        { "students", "is_archived", 0, {}, false },
        { "students", "is_archived", true, {}, false },
        { "students", "is_archived", 2, {}, true },
        { "students", "is_archived", QJsonValue(std::numeric_limits<qint64>::min()), {}, true },
        { "student_enrollments", "has_pae", -1, {}, true },
        { "rooms", "offered_for_courses", 1, {}, false },
        { "teaching_schedule_slots", "day_of_week", 1, {}, false },
        { "teaching_schedule_slots", "day_of_week", 7, {}, false },
        { "teaching_schedule_slots", "day_of_week", 0, {}, true },
        { "teaching_schedule_slots", "day_of_week", 8, {}, true },
        { "students", "branch", 1, {}, false },
        { "students", "branch", 0, {}, true },
        { "students", "branch", QJsonValue(std::numeric_limits<qint64>::max()), {}, true },
        { "branches", "number", 2147483647, {}, false },
        { "branches", "number", 2147483648.0, {}, true },
        { "course_branches", "branch_id", -4, {}, true },
        { "courses", "ects", 0, {}, false },
        { "courses", "ects", -3, {}, true },
        { "equipment", "quantity", -1, {}, true },
        { "buildings", "sort_order", -5, {}, false },
        { "buildings", "sort_order", 9007199254740993.0, {}, false }, // a rank, not a count
        { "grades", "score", 0, 20.0, false },
        { "grades", "score", 20, 20.0, false },
        { "grades", "score", 20.5, 20.0, true },
        { "grades", "score", -0.5, 20.0, true },
        { "grades", "score", 1e308, 20.0, true },
        { "grades", "score", 1e308, {}, false }, // no known maximum: only its sign and finiteness
        { "jury_grades", "score", 12, 10.0, true },
        { "evaluations", "coefficient", 1.5, {}, false },
        { "evaluations", "max_score", -2, {}, false }, // the evaluation form allows it
        { "students", "last_name", 12345, {}, false }, // texts are not numbers' business
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        // outOfRange returns a value when it refuses and nothing when it accepts, so has_value()
        // is the verdict compared here.
        EXPECT_EQ(
            SyncColumnRules::outOfRange(QString::fromLatin1(c.table), QString::fromLatin1(c.column), c.value, c.maximum)
                .has_value(),
            c.refused);
    }
}

TEST(SyncColumnRulesTest, IdentifiersTextFormsAndNumberTexts)
{
    const QString uuid = QStringLiteral("0f8e5a60-4a36-4a4b-9d6c-3f1b2c7d8e9f");
    // Upper-case hexadecimal digits are accepted as well as lower-case ones.
    for (const QString& id : { uuid, uuid.toUpper(), QStringLiteral("00000000-0000-4000-8000-000000000001") }) {
        EXPECT_TRUE(SyncColumnRules::isIdentifier(id)) << id.toStdString();
    }
    // Only the schema's UUIDs: a prefixed one is another person's file name.
    for (const QString& id : { QStringLiteral("teacher_") + uuid,
             uuid + QStringLiteral("_"),
             QLatin1Char('{') + uuid + QLatin1Char('}'),
             QString(uuid).replace(8, 1, QLatin1Char('_')),
             QString(uuid).replace(0, 1, QLatin1Char('g')),
             QStringLiteral("s-good"),
             QStringLiteral("y1"),
             QString(36, QLatin1Char('a')),
             QStringLiteral("../.."),
             QString(),
             QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
             QStringLiteral("sub/dir"),
             QStringLiteral("a b"),
             QStringLiteral("é"),
             QString(65, QLatin1Char('a')),
             QString(5000, QLatin1Char('x')) }) {
        // Cut to 20 characters so that the 5000-character case does not flood a failure message.
        EXPECT_FALSE(SyncColumnRules::isIdentifier(id)) << id.left(20).toStdString();
    }
    // Names that end alike are covered along with whole names: "student_id" beside "id",
    // "internal_code" beside "code".
    for (const char* column : { "id",
             "student_id",
             "date",
             "created_at",
             "start_time",
             "inactive_since",
             "code",
             "internal_code",
             "email",
             "class_group",
             "color",
             "sheet_url" }) {
        EXPECT_TRUE(SyncColumnRules::hasTextForm(QString::fromLatin1(column))) << column;
    }
    // Free text, in which people may write anything, has no form to hold to.
    for (const char* column : { "last_name", "first_name", "name", "comment", "notes", "city", "label" }) {
        EXPECT_FALSE(SyncColumnRules::hasTextForm(QString::fromLatin1(column))) << column;
    }
    EXPECT_EQ(SyncColumnRules::numberText(12345), QStringLiteral("12345"));
    // The largest 64-bit integer must keep its last digit. Passing through a double, which holds
    // 53 significant bits, would round it to 9223372036854775808.
    EXPECT_EQ(SyncColumnRules::numberText(QJsonValue(std::numeric_limits<qint64>::max())),
        QStringLiteral("9223372036854775807"));
    EXPECT_EQ(SyncColumnRules::numberText(1.5), QStringLiteral("1.5"));
    // 0.1 has no exact binary value, so the text has to be the short form that reads back as the
    // same number, without the digits of the stored approximation.
    EXPECT_EQ(SyncColumnRules::numberText(0.1), QStringLiteral("0.1"));
}

// The lenient reader still leaves out what is not of its shape, and now says what; an
// empty array stands for an empty map and is no fault.
TEST(ServerChangesReaderTest, NamesTheSectionsItLeavesOut)
{
    // One fault for each level: "courses" is a text where rows are due, "grades" holds a null
    // beside a valid object, "deleted" is a non-empty array in place of a map, and "c2" is a text
    // where a link set is due.
    const QJsonObject json {
        { QStringLiteral("rows"),
            QJsonObject { { QStringLiteral("students"), QJsonArray { QJsonObject { { QStringLiteral("id"), "s1" } } } },
                { QStringLiteral("courses"), QStringLiteral("x") },
                { QStringLiteral("grades"), QJsonArray { QJsonObject {}, QJsonValue() } } } },
        { QStringLiteral("deleted"), QJsonArray { 1 } },
        { QStringLiteral("pivots"),
            QJsonObject { { QStringLiteral("course_branches"),
                              QJsonObject { { QStringLiteral("c1"), QJsonArray {} },
                                  { QStringLiteral("c2"), QStringLiteral("x") } } },
                { QStringLiteral("student_group"), QJsonArray {} } } },
    };
    const ServerChanges changes = ServerChanges::fromJson(json);
    // A table's rows stand or fall together: the null in "grades" drops the whole section,
    // including the object before it.
    EXPECT_EQ(changes.rows.keys(), QStringList { QStringLiteral("students") });
    EXPECT_TRUE(changes.deleted.isEmpty());
    // Link sets are dropped one parent at a time, so "c2" goes and "c1" stays. Its empty array is
    // kept as a key, which differs from a parent that is not mentioned.
    EXPECT_EQ(changes.pivots.value(QStringLiteral("course_branches")).keys(), QStringList { QStringLiteral("c1") });
    ASSERT_TRUE(changes.pivots.contains(QStringLiteral("student_group")));
    EXPECT_TRUE(changes.pivots.value(QStringLiteral("student_group")).isEmpty());
    // Sorted in a copy, so the test does not depend on the order in which the reader meets the
    // faults.
    QStringList unreadable = changes.unreadable;
    unreadable.sort();
    EXPECT_EQ(unreadable,
        (QStringList { QStringLiteral("deleted"),
            QStringLiteral("pivots › course_branches › c2"),
            QStringLiteral("rows › courses"),
            QStringLiteral("rows › grades") }));
    // Absent sections are not unreadable; a "changes" that is not an object is.
    EXPECT_TRUE(ServerChanges::fromJson({}).unreadable.isEmpty());
    EXPECT_TRUE(ServerChanges::member({}, QStringLiteral("changes")).unreadable.isEmpty());
    // The fault is named after the member that was asked for, since nothing inside it could be
    // read.
    EXPECT_EQ(ServerChanges::member({ { QStringLiteral("changes"), 3 } }, QStringLiteral("changes")).unreadable,
        QStringList { QStringLiteral("changes") });
    EXPECT_TRUE(ServerChanges::member({ { QStringLiteral("changes"), QJsonArray {} } }, QStringLiteral("changes"))
                    .unreadable.isEmpty());
    // Only an empty array can stand for an empty map; one element is enough to make it unreadable.
    EXPECT_EQ(ServerChanges::member({ { QStringLiteral("changes"), QJsonArray { 1 } } }, QStringLiteral("changes"))
                  .unreadable,
        QStringList { QStringLiteral("changes") });
}

// A request's deadline counts a reply's announced size at most as the largest reply
// taken: whatever a server announces, a request ends within a bounded time.
TEST(SyncTransportLimitsTest, TheDeadlineIsBoundedByTheLargestReply)
{
    const qint64 bound = SyncTransport::deadlineMs(60000, SyncTransport::largestReplyBytes);
    // The base time plus the time the largest reply takes at the slowest accepted rate. The
    // division comes first, so the transfer part counts whole seconds, then turned into
    // milliseconds.
    EXPECT_EQ(bound, 60000 + SyncTransport::largestReplyBytes / SyncTransport::slowBytesPerSecond * 1000);
    // Three hours is 10,800,000 ms; the product is computed in 64 bits.
    EXPECT_LT(bound, qint64(3) * 3600 * 1000);
    // The largest possible announcement must not overflow the arithmetic into a negative deadline.
    EXPECT_GE(SyncTransport::deadlineMs(60000, std::numeric_limits<qint64>::max()), 0);
    // A negative size adds nothing, and the base of 60000 ms remains.
    EXPECT_EQ(SyncTransport::deadlineMs(60000, -5), 60000);
}

} // namespace
