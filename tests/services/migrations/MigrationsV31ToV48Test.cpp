/*
 * Runs v31 to v48 on in-memory databases and checks what they do to the school tables and to the
 * synchronisation tables: the outbox, the triggers that fill it and the keys of sync_state. A
 * typical case migrates to the version before the one under test, inserts rows, empties the
 * outbox, then migrates or updates a row and compares outbox() and state() with the expected
 * values. Emptying comes first because the inserts themselves go through the triggers and leave
 * entries. Cases held in a table replace the database on each round but keep the runner, since the
 * list of applied migrations is stored in the database.
 */
#include <gtest/gtest.h>

#include "support/OutboxEntry.h"

#include <memory>

#include "db/Database.h"
#include "db/Migrator.h"
#include "platform/Settings.h"
#include "services/migrations/Migrations.h"

namespace {

using Entry = OutboxEntry;

// A database brought up to a chosen migration by the real migrations.
class MigrationsV31ToV48Test : public ::testing::Test
{
protected:
    // Registers the migrations and applies none; each test chooses its own starting version.
    void SetUp() override
    {
        m_db = std::make_unique<Database>(QStringLiteral(":memory:"));
        MigrationContext context;
        context.settings = &m_settings;
        // A fixed day, so that no result can depend on when the tests are run.
        context.today = []() { return QStringLiteral("2026-09-14"); };
        // The count is held inside the lambda, which has to be mutable to change it; a copy of the
        // lambda counts on by itself.
        context.newIdentifier = [n = 0]() mutable {
            return QStringLiteral("00000000-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0'));
        };
        // Both groups are needed, in this order: v31 and its successors work on the tables that
        // the first thirty create.
        Migrations::registerV1ToV30(m_migrator, context);
        Migrations::registerV31ToV48(m_migrator, context);
    }

    void migrateTo(const char* identifier) { m_migrator.migrate(db(), QString::fromLatin1(identifier)); }
    // Without an identifier the runner goes to the last registered migration, here v48.
    void migrateAll() { m_migrator.migrate(db()); }

    Database& db() { return *m_db; }
    // Decoded as UTF-8 because the seed contains accented names; the other helpers take plain
    // ASCII identifiers, for which Latin-1 is enough.
    void sql(const char* text) { db().execute(QString::fromUtf8(text)); }

    QList<Entry> outbox()
    {
        // Sorted by seq, so comparing the whole list also checks the order in which the changes
        // were queued.
        QList<Entry> out;
        for (const Row& r :
            db().fetchAll(QStringLiteral("SELECT entity, record_id, op, seq FROM sync_outbox ORDER BY seq"))) {
            out.append({ r.at(0).toString(), r.at(1).toString(), r.at(2).toString(), r.at(3).toLongLong() });
        }
        return out;
    }

    // Values in sync_state are text, so callers compare with strings such as "0" and not with
    // numbers.
    QVariant state(const char* key)
    {
        return db().fetchValue(
            QStringLiteral("SELECT value FROM sync_state WHERE key = ?"), { QString::fromLatin1(key) });
    }

    // Takes a LIKE pattern, in which an underscore stands for any single character and the percent
    // sign for any rest.
    QStringList triggers(const char* like)
    {
        return db().fetchStrings(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE ? ORDER BY name"),
            { QString::fromLatin1(like) });
    }

    // A year, a teacher, a course, a student with an enrolment, an evaluation with a
    // grade and an attendance session, in the tables as they stand from "v32" on.
    void seedSchool()
    {
        // Rows are inserted parents first because foreign keys are enforced: the year before the
        // course, the course and the student before the evaluation and its grade.
        sql("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)");
        sql("INSERT INTO teachers (id, first_name, last_name) VALUES ('t1', 'Anne', 'Lefort')");
        sql("INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')");
        sql("INSERT INTO students (id, internal_code, last_name, first_name, created_at)"
            " VALUES ('s1', 'DUPL01', 'Dupont', 'Léa', '2025-09-01T08:00:00Z')");
        sql("INSERT INTO student_enrollments (id, student_id, year_id) VALUES ('e1', 's1', 'y1')");
        sql("INSERT INTO student_notes (id, student_id, content, created_at)"
            " VALUES ('n1', 's1', 'Bien', '2025-09-02T08:00:00Z')");
        sql("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES ('ev1', 'c1', 'Test', 'formal')");
        sql("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at)"
            " VALUES ('g1', 'ev1', 's1', 14, '2025-10-01T08:00:00Z')");
        sql("INSERT INTO attendance_sessions (id, course_id, date, label) VALUES ('a1', 'c1', '2025-10-01', 'Cours')");
    }

    // The migration context keeps a pointer to this object, so it is declared before the runner
    // and destroyed after it.
    Settings m_settings;
    Migrator m_migrator;
    // Held by pointer so that a test can put a new empty database in its place; each ":memory:"
    // connection is a separate database.
    std::unique_ptr<Database> m_db;
};

TEST_F(MigrationsV31ToV48Test, NewFileEndsWithAnEmptyOutboxAndEveryTriggerInPlace)
{
    migrateAll();

    // Skips the first thirty identifiers, at indexes 0 to 29, so the comparison starts at v31.
    EXPECT_EQ(Migrator::recordedIdentifiers(db()).mid(30),
        QStringList({ "v31",
            "v32",
            "v33",
            "v34",
            "v35",
            "v36",
            "v37",
            "v38",
            "v39",
            "v40",
            "v41",
            "v42",
            "v43",
            "v44",
            "v45",
            "v46",
            "v47",
            "v48" }));
    EXPECT_EQ(state("applying_pull"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(state("outbox_seq"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(state("full_next"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(state("portraits_reconcile"), QVariant(QStringLiteral("1")));
    // Migrations change tables that have triggers, yet a new file must not begin with changes
    // waiting to be sent.
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_TRUE(db().tableExists(QStringLiteral("local_only")));
    EXPECT_FALSE(db().tableExists(QStringLiteral("sync_tombstones")));
    EXPECT_FALSE(db().tableExists(QStringLiteral("app_settings")));
    // A trigger that still wrote to the dropped sync_tombstones table would make the deletion that
    // fires it fail.
    EXPECT_TRUE(triggers("sync_tombstone_%").isEmpty());
    // 23 row tables, four link tables and the alert events, three triggers each.
    EXPECT_EQ(triggers("sync_outbox_%").size(), 28 * 3);
    EXPECT_EQ(db().columns(QStringLiteral("course_teachers")),
        QStringList({ "course_id", "teacher_id", "year_id", "role", "start_date", "end_date" }));
    const QStringList courseColumns = db().columns(QStringLiteral("courses"));
    // The new name must replace year_id, not stand beside it, so both are checked.
    EXPECT_TRUE(courseColumns.contains(QStringLiteral("created_in_year_id")));
    EXPECT_FALSE(courseColumns.contains(QStringLiteral("year_id")));
    EXPECT_FALSE(courseColumns.contains(QStringLiteral("is_global")));
    EXPECT_EQ(courseColumns.last(), QStringLiteral("room_id"));
}

TEST_F(MigrationsV31ToV48Test, RenamedCourseYearKeepsItsValue)
{
    // Stops at v31 because the insert below needs the old column name, which v32 takes away.
    migrateTo("v31");
    sql("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)");
    sql("INSERT INTO courses (id, year_id, name, code, is_global) VALUES ('c1', 'y1', 'Chimie', 'CHI1', 1)");

    migrateTo("v32");

    EXPECT_EQ(db().fetchValue(QStringLiteral("SELECT created_in_year_id FROM courses WHERE id = 'c1'")),
        QVariant(QStringLiteral("y1")));
}

TEST_F(MigrationsV31ToV48Test, DeletionLogBecomesDeleteEntriesOfTheOutbox)
{
    migrateTo("v41");
    // The quoted form of the log trigger records a deletion.
    sql("INSERT INTO buildings (id, code, name, created_at) VALUES ('b1', 'A', 'Bloc A', '2025-09-01T08:00:00Z')");
    sql("DELETE FROM buildings WHERE id = 'b1'");
    // So does the bare form.
    sql("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)");
    sql("INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')");
    // The course is its own prerequisite, which spares a second course; just the deletion of the
    // row matters here.
    sql("INSERT INTO course_prerequisites (id, course_id, prereq_course_id) VALUES ('p1', 'c1', 'c1')");
    sql("DELETE FROM course_prerequisites WHERE id = 'p1'");
    // Ids 5 and 9 leave gaps after the two logged deletions, which got 1 and 2, to show that the
    // numbers are carried over and not counted again.
    sql("INSERT INTO sync_tombstones (id, entity, record_id, deleted_at) VALUES (5, 'grades', 'g', '2025-01-01')");
    sql("INSERT INTO sync_tombstones (id, entity, record_id, deleted_at) VALUES (9, 'courses', 'c', '2025-01-02')");

    migrateTo("v42");

    EXPECT_EQ(outbox(),
        (QList<Entry> { { "buildings", "b1", "delete", 1 },
            { "course_prerequisites", "p1", "delete", 2 },
            { "grades", "g", "delete", 5 },
            { "courses", "c", "delete", 9 } }));
    // The counter takes the highest number carried over, 9, and not the number of entries, 4;
    // otherwise later entries would reuse numbers already in the outbox.
    EXPECT_EQ(state("outbox_seq"), QVariant(QStringLiteral("9")));
    EXPECT_FALSE(db().tableExists(QStringLiteral("sync_tombstones")));
    EXPECT_TRUE(triggers("sync_tombstone_%").isEmpty());
}

TEST_F(MigrationsV31ToV48Test, EnrolmentOutcomeReachesTheOutboxOnlyFromV44)
{
    migrateTo("v42");
    seedSchool();
    sql("DELETE FROM sync_outbox");

    // At v42 neither column is watched: the outcome joins the outbox with v44, and the photo path
    // stays out.
    sql("UPDATE student_enrollments SET outcome = 'admis' WHERE id = 'e1'");
    sql("UPDATE teachers SET photo = 'photos/t1.jpg' WHERE id = 't1'");
    EXPECT_TRUE(outbox().isEmpty());

    // Keeps v44 from queueing this enrolment, which already has an outcome, so that the single
    // entry found below can come only from the update.
    sql("INSERT INTO sync_state (key, value) VALUES ('caller_is_admin', '0')");
    migrateTo("v44");
    // Uses another value than the stored 'admis', so the row really changes.
    sql("UPDATE student_enrollments SET outcome = 'ajourne' WHERE id = 'e1'");
    ASSERT_EQ(outbox().size(), 1);
    EXPECT_EQ(outbox().first().entity, QStringLiteral("student_enrollments"));
    EXPECT_EQ(outbox().first().recordId, QStringLiteral("e1"));
}

TEST_F(MigrationsV31ToV48Test, V44QueuesDecidedEnrolmentsUnlessTheCallerIsNoAdministrator)
{
    struct Case
    {
        const char* name;
        const char* callerIsAdmin; // nullptr: no row
        bool queued;
    };
    // Only a stored '0' holds the enrolments back. A missing row and a NULL are treated like an
    // administrator, so a test for "equals 1" in the migration would fail the second and third
    // cases.
    const Case cases[] = {
        { "not an administrator", "'0'", false },
        { "no caller row", nullptr, true },
        { "NULL value", "NULL", true },
        { "administrator", "'1'", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a file that has not yet seen v44, so it starts from a new database.
        m_db = std::make_unique<Database>(QStringLiteral(":memory:"));
        migrateTo("v43");
        seedSchool();
        sql("INSERT INTO academic_years (id, label) VALUES ('y2', '2026-2027'), ('y3', '2027-2028')");
        // Two spaces and no outcome: a blank comment does not make an enrolment decided, so e1 is
        // never expected in the outbox.
        sql("UPDATE student_enrollments SET outcome_comment = '  ' WHERE id = 'e1'");
        // e2 has just a comment and e3 just an outcome; either one is enough to be queued.
        sql("INSERT INTO student_enrollments (id, student_id, year_id, outcome_comment) VALUES ('e2', 's1', 'y2', "
            "'vu')");
        sql("INSERT INTO student_enrollments (id, student_id, year_id, outcome) VALUES ('e3', 's1', 'y3', 'admis')");
        sql("DELETE FROM sync_outbox");
        // The seed has raised the counter, so it is set to a known 4; the two queued enrolments
        // must then get 5 and 6, however many rows the seed holds.
        sql("UPDATE sync_state SET value = '4' WHERE key = 'outbox_seq'");
        if (c.callerIsAdmin) {
            // The value is joined into the statement as SQL text, quotes included, so that one
            // case can write a real NULL instead of the word.
            db().execute(QStringLiteral("INSERT INTO sync_state (key, value) VALUES ('caller_is_admin', %1)")
                             .arg(QString::fromLatin1(c.callerIsAdmin)));
        }

        migrateTo("v44");

        if (c.queued) {
            EXPECT_EQ(outbox(),
                (QList<Entry> {
                    { "student_enrollments", "e2", "upsert", 5 }, { "student_enrollments", "e3", "upsert", 6 } }));
            EXPECT_EQ(state("outbox_seq"), QVariant(QStringLiteral("6")));
        } else {
            EXPECT_TRUE(outbox().isEmpty());
            // With nothing queued the counter must not move either.
            EXPECT_EQ(state("outbox_seq"), QVariant(QStringLiteral("4")));
        }
        EXPECT_EQ(state("full_next"), QVariant(QStringLiteral("1")));
    }
}

TEST_F(MigrationsV31ToV48Test, V43GivesExistingPortraitsEmptyHashes)
{
    migrateTo("v42");
    // The student is inserted before v43 adds the hash columns, so the checks see how an existing
    // row is filled.
    seedSchool();

    migrateTo("v43");

    const std::optional<Row> row
        = db().fetchOne(QStringLiteral("SELECT photo_hash, photo_local_hash FROM students WHERE id = 's1'"));
    ASSERT_TRUE(row);
    // An invalid value stands for NULL; an empty text would be valid and fail here.
    EXPECT_FALSE(row->at(0).isValid());
    EXPECT_FALSE(row->at(1).isValid());
    EXPECT_EQ(state("portraits_reconcile"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(state("full_next"), QVariant(QStringLiteral("1")));
}

TEST_F(MigrationsV31ToV48Test, OnlyPushedColumnsReachTheOutboxAfterV48)
{
    migrateAll();
    seedSchool();
    struct Case
    {
        const char* update;
        bool queued;
    };
    // Each case changes a column that no other case touches, so the cases do not disturb each
    // other although they share one database. For portraits, photo_hash is queued while the path
    // and photo_local_hash stay out.
    const Case cases[] = {
        { "UPDATE teachers SET photo = 'photos/t1.jpg'", false },
        { "UPDATE teachers SET photo_local_hash = 'abc'", false },
        { "UPDATE teachers SET photo_hash = 'abc'", true },
        { "UPDATE teachers SET inactive_since = '2026-01-01'", true },
        { "UPDATE students SET photo_path = 'photos/s1.jpg'", false },
        { "UPDATE students SET is_erasmus = 1", false },
        { "UPDATE students SET photo_local_hash = 'abc'", false },
        { "UPDATE students SET photo_hash = 'abc'", true },
        { "UPDATE students SET chosen_first_name = 'Lou'", true },
        { "UPDATE student_enrollments SET outcome = 'admis'", true },
        { "UPDATE student_enrollments SET has_pae = 1", true },
        { "UPDATE student_notes SET is_private = 1", true },
        { "UPDATE attendance_sessions SET is_confirmed = 1", false },
        { "UPDATE evaluations SET mode = 'criteria'", false },
        { "UPDATE grades SET graded_by = 't1'", false },
        { "UPDATE grades SET score = 15", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        // Removes the entries of the seed or of the previous case, so the count below belongs to
        // this update alone.
        sql("DELETE FROM sync_outbox");
        sql(c.update);
        // The updates have no WHERE, but the seed holds one row in each of these tables, so a
        // watched column gives exactly one entry.
        EXPECT_EQ(outbox().size(), c.queued ? 1 : 0);
    }
}

TEST_F(MigrationsV31ToV48Test, V48MovesTeamRowsIntoOneYearAsTitulaires)
{
    struct Case
    {
        const char* name;
        const char* years; // VALUES of (id, label, is_active), or nullptr for none
        const char* expectedYear; // nullptr: no row survives
    };
    // An active year wins. Without one the rows go to yB, although the course was created in yA,
    // so the year is not taken from the course. With no year at all there is nothing to put in
    // year_id and the rows are dropped.
    const Case cases[] = {
        { "active year", "('yA', 'A', 1), ('yB', 'B', 0)", "yA" },
        { "no active year", "('yA', 'A', 0), ('yB', 'B', 0)", "yB" },
        { "no year", nullptr, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_db = std::make_unique<Database>(QStringLiteral(":memory:"));
        migrateTo("v47");
        sql("INSERT INTO teachers (id, first_name, last_name) VALUES ('t1', 'Anne', 'Lefort'), ('t2', 'Paul', 'Roy')");
        if (c.years) {
            db().execute(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES %1")
                             .arg(QString::fromLatin1(c.years)));
            sql("INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'yA', 'Chimie', 'CHI1')");
            sql("INSERT INTO course_teachers (course_id, teacher_id) VALUES ('c1', 't1'), ('c1', 't2')");
        } else {
            // Without any year no course can exist; an old file may still hold team rows.
            sql("PRAGMA foreign_keys = OFF");
            sql("INSERT INTO course_teachers (course_id, teacher_id) VALUES ('c1', 't1'), ('c1', 't2')");
            // Switched on again so that v48 runs under the same enforcement as in the other cases.
            sql("PRAGMA foreign_keys = ON");
        }
        // Anything found in the outbox after this point was put there by v48.
        sql("DELETE FROM sync_outbox");

        migrateTo("v48");

        const QList<Row> rows = db().fetchAll(QStringLiteral(
            "SELECT teacher_id, year_id, role, start_date, end_date FROM course_teachers ORDER BY teacher_id"));
        if (c.expectedYear) {
            // Both teachers of the course become titulaires; the role is not limited to one row
            // per course.
            ASSERT_EQ(rows.size(), 2);
            for (const Row& r : rows) {
                EXPECT_EQ(r.at(1).toString(), QString::fromLatin1(c.expectedYear));
                EXPECT_EQ(r.at(2).toString(), QStringLiteral("titulaire"));
                EXPECT_FALSE(r.at(3).isValid());
                EXPECT_FALSE(r.at(4).isValid());
            }
        } else {
            EXPECT_TRUE(rows.isEmpty());
        }
        EXPECT_TRUE(outbox().isEmpty()) << "the rebuild must not queue anything";
        // The guard that v48 raises around the rebuild must be down again when it ends.
        EXPECT_EQ(state("applying_pull"), QVariant(QStringLiteral("0")));
    }
}

TEST_F(MigrationsV31ToV48Test, TeamRowsQueueTheirCourseAfterV48)
{
    migrateAll();
    seedSchool();
    sql("DELETE FROM sync_outbox");

    sql("INSERT INTO course_teachers (course_id, teacher_id, year_id) VALUES ('c1', 't1', 'y1')");
    ASSERT_EQ(outbox().size(), 1);
    EXPECT_EQ(outbox().first().entity, QStringLiteral("course_teachers"));
    // A team row has no id of its own, so the entry names the course, c1, and stands for its whole
    // team.
    EXPECT_EQ(outbox().first().recordId, QStringLiteral("c1"));

    const qint64 before = outbox().first().seq;
    sql("DELETE FROM course_teachers");
    // Still one entry: the second change to the same team replaces the first instead of adding to
    // it.
    ASSERT_EQ(outbox().size(), 1);
    // Removing the last teacher is an upsert, not a delete, because the course still exists and
    // its team is now empty.
    EXPECT_EQ(outbox().first().op, QStringLiteral("upsert"));
    // The entry gets a new number, which tells the later change from the one queued before.
    EXPECT_GT(outbox().first().seq, before);
}

TEST_F(MigrationsV31ToV48Test, FailedV48LeavesTheGuardAndTheTeamsAsTheyWere)
{
    migrateTo("v47");
    sql("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', 'A', 1)");
    sql("INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')");
    sql("INSERT INTO teachers (id, first_name, last_name) VALUES ('t1', 'Anne', 'Lefort')");
    sql("INSERT INTO course_teachers (course_id, teacher_id) VALUES ('c1', 't1')");
    // An object in the way of the rebuild makes it fail after the guard was raised.
    sql("CREATE TABLE course_teachers_v48 (x INTEGER)");

    EXPECT_THROW(migrateTo("v48"), DatabaseError);

    // Raising the guard is undone along with the rest of the failed migration, so it does not stay
    // up in the file.
    EXPECT_EQ(state("applying_pull"), QVariant(QStringLiteral("0")));
    EXPECT_FALSE(Migrator::recordedIdentifiers(db()).contains(QStringLiteral("v48")));
    // The table keeps its two old columns and its row, so v48, which is not recorded, still finds
    // what it starts from.
    EXPECT_EQ(db().columns(QStringLiteral("course_teachers")), QStringList({ "course_id", "teacher_id" }));
    EXPECT_EQ(db().fetchValue(QStringLiteral("SELECT COUNT(*) FROM course_teachers")).toLongLong(), 1);
}

} // namespace
