#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include "services/sync/SyncTables.h"
#include "support/JoinServerCopy.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// Row counts and a checksum of every synchronised table, of the synchronisation's own
// state (outbox, marks, cursor and joined server) and of the schema.
QString fingerprint(const QString& path)
{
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
            const QString sql = table == QLatin1String("sqlite_master")
                ? QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master")
                : QStringLiteral("SELECT * FROM \"%1\"").arg(table);
            for (const Row& row : db.fetchAll(sql)) {
                QStringList values;
                for (const QVariant& v : row.values()) {
                    values.append(v.isValid() ? v.toString() : QStringLiteral("\u2205"));
                }
                rows.append(values.join(QLatin1Char('|')));
            }
            rows.sort();
            text += QStringLiteral("%1 %2 %3\n")
                        .arg(table)
                        .arg(rows.size())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(rows.join('\n').toUtf8(), QCryptographicHash::Sha256).toHex()));
        }
        return text;
    });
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
        exec("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) SELECT id, 't', 'y', 'titulaire' FROM "
             "courses");
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
             "INSERT INTO students (id, internal_code, last_name, first_name, created_at) "
             "SELECT 's' || i, 'S' || i, 'Nom' || i, 'Prénom', '2025-09-01T08:00:00Z' FROM n");
        exec("INSERT INTO student_enrollments (id, student_id, year_id, outcome, has_pae) SELECT 'en' || id, id, 'y', "
             "'pending', 0 FROM students");
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
             "INSERT INTO evaluations (id, course_id, name, eval_type, max_score, mode) "
             "SELECT 'e' || c.id || '-' || i, c.id, 'Éval ' || i, 'formal', 20, 'single' FROM courses c, n");
        exec("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) SELECT 'g' || e.id || s.id, e.id, "
             "s.id, 12, '2025-10-11T08:00:00Z' FROM evaluations e, students s WHERE (abs(s.rowid - e.rowid) % 6) = 0");
        exec("INSERT INTO student_notes (id, student_id, content, created_at, type, is_private) SELECT 'n' || id, id, "
             "'Remarque', '2025-10-01T08:00:00Z', 'neutral', 0 FROM students");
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
    const auto writeSnapshot = [&snapshotFile](Database& db, bool admin, const QString& caller) {
        QFile file(snapshotFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(JoinServerCopy::make(db, admin, caller)).toJson(QJsonDocument::Compact));
        }
    };
    if (large.isEmpty()) {
        buildSchool();
        m_queue->readBlocking([&](Database& db) {
            db.backupTo(original);
            writeSnapshot(db, false, JoinServerCopy::serverId(QStringLiteral("teachers"), QStringLiteral("t")));
        });
    } else {
        ASSERT_TRUE(QFile::copy(large, original)) << large.toStdString();
        auto queue = DatabaseQueue::openBlocking(original, DatabaseService::prepareConnection);
        queue->readBlocking([&](Database& db) { writeSnapshot(db, true, QString()); });
        queue->close();
    }
    // Minutes on the large school: its plan alone takes tens of seconds.
    const int patience = large.isEmpty() ? 60000 : 1800000;
    const auto fresh = [&](const QString& name) {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(original, path));
        return path;
    };
    const QString before = fingerprint(original);

    // One join to the end: the joined state and how long the write lasts.
    const QString reference = fresh("reference.db");
    QProcess whole;
    whole.start(TestSupport::builtProgram(QStringLiteral("join-kill-child")), { reference, snapshotFile });
    ASSERT_TRUE(whole.waitForReadyRead(patience));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(whole.waitForFinished(patience));
    const qint64 applyMs = std::max<qint64>(clock.elapsed(), 20);
    ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
    const QString joined = fingerprint(reference);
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
        child.waitForFinished(int(applyMs * i / (kills + 1)));
        child.kill();
        child.waitForFinished(10000);
        const QString after = fingerprint(path);
        EXPECT_TRUE(after == before || after == joined) << "kill " << i;
        asBefore += after == before ? 1 : 0;
        asJoined += after == joined ? 1 : 0;
        for (const char* suffix : { "", "-wal", "-shm" }) {
            QFile::remove(path + QLatin1String(suffix));
        }
        std::printf("kill %d at %lld ms: %s\n",
            i,
            static_cast<long long>(applyMs * i / (kills + 1)),
            after == before       ? "as before"
                : after == joined ? "fully joined"
                                  : "neither");
        std::fflush(stdout);
    }
    std::printf("join write %lld ms; %d kills: %d as before, %d fully joined\n",
        static_cast<long long>(applyMs),
        kills,
        asBefore,
        asJoined);
    EXPECT_EQ(asBefore + asJoined, kills);
}

} // namespace
