/*
 * Checks how a local school database is joined to a server's snapshot: matching records,
 * summarising the effect, then writing it. The fixture builds both sides, local rows in SetUp and
 * server rows in snapshot(), and most tests pass these through a preparation or a preview before
 * applying it. What was prepared and what is applied have to come from the same snapshot, because
 * the plan maps local ids to the ids found in it. Tests then read the database back, looking at
 * re-keyed rows, the outbox, the local_only marks and sync_state. Separate tests cover the French
 * texts, the parsing of the reply and the copying of attachment folders.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "models/join/JoinError.h"
#include "services/join/JoinService.h"
#include "services/join/JoinStore.h"
#include "services/sync/SyncTables.h"
#include "support/SchoolFixture.h"

namespace {

using JoinService::Scope;

// Builds a JSON object from pairs, so that rows can be written inline and nested. A key given
// twice keeps its last value, because insert replaces an existing entry.
QJsonObject obj(std::initializer_list<std::pair<QString, QJsonValue>> values)
{
    // Insertion order does not matter to the comparisons, as a QJsonObject is looked up by key.
    QJsonObject out;
    for (const auto& [k, v] : values) {
        out.insert(k, v);
    }
    return out;
}

// A small school on this computer and the server's snapshot of an overlapping one:
// the same year (label), one course known on both sides (code ABC, abc on the
// server), one student known on both sides (S1), and local-only ones.
class JoinServiceTest : public SchoolFixture
{
protected:
    // The order matters: the base set-up comes first, and each row is added after those whose ids
    // it uses. The year precedes the courses, the course precedes its evaluation, and the
    // evaluation and students precede the grades.
    void SetUp() override
    {
        SchoolFixture::SetUp();
        year = addYear(QStringLiteral("2025-2026"), true);
        addPeriod(QStringLiteral("702d6c6f-6361-6c00-0000-000000000000"),
            year,
            QStringLiteral("2025-09-01"),
            QStringLiteral("2026-06-30"));
        course = addCourse(year, QStringLiteral("Chimie"), QStringLiteral("ABC"));
        localCourse = addCourse(year, QStringLiteral("Atelier"), QStringLiteral("LOC1"));
        student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
        // Fixes the code that the matching relies on. S1 also occurs in the snapshot, while LOC-S
        // below does not, which makes one student matched and the other local.
        exec(QStringLiteral("UPDATE students SET internal_code = 'S1' WHERE id = ?"), { student });
        localStudent = addStudent(QStringLiteral("Martin"), QStringLiteral("Tom"), {});
        exec(QStringLiteral("UPDATE students SET internal_code = 'LOC-S' WHERE id = ?"), { localStudent });
        evaluation = addEvaluation(course, QStringLiteral("Examen"), QStringLiteral("2025-10-10"));
        // Both grades belong to the one evaluation of the matched course, so the tests can tell
        // the fate of a grade by its student alone.
        gradeOf(student, QStringLiteral("672d6d61-7463-6865-6400-000000000000"));
        gradeOf(localStudent, QStringLiteral("672d6c6f-6361-6c00-0000-000000000000"));
        enrolment = enrol(student, year, {});
        // The report refers to other records in three ways: a plain year_id column and an id
        // inside each of two JSON texts. A join has to rewrite all three, or the report would
        // point at ids that are gone.
        exec(QStringLiteral("INSERT INTO reports (id, name, year_id, criteria_json, metric_type, metric_params_json, "
                            "top_order, created_at) VALUES ('72310000-0000-0000-0000-000000000000', 'R', ?, ?, "
                            "'average', ?, 'desc', '2025-10-01')"),
            { year,
                QStringLiteral("{\"course\":\"%1\"}").arg(course),
                QStringLiteral("{\"student\":\"%1\"}").arg(student) });
    }

    // Reads the evaluation field, so it can be called only once SetUp has stored that id.
    void gradeOf(const QString& who, const QString& id)
    {
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 12, "
                            "'2025-10-11T08:00:00Z')"),
            { id, evaluation, who });
    }

    // The admin flag changes nothing but the caller's rights; the rows stay the same. A test can
    // therefore compare what a teacher and an administrator may send for identical data.
    JoinSnapshot snapshot(bool admin = false) const
    {
        // The ids differ from the local ones, so matching has to rest on content: the label for
        // the year, internal_code for the student and the code for the course. The course code is
        // "abc " with a trailing space against the local "ABC", so a match needs both case and
        // outer spaces to be ignored.
        QJsonObject rows {
            { QStringLiteral("academic_years"),
                QJsonArray { obj({ { "id", serverYear }, { "label", "2025-2026" }, { "is_active", 1 } }) } },
            { QStringLiteral("academic_periods"),
                QJsonArray { obj({ { "id", "702d7365-7276-6572-0000-000000000000" },
                    { "year_id", serverYear },
                    { "name", "Année" },
                    { "type", "annual" },
                    { "start_date", "2025-09-01" },
                    { "end_date", "2026-06-30" } }) } },
            { QStringLiteral("teachers"),
                QJsonArray { obj({ { "id", "742d6d65-0000-0000-0000-000000000000" },
                    { "first_name", "Ada" },
                    { "last_name", "Prof" } }) } },
            { QStringLiteral("courses"),
                QJsonArray { obj({ { "id", serverCourse },
                    { "created_in_year_id", serverYear },
                    { "name", "Chimie générale" },
                    { "code", "abc " } }) } },
            { QStringLiteral("students"),
                QJsonArray { obj({ { "id", serverStudent },
                    { "internal_code", "S1" },
                    { "last_name", "Dubois" },
                    { "first_name", "Léa" },
                    { "created_at", "2025-09-01T08:00:00Z" } }) } },
        };
        // Pivot rows are grouped by table and then by the owning course's id. This link has no end
        // date, so the teacher counts as a current member of the course's team on the test day.
        QJsonObject pivots { { QStringLiteral("course_teachers"),
            QJsonObject { { serverCourse,
                QJsonArray { obj({ { "course_id", serverCourse },
                    { "teacher_id", "742d6d65-0000-0000-0000-000000000000" },
                    { "year_id", serverYear },
                    { "role", "titulaire" } }) } } } } };
        // Goes through the same parser as a real reply. The caller is the teacher linked to the
        // course above, which is what makes that course theirs; cursor 7 is the value expected in
        // sync_state after a join.
        return JoinSnapshot::fromJson(obj({ { "cursor", 7 },
            { "caller", obj({ { "teacher_id", "742d6d65-0000-0000-0000-000000000000" }, { "is_admin", admin } }) },
            { "changes", obj({ { "rows", rows }, { "pivots", pivots } }) } }));
    }

    JoinPreparation prepare(const JoinSnapshot& snap)
    {
        // The day is fixed at 2025-10-15 so that end dates and inactivity dates compare the same
        // way whenever the tests run.
        JoinStore store(fixedQueue(*m_queue), [] { return QStringLiteral("2025-10-15"); });
        // Waiting here keeps the local store alive until the work is finished, and a JoinError
        // raised by the work can reach the calling test.
        return TestSupport::await(store.prepare(snap, std::nullopt));
    }

    // Every row of every table but the synchronisation's state, as text.
    QString contents()
    {
        // Tables are sorted by name and rows by their first column, so equal data gives equal
        // text. The name filter leaves out just SQLite's own tables, so tables such as local_only
        // and sync_outbox are part of the comparison too.
        return m_queue->readBlocking([](Database& db) {
            QString out;
            for (const QString& table :
                db.fetchStrings(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                               "'sqlite_%' ORDER BY name"))) {
                for (const Row& row : db.fetchAll(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table))) {
                    QStringList values;
                    for (const QVariant& v : row.values()) {
                        // A missing value is written as ∅ so that it cannot be mistaken for an
                        // empty string when two texts are compared.
                        values.append(v.isValid() ? v.toString() : QStringLiteral("∅"));
                    }
                    out += table + QLatin1Char(':') + values.join(QLatin1Char('|')) + QLatin1Char('\n');
                }
            }
            return out;
        });
    }

    // These ids are fixed so that expected values can be written directly, and they differ from
    // the local ids so that a re-keyed row is easy to recognise.
    const QString serverYear = QStringLiteral("11111111-1111-4111-8111-111111111111");
    const QString serverCourse = QStringLiteral("22222222-2222-4222-8222-222222222222");
    const QString serverStudent = QStringLiteral("33333333-3333-4333-8333-333333333333");
    // Ids of the local rows, filled in by SetUp before each test body runs.
    QString year, course, localCourse, student, localStudent, evaluation, enrolment;
};

// The summary names every synchronised table in French, counted or as a label.
TEST(JoinTextsTest, EverySynchronisedTableHasAFrenchName)
{
    // Walks the real table list, so a table added to synchronisation without a French label fails
    // here. An unchanged name or an underscore in the text would mean that the SQL name reached
    // the user.
    for (const SyncTable& table : SyncTables::all()) {
        EXPECT_NE(JoinTexts::tableLabel(table.name), table.name) << table.name.toStdString();
        // One and two cover the singular and the plural wording.
        for (const int n : { 1, 2 }) {
            EXPECT_FALSE(JoinTexts::countedRecords(table.name, n).contains(QLatin1Char('_')))
                << table.name.toStdString();
        }
    }
    EXPECT_EQ(JoinTexts::countedRecords(QStringLiteral("alert_events"), 16), QStringLiteral("16 alertes"));
    EXPECT_EQ(JoinTexts::countedRecords(QStringLiteral("alert_events"), 1), QStringLiteral("1 alerte"));
}

TEST(JoinSnapshotTest, ReadsTheFullPullReply)
{
    // Only the cursor is required. Without a caller there is no teacher id and no administrator
    // right, and without changes the rows are empty.
    JoinSnapshot s = JoinSnapshot::fromJson(obj({ { "cursor", 42 } }));
    EXPECT_EQ(s.cursor, 42);
    EXPECT_EQ(s.callerTeacherId, std::nullopt);
    EXPECT_FALSE(s.isAdmin);
    EXPECT_TRUE(s.changes.rows.isEmpty());

    // Numbers are accepted for both fields: the id 17 becomes the text "17", and is_admin 1 counts
    // as true.
    s = JoinSnapshot::fromJson(
        obj({ { "cursor", 1 }, { "caller", obj({ { "teacher_id", 17 }, { "is_admin", 1 } }) } }));
    EXPECT_EQ(s.callerTeacherId, QStringLiteral("17"));
    EXPECT_TRUE(s.isAdmin);
    // An empty id reads as no teacher at all, and the text "1" does not grant administrator rights
    // although the number 1 does.
    s = JoinSnapshot::fromJson(
        obj({ { "cursor", 1 }, { "caller", obj({ { "teacher_id", "" }, { "is_admin", "1" } }) } }));
    EXPECT_EQ(s.callerTeacherId, std::nullopt);
    EXPECT_FALSE(s.isAdmin);

    // The cursor has to be a JSON number: the text "42" and an absent cursor are both refused with
    // the same case and message.
    for (const QJsonObject& refused : { obj({ { "cursor", "42" } }), QJsonObject() }) {
        try {
            JoinSnapshot::fromJson(refused);
            // ADD_FAILURE records the failure without throwing, so the catch below does not
            // swallow it and the loop goes on to the next reply.
            ADD_FAILURE() << "accepted";
        } catch (const JoinError& e) {
            EXPECT_EQ(e.which(), JoinError::Case::invalidSnapshot);
            EXPECT_EQ(e.message(), QStringLiteral("Réponse invalide du serveur"));
        }
    }
}

TEST_F(JoinServiceTest, TheCallersCoursesAreThoseOfItsCurrentTeam)
{
    const JoinSnapshot teacher = snapshot();
    // The day is passed in as ISO text, whose alphabetical order is also date order.
    EXPECT_EQ(JoinService::myCourseIds(teacher, "2025-10-15"), QSet<QString> { serverCourse });
    JoinSnapshot other = teacher;
    // This teacher has no link to the course, so the set is empty until the next step makes the
    // caller an administrator, who gets the course without belonging to its team.
    other.callerTeacherId = QStringLiteral("742d6f74-6865-7200-0000-000000000000");
    EXPECT_TRUE(JoinService::myCourseIds(other, "2025-10-15").isEmpty());
    other.isAdmin = true;
    EXPECT_EQ(JoinService::myCourseIds(other, "2025-10-15"), QSet<QString> { serverCourse });
    JoinSnapshot inactive = teacher;
    // The row is taken out as a copy, so the change has no effect until the list is written back.
    // Being inactive since 2025-09-30 removes the course even though the team link itself is still
    // open.
    QJsonObject me = inactive.changes.rows["teachers"].first();
    me.insert("inactive_since", "2025-09-30");
    inactive.changes.rows["teachers"] = { me };
    EXPECT_TRUE(JoinService::myCourseIds(inactive, "2025-10-15").isEmpty());
    JoinSnapshot ended = teacher;
    QJsonObject link = ended.changes.pivots["course_teachers"][serverCourse].first();
    // The end date is the last day that counts: 2025-10-14 is over on 2025-10-15, whereas the same
    // link ending on 2025-10-15 below still gives the course.
    link.insert("end_date", "2025-10-14");
    ended.changes.pivots["course_teachers"][serverCourse] = { link };
    EXPECT_TRUE(JoinService::myCourseIds(ended, "2025-10-15").isEmpty());
    // The change of role shows that a "suppleant" link counts as well as a "titulaire" one.
    link.insert("role", "suppleant");
    link.insert("end_date", "2025-10-15");
    ended.changes.pivots["course_teachers"][serverCourse] = { link };
    EXPECT_EQ(JoinService::myCourseIds(ended, "2025-10-15"), QSet<QString> { serverCourse });
}

TEST_F(JoinServiceTest, TheSummaryCountsWhatTheJoinWillDo)
{
    const JoinPreparation prepared = prepare(snapshot());
    // Each table's matches map the local id to the server id, the direction in which rows are
    // re-keyed later.
    EXPECT_EQ(prepared.plan.matches.value("students"), (QMap<QString, QString> { { student, serverStudent } }));
    EXPECT_EQ(prepared.plan.matches.value("courses"), (QMap<QString, QString> { { course, serverCourse } }));
    EXPECT_EQ(prepared.plan.matches.value("academic_years"), (QMap<QString, QString> { { year, serverYear } }));
    const JoinSummary& s = prepared.summary;
    EXPECT_EQ(s.matchedStudents, 1);
    EXPECT_EQ(s.matchedCourses, 1);
    // The evaluation and the matched student's grade go; the local student's grade stays.
    EXPECT_EQ(s.moved, (QMap<QString, int> { { "evaluations", 1 }, { "grades", 1 } }));
    // Unmatched records are shown as last name, first name and code, so that the user can
    // recognise what will stay on this computer.
    EXPECT_EQ(s.localStudents, QStringList { "Martin Tom (LOC-S)" });
    EXPECT_EQ(s.localCourses, QStringList { "Atelier (LOC1)" });
    // The only matched course has the caller in its team, so none is reported as belonging to
    // someone else.
    EXPECT_TRUE(s.notMineCourses.isEmpty());
    // A teacher's key: the matched student's enrolment is the server's to keep.
    EXPECT_EQ(s.dropped.value("student_enrollments"), 1);
}

TEST_F(JoinServiceTest, ApplyingRekeysMovesWorkAndQueuesItOnce)
{
    const JoinSnapshot snap = snapshot();
    const JoinPreparation prepared = prepare(snap);
    JoinStore store(fixedQueue(*m_queue), [] { return QStringLiteral("2025-10-15"); });
    // Takes the preparation together with the snapshot it was made from: the plan says which ids
    // change, and the snapshot supplies the server rows to write.
    TestSupport::await(store.join(prepared, snap, QStringLiteral("https://ecole.example/api/sync.php")));

    // Only the server's course and student remain; the work moved onto them.
    EXPECT_EQ(count("SELECT COUNT(*) FROM courses WHERE id = ?", { course }), 0);
    // The server's code is stored as received, trailing space included; the tolerant comparison
    // serves matching and does not alter data.
    EXPECT_EQ(value("SELECT code FROM courses WHERE id = ?", { serverCourse }).toString(), QStringLiteral("abc "));
    EXPECT_EQ(value("SELECT course_id FROM evaluations WHERE id = ?", { evaluation }).toString(), serverCourse);
    EXPECT_EQ(value("SELECT student_id FROM grades WHERE id = '672d6d61-7463-6865-6400-000000000000'").toString(),
        serverStudent);
    // The enrolment was counted as dropped in the summary, and the snapshot holds no enrolment to
    // take its place, so the row is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM student_enrollments WHERE id = ?", { enrolment }), 0);
    // The report follows the re-keyed records.
    EXPECT_EQ(
        value("SELECT year_id FROM reports WHERE id = '72310000-0000-0000-0000-000000000000'").toString(), serverYear);
    // The whole JSON text is compared, so the id must be replaced inside it and the rest left as
    // it was.
    EXPECT_EQ(value("SELECT criteria_json FROM reports WHERE id = '72310000-0000-0000-0000-000000000000'").toString(),
        QStringLiteral("{\"course\":\"%1\"}").arg(serverCourse));
    EXPECT_EQ(
        value("SELECT metric_params_json FROM reports WHERE id = '72310000-0000-0000-0000-000000000000'").toString(),
        QStringLiteral("{\"student\":\"%1\"}").arg(serverStudent));
    // Local records stay, marked; their work stays with them, unqueued.
    const QStringList marks = strings("SELECT entity || ':' || record_id FROM local_only WHERE entity IN "
                                      "('courses', 'students') ORDER BY 1");
    EXPECT_EQ(marks, (QStringList { "courses:" + localCourse, "students:" + localStudent }))
        << marks.join(' ').toStdString();
    // This grade belongs to the evaluation that is sent, but its student exists on this computer
    // alone. Queuing it would send a row that refers to a student the server does not have.
    EXPECT_EQ(outbox("grades", "672d6c6f-6361-6c00-0000-000000000000"), 0);
    // The evaluation and the grade are queued in table order with consecutive numbers.
    EXPECT_EQ(strings("SELECT entity || ':' || record_id FROM sync_outbox ORDER BY seq"),
        (QStringList { "evaluations:" + evaluation, "grades:672d6d61-7463-6865-6400-000000000000" }));
    // The flag has to be back at 0 once the join is over, and the lines below check that the
    // address, the caller and the snapshot's cursor were recorded with it.
    EXPECT_EQ(value("SELECT value FROM sync_state WHERE key = 'applying_pull'").toString(), QStringLiteral("0"));
    EXPECT_EQ(value("SELECT value FROM sync_state WHERE key = 'joined_server'").toString(),
        QStringLiteral("https://ecole.example/api/sync.php"));
    EXPECT_EQ(value("SELECT value FROM sync_state WHERE key = 'caller_teacher_id'").toString(),
        QStringLiteral("742d6d65-0000-0000-0000-000000000000"));
    EXPECT_EQ(value("SELECT value FROM sync_state WHERE key = 'cursor'").toString(), QStringLiteral("7"));
    EXPECT_EQ(count("PRAGMA foreign_key_check"), 0);
}

TEST_F(JoinServiceTest, AJoinThatWouldDifferFromItsSummaryOrCannotBeWrittenLeavesEverything)
{
    const JoinSnapshot snap = snapshot();
    JoinStore store(fixedQueue(*m_queue), [] { return QStringLiteral("2025-10-15"); });

    // A grade typed after the summary was shown.
    const JoinPreparation prepared = prepare(snap);
    // The row added after the preparation is a student whose code S9 is not in the snapshot. A
    // summary made now would list one more local student than the one already shown, so the join
    // has to stop with dataChanged.
    exec(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
                        "('732d6c61-7465-0000-0000-000000000000', 'S9', 'Late', 'Zoé', '2025-09-01T08:00:00Z')"));
    // Taken after the insertion, so this text is the reference for all three refusals in the test.
    const QString before = contents();
    try {
        TestSupport::await(store.join(prepared, snap, QStringLiteral("https://x/api/sync.php")));
        ADD_FAILURE() << "joined";
    } catch (const JoinError& e) {
        EXPECT_EQ(e.which(), JoinError::Case::dataChanged);
    }
    EXPECT_EQ(contents(), before);

    // An ambiguous plan.
    JoinSnapshot twice = snap;
    // The same student under a second id gives code S1 two candidates on the server. The plan
    // reports the code as ambiguous instead of choosing, and the summary stays empty because there
    // is nothing certain to count.
    QJsonObject copy = twice.changes.rows["students"].first();
    copy.insert("id", "44444444-4444-4444-8444-444444444444");
    twice.changes.rows["students"].append(copy);
    const JoinPreparation blocked = prepare(twice);
    EXPECT_EQ(blocked.plan.ambiguous.value("students"), QStringList { "S1" });
    EXPECT_EQ(blocked.summary, JoinSummary());
    EXPECT_THROW(TestSupport::await(store.join(blocked, twice, QStringLiteral("https://x/api/sync.php"))), JoinError);
    EXPECT_EQ(contents(), before);

    // A matched server row that the snapshot cannot write (its year is missing).
    JoinSnapshot broken = snap;
    // The course still matches by its code, but it refers to a year that is not in the snapshot.
    // The problem therefore appears when the join is applied, not while it is prepared.
    QJsonObject badCourse = broken.changes.rows["courses"].first();
    badCourse.insert("created_in_year_id", "6e6f2d73-7563-682d-7965-617200000000");
    broken.changes.rows["courses"] = { badCourse };
    const JoinPreparation prepared2 = prepare(broken);
    try {
        TestSupport::await(store.join(prepared2, broken, QStringLiteral("https://x/api/sync.php")));
        ADD_FAILURE() << "joined";
    } catch (const JoinError& e) {
        // The error names the table whose row could not be written, and the unchanged contents
        // below show that no part of the join was left behind.
        EXPECT_EQ(e.which(), JoinError::Case::serverRowMissing);
        EXPECT_EQ(e.table(), QStringLiteral("courses"));
    }
    EXPECT_EQ(contents(), before);
}

TEST_F(JoinServiceTest, LinkPreviewAcceptsAndRefusesEachSelectedRecord)
{
    // This computer already synchronises: the year is the server's.
    const JoinSnapshot snap = snapshot();
    // A code made of a single space counts as empty. It cannot serve for matching, so the preview
    // asks the user to correct it first.
    exec(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code) VALUES "
                        "('632d626c-616e-6b00-0000-000000000000', ?, 'Vide', ' ')"),
        { year });
    // Entries have the form table:id. Of these six, two match and two are refused with a reason;
    // the teacher entry and the student id without a row produce no line in either list.
    const QSet<QString> selection { "students:" + student,
        "students:" + localStudent,
        "courses:" + course,
        "courses:632d626c-616e-6b00-0000-000000000000",
        "teachers:x",
        "students:6e6f2d73-7563-6800-0000-000000000000" };
    const JoinService::LinkPreview preview = m_queue->readBlocking([&](Database& db) {
        return JoinService::linkPreview(db, snap, selection, std::nullopt, QStringLiteral("2025-10-15"));
    });
    // Lines come courses first, then by identifier.
    QStringList courseLines { "Vide : le code est vide — corrigez-le d'abord" };
    EXPECT_EQ(preview.matches, (QStringList { "Chimie → Chimie générale (abc )", "Dubois Léa → Dubois Léa (S1)" }));
    EXPECT_EQ(preview.refusals,
        (QStringList { courseLines.first(), "Martin Tom : aucun étudiant du serveur ne porte le code « LOC-S »" }));
    // The scope keeps the accepted records only, so a later link cannot touch the refused ones.
    EXPECT_EQ(preview.scope, (QSet<QString> { "students:" + student, "courses:" + course }));
    ASSERT_TRUE(preview.summary.has_value());
    EXPECT_EQ(preview.summary->matchedStudents, 1);
    // The summary is limited to the scope: Martin is unmatched but was refused, so he is not
    // listed as a local student here.
    EXPECT_TRUE(preview.summary->localStudents.isEmpty());

    // A course the teacher may not write is refused.
    JoinSnapshot notMine = snap;
    // Without team links a teacher has no course of their own, so the match by code is not enough
    // and the course is refused. With nothing accepted, the scope is empty and no summary is made.
    notMine.changes.pivots.remove("course_teachers");
    const JoinService::LinkPreview refused = m_queue->readBlocking([&](Database& db) {
        return JoinService::linkPreview(
            db, notMine, { "courses:" + course }, std::nullopt, QStringLiteral("2025-10-15"));
    });
    EXPECT_EQ(refused.refusals, QStringList { "Chimie : le serveur ne vous attribue pas ce cours" });
    EXPECT_TRUE(refused.scope.isEmpty());
    EXPECT_FALSE(refused.summary.has_value());
}

TEST_F(JoinServiceTest, ACoursesKeptWorkIsLinkedWhenTheServerAssignsIt)
{
    // The course is the server's already; its evaluation was kept on this computer.
    const JoinSnapshot snap = snapshot();
    // The local row already has the server's id, so there is nothing to re-key; linking only has
    // to release the work kept under it. The message below shows this local name and code, not
    // those of the snapshot.
    exec(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code) VALUES (?, ?, 'Chimie g', 'ABC2')"),
        { serverCourse, year });
    const QString kept = addEvaluation(serverCourse, QStringLiteral("Gardée"), QStringLiteral("2025-10-20"));
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES ('unused', ?, ?, "
                        "12, '2025-10-11T08:00:00Z')"),
        { kept, student });
    const QString other = addEvaluation(serverCourse, QStringLiteral("Autre"), QStringLiteral("2025-10-21"));
    QStringList both { kept, other };
    // The order of the two new ids is not known in advance, so they are sorted to match the sorted
    // lists the service returns.
    std::sort(both.begin(), both.end());
    markLocal("evaluations", kept);
    markLocal("evaluations", other);
    // The entity column is plain text, and this value names no table. It must be left out of the
    // result and must not become part of a statement; the query on grades near the end checks that
    // the table is still there.
    exec(QStringLiteral(
        "INSERT INTO local_only (entity, record_id) VALUES ('evaluations\"; DROP TABLE grades; --', 'x')"));
    // Empties the queue after the set-up, so that the entries read later come from the link alone.
    exec(QStringLiteral("DELETE FROM sync_outbox"));

    // Lists the marked rows only: the grade has no mark of its own and does not appear yet.
    EXPECT_EQ(m_queue->readBlocking([&](Database& db) { return JoinService::markedCourseWork(db, serverCourse); }),
        (QMap<QString, QStringList> { { "evaluations", both } }));
    const JoinService::LinkPreview preview = m_queue->readBlocking([&](Database& db) {
        return JoinService::courseWorkPreview(db, snap, serverCourse, QStringLiteral("2025-10-15"));
    });
    ASSERT_TRUE(preview.courseWork.has_value());
    EXPECT_EQ(preview.matches, QStringList { "Chimie g (ABC2) : le serveur vous attribue maintenant ce cours" });
    EXPECT_EQ(preview.courseWork->queue.value("evaluations"), both);
    // The unmarked grade joins the queue through its evaluation, which gives two evaluations and
    // one grade, the same numbers as in the summary.
    EXPECT_EQ(preview.courseWork->queue.value("grades"), QStringList { "unused" });
    EXPECT_EQ(preview.summary->moved, (QMap<QString, int> { { "evaluations", 2 }, { "grades", 1 } }));

    JoinStore store(fixedQueue(*m_queue), [] { return QStringLiteral("2025-10-15"); });
    TestSupport::await(store.link(preview, snap, QString()));
    // The marks have to go when the work is queued, otherwise it would still count as kept on this
    // computer.
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_only WHERE entity = 'evaluations'"), 0);
    // Evaluations come before the grade that refers to one of them, so the receiver knows the
    // parent row first.
    EXPECT_EQ(strings("SELECT entity FROM sync_outbox ORDER BY seq"),
        (QStringList { "evaluations", "evaluations", "grades" }));
    EXPECT_TRUE(value("SELECT COUNT(*) FROM grades").isValid());

    // Refusals: a course the server does not know, one it does not assign.
    const JoinService::LinkPreview unknown = m_queue->readBlocking([&](Database& db) {
        // The local course's id is not among the snapshot's courses, so the preview carries a
        // refusal and no work to queue.
        return JoinService::courseWorkPreview(db, snap, localCourse, QStringLiteral("2025-10-15"));
    });
    EXPECT_EQ(unknown.refusals, QStringList { "Atelier (LOC1) : le serveur ne connaît pas ce cours" });
    EXPECT_FALSE(unknown.courseWork.has_value());
}

TEST(JoinAttachmentsTest, DocumentsFollowTheirStudentAndOddIdsAreRefused)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("attachments");
    const QString from = QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa");
    const QString to = QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");
    QDir().mkpath(root + "/" + from);
    QDir().mkpath(root + "/" + to);
    // The two folders share a.pdf and b.pdf while c.pdf is in the source alone, which covers both
    // a name clash and a plain copy. The texts differ, so the test can tell whose file survived.
    for (const char* name : { "a.pdf", "b.pdf", "c.pdf" }) {
        QFile f(root + "/" + from + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("local ") + name);
    }
    for (const char* name : { "a.pdf", "b.pdf" }) {
        QFile f(root + "/" + to + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("server");
    }
    try {
        // The first id is a relative path that would lead out of the root folder. It is refused
        // with an error, yet the valid pair is still copied, as the three files checked below
        // show.
        JoinService::copyAttachments(
            { { "../../escape", to }, { from, to }, { to, "6e6f2d66-6f6c-6465-7200-000000000000" } }, root);
        ADD_FAILURE() << "no warning";
    } catch (const JoinError& e) {
        EXPECT_EQ(e.which(), JoinError::Case::attachmentsRefused);
    }
    EXPECT_EQ(QDir(root + "/" + to).entryList(QDir::Files), (QStringList { "a.pdf", "b.pdf", "c.pdf" }));
    QFile kept(root + "/" + to + "/a.pdf");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // On a name clash the file already in the destination wins; the local a.pdf does not overwrite
    // it.
    EXPECT_EQ(kept.readAll(), QByteArray("server"));
    // The source folder still has its three files, because documents are copied and not moved.
    EXPECT_EQ(QDir(root + "/" + from).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFileInfo::exists(root + "/no-folder"));
}

} // namespace

namespace {

TEST_F(JoinServiceTest, AnAdministratorsRowThatWouldRepeatAServerRowOnceRekeyedIsReplaced)
{
    // For an administrator the matched student's enrolment would travel...
    JoinSnapshot snap = snapshot(true);
    JoinPreparation prepared = prepare(snap);
    // With the teacher's snapshot this same enrolment was dropped; the administrator flag alone
    // turns it into one that is sent.
    EXPECT_EQ(prepared.summary.moved.value("student_enrollments"), 1);
    EXPECT_FALSE(prepared.summary.dropped.contains("student_enrollments"));

    // ...unless the server already enrols that student in that year.
    snap.changes.rows["student_enrollments"] = { obj({ { "id", "656e2d73-6572-7665-7200-000000000000" },
        { "student_id", serverStudent },
        { "year_id", serverYear },
        { "outcome", "pending" },
        { "has_pae", 0 } }) };
    // The snapshot has changed, so the plan and the summary have to be made again before joining.
    prepared = prepare(snap);
    EXPECT_EQ(prepared.summary.dropped.value("student_enrollments"), 1);
    EXPECT_FALSE(prepared.summary.moved.contains("student_enrollments"));
    JoinStore store(fixedQueue(*m_queue), [] { return QStringLiteral("2025-10-15"); });
    TestSupport::await(store.join(prepared, snap, QStringLiteral("https://x/api/sync.php")));
    EXPECT_EQ(strings("SELECT id FROM student_enrollments"), QStringList { "656e2d73-6572-7665-7200-000000000000" });
}

struct GroupCountCase
{
    // Becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and it must be unique within the suite.
    const char* name;
    int localCount;
    int serverCount;
    // The last letter gives the group's position, and so the lowest count that still includes it:
    // A needs 1, B needs 2 and H needs 8.
    const char* highestGroup;
    // The count that should be stored after the join, whichever side it came from.
    int expected;
};

// Inherits the whole fixture, so each case starts from the same small school and adds its own
// level setting.
class JoinGroupCountTest : public JoinServiceTest, public ::testing::WithParamInterface<GroupCountCase>
{
};

// The server's level setting replaces this computer's, but never with fewer groups
// than this computer's students are enrolled in: then the local count stays, and the
// summary says so.
TEST_P(JoinGroupCountTest, AGroupCountStaysWhileLocalStudentsUseTheGroupsAbove)
{
    const GroupCountCase& c = GetParam();
    const QString serverGroups = QStringLiteral("55555555-5555-4555-8555-555555555555");
    setGroupCount(year, 3, QStringLiteral("BAC1"), c.localCount);
    // Neither student has a counterpart in the snapshot, so both stay local with their enrolments.
    // The second is in the first group, which leaves the highest group to the case's parameter.
    enrol(addStudent(QStringLiteral("Lambert"), QStringLiteral("Noé"), 3), year, QString::fromLatin1(c.highestGroup));
    enrol(addStudent(QStringLiteral("Petit"), QStringLiteral("Zoé"), 3), year, QStringLiteral("BAC1A"));

    JoinSnapshot snap = snapshot();
    // The same year, branch and level as the local setting but under another id, so the two rows
    // describe one setting and must end up as one.
    snap.changes.rows[QStringLiteral("year_level_groups")] = { obj({ { "id", serverGroups },
        { "year_id", serverYear },
        { "branch", 3 },
        { "level", "BAC1" },
        { "group_count", c.serverCount } }) };
    const JoinPreparation prepared = prepare(snap);
    ASSERT_TRUE(prepared.plan.ambiguous.isEmpty());
    // Holds because the expected count equals the server's in the cases where the server wins: 8
    // against 1 is kept, 1 against 1 and 4 against 4 are not.
    const bool kept = c.expected != c.serverCount;
    EXPECT_EQ(prepared.summary.keptGroupCounts.size(), kept ? 1 : 0);
    // value(0) gives an empty string if the list is empty, so a missing line shows up as failed
    // checks and not as an access out of range.
    if (kept) {
        // The year, the option's label, the level and both counts.
        const QString line = prepared.summary.keptGroupCounts.value(0);
        EXPECT_TRUE(line.startsWith(QStringLiteral("2025-2026 · "))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(
            QStringLiteral(" · BAC 1 : %1 groupes (%2 sur le serveur)").arg(c.expected).arg(c.serverCount)))
            << line.toStdString();
        // The text "option 3" would mean that the branch number was shown in place of its label.
        EXPECT_FALSE(line.contains(QStringLiteral("option 3"))) << line.toStdString();
    }
    JoinStore store(fixedQueue(*m_queue), [] { return QStringLiteral("2025-10-15"); });
    TestSupport::await(store.join(prepared, snap, QStringLiteral("https://x/api/sync.php")));
    // Hides the value helper used by the other tests with one that returns an int, ready to
    // compare with the counts.
    const auto value = [this](const QString& sql, const QVariantList& args) {
        return m_queue->readBlocking([&](Database& db) { return db.fetchValue(sql, args).toInt(); });
    };
    // Looks the row up by the server's id: the setting takes the server's identity even when the
    // local count is the one that stays.
    EXPECT_EQ(
        value(QStringLiteral("SELECT group_count FROM year_level_groups WHERE id = ?"), { serverGroups }), c.expected);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM year_level_groups"), {}), 1);
    // The count kept here is not sent: the server's setting is the administrator's.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'year_level_groups'"), {}), 0);
}

// In the first case group H needs 8 and the server offers 1, so 8 stays. In the second both
// students are in A, so the server's 1 is enough. In the third B needs 2 and the server offers 4,
// so 4 replaces the local 2.
INSTANTIATE_TEST_SUITE_P(Cases,
    JoinGroupCountTest,
    ::testing::Values(GroupCountCase { "eight_in_use_one_on_the_server", 8, 1, "BAC1H", 8 },
        GroupCountCase { "only_the_first_in_use", 8, 1, "BAC1A", 1 },
        GroupCountCase { "the_server_offers_more", 2, 4, "BAC1B", 4 }),
    [](const ::testing::TestParamInfo<GroupCountCase>& info) { return std::string(info.param.name); });

} // namespace
