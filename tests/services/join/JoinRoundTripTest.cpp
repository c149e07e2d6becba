/*
 * Takes whole computers through first contact with a school server and checks what ends up on each
 * side. The main test has B, which already holds work, join a school filled by A, then follows B's
 * rows up to the server and down to A without doubles. The others check that the downloaded
 * snapshot reads the same for both ways of writing empty maps, and that a new computer replaces
 * its built-in options with the server's. `seedSchool` gives both computers the same codes under
 * different ids, which is what leaves the join something to match.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include "services/join/JoinStore.h"
#include "services/sync/PullReplyFile.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

const QString keyA = QStringLiteral("cle-a-0123456789");
const QString keyB = QStringLiteral("cle-b-9876543210");

class JoinRoundTripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.addKey(keyA, { QStringLiteral("742d6100-0000-0000-0000-000000000000"), true, QJsonValue::Null });
        server.addKey(keyB, { QStringLiteral("742d6200-0000-0000-0000-000000000000"), true, QJsonValue::Null });
        // A port of 0 means that the server is not listening, and the tests would then fail for
        // the wrong reason.
        ASSERT_NE(server.port(), 0);
    }

    // One synchronisation that has to succeed. As the assertion sits in a helper, its failure
    // marks the test as failed but only leaves this function; the test itself goes on.
    void round(SyncComputer& computer)
    {
        // The variable belongs to the whole process, which both computers share, so it is pointed
        // at the right folder before each round.
        qputenv("QUILLBROOK_DATA_DIR", computer.dir.filePath(QStringLiteral("data")).toUtf8());
        TestSupport::await(computer.sync->syncBothWays());
        ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::success)
            << computer.sync->state().message.toStdString();
    }

    // A year, two courses with an evaluation and two students, with `prefix` ids.
    static void seedSchool(SyncComputer& c, const QString& p, const QString& secondCourse)
    {
        // The year comes first, then the courses and the evaluation, as each refers to rows
        // inserted before it.
        c.exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2025-2026', 1)"),
            { TestSupport::recordId(p + "y") });
        c.exec(
            QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code) VALUES (?, ?, 'Chimie', 'CHI1')"),
            { TestSupport::recordId(p + "c1"), TestSupport::recordId(p + "y") });
        c.exec(QStringLiteral("INSERT INTO courses (id, created_in_year_id, name, code) VALUES (?, ?, 'Autre', ?)"),
            { TestSupport::recordId(p + "c2"), TestSupport::recordId(p + "y"), secondCourse });
        c.exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type) VALUES (?, ?, 'Examen', "
                              "'formal')"),
            { TestSupport::recordId(p + "e1"), TestSupport::recordId(p + "c1") });
        // Same codes and names on every computer, only the ids differ: these are the students the
        // join must recognise.
        for (const char* code : { "S1", "S2" }) {
            c.exec(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
                                  "(?, ?, 'Dubois', 'Léa', '2025-09-01T08:00:00Z')"),
                { TestSupport::recordId(p + code), QString::fromLatin1(code) });
        }
    }

    // Counts the rows sent to the server from request number `since` on; take `requests().size()`
    // before a round to measure that round. Only the `rows` part of a push counts, so a body with
    // one evaluation and one grade gives 2.
    qint64 pushedRows(qsizetype since) const
    {
        qint64 n = 0;
        for (qsizetype i = since; i < server.requests().size(); ++i) {
            const auto& request = server.requests().at(i);
            if (request.endpoint != QLatin1String("sync.php") || request.method != "POST") {
                continue;
            }
            const QJsonObject rows = QJsonDocument::fromJson(request.body).object().value("rows").toObject();
            for (const QJsonValue& list : rows) {
                n += list.toArray().size();
            }
        }
        return n;
    }

    SchoolServer server;
};

TEST_F(JoinRoundTripTest, AJoinedComputerSendsItsWorkOnceAndNothingIsDoubled)
{
    SyncComputer a(server, keyA);
    // A makes its first round while still empty, so what it is given next goes up as ordinary
    // work. B is seeded before its first round and is led to the join instead.
    round(a);
    seedSchool(a, QStringLiteral("a-"), QStringLiteral("SRV2"));
    round(a);

    SyncComputer b(server, keyB);
    seedSchool(b, QStringLiteral("b-"), QStringLiteral("LOC2"));
    // The grade refers to B's own evaluation and student, under ids the server does not know yet.
    b.exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                          "('622d6731-0000-0000-0000-000000000000', '622d6531-0000-0000-0000-000000000000', "
                          "'622d5331-0000-0000-0000-000000000000', 14, '2025-10-11T08:00:00Z')"));
    const qint64 revision = b.sync->joinRevision();
    // Called directly, as `round` would insist on success. With work of its own, B is asked to
    // join, which shows as the revision going up by one.
    TestSupport::await(b.sync->syncBothWays());
    ASSERT_EQ(b.sync->joinRevision(), revision + 1);

    const JoinSnapshot snapshot = TestSupport::await(b.sync->fetchFullSnapshot());
    // The day is fixed, so the preparation does not depend on when the test runs.
    JoinStore store(fixedQueue(*b.queue), [] { return QStringLiteral("2025-10-15"); });
    const JoinPreparation prepared = TestSupport::await(store.prepare(snapshot, std::nullopt));
    // S1 and S2 match by their codes. Of the courses only CHI1 is on both sides; SRV2 and LOC2
    // each exist on one.
    EXPECT_EQ(prepared.summary.matchedStudents, 2);
    EXPECT_EQ(prepared.summary.matchedCourses, 1);
    // Takes the very snapshot the preparation was made from, since the plan refers to its records.
    TestSupport::await(store.join(prepared, snapshot, server.syncAddress()));

    const qsizetype before = server.requests().size();
    round(b);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_outbox"), 0);
    // The evaluation and the grade travel re-keyed onto the server's records.
    const auto grade = server.row(QStringLiteral("grades"), QStringLiteral("622d6731-0000-0000-0000-000000000000"));
    // The grade keeps the id B gave it, while its student is now the one A sent up.
    ASSERT_TRUE(grade.has_value());
    EXPECT_EQ(grade->value("student_id").toString(), QStringLiteral("612d5331-0000-0000-0000-000000000000"));
    EXPECT_EQ(server.row(QStringLiteral("evaluations"), QStringLiteral("622d6531-0000-0000-0000-000000000000"))
                  ->value("course_id")
                  .toString(),
        QStringLiteral("612d6331-0000-0000-0000-000000000000"));
    EXPECT_FALSE(server.row(QStringLiteral("courses"), QStringLiteral("622d6332-0000-0000-0000-000000000000"))
                     .has_value()); // kept local
    const qint64 firstPush = pushedRows(before);
    // At least the evaluation and the grade. The next round must then send 0, as the server
    // already has them.
    EXPECT_GE(firstPush, 2);

    // A second round sends nothing again, and pulls nothing that doubles a record.
    const qsizetype second = server.requests().size();
    round(b);
    EXPECT_EQ(pushedRows(second), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM students"), 2);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM courses"), 3); // CHI1, SRV2 and the local LOC2
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM academic_years"), 1);

    round(a);
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM students"), 2);
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM courses"), 2);
    // Both exams have the same name and the same course, yet they stay two: B's is added next to
    // A's, and its grade lands on A's own student.
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM evaluations"), 2);
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM grades WHERE student_id = '612d5331-0000-0000-0000-000000000000'"), 1);
}

// The join's snapshot is written to a file as it arrives and read from there: it reads
// the same whether the server writes its empty maps as maps or as arrays, nothing of it
// is unreadable, and its file stays while the snapshot is held and is gone with it.
TEST_F(JoinRoundTripTest, TheSnapshotReadsTheSameWhateverEmptyMapsLookLike)
{
    SyncComputer a(server, keyA);
    round(a);
    seedSchool(a, QStringLiteral("a-"), QStringLiteral("SRV2"));
    round(a);
    SyncComputer b(server, keyB);
    // The folder where the snapshots' files are expected while they are held.
    const QDir work(b.dir.filePath(QStringLiteral("sync-work")));
    {
        const JoinSnapshot maps = TestSupport::await(b.sync->fetchFullSnapshot());
        // Changed between the two downloads, so the same school is sent once in each form. Nothing
        // else changes, hence the equal cursors.
        server.setEmptyMapsAsArrays(true);
        const JoinSnapshot arrays = TestSupport::await(b.sync->fetchFullSnapshot());
        ASSERT_TRUE(maps.file && arrays.file);
        const ServerChanges mapsChanges = maps.file->changes();
        const ServerChanges arraysChanges = arrays.file->changes();
        EXPECT_EQ(mapsChanges.rows.value(QStringLiteral("students")).size(), 2);
        EXPECT_EQ(arraysChanges.rows, mapsChanges.rows);
        EXPECT_EQ(arraysChanges.deleted, mapsChanges.deleted);
        EXPECT_EQ(arraysChanges.pivots, mapsChanges.pivots);
        EXPECT_EQ(arrays.cursor, maps.cursor);
        EXPECT_EQ(
            arrays.callerTeacherId, std::optional<QString>(QStringLiteral("742d6200-0000-0000-0000-000000000000")));
        EXPECT_TRUE(arrays.changes.unreadable.isEmpty())
            << arrays.changes.unreadable.join(QLatin1Char(',')).toStdString();
        // The rows the join reads one at a time are those of the file.
        for (const QString& table : arrays.rowTables()) {
            QList<QJsonObject> rows;
            arrays.forEachRow(table, [&rows](const QJsonObject& row) { rows.append(row); });
            EXPECT_EQ(rows, arraysChanges.rows.value(table)) << table.toStdString();
        }
        // One file for each of the two snapshots still held. Leaving the block destroys both, and
        // the folder must then be empty.
        EXPECT_EQ(work.entryList(QDir::Files).size(), 2);
    }
    EXPECT_TRUE(work.entryList(QDir::Files).isEmpty());
}

// A school typed on another computer holds its options under ids of its own: a new
// computer's first round takes them in place of its built-in ones, without reporting
// rows it could do nothing about.
TEST_F(JoinRoundTripTest, ANewComputerTakesTheServersOptionsInPlaceOfItsBuiltInOnes)
{
    for (int number = 1; number <= 6; ++number) {
        server.putRow(QStringLiteral("branches"),
            { { QStringLiteral("id"), QStringLiteral("ab000000-0000-4000-8000-00000000000%1").arg(number) },
                { QStringLiteral("number"), number },
                { QStringLiteral("label"), QStringLiteral("Option de l'école %1").arg(number) },
                { QStringLiteral("code"), QStringLiteral("E%1").arg(number) },
                { QStringLiteral("color"), QStringLiteral("#123456") },
                { QStringLiteral("sort_order"), number },
                { QStringLiteral("archived_at"), QJsonValue::Null } });
    }
    SyncComputer fresh(server, keyA);
    // Checked before the round, because the count after it says nothing otherwise: 6 then means
    // replaced, where adding the server's options would give 12.
    ASSERT_EQ(fresh.count("SELECT COUNT(*) FROM branches"), 6);
    round(fresh);

    EXPECT_EQ(fresh.count("SELECT COUNT(*) FROM branches"), 6);
    // Rebuilds each id and label from the option's number, as the loop did: number 3 must have the
    // id ending in 3 and the label "Option de l'école 3". This works because the numbers have a
    // single digit.
    EXPECT_EQ(fresh.count("SELECT COUNT(*) FROM branches WHERE id = 'ab000000-0000-4000-8000-00000000000' || number "
                          "AND label = 'Option de "
                          "l''école ' || number"),
        6);
    // Taking over the server's options must not count as local work waiting to be sent back.
    EXPECT_EQ(fresh.count("SELECT COUNT(*) FROM sync_outbox"), 0);
    const QStringList warnings = fresh.sync->lastReport()->warnings;
    EXPECT_FALSE(warnings.join('\n').contains(QStringLiteral("ignorée"))) << warnings.join('\n').toStdString();
}

} // namespace
