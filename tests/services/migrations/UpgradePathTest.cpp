// Files written by older versions: a fixture is migrated up to an older step,
// given a few rows, then brought to the current schema.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"

namespace {

// Replays the life of an older file: a test migrates to a chosen step, inserts rows in the shape
// the tables had then, finishes the migrations and checks where the rows ended up. GoogleTest
// builds a new fixture for each test, so each one has its own directory, settings and database.
// Nothing is migrated on construction; the test must call migrateTo() before it inserts anything.
class UpgradePathTest : public ::testing::Test
{
protected:
    UpgradePathTest()
    {
        m_context.settings = &m_settings;
        m_context.today = []() { return QStringLiteral("2026-01-15"); };
        DatabaseService::prepareConnection(m_db);
    }

    // Runs up to and including the named step, so "v20" leaves 20 recorded identifiers. It can be
    // called repeatedly with later steps, as the v30 test does, because completed steps are
    // recorded in the file and not in the migrator, which is new on each call.
    void migrateTo(const QString& last) { DatabaseService::makeMigrator(m_context).migrate(m_db, last); }
    void migrateAll() { DatabaseService::makeMigrator(m_context).migrate(m_db); }
    // The argument is appended to the SQL as it stands, so a caller can add a condition after the
    // table name, as the check on sync_outbox does.
    qint64 count(const QString& table)
    {
        return m_db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

    // Members are built in this order and destroyed in reverse. The database needs the directory
    // for its path, and it closes before the directory is removed; the context points at the
    // settings declared before it.
    QTemporaryDir m_dir;
    Settings m_settings;
    MigrationContext m_context;
    Database m_db { m_dir.filePath(QStringLiteral("quillbrook.db")) };
};

TEST_F(UpgradePathTest, FileStoppedAtV20LosesItsIntegerKeyedRowsAndEndsCurrent)
{
    migrateTo(QStringLiteral("v20"));
    EXPECT_EQ(Migrator::recordedIdentifiers(m_db).size(), 20);
    // The row names no id, which the table of v20 accepts. The final schema declares id as TEXT
    // NOT NULL without a default and would refuse it.
    m_db.execute(QStringLiteral("INSERT INTO students (internal_code, last_name, first_name, created_at) VALUES "
                                "('DUBL01', 'Dubois', 'Léa', 'x')"));
    migrateAll();
    EXPECT_EQ(Migrator::recordedIdentifiers(m_db).size(), 60);
    EXPECT_EQ(count(QStringLiteral("students")), 0);
    // The student is gone but the two seeded schemes are there, the same count that a new file
    // has.
    EXPECT_EQ(count(QStringLiteral("evaluation_schemes")), 2);
    EXPECT_FALSE(m_db.tableExists(QStringLiteral("app_settings")));
}

TEST_F(UpgradePathTest, FileStoppedAtV30KeepsItsRowsWhereLaterStepsPutThem)
{
    // Has to be stored before the run to v30, which turns the preferences into settings for the
    // years that exist by then. The last part of the key is the branch number, here 2.
    m_settings.setBool(QStringLiteral("preferences.bac1split.2"), false);
    migrateTo(QStringLiteral("v21"));
    // The year exists before "v30", so it gets its option settings from the preferences.
    m_db.execute(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)"));
    migrateTo(QStringLiteral("v30"));
    // These rows use the v30 shape: courses still has year_id, and course_teachers has no year at
    // all. Only y1 is active, which makes it the year the team row must move to; y0 is there as
    // the wrong candidate.
    m_db.executeScript(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y0', '2024-2025', 0);"
        "INSERT INTO students (id, internal_code, last_name, first_name, created_at) "
        "  VALUES ('s1', 'DUBL01', 'Dubois', 'Léa', '2025-09-01T08:00:00Z');"
        "INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome, outcome_comment) "
        "  VALUES ('e1', 's1', 'y1', 'BAC1A', 'passed', NULL);"
        "INSERT INTO teachers (id, first_name, last_name) VALUES ('t1', 'Marc', 'Lenoir');"
        "INSERT INTO courses (id, year_id, name, code) VALUES ('c1', 'y1', 'Dessin', 'DES1');"
        "INSERT INTO course_teachers (course_id, teacher_id) VALUES ('c1', 't1');"));
    migrateAll();

    // The course's year_id survives under its later name, created_in_year_id.
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT created_in_year_id FROM courses WHERE id = 'c1'")).toString(),
        QStringLiteral("y1"));
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT class_group FROM student_enrollments WHERE id = 'e1'")).toString(),
        QStringLiteral("BAC1A"));
    EXPECT_EQ(
        m_db.fetchValue(QStringLiteral("SELECT has_pae FROM student_enrollments WHERE id = 'e1'")).toLongLong(), 0);
    // The team row moved into the active year, as a titulaire without days.
    const auto team = m_db.fetchOne(QStringLiteral("SELECT year_id, role, start_date, end_date FROM course_teachers"));
    ASSERT_TRUE(team.has_value());
    EXPECT_EQ(team->at(0).toString(), QStringLiteral("y1"));
    EXPECT_EQ(team->at(1).toString(), QStringLiteral("titulaire"));
    // An invalid value stands for NULL: the migrated row has no start or end date, rather than an
    // invented one.
    EXPECT_FALSE(team->at(2).isValid());
    EXPECT_FALSE(team->at(3).isValid());
    // Option settings of "v30" became BAC1 group counts: option 2 does not split.
    EXPECT_EQ(count(QStringLiteral("year_branch_settings")), 6);
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT group_count FROM year_level_groups WHERE year_id = 'y1' AND "
                                             "branch = 2 AND level = 'BAC1'"))
                  .toLongLong(),
        1);
    // No preference was stored for branch 1, so it keeps the split and gets 2 groups, against 1
    // for branch 2 above.
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT group_count FROM year_level_groups WHERE year_id = 'y1' AND "
                                             "branch = 1 AND level = 'BAC1'"))
                  .toLongLong(),
        2);
    // The decided outcome was queued for the server (no caller known yet).
    EXPECT_EQ(count(QStringLiteral("sync_outbox WHERE entity = 'student_enrollments' AND record_id = 'e1'")), 1);
}

TEST_F(UpgradePathTest, FileStoppedAtV41TurnsItsDeletionLogIntoOutboxDeletes)
{
    migrateTo(QStringLiteral("v41"));
    m_db.executeScript(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1);"
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Dessin', 'DES1');"
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c2', 'y1', 'Couleur', 'COU1');"
        "INSERT INTO buildings (id, code, name, created_at) VALUES ('b1', 'A', 'Bâtiment A', 'x');"
        "INSERT INTO rooms (id, building_id, code, name, created_at) VALUES ('r1', 'b1', 'A101', 'Atelier', 'x');"
        "DELETE FROM courses WHERE id = 'c2';"));
    // Deleting c2 left one row in the log of that version; the later steps have to carry it over
    // before they drop the table.
    EXPECT_EQ(count(QStringLiteral("sync_tombstones")), 1);
    migrateAll();

    const auto entry = m_db.fetchOne(QStringLiteral("SELECT entity, record_id, op FROM sync_outbox"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->at(0).toString(), QStringLiteral("courses"));
    EXPECT_EQ(entry->at(1).toString(), QStringLiteral("c2"));
    EXPECT_EQ(entry->at(2).toString(), QStringLiteral("delete"));
    EXPECT_FALSE(m_db.tableExists(QStringLiteral("sync_tombstones")));
    // The room was inserted without this column and must come out offered for courses.
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT offered_for_courses FROM rooms WHERE id = 'r1'")).toLongLong(), 1);
    EXPECT_EQ(count(QStringLiteral("courses")), 1);
}

} // namespace

// Stops one step before the last, so only v60 acts on these labels. Spaces around the dash are
// removed, however many: '2025  -2026' becomes 2025-2026. The label of y3 stays as it is because
// y4 already holds 2028-2029, and y5 isn't a pair of years, so it's left alone.
TEST_F(UpgradePathTest, YearLabelsStoredWithSpacesTakeTheirOneForm)
{
    migrateTo(QStringLiteral("v59"));
    m_db.executeScript(
        QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2027 - 2028', 1);"
                       "INSERT INTO academic_years (id, label, is_active) VALUES ('y2', '2025  -2026', 0);"
                       // Both forms already stored: neither is renamed onto the other.
                       "INSERT INTO academic_years (id, label, is_active) VALUES ('y3', '2028 - 2029', 0);"
                       "INSERT INTO academic_years (id, label, is_active) VALUES ('y4', '2028-2029', 0);"
                       "INSERT INTO academic_years (id, label, is_active) VALUES ('y5', 'Année spéciale', 0);"));
    migrateAll();
    // Sorting by id lines the results up with y1 to y5, so each label is checked against its own
    // row.
    EXPECT_EQ(m_db.fetchStrings(QStringLiteral("SELECT label FROM academic_years ORDER BY id")),
        (QStringList { QStringLiteral("2027-2028"),
            QStringLiteral("2025-2026"),
            QStringLiteral("2028 - 2029"),
            QStringLiteral("2028-2029"),
            QStringLiteral("Année spéciale") }));
}
