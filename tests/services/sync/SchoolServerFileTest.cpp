/*
 * Checks that the school server's state, saved by SchoolServerFile, can be read by the sqlite3
 * program and matches what a computer sent. One test drives the whole path: rows are inserted on a
 * SyncComputer, syncBothWays sends them to the in-process SchoolServer, save writes that server to
 * a path, and sqlite3 queries the result. The order matters, since save shows the server as it
 * stands at that moment, so a later change needs another sync and another save before the file can
 * show it.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/SchoolServer.h"
#include "support/SchoolServerFile.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

const QString key = QStringLiteral("cle-a-0123456789");

// The answer of sqlite3 (the program the file is for) to `sql` on the file at `path`.
QString sqlite(const QString& path, const QString& sql)
{
    QProcess process;
    // Opened read-only, so that a query of the test cannot alter the file it checks.
    process.start(QStringLiteral("sqlite3"), { QStringLiteral("-readonly"), path, sql });
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        // A program that fails to start or exceeds 60 seconds also ends here. The prefix keeps a
        // failure distinct from an empty answer, which is what the foreign key case expects on
        // success.
        return QStringLiteral("error: ") + QString::fromUtf8(process.readAllStandardError());
    }
    // sqlite3 ends its output with a newline, which the expected texts do not carry.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(SchoolServerFile, HoldsWhatComputersSentAndIsWrittenAgainOnEachSave)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        GTEST_SKIP() << "sqlite3 is not installed";
    }
    SchoolServer server;
    server.addKey(key, { QStringLiteral("t1"), true, QJsonValue::Null });
    SyncComputer computer(server, key);
    TestSupport::await(computer.sync->syncBothWays()); // joins while empty
    computer.exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)"));
    computer.exec(QStringLiteral("INSERT INTO teachers (id, first_name, last_name, email) VALUES "
                                 "('t1', 'Camille', 'Martin', 'camille@example.org')"));
    computer.exec(QStringLiteral(
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')"));
    computer.exec(
        QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id) VALUES ('c1', 't1', 'y1')"));
    computer.exec(QStringLiteral(
        "INSERT INTO evaluations (id, course_id, name, eval_type) VALUES ('e1', 'c1', 'Examen', 'formal')"));
    for (const char* id : { "s1", "s2" }) {
        // ?1 is bound once and used twice, so 's1' gets the internal code 'S1'.
        computer.exec(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) "
                                     "VALUES (?1, upper(?1), 'Dubois', 'Léa', '2025-09-01T08:00:00Z')"),
            { QString::fromLatin1(id) });
    }
    computer.exec(
        QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at, private_comment) VALUES "
                       "('g1', 'e1', 's1', 14.5, '2025-10-01T08:00:00Z', 'entre nous')"));
    // Sends the rows inserted since the join. The assertion after it stops the test here if the
    // exchange failed, before a file is saved from an incomplete server.
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::success)
        << computer.sync->state().message.toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.db"));
    SchoolServerFile::save(server, path);
    struct Case
    {
        const char* sql;
        const char* expected;
    };
    // Answers are compared as the text sqlite3 prints, so the score is "14.5" and a true condition
    // is "1". The foreign key check prints one line per violation, hence nothing when all
    // references hold.
    const Case cases[] = {
        { "SELECT count(*) FROM students", "2" },
        { "SELECT group_concat(code) FROM courses", "CHI1" },
        { "SELECT teacher_id || '/' || year_id FROM course_teachers WHERE course_id = 'c1'", "t1/y1" },
        { "SELECT score FROM grades WHERE id = 'g1'", "14.5" },
        // What never travels is not on the server.
        { "SELECT private_comment IS NULL FROM grades WHERE id = 'g1'", "1" },
        // Only the server's rows: no seeded rows of its own, nothing waiting to be sent.
        { "SELECT count(*) FROM academic_years", "1" },
        { "SELECT count(*) FROM sync_outbox", "0" },
        { "PRAGMA foreign_key_check", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sqlite(path, QString::fromLatin1(c.sql)), QString::fromLatin1(c.expected)) << c.sql;
    }

    computer.exec(QStringLiteral("DELETE FROM students WHERE id = 's2'"));
    TestSupport::await(computer.sync->syncBothWays());
    // The same path is used again: 's2' must be gone from a file that already held it, which
    // adding rows to the old content would not achieve.
    SchoolServerFile::save(server, path);
    EXPECT_EQ(sqlite(path, QStringLiteral("SELECT group_concat(id) FROM students")), QStringLiteral("s1"));
}

} // namespace
