/*
 * Runs the first thirty schema migrations on a real SQLite file in a temporary directory and
 * checks the schema and the rows they leave. A test about one migration stops the runner just
 * before it, inserts rows in the schema of that moment, then migrates on and reads the tables
 * back. School rows have integer ids in the cases that stop before v21 and text ids in the later
 * ones, because v21 rebuilds the tables with text keys. The fixture registers the migrations but
 * applies none, so a test can still set preferences or put an obstacle in the file before its
 * first migrate().
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "db/Database.h"
#include "db/Migrator.h"
#include "models/grades/EvaluationScheme.h"
#include "platform/Settings.h"
#include "services/migrations/Migrations.h"

namespace {

// Counts from 1, so 3 gives v1, v2, v3 and 0 gives an empty list. Callers compare the whole list,
// which makes a missing, extra or misplaced migration fail.
QStringList identifiersUpTo(int last)
{
    QStringList ids;
    for (int n = 1; n <= last; ++n) {
        ids.append(QStringLiteral("v%1").arg(n));
    }
    return ids;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own unmigrated file
// and an identifier counter at zero.
class MigrationsV1ToV30Test : public ::testing::Test
{
protected:
    MigrationsV1ToV30Test()
    {
        MigrationContext context;
        // The context holds the address of the settings, not their values: what a test writes to
        // m_settings after construction is still seen when the migration runs, which the v30 test
        // needs.
        context.settings = &m_settings;
        // Predictable identifiers in UUID form: the counter is raised first and padded to twelve
        // digits, so the first one ends in 000000000001. The fixed prefix lets a test recognise an
        // id that came from here.
        context.newIdentifier = [this]() {
            return QStringLiteral("00000000-0000-4000-8000-%1").arg(++m_nextId, 12, 10, QLatin1Char('0'));
        };
        Migrations::registerV1ToV30(m_migrator, context.completed());
    }

    // Goes on from what the file has already recorded, so a test can call it twice and insert rows
    // in between, for example up to v20, then up to v21.
    void migrate(const QString& last = QStringLiteral("v30")) { m_migrator.migrate(m_db, last); }

    qint64 count(const QString& table)
    {
        // A table name cannot be a bound parameter in SQL, so it is joined into the text; pass
        // literal names or names read from the schema.
        return m_db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

    // Every table of the file but the runner's own and SQLite's.
    QStringList dataTables()
    {
        // Reading the names from the schema means that a table added by a migration is covered by
        // the loops over this list without a change here.
        return m_db.fetchStrings(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                "AND name NOT LIKE 'sqlite_%' AND name <> ? ORDER BY name"),
            { Migrator::tableName() });
    }

    // A failing statement throws DatabaseError, so a broken setup row ends the test instead of
    // passing unnoticed, and the refusal checks can expect the exception.
    void exec(const QString& sql) { m_db.execute(sql); }

    // The order of these members matters: m_db takes its path from m_dir, so the directory must be
    // built first. Destruction runs the other way, which closes the database before its directory
    // is removed.
    QTemporaryDir m_dir;
    Settings m_settings;
    Database m_db { m_dir.filePath(QStringLiteral("quillbrook.db")) };
    Migrator m_migrator;
    int m_nextId = 0;
};

TEST_F(MigrationsV1ToV30Test, RegistersThirtyMigrationsInOrder)
{
    // Looks at the registered list without running anything, so a wrong order shows up here apart
    // from any SQL error.
    EXPECT_EQ(m_migrator.identifiers(), identifiersUpTo(30));
}

TEST_F(MigrationsV1ToV30Test, NewFileHoldsTheBuiltInSchemesAndDefaultSettingsOnly)
{
    migrate();
    EXPECT_EQ(Migrator::recordedIdentifiers(m_db), identifiersUpTo(30));

    for (const QString& table : dataTables()) {
        if (table != QStringLiteral("evaluation_schemes") && table != QStringLiteral("app_settings")) {
            EXPECT_EQ(count(table), 0) << table.toStdString();
        }
    }
    // The loop above visits the tables that exist, so it would pass if this one were missing. It
    // is empty in a new file because its rows are made per academic year and there is none yet.
    EXPECT_TRUE(m_db.tableExists(QStringLiteral("year_branch_settings")));

    // Sorting by rowid gives the order of insertion, which makes the seeding order part of the
    // check; the generated ids are not compared in full.
    const auto schemes
        = Records::fetchAll<EvaluationScheme>(m_db, QStringLiteral("SELECT * FROM evaluation_schemes ORDER BY rowid"));
    // ASSERT rather than EXPECT, since the lines below index the list and must not run on a
    // shorter one.
    ASSERT_EQ(schemes.size(), 2);
    EXPECT_EQ(schemes[0].schemeId, QStringLiteral("standard"));
    EXPECT_EQ(schemes[1].schemeId, QStringLiteral("bac3_final"));
    for (const EvaluationScheme& s : schemes) {
        EXPECT_TRUE(s.isSystem);
        EXPECT_TRUE(s.id.startsWith(QStringLiteral("00000000-0000-4000-8000-")));
    }
    // Compares the stored JSON as text, so even another key order or spacing on one side would
    // fail.
    EXPECT_EQ(schemes[0].componentsJson, EvaluationScheme::standardScheme().componentsJson);
    EXPECT_EQ(schemes[1].componentsJson, EvaluationScheme::bac3FinalScheme().componentsJson);

    const auto settings = m_db.fetchAll(QStringLiteral("SELECT key, value FROM app_settings ORDER BY rowid"));
    // Every value is written as text, the numbers and the Boolean too, in the order in which the
    // rows are seeded.
    const QList<std::pair<QString, QString>> expected {
        { "student_code_strategy_id", "initials_increment" },
        { "inactivity_timeout", "900" },
        { "max_absences_alert", "3" },
        { "min_grade_alert", "50" },
        { "grade_drop_threshold", "20" },
        { "auto_backup_enabled", "false" },
        { "csv_separator", ";" },
    };
    ASSERT_EQ(settings.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(settings[i].at(0).toString(), expected[i].first);
        EXPECT_EQ(settings[i].at(1).toString(), expected[i].second);
    }
}

TEST_F(MigrationsV1ToV30Test, TablesAfterV30HaveTheirColumnsInOrder)
{
    migrate();
    // Lists compare by position as well as by content. SQLite appends a column added with ALTER
    // TABLE, so a late one such as `mode` in evaluations, still absent after v23, stands last.
    const QList<std::pair<QString, QStringList>> cases {
        { "students",
            { "id",
                "internal_code",
                "last_name",
                "first_name",
                "email",
                "phone",
                "street_address",
                "zip_code",
                "city",
                "country",
                "class_group",
                "gender",
                "pronouns",
                "photo_path",
                "notes",
                "created_at",
                "is_archived",
                "branch",
                "is_erasmus" } },
        { "courses",
            { "id",
                "year_id",
                "period_id",
                "name",
                "code",
                "color",
                "description",
                "type",
                "is_global",
                "ects",
                "teaching_unit_id",
                "total_hours",
                "language",
                "prerequisites",
                "sheet_url" } },
        { "student_enrollments",
            { "id", "student_id", "year_id", "class_group", "outcome", "outcome_decided_at", "outcome_comment" } },
        { "evaluations",
            { "id",
                "course_id",
                "session_id",
                "jury_session_id",
                "name",
                "eval_type",
                "date",
                "period_id",
                "max_score",
                "coefficient",
                "is_visible_to_export",
                "description",
                "mode" } },
        { "grades", { "id", "evaluation_id", "student_id", "score", "comment", "graded_at", "graded_by" } },
        { "attendance_sessions", { "id", "course_id", "date", "label", "is_exam", "is_confirmed" } },
        { "year_branch_settings", { "year_id", "branch", "bac1_split" } },
    };
    for (const auto& [table, columns] : cases) {
        EXPECT_EQ(m_db.columns(table), columns) << table.toStdString();
    }
    // SQLite drops a table's triggers together with the table, so a migration that rebuilds a
    // table without creating its trigger again would lower this count.
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                             "AND name LIKE 'sync_tombstone_%'"))
                  .toLongLong(),
        14);
}

TEST_F(MigrationsV1ToV30Test, TextKeyTablesRefuseDuplicatesAndKeepJuryGradeRepeats)
{
    migrate();
    exec("INSERT INTO academic_years (id, label) VALUES ('y', '2025-2026')");
    exec("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) "
         "VALUES ('p', 'y', 'Q1', 'Q1', '2025-09-01', '2026-01-31')");
    exec("INSERT INTO courses (id, year_id, name, code) VALUES ('c', 'y', 'Math', 'M1')");
    exec("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES ('s', 'S1', 'D', 'L', "
         "'t')");
    exec("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES ('e', 'c', 'Ex', 'formal')");
    exec("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES ('g1', 'e', 's', 10, 't')");
    // The id and the score are new; what the row repeats is the pair of evaluation 'e' and student
    // 's', so the refusal does not come from the primary key.
    EXPECT_THROW(exec("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) "
                      "VALUES ('g2', 'e', 's', 12, 't')"),
        DatabaseError);
    exec("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) "
         "VALUES ('j', 'y', 'p', 'Jury', 'mid_year', '2026-01-31')");
    exec("INSERT INTO jury_grades (id, jury_session_id, student_id, course_id, score, grade_type, graded_at) "
         "VALUES ('jg1', 'j', 's', 'c', 10, 'course', 't')");
    // Repeats the jury session, student, course and type of jg1 under another id and is accepted,
    // unlike the second grade above.
    exec("INSERT INTO jury_grades (id, jury_session_id, student_id, course_id, score, grade_type, graded_at) "
         "VALUES ('jg2', 'j', 's', 'c', 11, 'course', 't')");
    EXPECT_EQ(count("jury_grades"), 2);
}

TEST_F(MigrationsV1ToV30Test, V21EmptiesAFileRecordedUpToV20)
{
    migrate(QStringLiteral("v20"));
    exec("INSERT INTO academic_years (id, label, is_active) VALUES (1, '2019-2020', 1)");
    exec("INSERT INTO courses (id, year_id, name, code) VALUES (1, 1, 'Math', 'M1')");
    exec("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES (1, 'S1', 'D', 'L', 't')");
    exec("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES (1, 1, 'Ex', 'formal')");
    exec("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (1, 1, 1, 14, 't')");
    // Differs from the default separator, so the check after v21 can tell a kept row from a newly
    // seeded one.
    exec("INSERT INTO app_settings (id, key, value) VALUES ('old', 'csv_separator', ',')");
    // Proves that there was something to lose; without it the zero counts below could hold for a
    // file that was never filled.
    ASSERT_EQ(count("grades"), 1);

    migrate(QStringLiteral("v21"));
    EXPECT_EQ(Migrator::recordedIdentifiers(m_db), identifiersUpTo(21));
    for (const QString& table : dataTables()) {
        // The two built-in schemes and the seven default settings are seeded again; any other
        // table must end up with no rows.
        const qint64 expected = table == QStringLiteral("evaluation_schemes") ? 2
            : table == QStringLiteral("app_settings")                         ? 7
                                                                              : 0;
        EXPECT_EQ(count(table), expected) << table.toStdString();
    }
    EXPECT_EQ(m_db.fetchValue(QStringLiteral("SELECT value FROM app_settings WHERE key = 'csv_separator'")).toString(),
        QStringLiteral(";"));
    // Checks the declared type of the key, which shows that the table was rebuilt and not merely
    // emptied: SQLite cannot change a column's type in place.
    EXPECT_EQ(
        m_db.fetchValue(QStringLiteral("SELECT type FROM pragma_table_info('students') WHERE name = 'id'")).toString(),
        QStringLiteral("TEXT"));
}

TEST_F(MigrationsV1ToV30Test, V5MergesYearsWithTheSameLabelIntoTheSmallestId)
{
    migrate(QStringLiteral("v4"));
    // 'A', 'a' and 'A' count as one label because case is ignored, so years 1, 3 and 4 merge into
    // 1, while year 2 has no double and stays.
    exec("INSERT INTO academic_years (id, label) VALUES (1, 'A'), (3, 'a'), (2, 'B'), (4, 'A')");
    exec("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
         "(1, 'S1', 'D', 'L', 't'), (2, 'S2', 'M', 'P', 't'), (3, 'S3', 'R', 'Q', 't')");
    // Student 1 in years 1 and 3; student 2 only in 3; student 3 in the two duplicates 3 and 4.
    exec("INSERT INTO student_enrollments (id, student_id, year_id, class_group) VALUES "
         "(1, 1, 1, 'BAC1A'), (2, 1, 3, 'BAC1B'), (3, 2, 3, 'BAC2'), (4, 3, 3, 'BAC3'), (5, 3, 4, 'BAC3A')");
    // Period 1 hangs on a year that disappears and must move; period 2 belongs to year 2 and must
    // not. The two courses cover both vanishing years, 3 and 4.
    exec("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES "
         "(1, 3, 'Q1', 'Q1', '2019-09-01', '2020-01-31'), (2, 2, 'Q2', 'Q2', '2020-02-01', '2020-06-30')");
    exec("INSERT INTO courses (id, year_id, name, code) VALUES (1, 3, 'Math', 'M1'), (2, 4, 'Chimie', 'C1')");
    exec("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) "
         "VALUES (1, 3, 1, 'Jury', 'end_year', '2020-06-30')");

    migrate(QStringLiteral("v5"));
    EXPECT_EQ(
        m_db.fetchIntegers(QStringLiteral("SELECT id FROM academic_years ORDER BY id")), (QList<qint64> { 1, 2 }));
    const auto enrolments = m_db.fetchAll(
        QStringLiteral("SELECT id, student_id, year_id, class_group FROM student_enrollments ORDER BY student_id"));
    // Five enrolments become three, one per student, since moving them all to year 1 would enrol
    // students 1 and 3 there twice.
    ASSERT_EQ(enrolments.size(), 3);
    EXPECT_EQ(enrolments[0].at(0).toLongLong(), 1); // student 1 keeps the enrolment already in year 1
    EXPECT_EQ(enrolments[0].at(2).toLongLong(), 1);
    EXPECT_EQ(enrolments[1].at(0).toLongLong(), 3); // student 2 moves to year 1
    EXPECT_EQ(enrolments[1].at(2).toLongLong(), 1);
    EXPECT_EQ(enrolments[2].at(1).toLongLong(), 3); // student 3: one of the two moves, the other goes
    EXPECT_EQ(enrolments[2].at(2).toLongLong(), 1);
    // Period 1 went from year 3 to 1 and period 2 kept year 2.
    EXPECT_EQ(m_db.fetchIntegers(QStringLiteral("SELECT year_id FROM academic_periods ORDER BY id")),
        (QList<qint64> { 1, 2 }));
    EXPECT_EQ(m_db.fetchIntegers(QStringLiteral("SELECT year_id FROM courses ORDER BY id")), (QList<qint64> { 1, 1 }));
    EXPECT_EQ(m_db.fetchIntegers(QStringLiteral("SELECT year_id FROM jury_sessions")), (QList<qint64> { 1 }));
}

TEST_F(MigrationsV1ToV30Test, V4EnrolsStudentsWithAGroupInEveryActiveYear)
{
    migrate(QStringLiteral("v3"));
    // One active and one inactive year, with one student in a group and one without, make four
    // possible pairs; only student 1 in year 1 meets both conditions.
    exec("INSERT INTO academic_years (id, label, is_active) VALUES (1, 'A', 1), (2, 'B', 0)");
    exec("INSERT INTO students (id, internal_code, last_name, first_name, created_at, class_group) VALUES "
         "(1, 'S1', 'D', 'L', 't', 'BAC1A'), (2, 'S2', 'M', 'P', 't', NULL)");
    migrate(QStringLiteral("v4"));
    const auto rows = m_db.fetchAll(QStringLiteral("SELECT student_id, year_id, class_group FROM student_enrollments"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].at(0).toLongLong(), 1);
    EXPECT_EQ(rows[0].at(1).toLongLong(), 1);
    EXPECT_EQ(rows[0].at(2).toString(), QStringLiteral("BAC1A"));
}

TEST_F(MigrationsV1ToV30Test, V14KeepsTheHighestIdOfRepeatedGradesAndJuryGrades)
{
    migrate(QStringLiteral("v13"));
    exec("INSERT INTO academic_years (id, label) VALUES (1, 'A')");
    exec("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) "
         "VALUES (1, 1, 'Q1', 'Q1', '2019-09-01', '2020-01-31')");
    exec("INSERT INTO courses (id, year_id, name, code) VALUES (1, 1, 'Math', 'M1'), (2, 1, 'Chimie', 'C1')");
    exec("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES (1, 'S1', 'D', 'L', 't')");
    exec("INSERT INTO jury_sessions (id, year_id, period_id, name, type, date) "
         "VALUES (1, 1, 1, 'Jury', 'mid_year', '2020-01-31')");
    // Rows 1 and 2 repeat the same global grade and 2 wins by its higher id. Rows 3 and 4 are for
    // different courses, so neither repeats the other.
    exec("INSERT INTO jury_grades (id, jury_session_id, student_id, course_id, score, grade_type, graded_at) VALUES "
         "(1, 1, 1, NULL, 10, 'global', 't'), (2, 1, 1, NULL, 12, 'global', 't'), "
         "(3, 1, 1, 1, 13, 'course', 't'), (4, 1, 1, 2, 14, 'course', 't')");
    exec("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES (1, 1, 'Ex', 'formal')");
    // Same evaluation and student twice: id 9 with score 15 stays and id 5 goes.
    exec("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
         "(5, 1, 1, 8, 't'), (9, 1, 1, 15, 't')");

    migrate(QStringLiteral("v14"));
    EXPECT_EQ(
        m_db.fetchIntegers(QStringLiteral("SELECT id FROM jury_grades ORDER BY id")), (QList<qint64> { 2, 3, 4 }));
    EXPECT_EQ(m_db.fetchIntegers(QStringLiteral("SELECT id FROM grades")), (QList<qint64> { 9 }));
    // The row gives no id, so it cannot clash by id. SQLite treats NULLs as distinct in a unique
    // index, so an index that merely listed course_id would let this second global grade through.
    EXPECT_THROW(exec("INSERT INTO jury_grades (jury_session_id, student_id, course_id, score, grade_type, graded_at) "
                      "VALUES (1, 1, NULL, 9, 'global', 't')"),
        DatabaseError);
}

TEST_F(MigrationsV1ToV30Test, V30SeedsSixOptionsPerYearFromTheBooleanPreferences)
{
    // The number at the end of the key is the option. Only 3 should change the outcome: 5 repeats
    // the default of 1, and 4 and 6 hold a text and an integer, which are ignored although both
    // look like false.
    m_settings.setBool(QStringLiteral("preferences.bac1split.3"), false);
    m_settings.setBool(QStringLiteral("preferences.bac1split.5"), true);
    m_settings.setString(QStringLiteral("preferences.bac1split.4"), QStringLiteral("false")); // not a Boolean
    m_settings.setInt(QStringLiteral("preferences.bac1split.6"), 0); // not a Boolean
    migrate(QStringLiteral("v29"));
    // The years must be there before v30 runs, because it seeds options for the years it finds.
    // One is inactive to show that the flag plays no part.
    exec("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2024-2025', 0), ('y2', '2025-2026', 1)");

    migrate();
    for (const QString& year : { QStringLiteral("y1"), QStringLiteral("y2") }) {
        const auto rows = m_db.fetchAll(
            QStringLiteral("SELECT branch, bac1_split FROM year_branch_settings WHERE year_id = ? ORDER BY branch"),
            { year });
        ASSERT_EQ(rows.size(), 6) << year.toStdString();
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(rows[i].at(0).toLongLong(), i + 1);
            // Sorted by branch, row i is option i + 1, so index 2 is option 3, the one stored as
            // false; options 1 and 2 have no preference and get 1.
            EXPECT_EQ(rows[i].at(1).toLongLong(), i + 1 == 3 ? 0 : 1) << "option " << i + 1;
        }
    }
}

TEST_F(MigrationsV1ToV30Test, FailureInV24LeavesTheEarlierMigrationsAndRunsAgainLater)
{
    // An object in the way of v24's new table, and one that v21 does not drop.
    exec("CREATE TABLE evaluation_criteria (id TEXT)");
    EXPECT_THROW(migrate(), DatabaseError);
    // A failure stops the run at v24 but keeps the 23 migrations that came before it.
    EXPECT_EQ(Migrator::recordedIdentifiers(m_db), identifiersUpTo(23));
    // Nothing of the failed migration may stay. A column left behind would make the next attempt
    // fail, as SQLite refuses to add a column that exists.
    EXPECT_FALSE(m_db.columns(QStringLiteral("evaluations")).contains(QStringLiteral("mode")));
    EXPECT_FALSE(m_db.tableExists(QStringLiteral("criterion_grades")));

    exec("DROP TABLE evaluation_criteria");
    // With the obstacle gone the same call picks up at v24 and reaches the end.
    migrate();
    EXPECT_EQ(Migrator::recordedIdentifiers(m_db), identifiersUpTo(30));
    EXPECT_TRUE(m_db.columns(QStringLiteral("evaluations")).contains(QStringLiteral("mode")));
}

} // namespace
