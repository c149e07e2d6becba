/*
 * Runs whole synchronisation rounds between a test server and one or two computers and compares
 * what each side holds afterwards. A change is typed as SQL on a computer, waits in its
 * sync_outbox, goes to the server in that computer's next round and reaches another computer in
 * the round that one runs later. The order of rounds therefore carries meaning: the computer that
 * changed something goes first, the one that should see it second. The tests follow grades,
 * deletions and portraits along this path, and also check what must stay behind and when no round
 * may start.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>

#include "services/sync/PortraitImage.h"
#include "services/sync/SyncError.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

// The server finds the caller by key, so two distinct keys make two computers with two different
// teachers behind them.
const QString keyA = QStringLiteral("cle-a-0123456789");
const QString keyB = QStringLiteral("cle-b-9876543210");

// The server is a member and the computers are locals of each test, so the computers are destroyed
// before the server they talk to. Each test gets a new fixture and so starts with a server without
// rows.
class SyncRoundTripTest : public ::testing::Test
{
protected:
    // Both keys are known to the server before a test builds its computers. A fatal failure here,
    // such as a server left without a port, keeps the test body from running.
    void SetUp() override
    {
        server.addKey(keyA, { QStringLiteral("742d6100-0000-0000-0000-000000000000"), true, QJsonValue::Null });
        server.addKey(keyB, { QStringLiteral("742d6200-0000-0000-0000-000000000000"), true, QJsonValue::Null });
        ASSERT_NE(server.port(), 0);
    }

    // Each computer keeps its portraits in its own data folder.
    void round(SyncComputer& computer)
    {
        // The variable belongs to the whole process, which both computers share, so it is pointed
        // at the right folder before every round. Without this, a round of b after one of a would
        // still work in a's folder.
        qputenv("QUILLBROOK_DATA_DIR", computer.dir.filePath(QStringLiteral("data")).toUtf8());
        TestSupport::await(computer.sync->syncBothWays());
        // A failed assertion leaves only this helper, and the test goes on after the call; the
        // state's message is printed to show why the round did not succeed.
        ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::success)
            << computer.sync->state().message.toStdString();
    }

    // A year, a course with an evaluation and a student, typed on `computer`.
    void seedSchool(SyncComputer& c)
    {
        // Parents are inserted before the rows that name them: the course needs the year and the
        // evaluation needs the course. The fixed ids let the tests refer to these rows in their
        // own SQL.
        c.exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES "
                              "('79310000-0000-0000-0000-000000000000', '2025-2026', 1)"));
        c.exec(QStringLiteral(
            "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('63310000-0000-0000-0000-000000000000', "
            "'79310000-0000-0000-0000-000000000000', 'Chimie', 'CHI1')"));
        c.exec(QStringLiteral(
            "INSERT INTO evaluations (id, course_id, name, eval_type) VALUES ('65310000-0000-0000-0000-000000000000', "
            "'63310000-0000-0000-0000-000000000000', 'Examen', 'formal')"));
        c.exec(
            QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
                           "('73310000-0000-0000-0000-000000000000', 'S1', 'Dubois', 'Léa', '2025-09-01T08:00:00Z')"));
    }

    SchoolServer server;
};

// The changes travel in both directions: a types a grade that b receives, then b changes the grade
// and deletes the student, and a must end up with neither.
TEST_F(SyncRoundTripTest, AGradeTypedOnOneComputerAppearsOnTheOtherAndADeletionTravels)
{
    SyncComputer a(server, keyA);
    SyncComputer b(server, keyB);
    round(a); // both join while empty
    round(b);
    EXPECT_EQ(a.state(QStringLiteral("joined_server")), server.syncAddress());

    seedSchool(a);
    // The private comment is filled in so that its absence from the server's row means something;
    // an empty one would prove nothing.
    a.exec(
        QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at, private_comment) VALUES "
                       "('67310000-0000-0000-0000-000000000000', '65310000-0000-0000-0000-000000000000', "
                       "'73310000-0000-0000-0000-000000000000', 14.5, '2025-10-01T08:00:00Z', 'entre nous')"));
    round(a);
    // An entry leaves the outbox once the server has dealt with it, so zero means that nothing
    // typed so far still waits to be sent.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
    // What never travels stays on the computer that typed it.
    ASSERT_TRUE(server.row(QStringLiteral("grades"), QStringLiteral("67310000-0000-0000-0000-000000000000")));
    EXPECT_FALSE(server.row(QStringLiteral("grades"), QStringLiteral("67310000-0000-0000-0000-000000000000"))
                     ->contains(QLatin1String("private_comment")));

    round(b);
    EXPECT_DOUBLE_EQ(
        b.value(QStringLiteral("SELECT score FROM grades WHERE id = '67310000-0000-0000-0000-000000000000'"))
            .toDouble(),
        14.5);
    EXPECT_EQ(
        b.value(QStringLiteral("SELECT last_name FROM students WHERE id = '73310000-0000-0000-0000-000000000000'"))
            .toString(),
        QStringLiteral("Dubois"));
    // Applying the server's rows queues nothing to send back.
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
    ASSERT_TRUE(b.sync->lastReport());
    EXPECT_EQ(
        b.sync->callerTeacherId(), std::optional<QString>(QStringLiteral("742d6200-0000-0000-0000-000000000000")));

    // The grade is edited before its student is deleted, both within one round, so the server
    // hears of a row that changed and then went away. The edit must not bring the grade back.
    b.exec(QStringLiteral("UPDATE grades SET score = 16 WHERE id = '67310000-0000-0000-0000-000000000000'"));
    b.exec(QStringLiteral("DELETE FROM students WHERE id = '73310000-0000-0000-0000-000000000000'"));
    // b has to push before a pulls; in the other order a would not learn of the deletion until a
    // further round.
    round(b);
    round(a);
    EXPECT_EQ(
        a.count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = '73310000-0000-0000-0000-000000000000'")), 0);
    // Only the student was deleted by hand on b, yet its grade must be gone from a as well.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM grades")), 0);
    // The deletion is reported under the removed record.
    ASSERT_TRUE(a.sync->lastReport());
    // One entry has to meet all the conditions at once. The label must still carry the name Dubois
    // although the student's row is already gone from a, so it cannot be looked up afterwards.
    bool reported = false;
    for (const SyncReport::Entry& entry : a.sync->lastReport()->entries) {
        reported = reported
            || (entry.section == SyncReport::Section::deleted && entry.table == QLatin1String("students")
                && entry.parentRemoved && entry.label.contains(QLatin1String("Dubois")));
    }
    EXPECT_TRUE(reported);
    ASSERT_TRUE(a.sync->lastSyncDate());
}

// A server that writes every empty map as an empty array (as many server languages
// encode one): rounds both ways end well and clean, the cursor moves, and a round with
// nothing new on the server pulls nothing.
TEST_F(SyncRoundTripTest, AServerWritingEmptyMapsAsArraysIsFollowed)
{
    // Set before the computers exist, so that their joining rounds already receive arrays in place
    // of empty maps.
    server.setEmptyMapsAsArrays(true);
    SyncComputer a(server, keyA);
    SyncComputer b(server, keyB);
    round(a);
    round(b);
    seedSchool(a);
    a.exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                          "('67310000-0000-0000-0000-000000000000', '65310000-0000-0000-0000-000000000000', "
                          "'73310000-0000-0000-0000-000000000000', 12, '2025-10-01T08:00:00Z')"));
    round(a);
    round(b);
    EXPECT_EQ(
        b.count(QStringLiteral("SELECT COUNT(*) FROM grades WHERE id = '67310000-0000-0000-0000-000000000000'")), 1);
    b.exec(QStringLiteral("DELETE FROM grades WHERE id = '67310000-0000-0000-0000-000000000000'"));
    round(b);
    round(a);
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM grades")), 0);
    EXPECT_TRUE(a.sync->reportWarnings().isEmpty()) << a.sync->reportWarnings().join(QLatin1Char('\n')).toStdString();
    // A round with nothing new on the server pulls nothing: nothing changes on screen and
    // no new report is made.
    for (SyncComputer* computer : { &a, &b }) {
        // Both revisions are read before the round and must be the same after it; comparing with
        // fixed numbers would tie the test to how many rounds came earlier.
        const qint64 data = computer->sync->dataRevision();
        const qint64 reports = computer->sync->reportRevision();
        round(*computer);
        // sync_state holds its values as text, hence the conversion of the server's number.
        EXPECT_EQ(computer->state(QStringLiteral("cursor")), std::optional<QString>(QString::number(server.cursor())));
        EXPECT_TRUE(computer->sync->reportWarnings().isEmpty())
            << computer->sync->reportWarnings().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(computer->sync->dataRevision(), data);
        EXPECT_EQ(computer->sync->reportRevision(), reports);
    }
    // The loop ended with b's round, so the last request is b's. It must be a pull that starts
    // from the server's present cursor, which leaves nothing to fetch.
    const SchoolServer::Request& last = server.requests().last();
    EXPECT_EQ(last.endpoint, QStringLiteral("pull.php"));
    EXPECT_TRUE(last.url.query().contains(QStringLiteral("since=%1").arg(server.cursor())));
}

// The picture is stored as 4000x3000 and shown as 3000x4000 after its quarter turn. The web copy
// must be 300x400, the turned shape at a tenth of the size; 400x300 would mean that the
// orientation was lost.
TEST_F(SyncRoundTripTest, APortraitTravelsWithItsOrientationApplied)
{
    SyncComputer a(server, keyA);
    SyncComputer b(server, keyB);
    round(a);
    round(b);
    seedSchool(a);
    // Only an id that is a UUID names a portrait file.
    const QString student = QStringLiteral("3f2b8c1e-5d4a-4e6f-9a7b-1c2d3e4f5a6b");
    a.exec(QStringLiteral("INSERT INTO students (id, internal_code, last_name, first_name, created_at) VALUES "
                          "(?, 'S2', 'Martin', 'Noé', '2025-09-01T08:00:00Z')"),
        { student });

    // A 4000x3000 photo whose EXIF orientation turns it a quarter.
    QImage landscape(4000, 3000, QImage::Format_RGB32);
    landscape.fill(Qt::darkCyan);
    QByteArray jpeg;
    {
        // The block ends the writer and the buffer before the bytes are read.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        ASSERT_TRUE(writer.write(landscape));
    }
    const PortraitImage::WebCopy copy = PortraitImage::webCopy(jpeg, QStringLiteral("jpg"));
    const QImage web = QImage::fromData(copy.data);
    EXPECT_EQ(web.size(), QSize(300, 400));

    QDir().mkpath(a.dir.filePath(QStringLiteral("data/photos")));
    QFile file(a.dir.filePath(QStringLiteral("data/photos/") + student + QStringLiteral(".jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    // Closing writes out what QFile still buffers, so the round finds the complete picture on
    // disk.
    file.close();
    // The hash is that of the web copy and not of the file's own bytes, because the copy is what
    // the server is expected to hold.
    a.exec(QStringLiteral("UPDATE students SET photo_path = ?, photo_hash = ? WHERE id = ?"),
        { QStringLiteral("photos/") + student + QStringLiteral(".jpg"), PortraitImage::hash(copy.data), student });
    round(a);
    EXPECT_TRUE(server.portraits().contains(PortraitImage::hash(copy.data)));
    // The update above does not write photo_local_hash, which must hold the same hash once the
    // portrait has gone up.
    EXPECT_EQ(a.value(QStringLiteral("SELECT photo_local_hash FROM students WHERE id = ?"), { student }).toString(),
        PortraitImage::hash(copy.data));

    round(b);
    // The path is taken from b's own row, and the picture is then opened in b's data folder, which
    // shows that the file itself arrived and not just its hash.
    const QString path
        = b.value(QStringLiteral("SELECT photo_path FROM students WHERE id = ?"), { student }).toString();
    ASSERT_TRUE(path.startsWith(QLatin1String("photos/"))) << path.toStdString();
    EXPECT_EQ(QImage(b.dir.filePath(QStringLiteral("data/") + path)).size(), QSize(300, 400));
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
}

// A person kept on this computer only is unknown to the server, and so is its portrait:
// through its creation, an edit and the rounds after, nothing of it is uploaded, asked
// for or reported as missing.
TEST_F(SyncRoundTripTest, ALocalOnlyPersonsPortraitNeverReachesTheServer)
{
    // The two tables name their portrait column differently, photo_path for students and photo for
    // teachers. Each insert takes the id, the path and the hash in that order, so one call can
    // serve both.
    const struct
    {
        const char* table;
        const char* insert;
        const char* edit;
    } cases[] = {
        { "students",
            "INSERT INTO students (id, internal_code, last_name, first_name, created_at, photo_path, photo_hash) "
            "VALUES (?, 'S9', 'Roux', 'Inès', '2025-09-01T08:00:00Z', ?, ?)",
            "UPDATE students SET last_name = 'Roux-Petit' WHERE id = ?" },
        { "teachers",
            "INSERT INTO teachers (id, first_name, last_name, email, photo, photo_hash) "
            "VALUES (?, 'Paul', 'Lenoir', 'paul@ecole.example', ?, ?)",
            "UPDATE teachers SET last_name = 'Lenoir-Blanc' WHERE id = ?" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // A server of its own for each case keeps the request list, searched below, free of the
        // other case's traffic.
        SchoolServer fresh;
        fresh.addKey(keyA, { QStringLiteral("742d6100-0000-0000-0000-000000000000"), true, QJsonValue::Null });
        SyncComputer a(fresh, keyA);
        const QString id = QStringLiteral("6a1f0c2e-7b3d-4c5e-8f9a-0b1c2d3e4f50");
        QImage image(120, 160, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(image.save(&buffer, "jpeg"));
        }
        const QString hash = PortraitImage::hash(PortraitImage::webCopy(jpeg, QStringLiteral("jpg")).data);
        QDir().mkpath(a.dir.filePath(QStringLiteral("data/photos")));
        QFile file(a.dir.filePath(QStringLiteral("data/photos/") + id + QStringLiteral(".jpg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
        file.close();

        // The computer joins while its database is still empty; a database that already holds data
        // is not joined by a plain round.
        round(a);
        // The mark is written before the person, so the insert that follows already concerns a
        // record known as local.
        a.exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES (?, ?)"),
            { QString::fromLatin1(c.table), id });
        a.exec(QString::fromLatin1(c.insert), { id, QStringLiteral("photos/") + id + QStringLiteral(".jpg"), hash });
        round(a);
        a.exec(QString::fromLatin1(c.edit), { id });
        round(a);
        EXPECT_EQ(a.sync->reportWarnings(), QStringList()) << a.sync->reportWarnings().join(u'\n').toStdString();
        round(a);
        EXPECT_EQ(a.sync->reportWarnings(), QStringList()) << a.sync->reportWarnings().join(u'\n').toStdString();

        // The check covers every request since the joining round. Searching the bodies for the id
        // also catches a mention inside a push that carries other things.
        for (const SchoolServer::Request& request : fresh.requests()) {
            EXPECT_NE(request.endpoint.toStdString(), "portrait.php") << request.url.toString().toStdString();
            EXPECT_FALSE(request.body.contains(id.toUtf8()));
        }
        EXPECT_TRUE(fresh.portraits().isEmpty());
        EXPECT_FALSE(fresh.row(QString::fromLatin1(c.table), id));
        EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 0);
        // The portrait stays as it was on this computer.
        EXPECT_EQ(
            a.value(QStringLiteral("SELECT photo_hash FROM %1 WHERE id = ?").arg(QString::fromLatin1(c.table)), { id })
                .toString(),
            hash);
        EXPECT_TRUE(file.exists());
    }
}

// The round stops before any contact: the phase is idle, no request reaches the server, and the
// join revision rises by exactly one to ask for the join. The service is called directly because
// round() would insist on success.
TEST_F(SyncRoundTripTest, ADatabaseWithDataIsNotJoinedWithoutTheJoin)
{
    SyncComputer a(server, keyA);
    seedSchool(a);
    const qint64 before = a.sync->joinRevision();
    TestSupport::await(a.sync->syncBothWays());
    EXPECT_EQ(a.sync->joinRevision(), before + 1);
    EXPECT_EQ(a.sync->state().phase, SyncService::State::Phase::idle);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
