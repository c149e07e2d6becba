/*
 * Moves an SQLite database forward through a chain of schema steps, each a function that issues
 * its SQL in a fixed order; the registering function at the end hands them to the Migrator under
 * their names. Later steps rest on earlier ones: v38 refers to the rooms created by v37, and v42
 * turns the deletion log into outbox rows. From v42 on, the update trigger of a row table watches
 * a chosen set of columns, so a step that adds columns to such a table reads the column list after
 * the ALTER and replaces that trigger. The steps share state through the tables sync_state and
 * sync_outbox.
 */
#include "services/migrations/Migrations.h"

#include "db/DatabaseError.h"
#include "db/Record.h"
#include "services/sync/SyncOutboxTriggers.h"

// Study paths, prerequisites, buildings and rooms, the end of the deletion log and
// its replacement by the synchronisation outbox, records kept on this computer,
// alert events, and course teams by academic year.
namespace Migrations {

namespace {

QString text(const char* sql)
{
    return QString::fromUtf8(sql);
}

// Executes the statements strictly in the order given, which the callers rely on: a table must
// exist before its index, and a copy must finish before its source is dropped.
void run(Database& db, std::initializer_list<const char*> statements)
{
    for (const char* sql : statements) {
        db.execute(text(sql));
    }
}

// The table's columns in their order.
QStringList columnList(Database& db, const QString& table)
{
    return db.fetchStrings(QStringLiteral("SELECT name FROM pragma_table_info(?)"), { table });
}

// Works on its own copy and keeps the order of what remains: id, photo, name without photo gives
// id, name. A left-out name that is not in the list is ignored, so a misspelt one would silently
// stay watched.
QStringList without(QStringList columns, const QStringList& leftOut)
{
    for (const QString& c : leftOut) {
        columns.removeAll(c);
    }
    return columns;
}

void executeAll(Database& db, const QStringList& statements)
{
    for (const QString& sql : statements) {
        db.execute(sql);
    }
}

// Creates the three outbox triggers of a row table watching `columns`.
void installRowTriggers(Database& db, const QString& table, const QStringList& columns)
{
    // For tables that have no outbox triggers yet; a table that already has them goes through
    // replaceUpdateTrigger, because CREATE TRIGGER fails on a name in use.
    executeAll(db, SyncOutboxTriggers::rowTable(table, columns));
}

// Replaces only the update trigger of a row table, now watching `columns`.
void replaceUpdateTrigger(Database& db, const QString& table, const QStringList& columns)
{
    // The old trigger must go first, since the new one would clash with its name. The insert and
    // delete triggers of the table stay as they are.
    db.execute(QStringLiteral("DROP TRIGGER IF EXISTS sync_outbox_") + table + QStringLiteral("_upd"));
    const QStringList update
        = SyncOutboxTriggers::updateTriggerOnly(table, SyncOutboxTriggers::rowTable(table, columns));
    // An empty list would make executeAll do nothing and leave the table without an update
    // trigger, so its changes would go unrecorded; the exception makes that visible.
    if (update.isEmpty()) {
        throw DatabaseError(QStringLiteral("Déclencheur de mise à jour introuvable pour la table %1.").arg(table));
    }
    executeAll(db, update);
}

// The deletion-log trigger of the first form: table name bare after ON.
QString plainTombstoneTrigger(const QString& table)
{
    // The name is pasted into the SQL, so it must be a known table with an id column. For
    // student_path_courses the trigger is sync_tombstone_student_path_courses, and each deleted
    // row logs that table name, the old id and the time in UTC. v42 finds these triggers by the
    // sync_tombstone_ prefix.
    return QStringLiteral("CREATE TRIGGER sync_tombstone_") + table + QStringLiteral("\nAFTER DELETE ON ") + table
        + QStringLiteral("\nBEGIN\n    INSERT INTO sync_tombstones (entity, record_id, deleted_at)\n    VALUES ('")
        + table + QStringLiteral("', OLD.id, datetime('now'));\nEND");
}

// The deletion-log trigger of the later form: table name quoted after ON.
QString quotedTombstoneTrigger(const QString& table)
{
    // Quoting lets a table whose name is also an SQL keyword, such as groups, stand after ON. The
    // trigger name needs no quotes because the prefix already makes it an ordinary identifier.
    return QStringLiteral("CREATE TRIGGER sync_tombstone_") + table + QStringLiteral("\nAFTER DELETE ON \"") + table
        + QStringLiteral("\"\nBEGIN\n    INSERT INTO sync_tombstones (entity, record_id, deleted_at)\n    VALUES ('")
        + table + QStringLiteral("', OLD.id, datetime('now'));\nEND");
}

void v31(Database& db)
{
    // The default of 0 is required: SQLite refuses to add a NOT NULL column without a non-null
    // default, as existing rows need a value. The UNIQUE constraint allows a course once per
    // student and year.
    run(db,
        {
            "ALTER TABLE student_enrollments ADD COLUMN has_pae INTEGER NOT NULL DEFAULT 0",
            "CREATE TABLE student_path_courses (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    UNIQUE (student_id, year_id, course_id)\n"
            ")",
            "CREATE INDEX idx_path_student_year ON student_path_courses(student_id, year_id)",
            "CREATE INDEX idx_path_course_year ON student_path_courses(course_id, year_id)",
        });
    db.execute(plainTombstoneTrigger(QStringLiteral("student_path_courses")));
}

void v32(Database& db)
{
    // RENAME COLUMN keeps the stored values and rewrites references in the schema, whereas DROP
    // COLUMN discards the data and fails while an index still uses the column.
    run(db,
        {
            "DROP INDEX IF EXISTS idx_courses_year",
            "ALTER TABLE courses RENAME COLUMN year_id TO created_in_year_id",
            "ALTER TABLE courses DROP COLUMN is_global",
        });
}

void v33(Database& db)
{
    run(db, { "ALTER TABLE students ADD COLUMN chosen_first_name TEXT" });
}

void v34(Database& db)
{
    run(db, { "DROP TABLE IF EXISTS app_settings" });
}

void v35(Database& db)
{
    // The CHECK compares two truth values, so exactly one of the two prerequisite columns must be
    // set. A course alone gives 0 <> 1 and passes; both set gives 0 <> 0 and neither gives 1 <> 1,
    // and both are rejected.
    run(db,
        {
            "CREATE TABLE course_prerequisites (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    prereq_course_id TEXT REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    prereq_unit_id TEXT REFERENCES teaching_units(id) ON DELETE CASCADE,\n"
            "    CHECK ((prereq_course_id IS NULL) <> (prereq_unit_id IS NULL)),\n"
            "    UNIQUE (course_id, prereq_course_id, prereq_unit_id)\n"
            ")",
            "CREATE INDEX idx_prereq_course ON course_prerequisites(course_id)",
        });
    db.execute(plainTombstoneTrigger(QStringLiteral("course_prerequisites")));
}

void v36(Database& db)
{
    run(db, { "ALTER TABLE teaching_schedule_slots ADD COLUMN class_group TEXT" });
}

void v37(Database& db)
{
    // The foreign keys differ in what a deletion does: RESTRICT blocks deleting a building that
    // still has rooms, while deleting a room keeps its equipment and clears room_id. Room codes
    // are unique across all buildings, not within one.
    run(db,
        {
            "CREATE TABLE buildings (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    code TEXT NOT NULL UNIQUE,\n"
            "    name TEXT NOT NULL,\n"
            "    designation TEXT,\n"
            "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE rooms (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    building_id TEXT NOT NULL REFERENCES buildings(id) ON DELETE RESTRICT,\n"
            "    code TEXT NOT NULL UNIQUE,\n"
            "    name TEXT NOT NULL,\n"
            "    level REAL NOT NULL DEFAULT 0,\n"
            "    type TEXT,\n"
            "    capacity INTEGER,\n"
            "    is_workspace INTEGER NOT NULL DEFAULT 0,\n"
            "    notes TEXT,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE TABLE equipment (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    name TEXT NOT NULL,\n"
            "    quantity INTEGER NOT NULL DEFAULT 1,\n"
            "    room_id TEXT REFERENCES rooms(id) ON DELETE SET NULL,\n"
            "    notes TEXT,\n"
            "    created_at TEXT NOT NULL\n"
            ")",
            "CREATE INDEX idx_rooms_building ON rooms(building_id)",
            "CREATE INDEX idx_equipment_room ON equipment(room_id)",
        });
}

void v38(Database& db)
{
    // With foreign keys enabled, SQLite accepts an added REFERENCES column only if its default is
    // NULL, so existing courses and slots start without a room. Deleting a room later clears the
    // reference and keeps the course or slot.
    run(db,
        {
            "ALTER TABLE courses ADD COLUMN room_id TEXT REFERENCES rooms(id) ON DELETE SET NULL",
            "ALTER TABLE teaching_schedule_slots ADD COLUMN room_id TEXT REFERENCES rooms(id) ON DELETE SET NULL",
        });
}

void v39(Database& db)
{
    // The default of 1 means that rooms already stored count as offered until someone changes
    // them.
    run(db, { "ALTER TABLE rooms ADD COLUMN offered_for_courses INTEGER NOT NULL DEFAULT 1" });
}

void v40(Database& db)
{
    for (const char* table : { "groups", "attendance_records" }) {
        db.execute(quotedTombstoneTrigger(text(table)));
    }
}

void v41(Database& db)
{
    for (const char* table :
        { "buildings", "rooms", "equipment", "teaching_schedule_slots", "teaching_schedule_exceptions" }) {
        db.execute(quotedTombstoneTrigger(text(table)));
    }
}

// The columns of each table whose changes stayed on this computer when the outbox
// was introduced. Later migrations change these lists for some tables.
QStringList localOnlyColumnsAtV42(const QString& table)
{
    // Matching is by exact table name, and a table not listed gets an empty list, so v42 watches
    // all its columns. The lists describe the state at v42 only: v43 and v48 spell out their own,
    // and v44 drops the exclusions for student_enrollments.
    if (table == QLatin1String("teachers")) {
        return { QStringLiteral("photo") };
    }
    if (table == QLatin1String("students")) {
        return { QStringLiteral("photo_path"), QStringLiteral("is_erasmus") };
    }
    if (table == QLatin1String("student_enrollments")) {
        return { QStringLiteral("outcome"), QStringLiteral("outcome_decided_at"), QStringLiteral("outcome_comment") };
    }
    if (table == QLatin1String("attendance_sessions")) {
        return { QStringLiteral("is_confirmed") };
    }
    if (table == QLatin1String("evaluations")) {
        return { QStringLiteral("mode") };
    }
    if (table == QLatin1String("grades")) {
        return { QStringLiteral("graded_by") };
    }
    return {};
}

void v42(Database& db)
{
    // The primary key keeps one pending row per record, so when the log holds several deletions of
    // one record, the row read last wins. Log ids become sequence numbers and the counter then
    // takes the highest: ids 3, 5 and 8 for three records set outbox_seq to 8, and an empty log
    // leaves it at 0. The copy has to come before the log is dropped further down.
    run(db,
        {
            "CREATE TABLE sync_outbox (\n"
            "    entity    TEXT    NOT NULL,\n"
            "    record_id TEXT    NOT NULL,\n"
            "    op        TEXT    NOT NULL,\n"
            "    seq       INTEGER NOT NULL,\n"
            "    PRIMARY KEY (entity, record_id))",
            "CREATE TABLE sync_state (key TEXT PRIMARY KEY NOT NULL, value TEXT)",
            "INSERT INTO sync_state (key, value) VALUES ('applying_pull', '0'), ('outbox_seq', '0')",
            "INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq)\n"
            "SELECT entity, record_id, 'delete', id FROM sync_tombstones",
            "UPDATE sync_state SET value = (SELECT COALESCE(MAX(seq), 0) FROM sync_outbox)\n"
            "WHERE key = 'outbox_seq'",
        });
    // Looking the triggers up in the schema also catches those created before v31. They must go
    // before the table does, because a remaining one would make every delete on its table fail on
    // the missing sync_tombstones.
    const QStringList tombstoneTriggers = db.fetchStrings(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'sync_tombstone_%'"));
    for (const QString& name : tombstoneTriggers) {
        db.execute(QStringLiteral("DROP TRIGGER ") + quoteIdentifier(name));
    }
    run(db, { "DROP TABLE sync_tombstones" });

    for (const char* name : { "academic_years",
             "academic_periods",
             "teaching_units",
             "teachers",
             "buildings",
             "rooms",
             "equipment",
             "courses",
             "course_prerequisites",
             "teaching_schedule_slots",
             "teaching_schedule_exceptions",
             "groups",
             "students",
             "student_enrollments",
             "student_path_courses",
             "student_notes",
             "attendance_sessions",
             "attendance_records",
             "jury_sessions",
             "evaluations",
             "grades",
             "jury_grades",
             "evaluation_groups" }) {
        const QString table = text(name);
        // The columns are read from the live schema and the local ones subtracted, so a column is
        // watched unless it is named as local. The trigger keeps this list: a column added later
        // is not watched until the trigger is replaced.
        installRowTriggers(db, table, without(columnList(db, table), localOnlyColumnsAtV42(table)));
    }
    // Link tables are described by the column pointing to their parent instead of by a list of
    // watched columns.
    const std::pair<const char*, const char*> links[] = {
        { "course_teachers", "course_id" },
        { "course_branches", "course_id" },
        { "student_group", "group_id" },
        { "evaluation_group_members", "group_id" },
    };
    for (const auto& [table, parent] : links) {
        executeAll(db, SyncOutboxTriggers::pivotTable(text(table), text(parent)));
    }
}

void v43(Database& db)
{
    for (const char* table : { "students", "teachers" }) {
        db.execute(QStringLiteral("ALTER TABLE ") + text(table) + QStringLiteral(" ADD COLUMN photo_hash TEXT"));
        db.execute(QStringLiteral("ALTER TABLE ") + text(table) + QStringLiteral(" ADD COLUMN photo_local_hash TEXT"));
    }
    // The list is read after the ALTER statements, so photo_hash becomes watched, while
    // photo_local_hash is left out together with the columns that were already local.
    const QString students = QStringLiteral("students");
    replaceUpdateTrigger(db,
        students,
        without(columnList(db, students),
            { QStringLiteral("photo_path"), QStringLiteral("is_erasmus"), QStringLiteral("photo_local_hash") }));
    const QString teachers = QStringLiteral("teachers");
    replaceUpdateTrigger(db,
        teachers,
        without(columnList(db, teachers), { QStringLiteral("photo"), QStringLiteral("photo_local_hash") }));
    // The key is the primary key of sync_state, so OR REPLACE sets each flag whether or not it is
    // already present.
    run(db,
        { "INSERT OR REPLACE INTO sync_state (key, value)\n"
          "VALUES ('portraits_reconcile', '1'), ('full_next', '1')" });
}

void v44(Database& db)
{
    // Nothing is left out here: outcome, outcome_decided_at and outcome_comment, local since v42,
    // are watched from now on.
    const QStringList columns
        = db.fetchStrings(QStringLiteral("SELECT name FROM pragma_table_info('student_enrollments')"));
    replaceUpdateTrigger(db, QStringLiteral("student_enrollments"), columns);
    const QVariant admin = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'caller_is_admin'"));
    // Only a stored '0' counts as not being an administrator. A missing or different value leads
    // to the rows being queued.
    const bool callerIsNotAdmin = admin.isValid() && admin.toString() == QLatin1String("0");
    if (!callerIsNotAdmin) {
        // Outcomes entered while these columns were unwatched raised no update entry, so
        // enrolments with a decided outcome or a non-blank comment are queued here. Numbering
        // continues from the counter: with outbox_seq at 7, three rows get 8, 9 and 10, and the
        // counter becomes 10. MAX keeps the counter from falling when the outbox is empty, and the
        // casts are needed because value is text, which SQLite sorts after any integer.
        run(db,
            {
                "INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq)\n"
                "SELECT 'student_enrollments', id, 'upsert',\n"
                "       (SELECT CAST(value AS INTEGER) FROM sync_state WHERE key = 'outbox_seq')\n"
                "           + ROW_NUMBER() OVER (ORDER BY id)\n"
                "FROM student_enrollments\n"
                "WHERE outcome <> 'pending' OR TRIM(COALESCE(outcome_comment, '')) <> ''",
                "UPDATE sync_state\n"
                "SET value = MAX(CAST(value AS INTEGER), (SELECT COALESCE(MAX(seq), 0) FROM sync_outbox))\n"
                "WHERE key = 'outbox_seq'",
            });
    }
    run(db, { "INSERT OR REPLACE INTO sync_state (key, value) VALUES ('full_next', '1')" });
}

void v45(Database& db)
{
    // Existing notes end up with no author, not private and without an update time. Deleting a
    // teacher keeps the notes and clears their author.
    run(db,
        {
            "ALTER TABLE student_notes ADD COLUMN author_teacher_id TEXT REFERENCES teachers(id) ON DELETE SET NULL",
            "ALTER TABLE student_notes ADD COLUMN is_private INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE student_notes ADD COLUMN updated_at TEXT",
            "CREATE INDEX idx_student_notes_author ON student_notes(author_teacher_id)",
        });
    // Read after the ALTER statements so that the three new columns are watched too.
    const QStringList columns = db.fetchStrings(QStringLiteral("SELECT name FROM pragma_table_info('student_notes')"));
    replaceUpdateTrigger(db, QStringLiteral("student_notes"), columns);
    run(db, { "INSERT OR REPLACE INTO sync_state (key, value) VALUES ('full_next', '1')" });
}

void v46(Database& db)
{
    // Keyed like sync_outbox by table name and record id, so a record can be marked only once. No
    // outbox triggers are installed on this table.
    run(db,
        { "CREATE TABLE IF NOT EXISTS local_only (\n"
          "    entity TEXT NOT NULL,\n"
          "    record_id TEXT NOT NULL,\n"
          "    PRIMARY KEY (entity, record_id)\n"
          ")" });
}

void v47(Database& db)
{
    // course_id may be NULL for an event not tied to a course. Deleting the student or the course
    // removes the event, while deleting the teacher only clears teacher_id.
    run(db,
        {
            "CREATE TABLE alert_events (\n"
            "    id TEXT PRIMARY KEY NOT NULL,\n"
            "    student_id TEXT NOT NULL REFERENCES students(id) ON DELETE CASCADE,\n"
            "    rule TEXT NOT NULL CHECK (rule IN ('absence_series','absences_repeated','notes','grades')),\n"
            "    course_id TEXT REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    action TEXT NOT NULL CHECK (action IN ('resolved','reopened')),\n"
            "    teacher_id TEXT REFERENCES teachers(id) ON DELETE SET NULL,\n"
            "    at TEXT NOT NULL,\n"
            "    comment TEXT\n"
            ")",
            "CREATE INDEX idx_alert_events_lookup ON alert_events(student_id, rule, course_id, at)",
        });
    const QString table = QStringLiteral("alert_events");
    // Must follow the CREATE TABLE, since the column list of a missing table is empty. Every
    // column is watched; none is local.
    installRowTriggers(db, table, columnList(db, table));
}

void v48(Database& db)
{
    // The table is rebuilt because SQLite cannot change a primary key in place. Existing teams go
    // to a single year, the active one first and otherwise the one with the highest label: with
    // 2023-2024 active and 2024-2025 not, 2023-2024 is chosen. The copy fills a table that has no
    // triggers yet, so it queues nothing by itself. The indexes are created after the drop because
    // index names are unique in the database and the old ones vanish with their table.
    run(db,
        {
            "UPDATE sync_state SET value = '1' WHERE key = 'applying_pull'",
            "CREATE TABLE course_teachers_v48 (\n"
            "    course_id TEXT NOT NULL REFERENCES courses(id) ON DELETE CASCADE,\n"
            "    teacher_id TEXT NOT NULL REFERENCES teachers(id) ON DELETE CASCADE,\n"
            "    year_id TEXT NOT NULL REFERENCES academic_years(id) ON DELETE CASCADE,\n"
            "    role TEXT NOT NULL DEFAULT 'titulaire' CHECK (role IN ('titulaire','suppleant')),\n"
            "    start_date TEXT,\n"
            "    end_date TEXT,\n"
            "    PRIMARY KEY (course_id, teacher_id, year_id),\n"
            "    CHECK (start_date IS NULL OR end_date IS NULL OR start_date <= end_date)\n"
            ")",
            "INSERT INTO course_teachers_v48 (course_id, teacher_id, year_id, role, start_date, end_date)\n"
            "SELECT course_id, teacher_id, y.id, 'titulaire', NULL, NULL\n"
            "FROM course_teachers\n"
            "JOIN (SELECT id FROM academic_years\n"
            "      ORDER BY is_active = 1 DESC, label DESC LIMIT 1) y",
            "DROP TABLE course_teachers",
            "ALTER TABLE course_teachers_v48 RENAME TO course_teachers",
            "CREATE INDEX idx_course_teachers_course ON course_teachers(course_id)",
            "CREATE INDEX idx_course_teachers_teacher ON course_teachers(teacher_id)",
            "CREATE INDEX idx_course_teachers_year_teacher ON course_teachers(year_id, teacher_id)",
        });
    // Dropping the old table also removed its triggers, so the full set from v42 has to be created
    // again on the renamed table.
    executeAll(db, SyncOutboxTriggers::pivotTable(QStringLiteral("course_teachers"), QStringLiteral("course_id")));
    run(db, { "ALTER TABLE teachers ADD COLUMN inactive_since TEXT" });
    const QStringList teacherColumns
        = db.fetchStrings(QStringLiteral("SELECT name FROM pragma_table_info('teachers')"));
    // Makes inactive_since watched while keeping the same two columns local as v43 did.
    replaceUpdateTrigger(db,
        QStringLiteral("teachers"),
        without(teacherColumns, { QStringLiteral("photo"), QStringLiteral("photo_local_hash") }));
    // Must stay last: the flag is raised in the first statement of this step and covers the whole
    // rebuild, and '0' is the resting value that v42 stored.
    run(db, { "UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'" });
}

} // namespace

void registerV31ToV48(Migrator& migrator, const MigrationContext&)
{
    // Registration follows the array order, so a step belongs after those whose tables or columns
    // it uses. The context parameter is unnamed because none of these steps needs it.
    const std::pair<const char*, void (*)(Database&)> migrations[] = {
        { "v31", v31 },
        { "v32", v32 },
        { "v33", v33 },
        { "v34", v34 },
        { "v35", v35 },
        { "v36", v36 },
        { "v37", v37 },
        { "v38", v38 },
        { "v39", v39 },
        { "v40", v40 },
        { "v41", v41 },
        { "v42", v42 },
        { "v43", v43 },
        { "v44", v44 },
        { "v45", v45 },
        { "v46", v46 },
        { "v47", v47 },
        { "v48", v48 },
    };
    for (const auto& [identifier, migration] : migrations) {
        migrator.registerMigration(QString::fromLatin1(identifier), migration);
    }
}

} // namespace Migrations
