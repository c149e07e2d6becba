#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "services/sync/PullReplyFile.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncPull.h"
#include "support/SchoolFixture.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

class PullReplyFileTest : public SchoolFixture
{
protected:
    // A pull reply holding `changes` as it is written, in a file.
    QString replyFile(const QByteArray& changes, const QByteArray& cursor = "7")
    {
        const QString path = m_files.filePath(QStringLiteral("reply-%1.json").arg(++m_written));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"protocol": 12, "cursor": )" + cursor + R"(, "full": false, "changes": )" + changes + "}");
        return path;
    }

    // The same changes through the in-memory reader.
    static ServerChanges inMemory(const QByteArray& changes)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(R"({"changes": )" + changes + "}", &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << changes.toStdString();
        return ServerChanges::member(doc.object(), QStringLiteral("changes"));
    }

    SyncExchange::ApplyResult applyFile(const QString& path)
    {
        return m_queue->writeBlocking([path](Database& db) {
            const PullReplyFile reply(path);
            return reply.apply(db, 7, false, std::nullopt);
        });
    }

    std::optional<QString> cursor()
    {
        const QVariant v = value(QStringLiteral("SELECT value FROM sync_state WHERE key = 'cursor'"));
        return v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt;
    }

    QTemporaryDir m_files;
    int m_written = 0;
};

// Many servers write an empty map as an empty array. Wherever a map is read, an empty
// array is an empty map: nothing is unreadable, nothing is warned and the delta's cursor
// is stored. What is neither a map nor an empty array is named, once, with the delta it
// came in: the cursor moves on past it. A refused row holds the cursor.
TEST_F(PullReplyFileTest, EmptyArraysAreEmptyMapsAndOnlyRefusedRowsHoldTheCursor)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString course = addCourse(year, QStringLiteral("Dessin"), QStringLiteral("DES1"));
    const QByteArray building
        = R"({"id": "62310000-0000-0000-0000-000000000000", "code": "A", "name": "Aile A", "created_at": "2025-09-01"})";
    struct Case
    {
        const char* name;
        QByteArray changes;
        QStringList unreadable;
        qint64 buildings; // held after the apply
        bool cursorMoves;
        qint64 links = 1; // the course's option links after the apply
    };
    const QString rowsOf = QStringLiteral("rows › ");
    const QList<Case> cases {
        { "sections as maps", R"({"rows": {}, "deleted": {}, "pivots": {}})", {}, 0, true },
        { "sections as arrays", R"({"rows": [], "deleted": [], "pivots": []})", {}, 0, true },
        { "changes as an array", "[]", {}, 0, true },
        { "changes as a text", R"("x")", { QStringLiteral("changes") }, 0, true },
        { "rows as a text", R"({"rows": "x", "deleted": []})", { QStringLiteral("rows") }, 0, true },
        { "rows as an array of rows", R"({"rows": [)" + building + "]}", { QStringLiteral("rows") }, 0, true },
        { "deleted as a number, rows applied",
            R"({"rows": {"buildings": [)" + building + R"(]}, "deleted": 3})",
            { QStringLiteral("deleted") },
            1,
            true },
        { "pivots as null",
            R"({"pivots": null, "rows": {"buildings": [)" + building + "]}}",
            { QStringLiteral("pivots") },
            1,
            true },
        { "a table as an array", R"({"rows": {"buildings": []}, "deleted": {"buildings": []}})", {}, 0, true },
        { "a table as a map", R"({"rows": {"buildings": {}}})", { rowsOf + QStringLiteral("buildings") }, 0, true },
        { "a link table as an array", R"({"pivots": {"course_branches": []}})", {}, 0, true },
        { "a section sent twice, of which the last counts",
            R"({"pivots": {"course_branches": [1]}, "rows": {"buildings": {}}, "pivots": {}, "rows": {}})",
            {},
            0,
            true },
        { "rows sent twice, of which the last counts",
            R"({"rows": {"buildings": [)" + building + R"(]}, "rows": {"buildings": []}})",
            {},
            0,
            true },
        { "rows sent twice, the last with a table the first lacked",
            R"({"rows": {"buildings": [)" + building + R"(]}, "rows": {"rooms": []}})",
            {},
            0,
            true },
        { "a link table as a filled array",
            R"({"pivots": {"course_branches": [1]}})",
            { QStringLiteral("pivots › course_branches") },
            0,
            true },
        { "a parent as an array",
            R"({"pivots": {"course_branches": {")" + course.toUtf8() + R"(": []}}})",
            {},
            0,
            true,
            0 },
        { "a parent as a text",
            R"({"pivots": {"course_branches": {")" + course.toUtf8() + R"(": "x"}}})",
            { QStringLiteral("pivots › course_branches › ") + course },
            0,
            true },
        { "a refused row",
            R"({"rows": {"buildings": [{"id": "62320000-0000-0000-0000-000000000000", "code": "B", "name": "B", "inconnue": 1}]}})",
            {},
            0,
            false },
    };
    for (const Case& c : cases) {
        exec(QStringLiteral("DELETE FROM buildings"));
        exec(QStringLiteral("DELETE FROM course_branches"));
        exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 1, 'CI')"),
            { course });
        exec(QStringLiteral("DELETE FROM sync_outbox"));
        exec(QStringLiteral("DELETE FROM sync_state WHERE key = 'cursor'"));

        const QString path = replyFile(c.changes);
        EXPECT_EQ(PullReplyFile(path).unreadable(), c.unreadable) << c.name;
        EXPECT_EQ(inMemory(c.changes).unreadable, c.unreadable) << c.name;
        const SyncExchange::ApplyResult result = applyFile(path);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM buildings")), c.buildings) << c.name;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM course_branches")), c.links) << c.name;
        EXPECT_EQ(cursor(), c.cursorMoves ? std::optional<QString>(QStringLiteral("7")) : std::nullopt) << c.name;
        const QString notices = result.notices.join(QLatin1Char('\n'));
        EXPECT_EQ(notices.contains(QStringLiteral("illisible")), !c.unreadable.isEmpty())
            << c.name << ": " << notices.toStdString();
        for (const QString& section : c.unreadable) {
            EXPECT_TRUE(notices.contains(QStringLiteral("section « %1 » illisible").arg(section)))
                << c.name << ": " << notices.toStdString();
        }
    }
}

// A file that is not one JSON document is refused whole, before anything is read from
// it; one that is not an object is said so; a number beyond what a double holds is not
// a number JSON readers share.
TEST_F(PullReplyFileTest, AFileThatIsNotOneDocumentIsRefused)
{
    for (const QByteArray& text : { QByteArray(),
             QByteArray(R"({"protocol": 12, "changes": {"rows": {})"),
             QByteArray(R"({"protocol": 12} {})"),
             QByteArray(R"({"cursor": 1e400})"),
             QByteArray("{\"changes\": {\"rows\": {\"students\": [{\"id\": \"\xff\"}]}}}"),
             QByteArray(2000, '[') + QByteArray(2000, ']') }) {
        const QString path = m_files.filePath(QStringLiteral("bad.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_THROW(PullReplyFile reply(path), AppError) << text.left(60).toStdString();
    }
    const QString path = m_files.filePath(QStringLiteral("array.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[1, 2]");
    file.close();
    EXPECT_FALSE(PullReplyFile(path).isObject());
}

// The members beside the changes are kept as read, of duplicate keys the last one; a
// number beyond 64 bits is quoted as sent when its row is refused, and kept as sent when
// it stands for a text.
TEST_F(PullReplyFileTest, TheHeadIsKeptAndNumbersBeyondSixtyFourBitsAreQuotedAsSent)
{
    const QString path = replyFile(R"({"rows": {"buildings": [
        {"id": "62310000-0000-0000-0000-000000000000", "code": "A", "name": "Aile A", "created_at": "2025-09-01", "sort_order": -9223372036854775809},
        {"id": "62320000-0000-0000-0000-000000000000", "code": "B", "name": 123456789012345678901234, "created_at": "2025-09-01"}]}})",
        "9007199254740993");
    const PullReplyFile reply(path);
    EXPECT_EQ(reply.head().value(QLatin1String("cursor")).toInteger(), 9007199254740993LL);
    EXPECT_EQ(reply.head().value(QLatin1String("protocol")).toInt(), 12);
    EXPECT_FALSE(reply.head().contains(QLatin1String("changes")));
    const SyncExchange::ApplyResult result = applyFile(path);
    const QString notices = result.notices.join(QLatin1Char('\n'));
    EXPECT_TRUE(notices.contains(QStringLiteral("reçu « -9223372036854775809 »"))) << notices.toStdString();
    EXPECT_EQ(result.skippedIds.value(QStringLiteral("buildings")),
        QStringList { QStringLiteral("62310000-0000-0000-0000-000000000000") });
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM buildings WHERE id = '62320000-0000-0000-0000-000000000000'"))
                  .toString(),
        QStringLiteral("123456789012345678901234"));
    EXPECT_EQ(reply.changes().numbersAsSent.value(ServerChanges::numberKey(QStringLiteral("buildings"),
                  QStringLiteral("62310000-0000-0000-0000-000000000000"),
                  QStringLiteral("sort_order"))),
        QStringLiteral("-9223372036854775809"));
}

// The rows, read a batch at a time from the file, end as the same rows that the
// in-memory reader and apply give: a record sent twice is written once, as its last
// version, across batches; a parent named twice takes its last link set; the results
// agree, and so do the readers' change sets.
TEST_F(PullReplyFileTest, AStreamedPullEndsAsTheInMemoryOne)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    QStringList courses;
    for (int i = 0; i < 3; ++i) {
        courses.append(addCourse(year, QStringLiteral("Cours %1").arg(i), QStringLiteral("C%1").arg(i)));
    }
    exec(QStringLiteral("DELETE FROM sync_outbox"));
    QJsonArray buildings;
    QJsonArray rooms;
    const int many = int(PullReplyFile::batchRows) * 2 + 17;
    for (int i = 0; i < many; ++i) {
        buildings.append(QJsonObject { { QStringLiteral("id"), TestSupport::recordId(QStringLiteral("b%1").arg(i)) },
            { QStringLiteral("code"), QStringLiteral("B%1").arg(i) },
            { QStringLiteral("name"), QStringLiteral("Bâtiment %1").arg(i) },
            { QStringLiteral("created_at"), QStringLiteral("2025-09-01") },
            { QStringLiteral("sort_order"), i } });
        rooms.append(QJsonObject { { QStringLiteral("id"), TestSupport::recordId(QStringLiteral("r%1").arg(i)) },
            { QStringLiteral("building_id"), TestSupport::recordId(QStringLiteral("b%1").arg(i)) },
            { QStringLiteral("code"), QStringLiteral("R%1").arg(i) },
            { QStringLiteral("name"), QStringLiteral("Salle %1").arg(i) },
            { QStringLiteral("created_at"), QStringLiteral("2025-09-01") },
            { QStringLiteral("capacity"), i % 7 == 0 ? QJsonValue(-1) : QJsonValue(20) } });
    }
    // The first building again at the end, renamed; a room without an id.
    buildings.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("62300000-0000-0000-0000-000000000000") },
        { QStringLiteral("code"), QStringLiteral("B0") },
        { QStringLiteral("name"), QStringLiteral("Renommé") },
        { QStringLiteral("created_at"), QStringLiteral("2025-09-01") } });
    rooms.append(QJsonObject { { QStringLiteral("code"), QStringLiteral("X") } });
    const QByteArray links = "{\"" + courses.at(0).toUtf8() + R"(": [{"course_id": ")" + courses.at(0).toUtf8()
        + R"(", "branch_id": 1, "branch_code": "CI"}], ")" + courses.at(1).toUtf8() + R"(": [], ")"
        + courses.at(0).toUtf8() + R"(": [{"course_id": ")" + courses.at(0).toUtf8()
        + R"(", "branch_id": 2, "branch_code": "GR"}]})";
    const QByteArray changes = R"({"deleted": {"buildings": ["absent"]}, "rows": {"rooms": )"
        + QJsonDocument(rooms).toJson(QJsonDocument::Compact) + R"(, "buildings": )"
        + QJsonDocument(buildings).toJson(QJsonDocument::Compact) + R"(}, "pivots": {"course_branches": )" + links
        + "}}";
    const QString path = replyFile(changes);

    const ServerChanges expected = inMemory(changes);
    const ServerChanges streamed = PullReplyFile(path).changes();
    EXPECT_EQ(streamed.rows, expected.rows);
    EXPECT_EQ(streamed.deleted, expected.deleted);
    EXPECT_EQ(streamed.pivots, expected.pivots);

    const auto snapshot = [this]() {
        return strings(QStringLiteral("SELECT id || '|' || code || '|' || name || '|' || ifnull(sort_order, '') FROM "
                                      "buildings ORDER BY id"))
            + strings(QStringLiteral("SELECT id || '|' || building_id || '|' || capacity FROM rooms ORDER BY id"))
            + strings(QStringLiteral(
                "SELECT course_id || '|' || branch_id FROM course_branches ORDER BY course_id, branch_id"));
    };
    const SyncExchange::ApplyResult byFile
        = m_queue->writeBlocking([path](Database& db) { return PullReplyFile(path).apply(db, 7, true, std::nullopt); });
    const QStringList fromFile = snapshot();
    exec(QStringLiteral("DELETE FROM rooms"));
    exec(QStringLiteral("DELETE FROM buildings"));
    exec(QStringLiteral("DELETE FROM course_branches"));
    exec(QStringLiteral("DELETE FROM sync_outbox"));
    const SyncExchange::ApplyResult byMemory = m_queue->writeBlocking(
        [expected](Database& db) { return SyncExchange::apply(db, expected, 7, true, std::nullopt, false, {}); });
    EXPECT_EQ(fromFile, snapshot());
    EXPECT_EQ(byFile.skips, byMemory.skips);
    EXPECT_EQ(byFile.skippedIds, byMemory.skippedIds);
    EXPECT_EQ(byFile.notices, byMemory.notices);
    EXPECT_EQ(byFile.report.fullPull, byMemory.report.fullPull);
    EXPECT_EQ(value(QStringLiteral("SELECT name FROM buildings WHERE id = '62300000-0000-0000-0000-000000000000'"))
                  .toString(),
        QStringLiteral("Renommé"));
    EXPECT_EQ(byFile.skips.value(QStringLiteral("rooms")), (many + 6) / 7);
    EXPECT_EQ(strings(QStringLiteral("SELECT branch_code FROM course_branches WHERE course_id = ?"), { courses.at(0) }),
        QStringList { QStringLiteral("GR") });
}

// The file's reader takes what the in-memory reader takes, as it takes it: numbers at the
// edges of 64 bits and of the doubles' range, and documents at the deepest nesting and one
// level deeper. (Below the smallest 64-bit integer the file's reader keeps the number as
// sent, which the test of the head pins.)
TEST_F(PullReplyFileTest, TheFileReaderAgreesWithTheInMemoryOneAtTheEdges)
{
    QList<QByteArray> replies;
    for (const char* number : { "9223372036854775807",
             "-9223372036854775808",
             "9223372036854775808",
             "9007199254740992",
             "9007199254740993",
             "-0",
             "1.0",
             "1E2",
             "1.7976931348623157e308",
             "1.8e308",
             "4.9e-324",
             "1e-400" }) {
        replies.append(R"({"rows": {"buildings": [{"id": "62310000-0000-0000-0000-000000000000", "sort_order": )"
            + QByteArray(number) + "}]}}");
    }
    // The document and its changes take two levels, the rows three more.
    for (const int depth : { 1024, 1025 }) {
        replies.append(
            R"({"rows": {"buildings": [{"x": )" + QByteArray(depth - 5, '[') + QByteArray(depth - 5, ']') + "}]}}");
    }
    int refused = 0;
    for (const QByteArray& changes : std::as_const(replies)) {
        SCOPED_TRACE(changes.left(100).toStdString());
        const QByteArray whole = R"({"changes": )" + changes + "}";
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(whole, &error);
        const QString path = m_files.filePath(QStringLiteral("reply-%1.json").arg(++m_written));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole);
        file.close();
        if (error.error != QJsonParseError::NoError) {
            ++refused;
            EXPECT_THROW(PullReplyFile reply(path), AppError);
            continue;
        }
        const ServerChanges expected = ServerChanges::member(doc.object(), QStringLiteral("changes"));
        const ServerChanges streamed = PullReplyFile(path).changes();
        EXPECT_EQ(streamed.rows, expected.rows);
        EXPECT_EQ(streamed.unreadable, expected.unreadable);
    }
    EXPECT_EQ(refused, 3) << "beyond the doubles' range either way, and one level too deep";
}

// A course's teachers sent under a parent whose id is not of the identifier form are
// refused and named, whether or not a course of that id is stored here, nothing written
// under it; the well-formed parent beside them takes its links.
TEST_F(PullReplyFileTest, TeacherLinksUnderAParentNotOfTheIdentifierFormAreRefusedAndNamed)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Prof"));
    const QString good = addCourse(year, QStringLiteral("Dessin"), QStringLiteral("DES1"));
    // A course kept here under an id of another form, as an old file may hold.
    const QString odd = QStringLiteral("dessin-1");
    exec(QStringLiteral("UPDATE courses SET id = ? WHERE id = ?"),
        { odd, addCourse(year, QStringLiteral("Croquis"), QStringLiteral("CRO1")) });
    exec(QStringLiteral("DELETE FROM sync_outbox"));
    const QStringList refused { odd, QString(), good.left(35), good + QLatin1Char('0'), QStringLiteral("../..") };
    QJsonObject parents;
    const QStringList sent = QStringList(refused) << good;
    for (const QString& parent : sent) {
        parents.insert(parent,
            QJsonArray { QJsonObject { { QStringLiteral("course_id"), parent },
                { QStringLiteral("teacher_id"), teacher },
                { QStringLiteral("year_id"), year },
                { QStringLiteral("role"), QStringLiteral("titulaire") } } });
    }
    const QString path = replyFile(
        R"({"pivots": {"course_teachers": )" + QJsonDocument(parents).toJson(QJsonDocument::Compact) + "}}");
    const SyncExchange::ApplyResult result = applyFile(path);

    EXPECT_EQ(strings(QStringLiteral("SELECT course_id FROM course_teachers")), QStringList { good });
    EXPECT_EQ(result.skips.value(QStringLiteral("course_teachers")), refused.size());
    const QString notices = result.notices.join(QLatin1Char('\n'));
    for (const QString& parent : refused) {
        const QString named = parent.isEmpty() ? QStringLiteral("(identifiant vide)") : parent;
        EXPECT_TRUE(notices.contains(named + QStringLiteral(" non appliqué — identifiant mal formé"))) << qPrintable(
            named) << "\n" << notices.toStdString();
    }
}

// A pull's reply goes to a file as it arrives: it is taken whatever its size while the
// disk has room for it, and refused as soon as it announces more than the disk has free.
// Nothing of it is left in the work folder.
TEST(PullToFileTest, APullsReplyIsBoundedByTheFreeDiskNotByTheLargestReply)
{
    const QString key = QStringLiteral("cle-fichier-0123");
    SchoolServer server;
    server.addKey(key, SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000")));
    for (int i = 0; i < 200; ++i) {
        server.putRow(QStringLiteral("buildings"),
            { { QStringLiteral("id"), TestSupport::recordId(QStringLiteral("b%1").arg(i)) },
                { QStringLiteral("code"), QStringLiteral("B%1").arg(i) },
                { QStringLiteral("name"), QStringLiteral("Bâtiment numéro %1").arg(i) },
                { QStringLiteral("created_at"), QStringLiteral("2025-09-01") } });
    }
    SyncComputer computer(server, key);
    computer.sync->transport().setLargestReply(4096);
    computer.sync->transport().setFreeDisk(1024 * 1024);
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::success)
        << computer.sync->state().message.toStdString();
    EXPECT_EQ(computer.count(QStringLiteral("SELECT COUNT(*) FROM buildings")), 200);

    server.setAnswerOnly(QStringLiteral("pull.php"));
    server.setAnnouncedLength(10 * 1024 * 1024);
    server.setAnswer(SchoolServer::Answer::trickle, 1000);
    TestSupport::await(computer.sync->syncBothWays());
    EXPECT_EQ(computer.sync->state().phase, SyncService::State::Phase::failure);
    EXPECT_EQ(computer.sync->state().message,
        QStringLiteral("La réponse du serveur ne tient pas dans la place libre du disque : elle n'a pas été prise."));
    EXPECT_TRUE(QDir(computer.dir.filePath(QStringLiteral("sync-work"))).entryList(QDir::Files).isEmpty());
}

// A reply file a run left behind (a crash during a pull) is removed by the next pull;
// other files of the folder, and reply files written since this run began, stay.
TEST(PullToFileTest, RepliesAnEarlierRunLeftAreRemovedByTheNextPull)
{
    const QString key = QStringLiteral("cle-fichier-0123");
    SchoolServer server;
    server.addKey(key, SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000")));
    SyncComputer computer(server, key);
    const QDir work(computer.dir.filePath(QStringLiteral("sync-work")));
    ASSERT_TRUE(QDir().mkpath(work.path()));
    const auto make = [&work](const QString& name, const QDateTime& at) {
        QFile file(work.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"rows\": {");
        file.flush();
        file.setFileTime(at, QFileDevice::FileModificationTime);
    };
    const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
    make(QStringLiteral("pull-a1b2c3.json"), yesterday);
    make(QStringLiteral("notes.txt"), yesterday);
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::success)
        << computer.sync->state().message.toStdString();
    EXPECT_EQ(work.entryList(QDir::Files), QStringList { QStringLiteral("notes.txt") });

    make(QStringLiteral("pull-d4e5f6.json"), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(SyncPull::removeLeftoverReplies(work.path(), QDateTime::currentDateTimeUtc().addSecs(-3600)), 0);
    EXPECT_EQ(SyncPull::removeLeftoverReplies(work.path(), QDateTime::currentDateTimeUtc().addSecs(3600)), 1);
    EXPECT_EQ(work.entryList(QDir::Files), QStringList { QStringLiteral("notes.txt") });
}

} // namespace
