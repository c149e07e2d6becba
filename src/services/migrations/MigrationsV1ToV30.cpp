/*
 * Takes an empty database to the schema of v30, with one function per version. registerV1ToV30 is
 * the entry point: it completes the context and hands each step to the migrator under its version
 * name. Fixed SQL goes through `run`, while steps that bind values or assemble their SQL call the
 * database directly. Three steps also need the context, for identifiers or preferences. Each step
 * expects the tables as the steps before it left them, so neither the order nor the content of an
 * earlier step can change alone. v21 is the divide: later steps rest on its tables.
 */
#include "services/migrations/Migrations.h"

#include "db/Record.h"
#include "models/grades/EvaluationScheme.h"
#include "platform/Settings.h"

// The early schema with integer keys (v1 to v20), its replacement by the text-key
// tables (v21), and the additions up to the option settings per year (v30).
namespace Migrations {

namespace {

// Runs the statements one at a time in the order listed, so a later one may use a table or column
// made by an earlier one. Each string is handed over as one statement with no bound values.
void run(Database& db, std::initializer_list<const char*> statements)
{
    for (const char* sql : statements) {
        db.execute(QString::fromUtf8(sql));
    }
}

// Inserts the two built-in evaluation schemes, standard first.
void insertBuiltInSchemes(Database& db, const MigrationContext& context)
{
    // The loop takes each scheme by value because its id is overwritten with a fresh one before
    // the insert. newIdentifier must be set, since calling an empty std::function throws;
    // registerV1ToV30 sees to that by completing the context. v21 calls this again after dropping
    // the table, so the pair is not doubled.
    for (EvaluationScheme scheme : { EvaluationScheme::standardScheme(), EvaluationScheme::bac3FinalScheme() }) {
        scheme.id = context.newIdentifier();
        Records::insert(db, scheme);
    }
}

// ---------------------------------------------------------------------------
// The early schema: integer keys.

void v1(Database& db, const MigrationContext& context)
{
    // IF NOT EXISTS lets the list run over a database that already holds some of these tables,
    // which then keep their present columns. With foreign keys enforced, deleting a year takes its
    // periods, courses and jury sessions along, and through the courses their groups, attendance
    // sessions, evaluations and grades. Optional links, such as a course's period, are set to NULL
    // instead. audit_log has no foreign key, so its entries outlive the records they describe.
    run(db,
        {
            "CREATE TABLE IF NOT EXISTS academic_years (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    label TEXT NOT NULL,\n"
            "    is_active INTEGER NOT NULL DEFAULT 0\n"
            ")",
            "CREATE TABLE IF NOT EXISTS academic_periods (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    name TEXT NOT NULL,\n"
            "    type TEXT NOT NULL CHECK (type IN ('Q1', 'Q2')),\n"
            "    start_date TEXT NOT NULL,\n"
            "    end_date TEXT NOT NULL,\n"
            "    is_active INTEGER NOT NULL DEFAULT 0\n"
            ")",
            "CREATE TABLE IF NOT EXISTS courses (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    period_id INTEGER REFERENCES academic_periods(id) ON DELETE SET NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    code TEXT NOT NULL UNIQUE,\n"
            "    color TEXT NOT NULL DEFAULT '#007AFF',\n"
            "    description TEXT\n"
            ")",
            "CREATE TABLE IF NOT EXISTS jury_sessions (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    period_id INTEGER NOT NULL REFERENCES academic_periods(id) ON DELETE CASCADE,\n"
            "    name TEXT NOT NULL,\n"
            "    type TEXT NOT NULL CHECK (type IN ('mid_year', 'end_year')),\n"
            "    date TEXT NOT NULL,\n"
            "    is_external INTEGER NOT NULL DEFAULT 0,\n"
            "    external_weight REAL NOT NULL DEFAULT 0.0\n"
            ")",
            "CREATE TABLE IF NOT EXISTS groups (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    name TEXT NOT NULL,\n"
            "    course_id INTEGER NOT NULL REFERENCES courses(id) ON DELETE CASCADE\n"
            ")",
            "CREATE TABLE IF NOT EXISTS students (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    internal_code TEXT NOT NULL UNIQUE,\n"
            "    last_name TEXT NOT NULL,\n"
            "    first_name TEXT NOT NULL,\n"
            "    email TEXT,\n"
            "    phone TEXT,\n"
            "    address TEXT,\n"
            "    photo_path TEXT,\n"
            "    notes TEXT,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE IF NOT EXISTS jury_grades (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    jury_session_id INTEGER NOT NULL REFERENCES jury_sessions(id) ON DELETE CASCADE,\n"
            "    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    course_id INTEGER REFERENCES courses(id) ON DELETE SET NULL,\n"
            "    score REAL NOT NULL,\n"
            "    max_score REAL NOT NULL DEFAULT 20.0,\n"
            "    display_scale REAL NOT NULL DEFAULT 20.0,\n"
            "    grade_type TEXT NOT NULL CHECK (grade_type IN ('course', 'global')),\n"
            "    comment TEXT,\n"
            "    graded_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE IF NOT EXISTS student_group (\n"
            "    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    group_id INTEGER NOT NULL REFERENCES groups(id) ON DELETE CASCADE,\n"
            "    PRIMARY KEY (student_id, group_id)\n"
            ")",
            "CREATE TABLE IF NOT EXISTS attendance_sessions (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    course_id INTEGER NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    date TEXT NOT NULL,\n"
            "    label TEXT NOT NULL,\n"
            "    is_exam INTEGER NOT NULL DEFAULT 0\n"
            ")",
            "CREATE TABLE IF NOT EXISTS attendance_records (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    session_id INTEGER NOT NULL REFERENCES attendance_sessions(id) ON DELETE CASCADE,\n"
            "    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    status TEXT NOT NULL CHECK (status IN ('present', 'absent', 'late', 'excused')),\n"
            "    comment TEXT\n"
            ")",
            "CREATE TABLE IF NOT EXISTS evaluations (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    course_id INTEGER NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    session_id INTEGER REFERENCES attendance_sessions(id) ON DELETE SET NULL,\n"
            "    jury_session_id INTEGER REFERENCES jury_sessions(id) ON DELETE SET NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    eval_type TEXT NOT NULL CHECK (eval_type IN ('formal', 'informal')),\n"
            "    date TEXT,\n"
            "    period_id INTEGER REFERENCES academic_periods(id) ON DELETE SET NULL,\n"
            "    max_score REAL NOT NULL DEFAULT 20.0,\n"
            "    coefficient REAL NOT NULL DEFAULT 1.0,\n"
            "    is_visible_to_export INTEGER NOT NULL DEFAULT 1,\n"
            "    description TEXT\n"
            ")",
            "CREATE TABLE IF NOT EXISTS grades (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    evaluation_id INTEGER NOT NULL REFERENCES evaluations(id) ON DELETE CASCADE,\n"
            "    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    score REAL NOT NULL,\n"
            "    comment TEXT,\n"
            "    graded_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE IF NOT EXISTS audit_log (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    timestamp TEXT NOT NULL,\n"
            "    entity_type TEXT NOT NULL,\n"
            "    entity_id INTEGER NOT NULL,\n"
            "    action TEXT NOT NULL CHECK (action IN ('create', 'update', 'delete')),\n"
            "    old_value TEXT,\n"
            "    new_value TEXT,\n"
            "    user_session TEXT\n"
            ")",
            "CREATE TABLE IF NOT EXISTS evaluation_schemes (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    scheme_id TEXT NOT NULL,\n"
            "    components_json TEXT NOT NULL,\n"
            "    is_system INTEGER NOT NULL DEFAULT 0,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE IF NOT EXISTS app_settings (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    key TEXT NOT NULL UNIQUE,\n"
            "    value TEXT\n"
            ")",
            "CREATE INDEX IF NOT EXISTS idx_periods_year ON academic_periods(year_id)",
            "CREATE INDEX IF NOT EXISTS idx_courses_year ON courses(year_id)",
            "CREATE INDEX IF NOT EXISTS idx_groups_course ON groups(course_id)",
            "CREATE INDEX IF NOT EXISTS idx_student_group_student ON student_group(student_id)",
            "CREATE INDEX IF NOT EXISTS idx_student_group_group ON student_group(group_id)",
            "CREATE INDEX IF NOT EXISTS idx_attendance_sessions_course ON attendance_sessions(course_id)",
            "CREATE INDEX IF NOT EXISTS idx_attendance_records_session ON attendance_records(session_id)",
            "CREATE INDEX IF NOT EXISTS idx_attendance_records_student ON attendance_records(student_id)",
            "CREATE INDEX IF NOT EXISTS idx_evaluations_course ON evaluations(course_id)",
            "CREATE INDEX IF NOT EXISTS idx_grades_evaluation ON grades(evaluation_id)",
            "CREATE INDEX IF NOT EXISTS idx_grades_student ON grades(student_id)",
            "CREATE INDEX IF NOT EXISTS idx_jury_grades_session ON jury_grades(jury_session_id)",
            "CREATE INDEX IF NOT EXISTS idx_audit_log_entity ON audit_log(entity_type, entity_id)",
        });
    // Comes after the list, which creates the table it fills. evaluation_schemes has a text key
    // from the start, so identifiers from the context fit both this schema and the one of v21.
    insertBuiltInSchemes(db, context);
}

void v2(Database& db)
{
    // RENAME COLUMN keeps the addresses already entered, which now count as the street part. The
    // new columns have no default and read NULL for existing students. class_group is what v4
    // reads to create enrolments.
    run(db,
        {
            "ALTER TABLE students RENAME COLUMN address TO street_address",
            "ALTER TABLE students ADD COLUMN zip_code TEXT",
            "ALTER TABLE students ADD COLUMN city TEXT",
            "ALTER TABLE students ADD COLUMN country TEXT",
            "ALTER TABLE students ADD COLUMN class_group TEXT",
            "ALTER TABLE students ADD COLUMN gender TEXT",
            "ALTER TABLE students ADD COLUMN pronouns TEXT",
        });
}

void v3(Database& db)
{
    // Both names are required, while mime_type may be NULL. Only the row is covered by the cascade
    // from the student: SQLite knows nothing of the file it names.
    run(db,
        {
            "CREATE TABLE student_attachments (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    filename TEXT NOT NULL,\n"
            "    original_name TEXT NOT NULL,\n"
            "    mime_type TEXT,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE INDEX idx_student_attachments_student ON student_attachments(student_id)",
        });
}

void v4(Database& db)
{
    // The unique pair allows one enrolment per student and year, and OR IGNORE skips a pair
    // already present. With two active years and three students in a class group, the copy creates
    // six rows. Students without a class group get none, and students.class_group itself stays
    // filled.
    run(db,
        {
            "CREATE TABLE student_enrollments (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    year_id INTEGER NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    class_group TEXT,\n"
            "    UNIQUE (student_id, year_id)\n"
            ")",
            "CREATE INDEX idx_enrollments_student ON student_enrollments(student_id)",
            "CREATE INDEX idx_enrollments_year ON student_enrollments(year_id)",
            // Every student with a class group is enrolled in every active year.
            "INSERT OR IGNORE INTO student_enrollments (student_id, year_id, class_group)\n"
            "SELECT s.id, y.id, s.class_group\n"
            "FROM students s\n"
            "CROSS JOIN academic_years y\n"
            "WHERE y.is_active = 1 AND s.class_group IS NOT NULL",
        });
}

// Years whose labels are equal once lower-cased are merged into the one with the
// smallest id; the others are its duplicates.
const char* const kDuplicateYears = "SELECT d.id FROM academic_years d\n"
                                    "WHERE d.id > (SELECT MIN(k.id) FROM academic_years k WHERE lower(k.label) = "
                                    "lower(d.label))";

// The kept year of the year named by `table`.year_id.
QString keptYearOf(const QString& table)
{
    // Returns an SQL expression, not an id: it is evaluated for each row being updated, whose
    // year_id leads to a label and then to the smallest id with that label. With years 3 'Year A'
    // and 7 'year a', a course of year 7 gets 3. SQLite's built-in lower() folds only ASCII
    // letters, so labels that differ in the case of an accented letter count as different.
    return QStringLiteral("(SELECT MIN(k.id) FROM academic_years k WHERE lower(k.label) = "
                          "(SELECT lower(d.label) FROM academic_years d WHERE d.id = %1.year_id))")
        .arg(table);
}

void v5(Database& db)
{
    // Whatever points at a duplicate year is moved before the years are deleted. Both the
    // duplicate list and the kept year are computed from the labels in academic_years, so removing
    // the years first would leave nothing to match.
    const QString duplicates = QString::fromLatin1(kDuplicateYears);
    // Enrolments of a duplicate year move to the kept year, unless the student is
    // already enrolled there. A student enrolled in two duplicates of one label must
    // not fail the unique key whatever order the rows are visited in: OR IGNORE leaves
    // the second enrolment in place, and the next statement deletes it.
    db.execute(QStringLiteral("UPDATE OR IGNORE student_enrollments\n"
                              "SET year_id = %1\n"
                              "WHERE year_id IN (%2)\n"
                              "AND NOT EXISTS (SELECT 1 FROM student_enrollments e\n"
                              "    WHERE e.student_id = student_enrollments.student_id AND e.year_id = %1)")
                   .arg(keptYearOf(QStringLiteral("student_enrollments")), duplicates));
    // What still points at a duplicate now is a surplus enrolment. A student enrolled in years 5
    // and 8, both duplicates of 3, ends with the single row that moved to 3.
    db.execute(QStringLiteral("DELETE FROM student_enrollments WHERE year_id IN (%1)").arg(duplicates));
    // These tables have no unique key involving the year, so plain updates cannot collide;
    // `courses` is unique by code alone, which the move does not touch. teaching_units gets its
    // year only in v9 and needs no move here.
    for (const QString& table :
        { QStringLiteral("academic_periods"), QStringLiteral("courses"), QStringLiteral("jury_sessions") }) {
        db.execute(QStringLiteral("UPDATE %1\nSET year_id = %2\nWHERE year_id IN (%3)")
                       .arg(table, keptYearOf(table), duplicates));
    }
    // The same test as kDuplicateYears, written against the table itself. The row with the
    // smallest id never satisfies it, so one year per label remains in whatever order the rows are
    // visited.
    db.execute(QStringLiteral("DELETE FROM academic_years\n"
                              "WHERE id > (SELECT MIN(k.id) FROM academic_years k "
                              "WHERE lower(k.label) = lower(academic_years.label))"));
}

void v6(Database& db)
{
    // SQLite accepts a NOT NULL column on an existing table only with a non-null default. Existing
    // courses therefore become 'theorique' and not global.
    run(db,
        {
            "ALTER TABLE courses ADD COLUMN type TEXT NOT NULL DEFAULT 'theorique'",
            "ALTER TABLE courses ADD COLUMN is_global INTEGER NOT NULL DEFAULT 0",
        });
}

void v7(Database& db)
{
    // The composite key lets a course have several teachers and a teacher several courses, but
    // each pairing only once. ects has no default, so courses entered earlier read NULL rather
    // than 0.
    run(db,
        {
            "CREATE TABLE teachers (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    first_name TEXT NOT NULL,\n"
            "    last_name TEXT NOT NULL,\n"
            "    email TEXT\n"
            ")",
            "CREATE TABLE course_teachers (\n"
            "    course_id INTEGER NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    teacher_id INTEGER NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,\n"
            "    PRIMARY KEY (course_id, teacher_id)\n"
            ")",
            "ALTER TABLE courses ADD COLUMN ects INTEGER",
            "CREATE INDEX idx_course_teachers_course ON course_teachers(course_id)",
            "CREATE INDEX idx_course_teachers_teacher ON course_teachers(teacher_id)",
        });
}

void v8(Database& db)
{
    // A course belongs to one unit at most, and deleting the unit leaves the course with NULL. The
    // added column may carry REFERENCES because its default is NULL, which SQLite demands while
    // foreign keys are enforced. The index on code is an ordinary one, so the same unit code may
    // occur more than once.
    run(db,
        {
            "CREATE TABLE teaching_units (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    code TEXT NOT NULL,\n"
            "    name TEXT NOT NULL\n"
            ")",
            "CREATE INDEX idx_teaching_units_code ON teaching_units(code)",
            "ALTER TABLE courses ADD COLUMN teaching_unit_id INTEGER REFERENCES teaching_units(id) ON DELETE SET NULL",
            "ALTER TABLE courses ADD COLUMN total_hours INTEGER",
            "ALTER TABLE courses ADD COLUMN language TEXT",
            "ALTER TABLE courses ADD COLUMN prerequisites TEXT",
            "ALTER TABLE courses ADD COLUMN sheet_url TEXT",
        });
}

void v9(Database& db)
{
    // Units made before this step go to the active year. Without an active year the subquery gives
    // NULL and they stay without one, which the nullable column allows. When several years are
    // active, LIMIT 1 takes just one of them, with no order set.
    run(db,
        {
            "ALTER TABLE teaching_units ADD COLUMN year_id INTEGER REFERENCES academic_years(id) ON DELETE CASCADE",
            "UPDATE teaching_units SET year_id = (SELECT id FROM academic_years WHERE is_active = 1 LIMIT 1) "
            "WHERE year_id IS NULL",
            "CREATE INDEX idx_teaching_units_year ON teaching_units(year_id)",
        });
}

void v10(Database& db)
{
    // Nullable and without a CHECK: a unit without a level is legal, and v12 relies on NULL to
    // find the levels still to be filled.
    run(db, { "ALTER TABLE teaching_units ADD COLUMN study_level TEXT" });
}

void v11(Database& db)
{
    run(db, { "ALTER TABLE teaching_units ADD COLUMN is_archived INTEGER NOT NULL DEFAULT 0" });
}

void v12(Database& db)
{
    // Fills in only missing levels, so one that was already set is kept. The codes are compared in
    // their bare form, which works only before v17 puts a prefix on them.
    run(db,
        { "UPDATE teaching_units SET study_level = 'BAC2' WHERE code IN ('UE04', 'UE06') AND study_level IS NULL" });
}

void v13(Database& db)
{
    // Keeps one record per student and session, the one with the highest id, which AUTOINCREMENT
    // makes the latest inserted: of ids 4, 9 and 12 only 12 stays. The deletion must precede the
    // index, since creating a unique index fails while duplicates exist.
    run(db,
        {
            "DELETE FROM attendance_records\n"
            "WHERE id NOT IN (SELECT MAX(id) FROM attendance_records GROUP BY session_id, student_id)",
            "CREATE UNIQUE INDEX IF NOT EXISTS idx_attendance_records_session_student\n"
            "ON attendance_records(session_id, student_id)",
        });
}

void v14(Database& db)
{
    // The same treatment as v13 for two tables. A unique index treats NULLs as different from one
    // another, so ifnull turns a missing course into -1, a value AUTOINCREMENT does not hand out.
    // Two grades without a course for one student and session then count as duplicates. GROUP BY
    // and the index must use the same expression, or rows left by the deletion could make the
    // index fail.
    run(db,
        {
            "DELETE FROM grades\n"
            "WHERE id NOT IN (SELECT MAX(id) FROM grades GROUP BY evaluation_id, student_id)",
            "CREATE UNIQUE INDEX IF NOT EXISTS idx_grades_eval_student ON grades(evaluation_id, student_id)",
            "DELETE FROM jury_grades\n"
            "WHERE id NOT IN (\n"
            "    SELECT MAX(id) FROM jury_grades GROUP BY jury_session_id, student_id, ifnull(course_id, -1)\n"
            ")",
            "CREATE UNIQUE INDEX IF NOT EXISTS idx_jury_grades_unique\n"
            "ON jury_grades(jury_session_id, student_id, ifnull(course_id, -1))",
        });
}

void v15(Database& db)
{
    // Archiving sets a flag and leaves the row, so grades and enrolments referring to the student
    // stay in place.
    run(db,
        {
            "ALTER TABLE students ADD COLUMN is_archived INTEGER NOT NULL DEFAULT 0",
            "CREATE INDEX IF NOT EXISTS idx_students_is_archived ON students(is_archived)",
        });
}

void v16(Database& db)
{
    run(db, { "ALTER TABLE teachers ADD COLUMN photo TEXT" });
}

void v17(Database& db)
{
    // `branch` and `branch_id` are plain option numbers without REFERENCES, so the schema does not
    // check them. Two unit codes gain a prefix and option 2: 'UE04' becomes '22UE04'. The match is
    // on the whole code, so a unit already prefixed is left alone. On the right-hand side `code`
    // is the old value, whatever the order of the assignments.
    run(db,
        {
            "ALTER TABLE students ADD COLUMN branch INTEGER",
            "ALTER TABLE teaching_units ADD COLUMN branch INTEGER",
            "CREATE TABLE course_branches (\n"
            "    course_id INTEGER NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    branch_id INTEGER NOT NULL,\n"
            "    branch_code TEXT NOT NULL,\n"
            "    PRIMARY KEY (course_id, branch_id)\n"
            ")",
            "CREATE INDEX idx_course_branches_course ON course_branches(course_id)",
            "UPDATE teaching_units SET code = '22' || code, branch = 2 WHERE code IN ('UE04', 'UE06')",
        });
}

void v18(Database& db)
{
    // A table of its own allows many dated notes per student; the single students.notes column
    // stays beside it.
    run(db,
        {
            "CREATE TABLE student_notes (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    content TEXT NOT NULL,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE INDEX idx_student_notes_student ON student_notes(student_id)",
        });
}

void v19(Database& db)
{
    // Notes written before this step become 'neutral'. No CHECK restricts the text, so a further
    // type needs no schema change.
    run(db, { "ALTER TABLE student_notes ADD COLUMN type TEXT NOT NULL DEFAULT 'neutral'" });
}

void v20(Database& db)
{
    // A group belongs to one evaluation and holds no other data yet. Deleting the evaluation
    // removes its groups and, through them, the memberships. The key stops a student from being
    // listed twice in one group, but not from being in two groups of the same evaluation.
    run(db,
        {
            "CREATE TABLE evaluation_groups (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    evaluation_id INTEGER NOT NULL REFERENCES evaluations(id) ON DELETE CASCADE\n"
            ")",
            "CREATE INDEX idx_evaluation_groups_eval_id ON evaluation_groups(evaluation_id)",
            "CREATE TABLE evaluation_group_members (\n"
            "    group_id INTEGER NOT NULL REFERENCES evaluation_groups(id) ON DELETE CASCADE,\n"
            "    student_id INTEGER NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    PRIMARY KEY (group_id, student_id)\n"
            ")",
        });
}

// ---------------------------------------------------------------------------
// The text-key schema. The early tables and their rows are dropped, not copied.

void v21(Database& db, const MigrationContext& context)
{
    // Already off inside the runner's transaction; kept for the record.
    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));

    // The 24 tables built by v1 to v20, plus sync_log and quarantine, which none of those steps
    // creates; IF EXISTS below covers their absence. The order is not strictly child before
    // parent: student_attachments comes after students, and groups after courses. With foreign
    // keys off that does not matter, because DROP TABLE then does not delete the rows first and
    // set off cascades.
    static const char* const dropped[] = {
        "evaluation_group_members",
        "evaluation_groups",
        "jury_grades",
        "grades",
        "evaluations",
        "jury_sessions",
        "attendance_records",
        "attendance_sessions",
        "student_notes",
        "student_group",
        "student_enrollments",
        "students",
        "course_branches",
        "course_teachers",
        "courses",
        "teachers",
        "teaching_units",
        "academic_periods",
        "academic_years",
        "student_attachments",
        "audit_log",
        "app_settings",
        "evaluation_schemes",
        "groups",
        "sync_log",
        "quarantine",
    };
    // A table name cannot be a bound parameter in SQL, so it is joined into the text; the names
    // come only from the constant list above. Indexes go with their tables, which frees their
    // names for the ones created below.
    for (const char* table : dropped) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(table));
    }

    // The columns of v2 to v20 are folded into the tables. SQLite does not assign text ids, so an
    // insert must bring its own, and NOT NULL is spelled out because SQLite otherwise admits NULL
    // in a primary key that is not INTEGER. The duplicate rules of v13 and v14 for
    // attendance_records and grades become UNIQUE clauses. `branch` and `branch_id` stay integers,
    // as they hold an option number and not a row id.
    run(db,
        {
            "CREATE TABLE academic_years (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    label TEXT NOT NULL,\n"
            "    is_active INTEGER NOT NULL DEFAULT 0\n"
            ")",
            "CREATE TABLE academic_periods (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    name TEXT NOT NULL,\n"
            "    type TEXT NOT NULL CHECK (type IN ('Q1', 'Q2')),\n"
            "    start_date TEXT NOT NULL,\n"
            "    end_date TEXT NOT NULL,\n"
            "    is_active INTEGER NOT NULL DEFAULT 0\n"
            ")",
            "CREATE TABLE teaching_units (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    year_id TEXT REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    code TEXT NOT NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    study_level TEXT,\n"
            "    is_archived INTEGER NOT NULL DEFAULT 0,\n"
            "    branch INTEGER\n"
            ")",
            "CREATE TABLE teachers (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    first_name TEXT NOT NULL,\n"
            "    last_name TEXT NOT NULL,\n"
            "    email TEXT,\n"
            "    photo TEXT\n"
            ")",
            "CREATE TABLE courses (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    period_id TEXT REFERENCES academic_periods(id) ON DELETE SET NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    code TEXT NOT NULL UNIQUE,\n"
            "    color TEXT NOT NULL DEFAULT '#007AFF',\n"
            "    description TEXT,\n"
            "    type TEXT NOT NULL DEFAULT 'theorique',\n"
            "    is_global INTEGER NOT NULL DEFAULT 0,\n"
            "    ects INTEGER,\n"
            "    teaching_unit_id TEXT REFERENCES teaching_units(id) ON DELETE SET NULL,\n"
            "    total_hours INTEGER,\n"
            "    language TEXT,\n"
            "    prerequisites TEXT,\n"
            "    sheet_url TEXT\n"
            ")",
            "CREATE TABLE course_teachers (\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    teacher_id TEXT NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,\n"
            "    PRIMARY KEY (course_id, teacher_id)\n"
            ")",
            "CREATE TABLE course_branches (\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    branch_id INTEGER NOT NULL,\n"
            "    branch_code TEXT NOT NULL,\n"
            "    PRIMARY KEY (course_id, branch_id)\n"
            ")",
            "CREATE TABLE groups (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE\n"
            ")",
            "CREATE TABLE students (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    internal_code TEXT NOT NULL UNIQUE,\n"
            "    last_name TEXT NOT NULL,\n"
            "    first_name TEXT NOT NULL,\n"
            "    email TEXT,\n"
            "    phone TEXT,\n"
            "    street_address TEXT,\n"
            "    zip_code TEXT,\n"
            "    city TEXT,\n"
            "    country TEXT,\n"
            "    class_group TEXT,\n"
            "    gender TEXT,\n"
            "    pronouns TEXT,\n"
            "    photo_path TEXT,\n"
            "    notes TEXT,\n"
            "    created_at TEXT NOT NULL,\n"
            "    is_archived INTEGER NOT NULL DEFAULT 0,\n"
            "    branch INTEGER\n"
            ")",
            "CREATE TABLE student_enrollments (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    class_group TEXT,\n"
            "    UNIQUE (student_id, year_id)\n"
            ")",
            "CREATE TABLE student_group (\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    group_id TEXT NOT NULL REFERENCES groups(id) ON DELETE CASCADE,\n"
            "    PRIMARY KEY (student_id, group_id)\n"
            ")",
            "CREATE TABLE student_attachments (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    filename TEXT NOT NULL,\n"
            "    original_name TEXT NOT NULL,\n"
            "    mime_type TEXT,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE student_notes (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    content TEXT NOT NULL,\n"
            "    created_at TEXT NOT NULL,\n"
            "    type TEXT NOT NULL DEFAULT 'neutral'\n"
            ")",
            "CREATE TABLE jury_sessions (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    period_id TEXT NOT NULL REFERENCES academic_periods(id) ON DELETE CASCADE,\n"
            "    name TEXT NOT NULL,\n"
            "    type TEXT NOT NULL CHECK (type IN ('mid_year', 'end_year')),\n"
            "    date TEXT NOT NULL,\n"
            "    is_external INTEGER NOT NULL DEFAULT 0,\n"
            "    external_weight REAL NOT NULL DEFAULT 0.0\n"
            ")",
            "CREATE TABLE attendance_sessions (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    date TEXT NOT NULL,\n"
            "    label TEXT NOT NULL,\n"
            "    is_exam INTEGER NOT NULL DEFAULT 0\n"
            ")",
            "CREATE TABLE attendance_records (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    session_id TEXT NOT NULL REFERENCES attendance_sessions(id) ON DELETE CASCADE,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    status TEXT NOT NULL CHECK (status IN ('present', 'absent', 'late', 'excused')),\n"
            "    comment TEXT,\n"
            "    UNIQUE (session_id, student_id)\n"
            ")",
            "CREATE TABLE evaluations (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    session_id TEXT REFERENCES attendance_sessions(id) ON DELETE SET NULL,\n"
            "    jury_session_id TEXT REFERENCES jury_sessions(id) ON DELETE SET NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    eval_type TEXT NOT NULL CHECK (eval_type IN ('formal', 'informal')),\n"
            "    date TEXT,\n"
            "    period_id TEXT REFERENCES academic_periods(id) ON DELETE SET NULL,\n"
            "    max_score REAL NOT NULL DEFAULT 20.0,\n"
            "    coefficient REAL NOT NULL DEFAULT 1.0,\n"
            "    is_visible_to_export INTEGER NOT NULL DEFAULT 1,\n"
            "    description TEXT\n"
            ")",
            "CREATE TABLE grades (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    evaluation_id TEXT NOT NULL REFERENCES evaluations(id) ON DELETE CASCADE,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    score REAL NOT NULL,\n"
            "    comment TEXT,\n"
            "    graded_at TEXT NOT NULL,\n"
            "    UNIQUE (evaluation_id, student_id)\n"
            ")",
            "CREATE TABLE jury_grades (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    jury_session_id TEXT NOT NULL REFERENCES jury_sessions(id) ON DELETE CASCADE,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    course_id TEXT REFERENCES courses(id) ON DELETE SET NULL,\n"
            "    score REAL NOT NULL,\n"
            "    max_score REAL NOT NULL DEFAULT 20.0,\n"
            "    display_scale REAL NOT NULL DEFAULT 20.0,\n"
            "    grade_type TEXT NOT NULL CHECK (grade_type IN ('course', 'global')),\n"
            "    comment TEXT,\n"
            "    graded_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE evaluation_groups (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    evaluation_id TEXT NOT NULL REFERENCES evaluations(id) ON DELETE CASCADE\n"
            ")",
            "CREATE TABLE evaluation_group_members (\n"
            "    group_id TEXT NOT NULL REFERENCES evaluation_groups(id) ON DELETE CASCADE,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    PRIMARY KEY (group_id, student_id)\n"
            ")",
            "CREATE TABLE audit_log (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    timestamp TEXT NOT NULL,\n"
            "    entity_type TEXT NOT NULL,\n"
            "    entity_id TEXT NOT NULL,\n"
            "    action TEXT NOT NULL CHECK (action IN ('create', 'update', 'delete')),\n"
            "    old_value TEXT,\n"
            "    new_value TEXT,\n"
            "    user_session TEXT\n"
            ")",
            "CREATE TABLE evaluation_schemes (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    scheme_id TEXT NOT NULL,\n"
            "    components_json TEXT NOT NULL,\n"
            "    is_system INTEGER NOT NULL DEFAULT 0,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE app_settings (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    key TEXT NOT NULL UNIQUE,\n"
            "    value TEXT\n"
            ")",
            "CREATE INDEX idx_periods_year ON academic_periods(year_id)",
            "CREATE INDEX idx_courses_year ON courses(year_id)",
            "CREATE INDEX idx_groups_course ON groups(course_id)",
            "CREATE INDEX idx_teaching_units_code ON teaching_units(code)",
            "CREATE INDEX idx_teaching_units_year ON teaching_units(year_id)",
            "CREATE INDEX idx_course_teachers_course ON course_teachers(course_id)",
            "CREATE INDEX idx_course_teachers_teacher ON course_teachers(teacher_id)",
            "CREATE INDEX idx_course_branches_course ON course_branches(course_id)",
            "CREATE INDEX idx_student_group_student ON student_group(student_id)",
            "CREATE INDEX idx_student_group_group ON student_group(group_id)",
            "CREATE INDEX idx_enrollments_student ON student_enrollments(student_id)",
            "CREATE INDEX idx_enrollments_year ON student_enrollments(year_id)",
            "CREATE INDEX idx_student_attachments_student ON student_attachments(student_id)",
            "CREATE INDEX idx_student_notes_student ON student_notes(student_id)",
            "CREATE INDEX idx_students_is_archived ON students(is_archived)",
            "CREATE INDEX idx_attendance_sessions_course ON attendance_sessions(course_id)",
            "CREATE INDEX idx_attendance_records_session ON attendance_records(session_id)",
            "CREATE INDEX idx_attendance_records_student ON attendance_records(student_id)",
            "CREATE INDEX idx_evaluations_course ON evaluations(course_id)",
            "CREATE INDEX idx_grades_evaluation ON grades(evaluation_id)",
            "CREATE INDEX idx_grades_student ON grades(student_id)",
            "CREATE INDEX idx_jury_grades_session ON jury_grades(jury_session_id)",
            "CREATE INDEX idx_evaluation_groups_eval_id ON evaluation_groups(evaluation_id)",
            "CREATE INDEX idx_audit_log_entity ON audit_log(entity_type, entity_id)",
        });

    // Numbers and the Boolean are written as text too, because the value column is TEXT; whoever
    // reads them has to convert.
    static const std::pair<const char*, const char*> defaults[] = {
        { "student_code_strategy_id", "initials_increment" },
        { "inactivity_timeout", "900" },
        { "max_absences_alert", "3" },
        { "min_grade_alert", "50" },
        { "grade_drop_threshold", "20" },
        { "auto_backup_enabled", "false" },
        { "csv_separator", ";" },
    };
    // app_settings has just been created empty, so no key is taken yet. Each row needs an
    // identifier of its own, since OR IGNORE would silently skip one whose id is already in use;
    // an injected newIdentifier must therefore give distinct texts.
    for (const auto& [key, value] : defaults) {
        db.execute(QStringLiteral("INSERT OR IGNORE INTO app_settings (id, key, value) VALUES (?, ?, ?)"),
            { context.newIdentifier(), QString::fromLatin1(key), QString::fromLatin1(value) });
    }

    // The built-in schemes went with their table and have to be put back, under new ids.
    insertBuiltInSchemes(db, context);

    // Like the OFF at the start, this has no effect while a transaction is open: SQLite changes
    // foreign_keys only outside one.
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

void v22(Database& db)
{
    // No REFERENCES and no default: grades given before this step read NULL, and the schema does
    // not check the text against teachers. GradeCommentsSchema counts the column among those not
    // sent to the server.
    run(db, { "ALTER TABLE grades ADD COLUMN graded_by TEXT" });
}

void v23(Database& db)
{
    // year_id has no foreign key, so this table lets a report outlast its year. Criteria and
    // metric parameters are JSON texts, whose defaults are an empty list and an empty object.
    // top_n may be NULL, while top_order falls back to 'best'.
    run(db,
        {
            "CREATE TABLE IF NOT EXISTS reports (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    name TEXT NOT NULL,\n"
            "    year_id TEXT NOT NULL,\n"
            "    criteria_json TEXT NOT NULL DEFAULT '[]',\n"
            "    metric_type TEXT NOT NULL,\n"
            "    metric_params_json TEXT NOT NULL DEFAULT '{}',\n"
            "    top_n INTEGER,\n"
            "    top_order TEXT NOT NULL DEFAULT 'best',\n"
            "    created_at TEXT NOT NULL\n"
            ")",
        });
}

void v24(Database& db)
{
    // Evaluations already present become 'single'. Criteria hang on the evaluation and their
    // grades on the criterion, so deleting an evaluation clears both levels. criterion_grades has
    // no id: its key is the pair, which allows one score per student and criterion. The triggers
    // of v26, which read OLD.id, would not fit it.
    run(db,
        {
            "ALTER TABLE evaluations ADD COLUMN mode TEXT NOT NULL DEFAULT 'single'",
            "CREATE TABLE evaluation_criteria (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    evaluation_id TEXT NOT NULL REFERENCES evaluations(id) ON DELETE CASCADE,\n"
            "    name TEXT NOT NULL,\n"
            "    max_score REAL NOT NULL,\n"
            "    sort_order INTEGER NOT NULL DEFAULT 0\n"
            ")",
            "CREATE INDEX idx_evaluation_criteria_eval_id ON evaluation_criteria(evaluation_id)",
            "CREATE TABLE criterion_grades (\n"
            "    criterion_id TEXT NOT NULL REFERENCES evaluation_criteria(id) ON DELETE CASCADE,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    score REAL NOT NULL,\n"
            "    PRIMARY KEY (criterion_id, student_id)\n"
            ")",
            "CREATE INDEX idx_criterion_grades_criterion_id ON criterion_grades(criterion_id)",
        });
}

void v25(Database& db)
{
    run(db, { "ALTER TABLE students ADD COLUMN is_erasmus INTEGER NOT NULL DEFAULT 0" });
}

// The deletion log: one row per deleted record of the listed tables.
void v26(Database& db)
{
    // AUTOINCREMENT never reuses an id, so ids follow the order of deletion even after older rows
    // have been removed. Nothing makes the pair of entity and record_id unique.
    run(db,
        {
            "CREATE TABLE sync_tombstones (\n"
            "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
            "    entity TEXT NOT NULL,\n"
            "    record_id TEXT NOT NULL,\n"
            "    deleted_at TEXT NOT NULL\n"
            ")",
        });
    // Each table listed must have a column named id, as the trigger reads OLD.id. Tables keyed by
    // a pair, such as student_group or course_teachers, do not qualify. Their rows, and those of
    // attendance_records, get no log entry from this step.
    static const char* const logged[] = {
        "students",
        "teachers",
        "courses",
        "teaching_units",
        "academic_years",
        "academic_periods",
        "student_enrollments",
        "student_notes",
        "attendance_sessions",
        "evaluations",
        "jury_sessions",
        "evaluation_groups",
        "grades",
        "jury_grades",
    };
    for (const char* name : logged) {
        const QString table = QString::fromLatin1(name);
        // For `grades` this gives a trigger sync_tombstone_grades, which logs 'grades', the old id
        // and the time in UTC. Rows removed by a foreign-key cascade fire it as well. A trigger
        // vanishes with its table, so a migration that rebuilds one of these tables has to create
        // it again.
        db.execute(QStringLiteral("CREATE TRIGGER sync_tombstone_") + table + QStringLiteral("\nAFTER DELETE ON ")
            + table
            + QStringLiteral("\nBEGIN\n    INSERT INTO sync_tombstones (entity, record_id, deleted_at)\n    VALUES ('")
            + table + QStringLiteral("', OLD.id, datetime('now'));\nEND"));
    }
}

void v27(Database& db)
{
    // day_of_week and the two times carry no CHECK, so their range and order are for the writing
    // code to keep. An exception belongs to one slot; deleting the course or the period removes
    // the slot and, through it, its exceptions.
    run(db,
        {
            "CREATE TABLE teaching_schedule_slots (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    period_id TEXT NOT NULL REFERENCES academic_periods(id) ON DELETE CASCADE,\n"
            "    day_of_week INTEGER NOT NULL,\n"
            "    start_time TEXT NOT NULL,\n"
            "    end_time TEXT NOT NULL,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE teaching_schedule_exceptions (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    slot_id TEXT NOT NULL REFERENCES teaching_schedule_slots(id) ON DELETE CASCADE,\n"
            "    exception_date TEXT NOT NULL,\n"
            "    reason TEXT\n"
            ")",
            "CREATE INDEX idx_schedule_slots_course ON teaching_schedule_slots(course_id)",
            "CREATE INDEX idx_schedule_slots_period ON teaching_schedule_slots(period_id)",
            "CREATE INDEX idx_schedule_exceptions_slot ON teaching_schedule_exceptions(slot_id)",
        });
}

void v28(Database& db)
{
    // The default applies to the past too: sessions recorded earlier count as unconfirmed until
    // they are updated.
    run(db, { "ALTER TABLE attendance_sessions ADD COLUMN is_confirmed INTEGER NOT NULL DEFAULT 0" });
}

void v29(Database& db)
{
    // Earlier enrolments become 'pending', with no decision time or comment. The index starts with
    // year_id, so it serves a search by year alone as well as one by year and outcome.
    run(db,
        {
            "ALTER TABLE student_enrollments ADD COLUMN outcome TEXT NOT NULL DEFAULT 'pending'",
            "ALTER TABLE student_enrollments ADD COLUMN outcome_decided_at TEXT",
            "ALTER TABLE student_enrollments ADD COLUMN outcome_comment TEXT",
            "CREATE INDEX idx_student_enrollments_year_outcome ON student_enrollments(year_id, outcome)",
        });
}

// Option settings per year, seeded from the "split BAC 1" preference of each of the
// six options (true unless the preference holds the Boolean false).
void v30(Database& db, const MigrationContext& context)
{
    // The key allows one row per year and option. `branch` is again a bare number without
    // REFERENCES. v51 reads this table to derive group counts: a bac1_split other than 0 gives 2
    // groups, 0 gives 1.
    run(db,
        {
            "CREATE TABLE year_branch_settings (\n"
            "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    branch INTEGER NOT NULL,\n"
            "    bac1_split INTEGER NOT NULL DEFAULT 1,\n"
            "    PRIMARY KEY (year_id, branch)\n"
            ")",
        });
    // The ids are collected into a list before the inserts begin. A database without years gets no
    // rows here.
    const QStringList years = db.fetchStrings(QStringLiteral("SELECT id FROM academic_years"));
    for (const QString& yearId : years) {
        // Six rows per year, so four years give 24.
        for (int branch = 1; branch <= 6; ++branch) {
            // The key has no year in it, for instance preferences.bac1split.3, so an option gets
            // the same value in every year. context.settings is dereferenced without a test;
            // completing the context at registration guarantees that it is set.
            const bool split
                = context.settings->boolValue(QStringLiteral("preferences.bac1split.") + QString::number(branch))
                      .value_or(true);
            // SQLite has no Boolean column type, so the flag is stored as 1 or 0.
            db.execute(QStringLiteral("INSERT INTO year_branch_settings (year_id, branch, bac1_split)\n"
                                      "VALUES (?, ?, ?)"),
                { yearId, qint64(branch), qint64(split ? 1 : 0) });
        }
    }
}

} // namespace

void registerV1ToV30(Migrator& migrator, const MigrationContext& context)
{
    // Completing twice changes nothing, as only missing members are filled. Migrations::all has
    // already done it, while a direct caller may pass a partial context.
    const MigrationContext c = context.completed();
    // Derives the name from the number, so 7 is registered as "v7". The migrator is held by
    // reference, which is enough because the lambda does not leave this function.
    const auto add = [&migrator](int number, Migrator::Migration migration) {
        migrator.registerMigration(QStringLiteral("v") + QString::number(number), std::move(migration));
    };
    // The closure holds its own copy of the context, because it can run after this function's `c`
    // is gone. The settings pointer inside is copied, not the store, so the store must still exist
    // when the migration runs.
    add(1, [c](Database& db) { v1(db, c); });
    // Steps that need nothing but the database are passed as plain functions.
    add(2, v2);
    add(3, v3);
    add(4, v4);
    add(5, v5);
    add(6, v6);
    add(7, v7);
    add(8, v8);
    add(9, v9);
    add(10, v10);
    add(11, v11);
    add(12, v12);
    add(13, v13);
    add(14, v14);
    add(15, v15);
    add(16, v16);
    add(17, v17);
    add(18, v18);
    add(19, v19);
    add(20, v20);
    // Takes the context for the identifiers of the default settings and of the two schemes.
    add(21, [c](Database& db) { v21(db, c); });
    add(22, v22);
    add(23, v23);
    add(24, v24);
    add(25, v25);
    add(26, v26);
    add(27, v27);
    add(28, v28);
    add(29, v29);
    // The preferences are read when this step runs, not at registration.
    add(30, [c](Database& db) { v30(db, c); });
}

} // namespace Migrations
