/*
 * Checks the order in which pending changes are pushed and the columns a push carries. The
 * ordering tests pass a short list through SyncTables::pushOrder and compare the flattened
 * strings, so one expectation covers operation, table and sequence together. The other tests read
 * the table list by position or through find, which answers null for a table it does not hold.
 */
#include <gtest/gtest.h>

#include "services/sync/SyncTables.h"

namespace {

struct Item
{
    QString entity;
    QString op;
    qint64 seq;
};

QStringList ordered(const QList<Item>& items)
{
    // Only the exact text "delete" counts as a deletion; another operation, such as "whatever"
    // below, is ordered like an upsert.
    const QList<Item> out = SyncTables::pushOrder(
        items,
        [](const Item& i) { return i.entity; },
        [](const Item& i) { return i.op == QLatin1String("delete"); },
        [](const Item& i) { return i.seq; });
    QStringList names;
    for (const Item& i : out) {
        names.append(QStringLiteral("%1 %2 %3").arg(i.op, i.entity).arg(i.seq));
    }
    return names;
}

TEST(SyncTablesTest, EveryTableComesAfterTheTablesItReferences)
{
    const QList<SyncTable>& all = SyncTables::all();
    ASSERT_EQ(all.size(), 30);
    EXPECT_EQ(all.first().name, QStringLiteral("branches"));
    EXPECT_EQ(all.last().name, QStringLiteral("evaluation_group_members"));
    auto rank = [&](const char* name) {
        for (int i = 0; i < all.size(); ++i) {
            if (all.at(i).name == QLatin1String(name)) {
                return i;
            }
        }
        return -1;
    };
    const std::pair<const char*, const char*> childParent[] = {
        { "academic_periods", "academic_years" },
        { "courses", "rooms" },
        { "course_teachers", "teachers" },
        { "course_prerequisites", "teaching_units" },
        { "attendance_records", "students" },
        { "evaluations", "jury_sessions" },
        { "grades", "evaluations" },
        { "evaluation_group_members", "evaluation_groups" },
        { "alert_events", "courses" },
        { "student_group", "groups" },
    };
    for (const auto& [child, parent] : childParent) {
        SCOPED_TRACE(child);
        EXPECT_GT(rank(child), rank(parent));
        // A missing parent has rank -1, which a listed child would beat, so the comparison above
        // proves nothing without this check.
        EXPECT_GE(rank(parent), 0);
    }
    EXPECT_EQ(
        SyncTables::find(QStringLiteral("student_group"))->importRule, SyncImport::pivot(QStringLiteral("group_id")));
    // Pivots on different columns must differ, or the equality above would not check the column.
    EXPECT_NE(SyncImport::pivot(QStringLiteral("group_id")), SyncImport::pivot(QStringLiteral("course_id")));
    EXPECT_EQ(SyncTables::find(QStringLiteral("attendance_sessions"))->neverLowered, QSet<QString> { "is_confirmed" });
    EXPECT_EQ(SyncTables::find(QStringLiteral("reports")), nullptr);
}

TEST(SyncTablesTest, DeletionsGoFirstChildrenBeforeParents)
{
    // Deletions run against the table order, grades 4 before evaluations 2; upserts follow it, so
    // evaluations 3 precedes grades 1 despite its higher number.
    EXPECT_EQ(ordered({ { "grades", "upsert", 1 },
                  { "evaluations", "delete", 2 },
                  { "evaluations", "upsert", 3 },
                  { "grades", "delete", 4 } }),
        QStringList({ "delete grades 4", "delete evaluations 2", "upsert evaluations 3", "upsert grades 1" }));
    // Within one table the sequence decides: 5 goes before 9 although it was given second.
    EXPECT_EQ(
        ordered({ { "students", "delete", 9 }, { "students", "delete", 5 }, { "attendance_records", "delete", 7 } }),
        QStringList({ "delete attendance_records 7", "delete students 5", "delete students 9" }));
}

TEST(SyncTablesTest, UnlistedTablesComeLastInSequenceOrder)
{
    // Among unlisted tables deletions get no precedence: upsert 1 stays ahead of delete 3.
    EXPECT_EQ(ordered({ { "reports", "delete", 3 }, { "reports", "upsert", 1 }, { "courses", "whatever", 8 } }),
        QStringList({ "whatever courses 8", "upsert reports 1", "delete reports 3" }));
    EXPECT_TRUE(ordered({}).isEmpty());
}

TEST(SyncTablesTest, PushedColumnsLeaveOutTheLocalOnes)
{
    const SyncTable* teachers = SyncTables::find(QStringLiteral("teachers"));
    ASSERT_NE(teachers, nullptr);
    EXPECT_EQ(
        teachers->pushedColumns(
            { "id", "first_name", "last_name", "email", "photo", "photo_hash", "photo_local_hash", "inactive_since" }),
        QStringList({ "id", "first_name", "last_name", "email", "photo_hash", "inactive_since" }));
    // The repeated "id" shows that columns are filtered in place, neither sorted nor made unique.
    const QStringList columns { "id", "name", "id" };
    EXPECT_EQ(SyncTables::find(QStringLiteral("rooms"))->pushedColumns(columns), columns);
    EXPECT_TRUE(teachers->pushedColumns({}).isEmpty());
}

} // namespace
