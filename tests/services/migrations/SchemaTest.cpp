// The schema of a new file after every migration, read back from SQLite and compared
// with the expected definition of each table, index, foreign key and trigger.
#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "services/sync/SyncOutboxTriggers.h"

namespace {

// Each table: one line per column, "name TYPE [NN] [PKn] [=default] [FK table CASCADE|SETNULL|RESTRICT]",
// then "index name(col, col)", "unique name(col, col)" for explicit indexes and
// "constraint(col, col)" for table-level UNIQUE constraints (column UNIQUE is "U").
const char* const expectedSchema = R"(
table academic_years
  id TEXT NN PK1
  label TEXT NN
  is_active INTEGER NN =0
table academic_periods
  id TEXT NN PK1
  year_id TEXT NN FK academic_years CASCADE
  name TEXT NN
  type TEXT NN
  start_date TEXT NN
  end_date TEXT NN
  is_active INTEGER NN =0
  index idx_periods_year(year_id)
table branches
  id TEXT NN PK1
  number INTEGER NN
  label TEXT NN
  code TEXT NN
  color TEXT NN
  sort_order INTEGER NN
  archived_at TEXT
  unique idx_branches_number(number)
table year_branch_settings
  year_id TEXT NN PK1 FK academic_years CASCADE
  branch INTEGER NN PK2
  bac1_split INTEGER NN =1
table year_level_groups
  id TEXT NN PK1
  year_id TEXT NN FK academic_years CASCADE
  branch INTEGER NN
  level TEXT NN
  group_count INTEGER NN
  unique idx_year_level_groups_key(year_id, branch, level)
table teaching_units
  id TEXT NN PK1
  year_id TEXT FK academic_years CASCADE
  code TEXT NN
  name TEXT NN
  study_level TEXT
  is_archived INTEGER NN =0
  branch INTEGER
  index idx_teaching_units_code(code)
  index idx_teaching_units_year(year_id)
table courses
  id TEXT NN PK1
  created_in_year_id TEXT NN FK academic_years CASCADE
  period_id TEXT FK academic_periods SETNULL
  name TEXT NN
  code TEXT NN U
  color TEXT NN ='#007AFF'
  description TEXT
  type TEXT NN ='theorique'
  ects INTEGER
  teaching_unit_id TEXT FK teaching_units SETNULL
  total_hours INTEGER
  language TEXT
  prerequisites TEXT
  sheet_url TEXT
  room_id TEXT FK rooms SETNULL
table course_branches
  course_id TEXT NN PK1 FK courses CASCADE
  branch_id INTEGER NN PK2
  branch_code TEXT NN
  index idx_course_branches_course(course_id)
table course_prerequisites
  id TEXT PK1
  course_id TEXT NN FK courses CASCADE
  prereq_course_id TEXT FK courses CASCADE
  prereq_unit_id TEXT FK teaching_units CASCADE
  constraint(course_id, prereq_course_id, prereq_unit_id)
  index idx_prereq_course(course_id)
table course_teachers
  course_id TEXT NN PK1 FK courses CASCADE
  teacher_id TEXT NN PK2 FK teachers CASCADE
  year_id TEXT NN PK3 FK academic_years CASCADE
  role TEXT NN ='titulaire'
  start_date TEXT
  end_date TEXT
  index idx_course_teachers_course(course_id)
  index idx_course_teachers_teacher(teacher_id)
  index idx_course_teachers_year_teacher(year_id, teacher_id)
table teachers
  id TEXT NN PK1
  first_name TEXT NN
  last_name TEXT NN
  email TEXT
  photo TEXT
  photo_hash TEXT
  photo_local_hash TEXT
  inactive_since TEXT
table groups
  id TEXT NN PK1
  name TEXT NN
  course_id TEXT NN FK courses CASCADE
  index idx_groups_course(course_id)
table student_group
  student_id TEXT NN PK1 FK students CASCADE
  group_id TEXT NN PK2 FK groups CASCADE
  index idx_student_group_student(student_id)
  index idx_student_group_group(group_id)
table students
  id TEXT NN PK1
  internal_code TEXT NN U
  last_name TEXT NN
  first_name TEXT NN
  email TEXT
  phone TEXT
  street_address TEXT
  zip_code TEXT
  city TEXT
  country TEXT
  class_group TEXT
  gender TEXT
  pronouns TEXT
  photo_path TEXT
  notes TEXT
  created_at TEXT NN
  is_archived INTEGER NN =0
  branch INTEGER
  is_erasmus INTEGER NN =0
  chosen_first_name TEXT
  photo_hash TEXT
  photo_local_hash TEXT
  index idx_students_is_archived(is_archived)
table student_enrollments
  id TEXT NN PK1
  student_id TEXT NN FK students CASCADE
  year_id TEXT NN FK academic_years CASCADE
  class_group TEXT
  outcome TEXT NN ='pending'
  outcome_decided_at TEXT
  outcome_comment TEXT
  has_pae INTEGER NN =0
  constraint(student_id, year_id)
  index idx_enrollments_student(student_id)
  index idx_enrollments_year(year_id)
  index idx_student_enrollments_year_outcome(year_id, outcome)
table student_path_courses
  id TEXT PK1
  student_id TEXT NN FK students CASCADE
  year_id TEXT NN FK academic_years CASCADE
  course_id TEXT NN FK courses CASCADE
  constraint(student_id, year_id, course_id)
  index idx_path_student_year(student_id, year_id)
  index idx_path_course_year(course_id, year_id)
table student_attachments
  id TEXT NN PK1
  student_id TEXT NN FK students CASCADE
  filename TEXT NN
  original_name TEXT NN
  mime_type TEXT
  created_at TEXT NN
  index idx_student_attachments_student(student_id)
table student_notes
  id TEXT NN PK1
  student_id TEXT NN FK students CASCADE
  content TEXT NN
  created_at TEXT NN
  type TEXT NN ='neutral'
  author_teacher_id TEXT FK teachers SETNULL
  is_private INTEGER NN =0
  updated_at TEXT
  index idx_student_notes_student(student_id)
  index idx_student_notes_author(author_teacher_id)
table buildings
  id TEXT PK1
  code TEXT NN U
  name TEXT NN
  designation TEXT
  sort_order INTEGER NN =0
  created_at TEXT NN
table rooms
  id TEXT PK1
  building_id TEXT NN FK buildings RESTRICT
  code TEXT NN U
  name TEXT NN
  level REAL NN =0
  type TEXT
  capacity INTEGER
  is_workspace INTEGER NN =0
  notes TEXT
  created_at TEXT NN
  offered_for_courses INTEGER NN =1
  index idx_rooms_building(building_id)
table equipment
  id TEXT PK1
  name TEXT NN
  quantity INTEGER NN =1
  room_id TEXT FK rooms SETNULL
  notes TEXT
  created_at TEXT NN
  index idx_equipment_room(room_id)
table teaching_schedule_slots
  id TEXT NN PK1
  course_id TEXT NN FK courses CASCADE
  period_id TEXT NN FK academic_periods CASCADE
  day_of_week INTEGER NN
  start_time TEXT NN
  end_time TEXT NN
  created_at TEXT NN
  class_group TEXT
  room_id TEXT FK rooms SETNULL
  index idx_schedule_slots_course(course_id)
  index idx_schedule_slots_period(period_id)
table teaching_schedule_exceptions
  id TEXT NN PK1
  slot_id TEXT NN FK teaching_schedule_slots CASCADE
  exception_date TEXT NN
  reason TEXT
  index idx_schedule_exceptions_slot(slot_id)
table attendance_sessions
  id TEXT NN PK1
  course_id TEXT NN FK courses CASCADE
  date TEXT NN
  label TEXT NN
  is_exam INTEGER NN =0
  is_confirmed INTEGER NN =0
  index idx_attendance_sessions_course(course_id)
table attendance_records
  id TEXT NN PK1
  session_id TEXT NN FK attendance_sessions CASCADE
  student_id TEXT NN FK students CASCADE
  status TEXT NN
  comment TEXT
  constraint(session_id, student_id)
  index idx_attendance_records_session_status_student(session_id, status, student_id)
  index idx_attendance_records_student_session_status(student_id, session_id, status)
table evaluations
  id TEXT NN PK1
  course_id TEXT NN FK courses CASCADE
  session_id TEXT FK attendance_sessions SETNULL
  jury_session_id TEXT FK jury_sessions SETNULL
  name TEXT NN
  eval_type TEXT NN
  date TEXT
  period_id TEXT FK academic_periods SETNULL
  max_score REAL NN =20.0
  coefficient REAL NN =1.0
  is_visible_to_export INTEGER NN =1
  description TEXT
  mode TEXT NN ='single'
  index idx_evaluations_course(course_id)
table evaluation_criteria
  id TEXT NN PK1
  evaluation_id TEXT NN FK evaluations CASCADE
  name TEXT NN
  max_score REAL NN
  sort_order INTEGER NN =0
  index idx_evaluation_criteria_eval_id(evaluation_id)
table criterion_grades
  criterion_id TEXT NN PK1 FK evaluation_criteria CASCADE
  student_id TEXT NN PK2 FK students CASCADE
  score REAL NN
  index idx_criterion_grades_criterion_id(criterion_id)
table evaluation_groups
  id TEXT NN PK1
  evaluation_id TEXT NN FK evaluations CASCADE
  comment TEXT
  private_comment TEXT
  name TEXT
  index idx_evaluation_groups_eval_id(evaluation_id)
table evaluation_group_members
  group_id TEXT NN PK1 FK evaluation_groups CASCADE
  student_id TEXT NN PK2 FK students CASCADE
table grades
  id TEXT NN PK1
  evaluation_id TEXT NN FK evaluations CASCADE
  student_id TEXT NN FK students CASCADE
  score REAL NN
  comment TEXT
  graded_at TEXT NN
  graded_by TEXT
  private_comment TEXT
  constraint(evaluation_id, student_id)
  index idx_grades_evaluation(evaluation_id)
  index idx_grades_evaluation_student_score(evaluation_id, student_id, score)
  index idx_grades_student_evaluation_score(student_id, evaluation_id, score, graded_at)
table jury_sessions
  id TEXT NN PK1
  year_id TEXT NN FK academic_years CASCADE
  period_id TEXT NN FK academic_periods CASCADE
  name TEXT NN
  type TEXT NN
  date TEXT NN
  is_external INTEGER NN =0
  external_weight REAL NN =0.0
table jury_grades
  id TEXT NN PK1
  jury_session_id TEXT NN FK jury_sessions CASCADE
  student_id TEXT NN FK students CASCADE
  course_id TEXT FK courses SETNULL
  score REAL NN
  max_score REAL NN =20.0
  display_scale REAL NN =20.0
  grade_type TEXT NN
  comment TEXT
  graded_at TEXT NN
  index idx_jury_grades_session(jury_session_id)
table evaluation_schemes
  id TEXT NN PK1
  name TEXT NN
  scheme_id TEXT NN
  components_json TEXT NN
  is_system INTEGER NN =0
  created_at TEXT NN
table alert_events
  id TEXT NN PK1
  student_id TEXT NN FK students CASCADE
  rule TEXT NN
  course_id TEXT FK courses CASCADE
  action TEXT NN
  teacher_id TEXT FK teachers SETNULL
  at TEXT NN
  comment TEXT
  index idx_alert_events_lookup(student_id, rule, course_id, at)
table reports
  id TEXT NN PK1
  name TEXT NN
  year_id TEXT NN
  criteria_json TEXT NN ='[]'
  metric_type TEXT NN
  metric_params_json TEXT NN ='{}'
  top_n INTEGER
  top_order TEXT NN ='best'
  created_at TEXT NN
table audit_log
  id TEXT NN PK1
  timestamp TEXT NN
  entity_type TEXT NN
  entity_id TEXT NN
  action TEXT NN
  old_value TEXT
  new_value TEXT
  user_session TEXT
  index idx_audit_log_entity(entity_type, entity_id)
table sync_outbox
  entity TEXT NN PK1
  record_id TEXT NN PK2
  op TEXT NN
  seq INTEGER NN
  index idx_sync_outbox_push(entity, seq)
table sync_state
  key TEXT NN PK1
  value TEXT
table local_only
  entity TEXT NN PK1
  record_id TEXT NN PK2
table qb_migrations
  identifier TEXT NN PK1
)";

struct ColumnSpec
{
    // The default is kept as SQL source text, quotes included, so a text default reads 'pending'
    // with its quotes and a number reads 0. An empty string means that the column has no DEFAULT
    // clause.
    QString name, type, defaultValue;
    bool notNull = false;
    bool unique = false;
    // Zero means that the column is outside the primary key; otherwise this is its position in the
    // key, counted from 1. In course_teachers, course_id has 1, teacher_id 2 and year_id 3, so
    // swapping two key columns shows up as a difference.
    int pk = 0;
    // Both stay empty for a column without a foreign key. The action is written without spaces,
    // SETNULL for SET NULL, because the expected text is split at spaces.
    QString fkTable, fkAction;
};

// Columns form a list because their declaration order is compared too. Indexes are looked up by
// name, so their order in the text doesn't matter. Table-level UNIQUE constraints carry column
// lists only, since SQLite picks the names of the indexes behind them.
struct TableSpec
{
    QList<ColumnSpec> columns;
    QMap<QString, QPair<bool, QStringList>> indexes; // name -> (unique, columns)
    QList<QStringList> constraints;                  // table-level UNIQUE column lists
};

// Reads the schema text line by line, with the last "table" line deciding where the following
// lines go. A line is tried as a table, then an index, then a constraint, and whatever remains is
// taken as a column. Each call parses the text again and returns its own map, so the tests share
// no parsed state.
QMap<QString, TableSpec> parseExpected()
{
    QMap<QString, TableSpec> tables;
    QString current;
    static const QRegularExpression indexLine(QStringLiteral("^(index|unique) (\\w+)\\((.*)\\)$"));
    static const QRegularExpression constraintLine(QStringLiteral("^constraint\\((.*)\\)$"));
    for (QString line : QString::fromUtf8(expectedSchema).split(QLatin1Char('\n'))) {
        // Trimming removes the indentation that only serves the reader, so the prefix and the
        // anchored patterns below can match from the first character. The raw string begins and
        // ends with a line break, which yields empty lines to skip.
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(QStringLiteral("table "))) {
            current = line.mid(6);
            // The lookup alone inserts an empty TableSpec, so a table is expected to exist as soon
            // as its heading is read, even before any column line follows.
            tables[current];
            continue;
        }
        TableSpec& table = tables[current];
        if (const auto m = indexLine.match(line); m.hasMatch()) {
            // The line "unique idx_year_level_groups_key(year_id, branch, level)" becomes that
            // name with true and the three columns in order. The separator is a comma plus one
            // space; without the space, two names would stay together as one entry.
            table.indexes.insert(m.captured(2),
                {m.captured(1) == QStringLiteral("unique"), m.captured(3).split(QStringLiteral(", "))});
            continue;
        }
        if (const auto m = constraintLine.match(line); m.hasMatch()) {
            table.constraints.append(m.captured(1).split(QStringLiteral(", ")));
            continue;
        }
        // Splitting at single spaces means that a type or default in the expected text can't
        // contain a space, and that two spaces in a row would produce an empty word and shift the
        // type out of position 1.
        const QStringList words = line.split(QLatin1Char(' '));
        ColumnSpec c;
        c.name = words.at(0);
        c.type = words.at(1);
        // Name and type are fixed at positions 0 and 1; the flags after them may come in any
        // order. A word that fits none of the branches has no effect on the column.
        for (int i = 2; i < words.size(); ++i) {
            const QString& w = words.at(i);
            if (w == QStringLiteral("NN")) {
                c.notNull = true;
            } else if (w == QStringLiteral("U")) {
                c.unique = true;
            } else if (w.startsWith(QStringLiteral("PK"))) {
                c.pk = w.mid(2).toInt();
            } else if (w.startsWith(QLatin1Char('='))) {
                // Only the equals sign is dropped, so ='[]' leaves '[]' with its quotes, which is
                // how SQLite reports the default in dflt_value.
                c.defaultValue = w.mid(1);
            } else if (w == QStringLiteral("FK")) {
                // FK takes the next two words with it, so both must be present. For "year_id TEXT
                // NN FK academic_years CASCADE" the marker is at i = 3, words 4 and 5 are read
                // here, and the loop then ends at 6.
                c.fkTable = words.at(++i);
                c.fkAction = words.at(++i);
            }
        }
        table.columns.append(c);
    }
    return tables;
}

QString describe(const ColumnSpec& c)
{
    QString text = c.name + QLatin1Char(' ') + c.type;
    if (c.notNull) {
        text += QStringLiteral(" NN");
    }
    if (c.pk) {
        text += QStringLiteral(" PK%1").arg(c.pk);
    }
    if (!c.defaultValue.isEmpty()) {
        text += QStringLiteral(" =") + c.defaultValue;
    }
    if (!c.fkTable.isEmpty()) {
        text += QStringLiteral(" FK ") + c.fkTable + QLatin1Char(' ') + c.fkAction;
    }
    return text;
}

// Migrates one new file once for the whole suite and lets each test read the result. The tests
// share the connection through static pointers and only run SELECT statements, so they don't
// depend on the order in which they run; a test that writes would break that and belongs on a
// fixture with its own file.
class SchemaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory has to exist before the database path is built from it, and it has to
        // outlive the connection.
        s_dir = new QTemporaryDir;
        s_db = new Database(s_dir->filePath(QStringLiteral("quillbrook.db")));
        DatabaseService::prepareConnection(*s_db);
        // The context keeps only a pointer to the settings. As a static local, the object outlives
        // this function, so the pointer stays valid for the rest of the run.
        static Settings settings;
        MigrationContext context;
        context.settings = &settings;
        // A fixed date keeps a migration that asks for today from giving a different result on
        // another day.
        context.today = []() { return QStringLiteral("2026-01-15"); };
        // Without a last step as second argument, the migrator runs through to the newest
        // migration, which is the state the tests below describe.
        DatabaseService::makeMigrator(context).migrate(*s_db);
    }
    static void TearDownTestSuite()
    {
        // The connection goes first: the destructor of QTemporaryDir removes the directory with
        // its files, and some platforms refuse to delete a file that is still open.
        delete s_db;
        delete s_dir;
    }

    static QTemporaryDir* s_dir;
    static Database* s_db;
};

QTemporaryDir* SchemaTest::s_dir = nullptr;
Database* SchemaTest::s_db = nullptr;

// Compares the whole list, so a missing, repeated or misplaced step fails. The order is numeric:
// v2 comes before v10, unlike in a text sort. Adding a migration means raising the bound of 60
// here and the count of 60 in UpgradePathTest.
TEST_F(SchemaTest, EveryMigrationIsRecordedInOrder)
{
    QStringList expected;
    for (int i = 1; i <= 60; ++i) {
        expected.append(QStringLiteral("v%1").arg(i));
    }
    EXPECT_EQ(Migrator::recordedIdentifiers(*s_db), expected);
}

TEST_F(SchemaTest, TablesAreExactlyTheExpectedOnes)
{
    // Names that start with sqlite_ belong to SQLite itself and are left out. The migrator's own
    // qb_migrations isn't filtered, which is why the expected text lists it like any other table.
    const QStringList actual = s_db->fetchStrings(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    QStringList expected = parseExpected().keys();
    // Both lists must be sorted the same way to be compared as lists. The names are plain ASCII,
    // for which SQLite's default binary order and QString's order agree.
    expected.sort();
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(s_db->fetchStrings(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'")).isEmpty());
}

TEST_F(SchemaTest, ColumnsKeysAndForeignKeysMatch)
{
    const auto expected = parseExpected();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString& table = it.key();
        QStringList want;
        for (const ColumnSpec& c : it->columns) {
            want.append(describe(c));
        }
        // Keyed by the referencing column, which suits a schema whose foreign keys each consist of
        // one column, with at most one per column.
        QMap<QString, QPair<QString, QString>> foreignKeys;
        for (const Row& fk : s_db->fetchAll(
                 QStringLiteral("SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?)"), {table})) {
            QString action = fk.at(3).toString();
            // SQLite answers SET NULL with a space, whereas the expected text says SETNULL;
            // CASCADE and RESTRICT pass through unchanged.
            action.remove(QLatin1Char(' '));
            // The expected text has no place for the target column, so the rule that foreign keys
            // point at id is checked here. A REFERENCES clause that names no column is reported as
            // NULL and fails too.
            EXPECT_EQ(fk.at(2).toString(), QStringLiteral("id")) << qPrintable(table);
            foreignKeys.insert(fk.at(0).toString(), {fk.at(1).toString(), action});
        }
        QStringList got;
        for (const Row& r : s_db->fetchAll(
                 QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), {table})) {
            ColumnSpec c;
            c.name = r.at(0).toString();
            c.type = r.at(1).toString();
            // NOT NULL is read apart from the key because an ordinary SQLite table doesn't imply
            // it for a TEXT primary key. That is why rooms.id is expected as PK1 without NN, while
            // students.id has both.
            c.notNull = r.at(2).toLongLong() != 0;
            // A column without a default gives NULL, which turns into an empty string here, and
            // describe() then prints no default part.
            c.defaultValue = r.at(3).toString();
            c.pk = int(r.at(4).toLongLong());
            if (foreignKeys.contains(c.name)) {
                c.fkTable = foreignKeys.value(c.name).first;
                c.fkAction = foreignKeys.value(c.name).second;
            }
            got.append(describe(c));
        }
        EXPECT_EQ(got, want) << "table " << qPrintable(table);
    }
}

// Splits SQLite's index list by origin and checks the two kinds differently: indexes made by
// CREATE INDEX by name, uniqueness and column order, and those behind UNIQUE constraints by their
// columns alone.
TEST_F(SchemaTest, IndexesAndUniqueConstraintsMatch)
{
    const auto expected = parseExpected();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString& table = it.key();
        QMap<QString, QPair<bool, QStringList>> explicitIndexes;
        QSet<QString> uniqueSets;
        for (const Row& index : s_db->fetchAll(
                 QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?)"), {table})) {
            // The order of columns decides which queries an index can serve, so they are read by
            // seqno. In grades, two indexes start with evaluation_id, student_id and with
            // student_id, evaluation_id; they must not pass for each other.
            const QStringList cols = s_db->fetchStrings(
                QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {index.at(0).toString()});
            const QString origin = index.at(2).toString();
            // Origin c stands for CREATE INDEX and u for a UNIQUE constraint. The remaining
            // origin, pk, is the index behind a primary key; it's skipped because the column test
            // already checks the key positions.
            if (origin == QStringLiteral("c")) {
                explicitIndexes.insert(index.at(0).toString(), {index.at(1).toLongLong() != 0, cols});
            } else if (origin == QStringLiteral("u")) {
                uniqueSets.insert(cols.join(QLatin1Char(',')));
            }
        }
        // SQLite reports a UNIQUE on a column and one on the table alike, so both go into one set.
        // For courses it holds "code"; for grades it holds "evaluation_id,student_id".
        QSet<QString> wantUnique;
        for (const ColumnSpec& c : it->columns) {
            if (c.unique) {
                wantUnique.insert(c.name);
            }
        }
        for (const QStringList& cols : it->constraints) {
            wantUnique.insert(cols.join(QLatin1Char(',')));
        }
        EXPECT_EQ(explicitIndexes, it->indexes) << "table " << qPrintable(table);
        EXPECT_EQ(uniqueSets, wantUnique) << "table " << qPrintable(table);
    }
}

// Generates the expected trigger statements with the same builder the application provides and
// compares them word for word with the SQL stored in the file. If the builder's text or a column
// list changes without a migration that recreates the triggers, the stored text no longer matches
// and this test fails.
TEST_F(SchemaTest, OutboxTriggersAreExactlyTheBuildersText)
{
    const auto expected = parseExpected();
    // Takes the columns from the expected schema in declaration order. The order matters, since
    // the builder receives this list and its output is compared as text.
    auto columnsOf = [&](const QString& table, const QStringList& leftOut) {
        QStringList cols;
        for (const ColumnSpec& c : expected.value(table).columns) {
            if (!leftOut.contains(c.name)) {
                cols.append(c.name);
            }
        }
        return cols;
    };
    // The value names the columns withheld from the builder; an empty list passes them all. A new
    // column in one of these tables thus enters the expected trigger text unless it's added here.
    const QMap<QString, QStringList> rowTables{
        {"academic_years", {}},
        {"academic_periods", {}},
        {"teaching_units", {}},
        {"buildings", {}},
        {"rooms", {}},
        {"equipment", {}},
        {"courses", {}},
        {"course_prerequisites", {}},
        {"teaching_schedule_slots", {}},
        {"teaching_schedule_exceptions", {}},
        {"groups", {}},
        {"student_path_courses", {}},
        {"attendance_records", {}},
        {"jury_sessions", {}},
        {"jury_grades", {}},
        {"teachers", {"photo", "photo_local_hash"}},
        {"students", {"photo_path", "is_erasmus", "photo_local_hash"}},
        {"student_enrollments", {}},
        {"student_notes", {}},
        {"attendance_sessions", {}},
        {"evaluations", {"mode"}},
        {"grades", {"graded_by", "private_comment"}},
        {"evaluation_groups", {"private_comment"}},
        {"alert_events", {}},
        {"branches", {}},
        {"year_level_groups", {}},
    };
    // For these link tables the builder gets one column instead of a column list: the course for
    // course_teachers and course_branches, the group for the other two.
    const QMap<QString, QString> pivotTables{
        {"course_teachers", "course_id"},
        {"course_branches", "course_id"},
        {"student_group", "group_id"},
        {"evaluation_group_members", "group_id"},
    };
    QMap<QString, QString> want;
    for (auto it = rowTables.cbegin(); it != rowTables.cend(); ++it) {
        // The builder's statements are taken by position: insert, update, delete. They pair with
        // the suffixes below, so the grades table yields sync_outbox_grades_ins,
        // sync_outbox_grades_upd and sync_outbox_grades_del.
        const QStringList statements = SyncOutboxTriggers::rowTable(it.key(), columnsOf(it.key(), it.value()));
        const char* suffixes[] = {"_ins", "_upd", "_del"};
        for (int i = 0; i < 3; ++i) {
            want.insert(QStringLiteral("sync_outbox_") + it.key() + QLatin1String(suffixes[i]), statements.at(i));
        }
    }
    for (auto it = pivotTables.cbegin(); it != pivotTables.cend(); ++it) {
        const QStringList statements = SyncOutboxTriggers::pivotTable(it.key(), it.value());
        const char* suffixes[] = {"_ins", "_upd", "_del"};
        for (int i = 0; i < 3; ++i) {
            want.insert(QStringLiteral("sync_outbox_") + it.key() + QLatin1String(suffixes[i]), statements.at(i));
        }
    }
    QMap<QString, QString> got;
    // Reads the triggers without filtering by name, so a trigger on a table outside the two maps,
    // or one with another prefix, makes the comparison of names fail.
    for (const Row& r : s_db->fetchAll(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'"))) {
        got.insert(r.at(0).toString(), r.at(1).toString());
    }
    // Names come first, to show missing and surplus triggers at once. The loop then compares the
    // texts; a missing trigger gives an empty string there and is reported by name.
    EXPECT_EQ(got.keys(), want.keys());
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        EXPECT_EQ(got.value(it.key()), it.value()) << qPrintable(it.key());
    }
}

TEST_F(SchemaTest, NewFileHoldsItsSeedRowsAndAnEmptyOutbox)
{
    QMap<QString, QString> state;
    // Collected in a map so that a missing key gives an empty string, which differs from each
    // value expected below and fails the check.
    for (const Row& r : s_db->fetchAll(QStringLiteral("SELECT key, value FROM sync_state"))) {
        state.insert(r.at(0).toString(), r.at(1).toString());
    }
    EXPECT_EQ(state.value(QStringLiteral("applying_pull")), QStringLiteral("0"));
    EXPECT_EQ(state.value(QStringLiteral("outbox_seq")), QStringLiteral("0"));
    EXPECT_EQ(state.value(QStringLiteral("full_next")), QStringLiteral("1"));
    EXPECT_EQ(state.value(QStringLiteral("portraits_reconcile")), QStringLiteral("1"));
    // The branches table has outbox triggers in the test above and holds six seeded rows, yet no
    // entry may remain: a new file must not start with its own seed data queued.
    EXPECT_EQ(s_db->fetchValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toLongLong(), 0);
    EXPECT_EQ(s_db->fetchValue(QStringLiteral("SELECT COUNT(*) FROM local_only")).toLongLong(), 0);
    EXPECT_EQ(s_db->fetchValue(QStringLiteral("SELECT COUNT(*) FROM evaluation_schemes")).toLongLong(), 2);
    EXPECT_EQ(s_db->fetchStrings(QStringLiteral("SELECT code FROM branches ORDER BY number")).size(), 6);
    // The accented label also shows that the seed text came through its encoding intact.
    EXPECT_EQ(s_db->fetchValue(QStringLiteral("SELECT label FROM branches WHERE number = 1")).toString(),
        QStringLiteral("Création d'Intérieurs"));
}

} // namespace
