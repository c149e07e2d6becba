/*
 * Checks the schema migrations v49 to v54 at two levels. The first half compares the SQL text and
 * column lists returned by the statement builders, with no database involved. The second half runs
 * the real migrations on an in-memory database: a fixture stops at v48, the test seeds rows, then
 * migrates further and reads tables, sync_outbox and sync_state back. The shared concern is what
 * gets queued for sync. Schema rebuilds and seeding must not add outbox entries by accident,
 * private columns must not trigger any, and some migrations queue rows on purpose depending on who
 * the caller is. Exact seq numbers are compared, so the tests clear the outbox, or note its state,
 * just before the step they measure.
 */
#include <memory>

#include <gtest/gtest.h>

#include "support/OutboxEntry.h"

#include <QRegularExpression>

#include "db/Database.h"
#include "db/Migrator.h"
#include "db/Record.h"
#include "models/programme/BranchCatalog.h"
#include "platform/Settings.h"
#include "services/migrations/AlertEventsSchema.h"
#include "services/migrations/BranchSeed.h"
#include "services/migrations/GradeCommentsSchema.h"
#include "services/migrations/LevelGroupsSchema.h"
#include "services/migrations/Migrations.h"
#include "services/migrations/SessionConfirmSchema.h"
#include "services/sync/SyncOutboxTriggers.h"

namespace {

// Decodes as UTF-8 because labels and comments here contain accented letters, such as "Création";
// a Latin-1 conversion would turn each of those into two wrong characters.
QString text(const char* s)
{
    return QString::fromUtf8(s);
}

QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items) {
        out.append(text(i));
    }
    return out;
}

} // namespace

// ---- Statement builders -------------------------------------------------------------

TEST(AlertEventsSchemaTest, RebuildsTheTableWithFiveRulesThenItsTriggers)
{
    const QStringList columns
        = list({ "id", "student_id", "rule", "course_id", "action", "teacher_id", "at", "comment" });
    const QStringList s = AlertEventsSchema::v49Statements(columns);
    // Eight statements: create, copy, drop, rename, index, then the three that rowTable returns
    // for the sync triggers.
    ASSERT_EQ(s.size(), 8);
    EXPECT_EQ(s.at(0),
        text("CREATE TABLE alert_events_v49 (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
             "    rule TEXT NOT NULL CHECK (rule IN "
             "('absence_series','absences_repeated','notes','grades','absences_week')),\n"
             "    course_id TEXT REFERENCES courses(id) ON DELETE CASCADE,\n"
             "    action TEXT NOT NULL CHECK (action IN ('resolved','reopened')),\n"
             "    teacher_id TEXT REFERENCES teachers(id) ON DELETE SET NULL,\n"
             "    at TEXT NOT NULL,\n"
             "    comment TEXT\n"
             ")"));
    // The order matters. Rows are copied before the old table goes, and the rename needs the old
    // name to be free. SQLite drops a table's indexes and triggers along with it, so the index and
    // the triggers are created again afterwards, on the renamed table.
    EXPECT_EQ(s.mid(1, 4),
        list({ "INSERT INTO alert_events_v49 (id, student_id, rule, course_id, action, teacher_id, at, comment)\n"
               "SELECT id, student_id, rule, course_id, action, teacher_id, at, comment FROM alert_events",
            "DROP TABLE alert_events",
            "ALTER TABLE alert_events_v49 RENAME TO alert_events",
            "CREATE INDEX idx_alert_events_lookup ON alert_events(student_id, rule, course_id, at)" }));
    EXPECT_EQ(s.mid(5), SyncOutboxTriggers::rowTable(text("alert_events"), columns));
}

TEST(BranchSeedTest, TableIndexSixQuotedInsertsThenTriggers)
{
    const QStringList s = BranchSeed::v50Statements(BranchSeed::columns());
    // Table and unique index, six inserts at positions 2 to 7, then three triggers from position
    // 8. With the triggers last, the seeding inserts run before anything can queue them.
    ASSERT_EQ(s.size(), 2 + 6 + 3);
    EXPECT_EQ(s.at(1), text("CREATE UNIQUE INDEX idx_branches_number ON branches(number)"));
    // The apostrophe in the label is doubled, as an SQL string literal requires; the stored value
    // has a single one, which the v50 database test reads back.
    EXPECT_EQ(s.at(2),
        text("INSERT INTO branches (id, number, label, code, color, sort_order, archived_at) VALUES "
             "('00000000-0000-4000-8000-000000000001', 1, 'Création d''Intérieurs', 'CI', '#8C45D1', 1, NULL)"));
    EXPECT_EQ(s.at(7),
        text("INSERT INTO branches (id, number, label, code, color, sort_order, archived_at) VALUES "
             "('00000000-0000-4000-8000-000000000006', 6, 'Stylisme de l''Objet', 'SO', '#5E852E', 6, NULL)"));
    EXPECT_EQ(s.mid(8), SyncOutboxTriggers::rowTable(text("branches"), BranchSeed::columns()));
}

TEST(LevelGroupsSchemaTest, AdministratorAlsoQueuesTheSeededRows)
{
    const QStringList columns = LevelGroupsSchema::columns();
    // The seeding insert sits at position 2, ahead of the triggers at 3 to 5, so the triggers
    // never see the seeded rows. An administrator's list therefore ends with two more statements
    // that queue those rows explicitly and then bring the counter up to date.
    const QStringList admin = LevelGroupsSchema::v51Statements(columns, true);
    const QStringList other = LevelGroupsSchema::v51Statements(columns, false);

    ASSERT_EQ(other.size(), 6);
    EXPECT_EQ(other.at(0),
        text("CREATE TABLE year_level_groups (\n"
             "    id TEXT PRIMARY KEY NOT NULL,\n"
             "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
             "    branch INTEGER NOT NULL,\n"
             "    level TEXT NOT NULL CHECK (level IN ('BAC1', 'BAC2', 'BAC3')),\n"
             "    group_count INTEGER NOT NULL CHECK (group_count BETWEEN 1 AND 8)\n"
             ")"));
    EXPECT_TRUE(other.at(2).startsWith(text("INSERT INTO year_level_groups (id, year_id, branch, level, group_count)\n"
                                            "SELECT lower(hex(randomblob(4))) || '-' ||")));
    // Settings whose year or branch no longer exists are filtered out, so the new table gets no
    // row for them. The sort by year and branch fixes the insertion order.
    EXPECT_TRUE(other.at(2).endsWith(text("FROM year_branch_settings s\n"
                                          "WHERE s.year_id IN (SELECT id FROM academic_years) AND s.branch IN "
                                          "(SELECT number FROM branches)\n"
                                          "ORDER BY s.year_id, s.branch")));
    EXPECT_EQ(other.mid(3), SyncOutboxTriggers::rowTable(text("year_level_groups"), columns));

    ASSERT_EQ(admin.size(), 8);
    EXPECT_EQ(admin.mid(0, 6), other);
    EXPECT_TRUE(admin.at(6).startsWith(text("INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq)\n")));
    // Raises the stored counter to the highest queued seq and never lowers it: '3' with entries up
    // to 5 becomes 5, while an empty outbox gives 0 and leaves 3. The cast is needed because
    // SQLite ranks text above any integer, so an uncast text value would win whatever the numbers
    // were.
    EXPECT_EQ(admin.at(7),
        text("UPDATE sync_state\n"
             "SET value = MAX(CAST(value AS INTEGER), (SELECT COALESCE(MAX(seq), 0) FROM sync_outbox))\n"
             "WHERE key = 'outbox_seq'"));
}

// One call of pushedColumns: the table, the columns its update trigger is given beforehand, and
// the list expected back. Order counts, since the lists are compared as they stand.
struct PushedCase
{
    const char* table;
    QStringList before;
    QStringList expected;
};

class GradeCommentsPushedTest : public ::testing::TestWithParam<PushedCase>
{
};

TEST_P(GradeCommentsPushedTest, AddsNewColumnsAndLeavesLocalOnesOut)
{
    const PushedCase& c = GetParam();
    EXPECT_EQ(GradeCommentsSchema::pushedColumns(text(c.table), c.before), c.expected);
}

// The grades case loses graded_by. For evaluation_groups, comment is appended when missing but
// keeps its place when already there, and private_comment is removed. The students case holds the
// same two local names and comes back unchanged, which shows that the filter depends on the table
// and not on the column name alone.
INSTANTIATE_TEST_SUITE_P(Cases,
    GradeCommentsPushedTest,
    ::testing::Values(PushedCase { "grades",
                          list({ "id", "evaluation_id", "student_id", "score", "comment", "graded_at", "graded_by" }),
                          list({ "id", "evaluation_id", "student_id", "score", "comment", "graded_at" }) },
        PushedCase { "evaluation_groups", list({ "id", "evaluation_id" }), list({ "id", "evaluation_id", "comment" }) },
        PushedCase { "evaluation_groups",
            list({ "id", "comment", "evaluation_id", "private_comment" }),
            list({ "id", "comment", "evaluation_id" }) },
        PushedCase { "students",
            list({ "id", "private_comment", "graded_by" }),
            list({ "id", "private_comment", "graded_by" }) }));

TEST(GradeCommentsSchemaTest, V52AddsThreeColumnsThenRemakesBothUpdateTriggers)
{
    const QStringList grades = list({ "id", "score" });
    const QStringList groups = list({ "id", "comment" });
    const QStringList s = GradeCommentsSchema::v52Statements(grades, groups);
    // Three ALTERs, then a drop and a create for each of the two tables: 3 + 2 + 2 = 7.
    ASSERT_EQ(s.size(), 7);
    EXPECT_EQ(s.mid(0, 3),
        list({ "ALTER TABLE grades ADD COLUMN private_comment TEXT",
            "ALTER TABLE evaluation_groups ADD COLUMN comment TEXT",
            "ALTER TABLE evaluation_groups ADD COLUMN private_comment TEXT" }));
    EXPECT_EQ(s.at(3), text("DROP TRIGGER IF EXISTS sync_outbox_grades_upd"));
    // Position 1 in rowTable's result is the update trigger. Only that one is remade, because it
    // is the one that depends on the list of watched columns.
    EXPECT_EQ(s.at(4), SyncOutboxTriggers::rowTable(text("grades"), grades).at(1));
    EXPECT_EQ(s.at(5), text("DROP TRIGGER IF EXISTS sync_outbox_evaluation_groups_upd"));
    EXPECT_EQ(s.at(6), SyncOutboxTriggers::rowTable(text("evaluation_groups"), groups).at(1));
}

TEST(GradeCommentsSchemaTest, V53AddsTheNameAndRemakesTheGroupsTrigger)
{
    // private_comment is removed and name goes to the end. In the second call name is already
    // present, so it stays in place and is not added twice.
    EXPECT_EQ(GradeCommentsSchema::v53PushedColumns(list({ "id", "evaluation_id", "comment", "private_comment" })),
        list({ "id", "evaluation_id", "comment", "name" }));
    EXPECT_EQ(GradeCommentsSchema::v53PushedColumns(list({ "id", "name", "evaluation_id" })),
        list({ "id", "name", "evaluation_id" }));

    const QStringList pushed = list({ "id", "name" });
    EXPECT_EQ(GradeCommentsSchema::v53Statements(pushed),
        (QStringList { text("ALTER TABLE evaluation_groups ADD COLUMN name TEXT"),
            text("DROP TRIGGER IF EXISTS sync_outbox_evaluation_groups_upd"),
            SyncOutboxTriggers::rowTable(text("evaluation_groups"), pushed).at(1) }));
}

TEST(SessionConfirmSchemaTest, TriggerWatchesEveryColumnWithTheConfirmation)
{
    // is_confirmed is appended only when absent. Unlike v52 and v53, the v54 statements contain no
    // ALTER TABLE, as the column already exists in the v48 schema.
    EXPECT_EQ(SessionConfirmSchema::v54PushedColumns(list({ "id", "course_id", "date" })),
        list({ "id", "course_id", "date", "is_confirmed" }));
    EXPECT_EQ(SessionConfirmSchema::v54PushedColumns(list({ "id", "is_confirmed", "date" })),
        list({ "id", "is_confirmed", "date" }));
    const QStringList pushed = list({ "id", "is_confirmed" });
    EXPECT_EQ(SessionConfirmSchema::v54Statements(pushed),
        (QStringList { text("DROP TRIGGER IF EXISTS sync_outbox_attendance_sessions_upd"),
            SyncOutboxTriggers::rowTable(text("attendance_sessions"), pushed).at(1) }));
    // The record id is passed as the text "?", so the statement carries a bind parameter and can
    // be run once per session id.
    EXPECT_EQ(SessionConfirmSchema::enqueueSQL(),
        SyncOutboxTriggers::enqueue(text("attendance_sessions"), text("?"), text("upsert")));
}

namespace {

// What is known about the caller, plus the ids expected back. An empty optional means the value is
// unknown, which differs from false or from an empty string: an unknown admin flag sends
// everything, false applies the teacher's rights.
struct QueueCase
{
    const char* name;
    std::optional<bool> admin;
    std::optional<QString> teacher;
    std::optional<QString> permissions;
    QStringList expected;
};

// Spans the day used by the parameterised test, 2026-01-15, so the links of year y1 count as
// current unless they have ended themselves.
const YearSpan currentYear { text("y1"), text("2025-09-01"), text("2026-06-30") };

} // namespace

class QueuedSessionIdsTest : public ::testing::TestWithParam<QueueCase>
{
};

TEST_P(QueuedSessionIdsTest, CallerSendsOnlyWhatItMayWrite)
{
    // The sessions are given out of order (b, s-local, a), so the expected lists also check the
    // sorting. s-local belongs to C1, which T may write, so only the local id list can keep it
    // out.
    const QueueCase& c = GetParam();
    // Sessions a (course C2) and b (course C1); teacher T writes C1 only; s-local stays here.
    const QList<SessionConfirmSchema::ConfirmedSession> confirmed {
        { text("b"), text("C1") },
        { text("s-local"), text("C1") },
        { text("a"), text("C2") },
    };
    // The C2 link of U must give T nothing. T's own C2 link ended on 2025-10-01, before the day
    // passed in, so only the C1 link is left for T.
    const QList<TeamLink> links {
        { text("C1"), text("T"), text("y1"), TeacherRole::Suppleant, std::nullopt, std::nullopt },
        { text("C2"), text("U"), text("y1"), TeacherRole::Titulaire, std::nullopt, std::nullopt },
        { text("C2"), text("T"), text("y1"), TeacherRole::Titulaire, std::nullopt, text("2025-10-01") },
    };
    EXPECT_EQ(SessionConfirmSchema::queuedSessionIds(confirmed,
                  { text("s-local") },
                  c.admin,
                  c.teacher,
                  c.permissions,
                  links,
                  { currentYear },
                  {},
                  text("2026-01-15")),
        c.expected)
        << c.name;
}

// The permissions text is either "all" or an integer whose bit of value 2 must be set: 6 is 4 + 2
// and passes, 5 is 4 + 1 and does not. A leading plus sign is accepted; a leading blank, letters
// or a number too large to hold count as no permission. Even "all" yields only b, because a caller
// who is not an administrator also needs a current link to the course.
INSTANTIATE_TEST_SUITE_P(Cases,
    QueuedSessionIdsTest,
    ::testing::Values(QueueCase { "admin unknown", std::nullopt, std::nullopt, std::nullopt, list({ "a", "b" }) },
        QueueCase { "admin", true, std::nullopt, std::nullopt, list({ "a", "b" }) },
        QueueCase { "bit 2 set", false, text("T"), text("6"), list({ "b" }) },
        QueueCase { "signed", false, text("T"), text("+2"), list({ "b" }) },
        QueueCase { "all", false, text("T"), text("all"), list({ "b" }) },
        QueueCase { "bit 2 clear", false, text("T"), text("5"), {} },
        QueueCase { "leading blank", false, text("T"), text(" 6"), {} },
        QueueCase { "not a number", false, text("T"), text("x"), {} },
        QueueCase { "too large", false, text("T"), text("99999999999999999999999"), {} },
        QueueCase { "no permissions", false, text("T"), std::nullopt, {} },
        QueueCase { "empty teacher", false, text(""), text("all"), {} },
        QueueCase { "no teacher", false, std::nullopt, text("all"), {} },
        QueueCase { "teacher of no course", false, text("V"), text("all"), {} }));

// A plain TEST may reuse the fixture's name here because the parameterised suite is registered
// with the prefix "Cases/", so the two do not clash. With the admin flag unknown, both ids come
// back although no links or years are supplied.
TEST(QueuedSessionIdsTest, UnknownAdminSortsTheSessionIds)
{
    const QStringList ids
        = SessionConfirmSchema::queuedSessionIds({ { text("s2"), text("c") }, { text("s1"), text("c") } },
            {},
            std::nullopt,
            {},
            {},
            {},
            {},
            {},
            text("2026-01-01"));
    EXPECT_EQ(ids, list({ "s1", "s2" }));
}

// ---- Migrations on a database ---------------------------------------------------------

namespace {

using Entry = OutboxEntry;

// A file brought to "v48" by the real migrations, seeded, then taken further.
class MigrationsV49ToV54Test : public ::testing::Test
{
protected:
    // Each test gets its own in-memory database. The day is fixed at 2026-01-15 so that results
    // depending on teacher link dates do not change with the real clock.
    void SetUp() override
    {
        m_db = std::make_unique<Database>(QStringLiteral(":memory:"));
        MigrationContext context;
        context.settings = &m_settings;
        context.today = []() { return QStringLiteral("2026-01-15"); };
        m_migrator = Migrations::all(context);
        m_migrator.migrate(db(), QStringLiteral("v48"));
    }

    // Continues from wherever the database stands, so a test can seed at v48, go to v53, clear the
    // outbox and then measure v54 alone.
    void migrateTo(const char* identifier) { m_migrator.migrate(db(), QString::fromLatin1(identifier)); }
    // With no identifier the run goes to the end of the list, v54 included.
    void migrateAll() { m_migrator.migrate(db()); }

    Database& db() { return *m_db; }
    void sql(const char* statement) { db().execute(text(statement)); }
    qint64 count(const char* query) { return db().fetchValue(text(query)).toLongLong(); }

    // Reads the queue in seq order, so comparing the result with a literal list checks the
    // content, the order and the numbering together.
    QList<Entry> outbox()
    {
        QList<Entry> out;
        for (const Row& r :
            db().fetchAll(QStringLiteral("SELECT entity, record_id, op, seq FROM sync_outbox ORDER BY seq"))) {
            out.append({ r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toLongLong() });
        }
        return out;
    }

    qint64 outboxSeq() { return count("SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq'"); }

    // Resets the counter as well as the rows. Deleting the rows alone would let numbering carry on
    // from the old value, and the tests that expect the next entry to have seq 1 would fail.
    void clearOutbox()
    {
        sql("DELETE FROM sync_outbox");
        sql("UPDATE sync_state SET value = '0' WHERE key = 'outbox_seq'");
    }

    // Minimal rows for the tests to refer to, with the year inserted before the period and courses
    // that point at it. Period p1 covers the injected day. Tests that check the outbox clear it or
    // note its state after calling this, so that entries from the seeding are not mistaken for the
    // migration's.
    void seedSchool()
    {
        sql("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)");
        sql("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date)"
            " VALUES ('p1', 'y1', 'Q1', 'Q1', '2025-09-01', '2026-01-31')");
        sql("INSERT INTO teachers (id, first_name, last_name) VALUES ('t1', 'Anne', 'Lefort')");
        sql("INSERT INTO teachers (id, first_name, last_name) VALUES ('t2', 'Paul', 'Ost')");
        sql("INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')");
        sql("INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c2', 'y1', 'Dessin', 'DES1')");
        sql("INSERT INTO students (id, internal_code, last_name, first_name, created_at)"
            " VALUES ('s1', 'DUPL01', 'Dupont', 'Léa', '2025-09-01T08:00:00Z')");
    }

    // Members are destroyed in reverse order: the database goes first, then the migrator, and last
    // the settings whose address was given to the migrations.
    Settings m_settings;
    Migrator m_migrator;
    std::unique_ptr<Database> m_db;
};

} // namespace

TEST_F(MigrationsV49ToV54Test, V49KeepsTheEventsAndAcceptsTheWeeklyRule)
{
    seedSchool();
    // Between them the three events have course, teacher and comment both set and NULL, so a copy
    // that mixed up columns or lost a NULL would show.
    sql("INSERT INTO alert_events (id, student_id, rule, course_id, action, teacher_id, at, comment) VALUES"
        " ('e1', 's1', 'notes', NULL, 'resolved', 't1', '2025-10-01T08:00:00Z', 'vu'),"
        " ('e2', 's1', 'absence_series', 'c1', 'reopened', NULL, '2025-10-02T08:00:00Z', NULL),"
        " ('e3', 's1', 'grades', 'c2', 'resolved', 't2', '2025-10-03T08:00:00Z', 'ok')");
    const QList<Row> before = db().fetchAll(text("SELECT * FROM alert_events ORDER BY id"));
    // Cleared before the migration, so an empty outbox afterwards proves that the table rebuild
    // queued none of the copied rows.
    clearOutbox();

    migrateTo("v49");

    const QList<Row> after = db().fetchAll(text("SELECT * FROM alert_events ORDER BY id"));
    ASSERT_EQ(after.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(after.at(i).values(), before.at(i).values());
    }
    EXPECT_TRUE(outbox().isEmpty());
    // Proves two things at once: the new rule passes the CHECK, and the insert trigger exists
    // again on the rebuilt table, as the entry with seq 1 shows.
    sql("INSERT INTO alert_events (id, student_id, rule, action, at) VALUES ('e4', 's1', 'absences_week', 'resolved', "
        "'x')");
    EXPECT_EQ(outbox(), (QList<Entry> { { "alert_events", "e4", "upsert", 1 } }));
    // The rebuilt table must still refuse an unknown rule; widening the CHECK is not the same as
    // losing it.
    EXPECT_THROW(sql("INSERT INTO alert_events (id, student_id, rule, action, at) VALUES ('e5', 's1', 'other', "
                     "'resolved', 'x')"),
        DatabaseError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_alert_events_lookup'"), 1);
}

TEST_F(MigrationsV49ToV54Test, V50SeedsTheSixOptionsWithoutQueuingThem)
{
    seedSchool();
    const QList<Entry> before = outbox();

    migrateTo("v50");

    EXPECT_EQ(outbox(), before);
    EXPECT_EQ(db().fetchStrings(text("SELECT code FROM branches ORDER BY sort_order")),
        list({ "CI", "GR", "PH", "PB", "SV", "SO" }));
    EXPECT_EQ(
        db().fetchValue(text("SELECT label FROM branches WHERE number = 1")).toString(), text("Création d'Intérieurs"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM branches WHERE archived_at IS NULL"), 6);
    // The seeded rows are the catalogue's built-in options, field for field.
    EXPECT_EQ(BranchInfo::schema().encodedColumnNames(), BranchSeed::columns());
    // Ordering by rowid gives the insertion order, so the seeded rows must match the catalogue in
    // sequence as well as in content.
    EXPECT_EQ(Records::fetchAll<BranchInfo>(db(), text("SELECT * FROM branches ORDER BY rowid")),
        BranchCatalog::launchValues());
    EXPECT_THROW(sql("INSERT INTO branches (id, number, label, code, color, sort_order)"
                     " VALUES ('x', 3, 'Autre', 'CI', '#000000', 7)"),
        DatabaseError);
}

TEST_F(MigrationsV49ToV54Test, V51SeedsBac1CountsAndQueuesThemForAnAdministrator)
{
    seedSchool();
    // Branch 1 is split and gets two BAC1 groups, branch 2 is not and gets one. Branch 9 has no
    // row in branches, so it is skipped and two rows remain.
    sql("INSERT INTO year_branch_settings (year_id, branch, bac1_split) VALUES ('y1', 1, 1), ('y1', 2, 0), ('y1', 9, "
        "1)");
    // Noted rather than reset: the two new entries must continue from the existing counter, as seq
    // + 1 and seq + 2.
    const qint64 seq = outboxSeq();

    migrateTo("v51");

    const QList<Row> rows
        = db().fetchAll(text("SELECT id, year_id, branch, level, group_count FROM year_level_groups ORDER BY branch"));
    ASSERT_EQ(rows.size(), 2);
    // The first value is a random id, so it is left out here and checked by pattern instead.
    EXPECT_EQ(rows.at(0).values().mid(1), (QVariantList { "y1", qint64(1), "BAC1", qint64(2) }));
    EXPECT_EQ(rows.at(1).values().mid(1), (QVariantList { "y1", qint64(2), "BAC1", qint64(1) }));
    // Shape of a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
    // The id is put together in SQL from random bytes, so only its form can be tested.
    const QRegularExpression uuid(text("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
    EXPECT_TRUE(uuid.match(rows.at(0).at(0).toString()).hasMatch()) << rows.at(0).at(0).toString().toStdString();

    // Only the last two entries are taken, since the outbox was not cleared after seeding.
    const QList<Entry> queued = outbox().mid(outbox().size() - 2);
    EXPECT_EQ(queued,
        (QList<Entry> { { "year_level_groups", rows.at(0).at(0).toString(), "upsert", seq + 1 },
            { "year_level_groups", rows.at(1).at(0).toString(), "upsert", seq + 2 } }));
    EXPECT_EQ(outboxSeq(), seq + 2);
}

TEST_F(MigrationsV49ToV54Test, V51QueuesNothingForACallerWhoIsNotAdministrator)
{
    seedSchool();
    sql("INSERT INTO year_branch_settings (year_id, branch, bac1_split) VALUES ('y1', 1, 1)");
    // An explicit '0' is what stops the queuing; the previous test sets no such key and its rows
    // are queued.
    sql("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_is_admin', '0')");
    clearOutbox();

    migrateTo("v51");

    EXPECT_EQ(count("SELECT COUNT(*) FROM year_level_groups"), 1);
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(outboxSeq(), 0);
    // The group count must stay between 1 and 8, so 9 breaks the table's CHECK.
    EXPECT_THROW(sql("UPDATE year_level_groups SET group_count = 9"), DatabaseError);
}

TEST_F(MigrationsV49ToV54Test, V52AndV53KeepPrivateCommentsOffTheOutbox)
{
    seedSchool();
    sql("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES ('ev1', 'c1', 'Test', 'formal')");
    sql("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at)"
        " VALUES ('g1', 'ev1', 's1', 14, '2025-10-01T08:00:00Z')");
    sql("INSERT INTO evaluation_groups (id, evaluation_id) VALUES ('gr1', 'ev1')");
    migrateTo("v53");
    clearOutbox();

    // Neither private_comment nor graded_by is among the watched columns, so these updates must
    // leave the outbox empty.
    sql("UPDATE grades SET private_comment = 'entre nous', graded_by = 't1'");
    sql("UPDATE evaluation_groups SET private_comment = 'entre nous'");
    EXPECT_TRUE(outbox().isEmpty());

    // Three updates leave two entries. The name change queues gr1 with seq 1, the grade takes 2,
    // and the group comment queues gr1 again with 3, replacing its earlier entry. The outbox holds
    // one row per record, carrying the latest seq.
    sql("UPDATE evaluation_groups SET name = 'Groupe A'");
    sql("UPDATE grades SET comment = 'Bien'");
    sql("UPDATE evaluation_groups SET comment = 'Soigné'");
    EXPECT_EQ(
        outbox(), (QList<Entry> { { "grades", "g1", "upsert", 2 }, { "evaluation_groups", "gr1", "upsert", 3 } }));
}

TEST_F(MigrationsV49ToV54Test, V54WithoutConfirmedSessionsOnlyRemakesTheTrigger)
{
    seedSchool();
    sql("INSERT INTO attendance_sessions (id, course_id, date, label) VALUES ('a1', 'c1', '2026-01-10', 'Cours')");
    migrateTo("v53");
    clearOutbox();

    migrateAll();

    EXPECT_TRUE(outbox().isEmpty());
    // An empty outbox would look the same if v54 had not run, so its recorded identifier is
    // checked too.
    EXPECT_TRUE(Migrator::recordedIdentifiers(db()).contains(text("v54")));
    // Changing is_confirmed alone must queue the session, which shows that the remade trigger
    // watches that column.
    sql("UPDATE attendance_sessions SET is_confirmed = 1");
    EXPECT_EQ(outbox(), (QList<Entry> { { "attendance_sessions", "a1", "upsert", 1 } }));
}

TEST_F(MigrationsV49ToV54Test, V54QueuesConfirmedSessionsOfAnAdministratorInIdOrder)
{
    seedSchool();
    // a3 is inserted before a1, so the expected order can only come from sorting by id; a2 is not
    // confirmed and stays out.
    sql("INSERT INTO attendance_sessions (id, course_id, date, label, is_confirmed) VALUES"
        " ('a3', 'c2', '2026-01-10', 'Cours', 1), ('a1', 'c1', '2026-01-10', 'Cours', 1),"
        " ('a2', 'c1', '2026-01-11', 'Cours', 0)");
    migrateTo("v53");
    clearOutbox();

    migrateAll();

    EXPECT_EQ(outbox(),
        (QList<Entry> { { "attendance_sessions", "a1", "upsert", 1 }, { "attendance_sessions", "a3", "upsert", 2 } }));
    EXPECT_EQ(outboxSeq(), 2);
    // A pull-in-progress flag left on would outlast the migration, so it must read 0 at the end.
    EXPECT_EQ(db().fetchValue(text("SELECT value FROM sync_state WHERE key = 'applying_pull'")).toString(), text("0"));
}

TEST_F(MigrationsV49ToV54Test, V54QueuesOnlyTheTeachersOwnCoursesOnTheInjectedDay)
{
    seedSchool();
    // Today (2026-01-15) t1 writes c1; t1's link to c2 ended the day before.
    sql("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES ('c1', 't1', 'y1', 'titulaire')");
    sql("INSERT INTO course_teachers (course_id, teacher_id, year_id, role, end_date)"
        " VALUES ('c2', 't1', 'y1', 'suppleant', '2026-01-14')");
    sql("INSERT INTO attendance_sessions (id, course_id, date, label, is_confirmed) VALUES"
        " ('a1', 'c1', '2026-01-10', 'Cours', 1), ('a2', 'c2', '2026-01-10', 'Cours', 1)");
    // The migration reads the caller's identity from these sync_state keys. Permission 2 has the
    // required bit, which leaves the course link as the only thing separating a1 from a2.
    sql("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('caller_is_admin', '0'),"
        " ('caller_teacher_id', 't1'), ('caller_permissions', '2')");
    migrateTo("v53");
    clearOutbox();

    migrateAll();

    EXPECT_EQ(outbox(), (QList<Entry> { { "attendance_sessions", "a1", "upsert", 1 } }));
}

TEST_F(MigrationsV49ToV54Test, V54LeavesSessionsKeptOnThisComputerOut)
{
    seedSchool();
    sql("INSERT INTO attendance_sessions (id, course_id, date, label, is_confirmed) VALUES"
        " ('a1', 'c1', '2026-01-10', 'Cours', 1), ('a2', 'c2', '2026-01-10', 'Cours', 1)");
    // The course is marked local, not the session. a2 is confirmed just like a1, and is left out
    // only because it belongs to c2.
    sql("INSERT INTO local_only (entity, record_id) VALUES ('courses', 'c2')");
    migrateTo("v53");
    clearOutbox();

    migrateAll();

    EXPECT_EQ(outbox(), (QList<Entry> { { "attendance_sessions", "a1", "upsert", 1 } }));
}
