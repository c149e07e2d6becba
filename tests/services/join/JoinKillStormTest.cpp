/*
 * Tests two promises of the join into a school database: cut at any moment it leaves the file
 * either untouched or fully joined, and a snapshot read from a file on disk gives the same result
 * as one held in memory. Both rest on `fingerprint`, which reduces a database to a text that can
 * be compared. The storm runs the join in a child process, measures one complete write, then kills
 * further children at moments spread over that time. The snapshot test runs each step of the join
 * on two copies of the same school and compares the results step by step, then the files.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "services/join/JoinService.h"
#include "services/sync/PullReplyFile.h"
#include "services/sync/SyncTables.h"
#include "support/JoinServerCopy.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// Row counts and a checksum of every synchronised table, of the synchronisation's own
// state (outbox, marks, cursor and joined server) and of the schema.
QString fingerprint(const QString& path)
{
    // Opening the file also lets SQLite recover it: after a kill, whatever a transaction had not
    // committed is left out before the first row is read.
    auto queue = DatabaseQueue::openBlocking(path, DatabaseService::prepareConnection);
    const QString out = queue->readBlocking([](Database& db) {
        QStringList tables;
        for (const SyncTable& table : SyncTables::all()) {
            tables.append(table.name);
        }
        tables += { "sync_outbox", "local_only", "sync_state", "sqlite_master" };
        QString text;
        for (const QString& table : tables) {
            QStringList rows;
            // Only these four columns: `rootpage`, the fifth, tells where a table sits in the file
            // and can differ between two databases with the same schema.
            const QString sql = table == QLatin1String("sqlite_master")
                ? QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master")
                : QStringLiteral("SELECT * FROM \"%1\"").arg(table);
            for (const Row& row : db.fetchAll(sql)) {
                QStringList values;
                for (const QVariant& v : row.values()) {
                    // The sign keeps a missing value apart from an empty string, which would
                    // otherwise give the same checksum.
                    values.append(v.isValid() ? v.toString() : QStringLiteral("\u2205"));
                }
                rows.append(values.join(QLatin1Char('|')));
            }
            // A query without ORDER BY promises no order, and two files with the same rows may
            // store them differently. Sorting makes the checksum depend on the content alone.
            rows.sort();
            // One line per table, so a failed comparison shows which table differs and whether its
            // row count does too.
            text += QStringLiteral("%1 %2 %3\n")
                        .arg(table)
                        .arg(rows.size())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(rows.join('\n').toUtf8(), QCryptographicHash::Sha256).toHex()));
        }
        return text;
    });
    // Closed before returning, since the callers go on to copy or delete the file.
    queue->close();
    return out;
}

class JoinKillStormTest : public SchoolFixture
{
protected:
    // A school of a few hundred students whose join takes long enough to be cut anywhere.
    void buildSchool()
    {
        exec("INSERT INTO academic_years (id, label, is_active) VALUES ('y', '2025-2026', 1)");
        exec("INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) VALUES ('p', 'y', 'Année', "
             "'Q1', '2025-09-01', '2026-06-30')");
        exec("INSERT INTO teachers (id, first_name, last_name, email) VALUES ('t', 'Ada', 'Prof', 'ada@ecole.be')");
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
             "INSERT INTO courses (id, created_in_year_id, name, code) SELECT 'c' || i, 'y', 'Cours ' || i, 'C' || i "
             "FROM n");
        // The teacher t holds all 40 courses, the number the snapshot test expects to find as the
        // teacher's own.
        exec("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) SELECT id, 't', 'y', 'titulaire' FROM "
             "courses");
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
             "INSERT INTO students (id, internal_code, last_name, first_name, created_at) "
             "SELECT 's' || i, 'S' || i, 'Nom' || i, 'Prénom', '2025-09-01T08:00:00Z' FROM n");
        exec("INSERT INTO student_enrollments (id, student_id, year_id, outcome, has_pae) SELECT 'en' || id, id, 'y', "
             "'pending', 0 FROM students");
        // Three evaluations for each of the 40 courses: 120.
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
             "INSERT INTO evaluations (id, course_id, name, eval_type, max_score, mode) "
             "SELECT 'e' || c.id || '-' || i, c.id, 'Éval ' || i, 'formal', 20, 'single' FROM courses c, n");
        // A grade exists where the two row numbers differ by a multiple of 6. Out of 120
        // evaluations in a row that is 20 per student, so 12000 grades for 600 students, the bulk
        // of what makes the write last.
        exec("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) SELECT 'g' || e.id || s.id, e.id, "
             "s.id, 12, '2025-10-11T08:00:00Z' FROM evaluations e, students s WHERE (abs(s.rowid - e.rowid) % 6) = 0");
        exec("INSERT INTO student_notes (id, student_id, content, created_at, type, is_private) SELECT 'n' || id, id, "
             "'Remarque', '2025-10-01T08:00:00Z', 'neutral', 0 FROM students");
        // Starts the outbox empty, so that what it holds after a join was put there by the join.
        exec("DELETE FROM sync_outbox");
    }
};

// With QB_JOIN_STORM_SCHOOL naming a school database (the large bench school), the
// storm runs on a copy of it against a server holding an overlapping copy (as an
// administrator sees it) instead of the generated school. Off unless set: it lasts
// well over an hour.
TEST_F(JoinKillStormTest, AJoinKilledAtAnyMomentLeavesTheSchoolAsItWasOrFullyJoined)
{
    const QString large = qEnvironmentVariable("QB_JOIN_STORM_SCHOOL");
    const QString original = m_dir.filePath("original.db");
    const QString snapshotFile = m_dir.filePath("server.json");
    // Writes what the server would send to the file the child processes read. For a teacher,
    // `caller` is the server's id for that teacher; an administrator is given an empty one.
    const auto writeSnapshot = [&snapshotFile](Database& db, bool admin, const QString& caller) {
        QFile file(snapshotFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(JoinServerCopy::make(db, admin, caller)).toJson(QJsonDocument::Compact));
        }
    };
    if (large.isEmpty()) {
        buildSchool();
        // The copy and the snapshot come from the same read, so they describe the same state of
        // the school.
        m_queue->readBlocking([&](Database& db) {
            db.backupTo(original);
            writeSnapshot(db, false, JoinServerCopy::serverId(QStringLiteral("teachers"), QStringLiteral("t")));
        });
    } else {
        // Works on a copy, because opening the file through the queue could change it.
        ASSERT_TRUE(QFile::copy(large, original)) << large.toStdString();
        auto queue = DatabaseQueue::openBlocking(original, DatabaseService::prepareConnection);
        queue->readBlocking([&](Database& db) { writeSnapshot(db, true, QString()); });
        // `fresh` copies the main file alone, so no connection may still be keeping recent pages
        // in a `-wal` file beside it.
        queue->close();
    }
    // Minutes on the large school: its plan alone takes tens of seconds.
    const int patience = large.isEmpty() ? 60000 : 1800000;
    const auto fresh = [&](const QString& name) {
        const QString path = m_dir.filePath(name);
        // `QFile::copy` does not overwrite: an existing file of that name would make it fail.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(original, path));
        return path;
    };
    const QString before = fingerprint(original);

    // One join to the end: the joined state and how long the write lasts.
    const QString reference = fresh("reference.db");
    QProcess whole;
    whole.start(TestSupport::builtProgram(QStringLiteral("join-kill-child")), { reference, snapshotFile });
    // The child's first output means that its plan is ready and the write begins. Starting the
    // clock there leaves the planning out of the measured time.
    ASSERT_TRUE(whole.waitForReadyRead(patience));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(whole.waitForFinished(patience));
    // At least 20 ms, so that the cuts keep some spread even when the write is very short: they
    // then fall between 0 and 19 ms.
    const qint64 applyMs = std::max<qint64>(clock.elapsed(), 20);
    ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
    const QString joined = fingerprint(reference);
    // If both states were equal, the check after each kill would pass whatever had happened.
    ASSERT_NE(joined, before);
    for (const char* suffix : { "", "-wal", "-shm" }) {
        QFile::remove(reference + QLatin1String(suffix));
    }
    std::printf("join write %lld ms\n", static_cast<long long>(applyMs));
    std::fflush(stdout);

    constexpr int kills = 20;
    int asBefore = 0;
    int asJoined = 0;
    for (int k = 1; k <= kills; ++k) {
        // The moments in a spread order (8 is prime to 21): a storm stopped early has
        // still cut the write at its start, middle and end.
        const int i = (k * 8) % (kills + 1);
        const QString path = fresh(QStringLiteral("kill-%1.db").arg(i));
        QProcess child;
        child.start(TestSupport::builtProgram(QStringLiteral("join-kill-child")), { path, snapshotFile });
        ASSERT_TRUE(child.waitForReadyRead(patience)); // planned: the write starts now
        // The timeout is the delay before the kill, so running out of time is the expected end.
        // With a write of 2100 ms, i = 8 cuts at 800 ms. A child that finishes earlier simply
        // counts as joined.
        child.waitForFinished(int(applyMs * i / (kills + 1)));
        child.kill();
        // The process must be gone before its database is opened, or the fingerprint could be
        // taken while it still holds the file.
        child.waitForFinished(10000);
        const QString after = fingerprint(path);
        // An expectation, not an assertion: one bad moment is reported and the remaining ones are
        // still tried.
        EXPECT_TRUE(after == before || after == joined) << "kill " << i;
        asBefore += after == before ? 1 : 0;
        asJoined += after == joined ? 1 : 0;
        // A killed process has no chance to tidy up, so its side files may still be there and go
        // with the database.
        for (const char* suffix : { "", "-wal", "-shm" }) {
            QFile::remove(path + QLatin1String(suffix));
        }
        std::printf("kill %d at %lld ms: %s\n",
            i,
            static_cast<long long>(applyMs * i / (kills + 1)),
            after == before       ? "as before"
                : after == joined ? "fully joined"
                                  : "neither");
        // Flushed at each turn, so the results so far can be read during a long storm or after
        // stopping it.
        std::fflush(stdout);
    }
    std::printf("join write %lld ms; %d kills: %d as before, %d fully joined\n",
        static_cast<long long>(applyMs),
        kills,
        asBefore,
        asJoined);
    // The two states are known to differ, so a run adds at most one to the sum; it reaches 20 only
    // if no run ended in between.
    EXPECT_EQ(asBefore + asJoined, kills);
}

// A snapshot downloaded from the server leaves its rows in the reply's file and reads
// them from there each time: every step of the join gives what the same snapshot held
// in memory gives, and both joins leave the same file, for an administrator and for a
// teacher (whose enrolments and other courses the join treats apart).
class JoinSnapshotFileTest : public JoinKillStormTest
{
protected:
    // What each step of the join returned, kept so that the two ways of reading a snapshot can be
    // compared one step at a time.
    struct Steps
    {
        QList<JoinRecord> records;
        QSet<QString> mine;
        JoinPlan plan;
        JoinService::Work work;
        JoinSummary summary;
        JoinService::LinkPreview link;
    };

    // Follows the order of the join: the server's records and the teacher's courses feed the plan,
    // and the plan feeds the work and the summary. It only reads; the caller applies the plan
    // afterwards, in a write of its own.
    Steps steps(Database& db, const JoinSnapshot& snapshot)
    {
        Steps out;
        out.records = JoinService::records(snapshot);
        // The date is fixed inside the school's only period, so the result does not change with
        // the day the test is run.
        out.mine = JoinService::myCourseIds(snapshot, QStringLiteral("2025-10-15"));
        out.plan = JoinPlanner::plan(JoinService::records(db, std::nullopt), out.records, out.mine);
        out.work = JoinService::Work(out.plan, snapshot, std::nullopt, db);
        out.summary = JoinService::summary(out.plan, db, snapshot, std::nullopt);
        // Tries the preview of a hand-made choice on two students and two courses, apart from the
        // full plan above.
        out.link = JoinService::linkPreview(db,
            snapshot,
            { QStringLiteral("students:s1"),
                QStringLiteral("students:s2"),
                QStringLiteral("courses:c1"),
                QStringLiteral("courses:c2") },
            std::nullopt,
            QStringLiteral("2025-10-15"));
        return out;
    }
};

TEST_F(JoinSnapshotFileTest, AJoinReadFromTheRepliesFileDoesWhatTheSnapshotInMemoryDoes)
{
    buildSchool();
    // One session per course, spread over the first five days of October: row 7 gives 7 % 5 + 1 =
    // 3, so 2025-10-03. They provide the same-day sessions that the summary must report.
    exec("INSERT INTO attendance_sessions (id, course_id, date, label) SELECT 'as' || id, id, '2025-10-0' || "
         "(rowid % 5 + 1), 'Séance' FROM courses");
    const QString original = m_dir.filePath("original.db");
    m_queue->readBlocking([&](Database& db) { db.backupTo(original); });
    for (const bool admin : { true, false }) {
        SCOPED_TRACE(admin ? "administrator" : "teacher");
        QJsonObject reply = m_queue->readBlocking([admin](Database& db) {
            return JoinServerCopy::make(db,
                admin,
                admin ? QString() : JoinServerCopy::serverId(QStringLiteral("teachers"), QStringLiteral("t")));
        });
        // A note sent twice, its later version the one kept, and a link table sent as an
        // empty array.
        QJsonObject changes = reply.value(QLatin1String("changes")).toObject();
        // Qt's JSON values are copies, so changing one leaves its parent as it was. Each edited
        // level is put back into the one above, up to the reply itself.
        QJsonObject rows = changes.value(QLatin1String("rows")).toObject();
        QJsonArray notes = rows.value(QLatin1String("student_notes")).toArray();
        QJsonObject again = notes.at(0).toObject();
        again.insert(QStringLiteral("content"), QStringLiteral("Remarque revue"));
        notes.append(again);
        rows.insert(QStringLiteral("student_notes"), notes);
        changes.insert(QStringLiteral("rows"), rows);
        QJsonObject pivots = changes.value(QLatin1String("pivots")).toObject();
        pivots.insert(QStringLiteral("evaluation_group_members"), QJsonArray());
        changes.insert(QStringLiteral("pivots"), pivots);
        reply.insert(QStringLiteral("changes"), changes);
        const QString replyPath = m_dir.filePath("reply.json");
        {
            // The block closes the file, and so writes out its last bytes, before the reply is
            // read back from it.
            QFile file(replyPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        }
        const JoinSnapshot inMemory = JoinSnapshot::fromJson(reply);
        auto file = std::make_shared<const PullReplyFile>(replyPath);
        const JoinSnapshot fromFile = JoinSnapshot::fromFile(file->head(), file);
        // Shows that the rows really stayed in the file; otherwise both sides would be reading
        // from memory and the comparison would prove nothing.
        ASSERT_TRUE(fromFile.changes.rows.isEmpty());

        const QString memoryPath = m_dir.filePath("memory.db");
        const QString filePath = m_dir.filePath("file.db");
        for (const QString& path : { memoryPath, filePath }) {
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(original, path));
        }
        // Gathers all the steps in one read before applying anything, as the write changes the
        // local records they are computed from. The fixture comes in as `self` because the lambda
        // captures nothing.
        const auto join = [](const QString& path, const JoinSnapshot& snapshot, Steps& read, auto& self) {
            auto queue = DatabaseQueue::openBlocking(path, DatabaseService::prepareConnection);
            read = queue->readBlocking([&](Database& db) { return self.steps(db, snapshot); });
            queue->writeBlocking([&](Database& db) {
                const qint64 cache = db.fetchValue(QStringLiteral("PRAGMA cache_size")).toLongLong();
                // SQLite takes a negative cache size as KiB: 262144 KiB is 256 MiB.
                EXPECT_EQ(cache, -262144); // as the connection was made, once the work was read
                JoinService::apply(read.plan,
                    snapshot,
                    QStringLiteral("https://ecole.example/api/sync.php"),
                    std::nullopt,
                    db,
                    read.summary);
                // The join reads its work with a smaller page cache; the connection's own
                // comes back for the screens.
                EXPECT_EQ(db.fetchValue(QStringLiteral("PRAGMA cache_size")).toLongLong(), cache);
            });
            queue->close();
        };
        Steps memory;
        Steps streamed;
        join(memoryPath, inMemory, memory, *this);
        join(filePath, fromFile, streamed, *this);

        // Compared in the order of the steps, so the first failure points to the step where the
        // two readings part.
        EXPECT_EQ(streamed.records, memory.records);
        EXPECT_EQ(streamed.mine, memory.mine);
        EXPECT_EQ(streamed.plan, memory.plan);
        EXPECT_TRUE(streamed.work == memory.work);
        EXPECT_EQ(streamed.summary, memory.summary);
        EXPECT_EQ(streamed.link.plan, memory.link.plan);
        EXPECT_EQ(streamed.link.summary, memory.link.summary);
        EXPECT_EQ(streamed.link.matches, memory.link.matches);
        EXPECT_EQ(streamed.link.refusals, memory.link.refusals);
        EXPECT_EQ(fingerprint(filePath), fingerprint(memoryPath));
        // The join did something of each kind this school gives.
        EXPECT_EQ(memory.summary.matchedStudents, 300);
        EXPECT_FALSE(memory.work.queue.value(QStringLiteral("grades")).isEmpty());
        EXPECT_FALSE(memory.summary.sameDaySessions.isEmpty());
        EXPECT_FALSE(memory.link.matches.isEmpty());
        if (!admin) {
            EXPECT_EQ(memory.mine.size(), 40);
            EXPECT_FALSE(memory.work.dropped.value(QStringLiteral("student_enrollments")).isEmpty());
        }
        auto queue = DatabaseQueue::openBlocking(filePath, DatabaseService::prepareConnection);
        // Of the note sent twice, the later version in the array must be the one stored. This
        // reads the file joined from disk; the equal fingerprints cover the other.
        EXPECT_EQ(queue
                      ->readBlocking([](Database& db) {
                          return db.fetchValue(QStringLiteral("SELECT content FROM student_notes WHERE id = ?"),
                              { JoinServerCopy::serverId(QStringLiteral("student_notes"), QStringLiteral("ns1")) });
                      })
                      .toString(),
            QStringLiteral("Remarque revue"));
        queue->close();
    }
}

} // namespace
