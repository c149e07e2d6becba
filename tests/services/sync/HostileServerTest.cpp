/*
 * Runs a sync client against a test server that answers late, wrongly, too largely or not at all,
 * then checks what the client stored, reported and kept for later. start() builds a new server and
 * computer, completes one good round and queues one local building. A test then changes what the
 * server holds or how it answers, awaits another round, and looks at the round's phase and
 * message, the warnings, the database and the server's list of requests. Cursors and request
 * counts are read after start() and before the round under test, because start() makes requests of
 * its own.
 */
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include <QJsonArray>

#include "services/sync/SyncError.h"
#include "services/sync/SyncTransport.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

// The same key is registered with the server and handed to the computer. The replacement server of
// the certificate case registers it too, so that the key is not what sets the two servers apart.
const QString key = QStringLiteral("cle-poste-hostile");
// A well-formed portrait hash in lower case. One case sends it in capitals to show that the
// spelling alone gets it refused, and another puts it on rows whose ids are malformed.
const QString goodHash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

// Builds a row whose columns are all acceptable, so a case that changes one column through with()
// is refused for that column and nothing else. The internal code is derived from the id, which
// gives students with different ids different codes.
QJsonObject student(const QString& id, const QString& lastName)
{
    return { { QStringLiteral("id"), id },
        { QStringLiteral("internal_code"), QStringLiteral("E-") + id },
        { QStringLiteral("last_name"), lastName },
        { QStringLiteral("first_name"), QStringLiteral("Alex") },
        { QStringLiteral("created_at"), QStringLiteral("2025-09-01T08:00:00Z") },
        { QStringLiteral("is_archived"), 0 },
        { QStringLiteral("is_erasmus"), 0 } };
}

// Takes the row by value, so the caller's row stays as it was. QJsonObject::insert replaces a
// column that is already there, such as is_archived, and adds one that student() leaves out, such
// as branch, email or photo_hash.
QJsonObject with(QJsonObject row, const QString& column, const QJsonValue& value)
{
    row.insert(column, value);
    return row;
}

// The evaluation and the student named here are the ones start() puts on the server, so both
// references resolve and only the score or the id is in question. The score is a QJsonValue so
// that a case can send a text such as "1.8e308" as well as a number.
QJsonObject grade(const QString& id, const QJsonValue& score)
{
    return { { QStringLiteral("id"), id },
        { QStringLiteral("evaluation_id"), QStringLiteral("65300000-0000-0000-0000-000000000000") },
        { QStringLiteral("student_id"), QStringLiteral("732d676f-6f64-0000-0000-000000000000") },
        { QStringLiteral("score"), score },
        { QStringLiteral("graded_at"), QStringLiteral("2025-10-01T10:00:00Z") } };
}

// A computer joined to the server, with one good student in common and one local
// change waiting in the outbox; the server then answers as each case says.
class HostileServerTest : public ::testing::Test
{
protected:
    // The set-up work sits in start() so that the table-driven tests can call it again for each
    // case. Their first case therefore throws away the pair built here and works with a new one.
    void SetUp() override { start(); }
    void start()
    {
        // The computer was built from the old server, so it goes before that server is replaced on
        // the next line.
        computer.reset();
        server_ = std::make_unique<SchoolServer>();
        SchoolServer& server = *server_;
        server.addKey(key, SchoolServer::Caller(QStringLiteral("74310000-0000-0000-0000-000000000000")));
        computer = std::make_unique<SyncComputer>(server, key);
        // The variable belongs to the whole process, and each computer has its own directory. It
        // has to be set again on every start(), or code reading it would still be pointed at the
        // directory of the previous computer.
        qputenv("QUILLBROOK_DATA_DIR", computer->dir.filePath(QStringLiteral("data")).toUtf8());
        // Records this server's address as the one already joined. Without a matching entry the
        // first round would not start from the state of a computer that belongs to this server.
        // The certificate case rewrites the same entry when it moves to another address.
        computer->exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { server.syncAddress() });
        server.putRow(QStringLiteral("students"),
            student(QStringLiteral("732d676f-6f64-0000-0000-000000000000"), QStringLiteral("Martin")));
        // The next three rows form a chain: the evaluation names the course, and the course names
        // the year. They have to reach the computer in the good round so that a later grade or
        // course has its parents in place.
        server.putRow(QStringLiteral("academic_years"),
            { { QStringLiteral("id"), QStringLiteral("79300000-0000-0000-0000-000000000000") },
                { QStringLiteral("label"), QStringLiteral("2024-2025") },
                { QStringLiteral("is_active"), 0 } });
        server.putRow(QStringLiteral("courses"),
            { { QStringLiteral("id"), QStringLiteral("63300000-0000-0000-0000-000000000000") },
                { QStringLiteral("created_in_year_id"), QStringLiteral("79300000-0000-0000-0000-000000000000") },
                { QStringLiteral("name"), QStringLiteral("Anatomie") },
                { QStringLiteral("code"), QStringLiteral("C0") } });
        // The maximum of 20 is what the grade cases are measured against: 25 and 1e308 are
        // refused, while 20, 18.5 and 0 are accepted.
        server.putRow(QStringLiteral("evaluations"),
            { { QStringLiteral("id"), QStringLiteral("65300000-0000-0000-0000-000000000000") },
                { QStringLiteral("course_id"), QStringLiteral("63300000-0000-0000-0000-000000000000") },
                { QStringLiteral("name"), QStringLiteral("Examen") },
                { QStringLiteral("eval_type"), QStringLiteral("formal") },
                { QStringLiteral("max_score"), 20.0 } });
        TestSupport::await(computer->sync->syncBothWays());
        // A failure here leaves start() before the building is inserted, so the outbox would lack
        // the entry that the tests look for. The round's own message is printed to show why it
        // failed.
        ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
            << computer->sync->state().message.toStdString();
        // Inserted after the good round, since a building present earlier would already have been
        // sent. It becomes the one waiting outbox entry that later checks count under the entity
        // 'buildings', and the row they look for on the server by its id.
        computer->exec(QStringLiteral(
            "INSERT INTO buildings (id, code, name, created_at) VALUES ('62310000-0000-0000-0000-000000000000', 'B1', "
            "'Bâtiment', '2025-09-01')"));
    }

    // The file is sound: integrity, foreign keys.
    void expectSound()
    {
        // SQLite's integrity check does not look for broken foreign keys, so the second query is
        // needed. It returns one row per violation, and a count of 0 means that each reference has
        // its parent.
        EXPECT_EQ(computer->value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")), 0);
    }
    // Looks for a part of a warning, not for a whole line, so a test can leave out wording it does
    // not care about. The part has to lie within a single line, because the lines are searched one
    // at a time.
    bool warned(const QString& part) const
    {
        for (const QString& line : computer->sync->reportWarnings()) {
            if (line.contains(part)) {
                return true;
            }
        }
        return false;
    }

    // Members are destroyed in reverse order of declaration, so the computer goes before the
    // server it was built with. Swapping these two lines would turn that round.
    std::unique_ptr<SchoolServer> server_;
    std::unique_ptr<SyncComputer> computer;
};

// A reply that cannot be taken ends the round in failure with its message; the
// outbox and the cursor stay as they were, and the file is sound.
TEST_F(HostileServerTest, ARoundTheServerSpoilsFailsAndKeepsOutboxAndCursor)
{
    const QString untrusted
        = QStringLiteral("La connexion sécurisée a échoué : le certificat du serveur n'est pas approuvé.");
    // Declared outside the table because the third case fills it through a captured reference. The
    // server has to live on after the setup function returns, as the round that calls it starts
    // only then.
    std::unique_ptr<SchoolServer> replacement; // the same host with another certificate
    const struct
    {
        // The setup function runs after start() and before the round. The message is compared in
        // full, so a failure with the wrong explanation does not pass.
        const char* name;
        std::function<void(SchoolServer&, SyncComputer&)> setup;
        QString message;
        int requestsReached; // -1: not checked
    } cases[] = {
        { "a reply that trickles past its deadline",
            [](SchoolServer& s, SyncComputer& c) {
                // Lowers the least time the transport allows, so that the trickled reply runs past
                // its deadline and the test need not wait long. The change lasts for this case
                // only, as the next start() builds another computer. The single request expected
                // below shows that the push is not repeated after the timeout.
                c.sync->transport().setDeadlineFloor(400);
                s.setAnswer(SchoolServer::Answer::trickle, 150);
            },
            syncConnectionText(QNetworkReply::TimeoutError),
            1 },
        { "a reset connection, sent once",
            [](SchoolServer& s, SyncComputer&) { s.setAnswer(SchoolServer::Answer::reset); },
            syncConnectionText(QNetworkReply::RemoteHostClosedError),
            1 },
        { "a changed certificate",
            [&replacement](SchoolServer&, SyncComputer& c) {
                replacement = std::make_unique<SchoolServer>();
                replacement->addKey(key);
                // Both the configured address and the joined address move to the replacement. If
                // only the setting changed, the round could stop because the two differ, and the
                // certificate would never be put to the test.
                c.settings.setString(QStringLiteral("sync.serverURL"), replacement->syncAddress());
                c.exec(QStringLiteral("UPDATE sync_state SET value = ? WHERE key = 'joined_server'"),
                    { replacement->syncAddress() });
            },
            untrusted,
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        SchoolServer& server = *server_;
        // Taken after start(), so this is the cursor left by the good round. The failed round has
        // to leave exactly this value, since a cursor that moved on would skip changes that were
        // never taken.
        const auto cursor = computer->state(QStringLiteral("cursor"));
        // The server has already logged the requests of the good round, so only the difference is
        // compared. In the certificate case this log belongs to the first server, and the expected
        // 0 means that the old address was not called.
        const qsizetype before = server.requests().size();
        c.setup(server, *computer);
        TestSupport::await(computer->sync->syncBothWays());
        EXPECT_EQ(computer->sync->state().phase, SyncService::State::Phase::failure);
        EXPECT_EQ(computer->sync->state().message, c.message);
        EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'buildings'")), 1);
        EXPECT_EQ(computer->state(QStringLiteral("cursor")), cursor);
        // The one student is Martin from the good round: the failed round neither added a row nor
        // took one away.
        EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM students")), 1);
        if (c.requestsReached >= 0) {
            EXPECT_EQ(server.requests().size() - before, c.requestsReached);
        }
        expectSound();
    }
}

// Rows the columns cannot hold are not applied and are named in the report with
// their reason; the good rows of the same pull arrive; a bad portrait hash is left
// out of a row that is otherwise applied.
TEST_F(HostileServerTest, RowsOfTheWrongKindAreRefusedAndReported)
{
    // This test does not rebuild the pair for each case. All the rows go into a single pull, which
    // shows that a refused row does not hold back its neighbours.
    SchoolServer& server = *server_;
    const struct
    {
        const char* name;
        QJsonObject row;
        bool applied;
        QString reason;
    } cases[] = {
        { "an integer column given a text",
            with(student(QStringLiteral("732d3100-0000-0000-0000-000000000000"), QStringLiteral("Texte")),
                QStringLiteral("is_archived"),
                QStringLiteral("0x")),
            false,
            QStringLiteral("« is_archived » : un nombre entier est attendu (reçu « 0x »)") },
        { "an option number given a text",
            with(student(QStringLiteral("732d3200-0000-0000-0000-000000000000"), QStringLiteral("Option")),
                QStringLiteral("branch"),
                QStringLiteral("2x")),
            false,
            QStringLiteral("« branch » : un nombre entier est attendu") },
        { "a text column given an object",
            with(student(QStringLiteral("732d3300-0000-0000-0000-000000000000"), QStringLiteral("Objet")),
                QStringLiteral("email"),
                QJsonObject { { QStringLiteral("a"), 1 } }),
            false,
            QStringLiteral("« email » : une liste ou un objet") },
        { "a portrait hash that is not one",
            with(student(QStringLiteral("732d3400-0000-0000-0000-000000000000"), QStringLiteral("Empreinte")),
                QStringLiteral("photo_hash"),
                QStringLiteral("../../etc/passwd")),
            true,
            QStringLiteral("empreinte de portrait invalide ignorée") },
        { "an upper-case portrait hash",
            with(student(QStringLiteral("732d3500-0000-0000-0000-000000000000"), QStringLiteral("Majuscules")),
                QStringLiteral("photo_hash"),
                goodHash.toUpper()),
            true,
            QStringLiteral("empreinte de portrait invalide ignorée") },
        { "an integer written as digits",
            with(student(QStringLiteral("732d3600-0000-0000-0000-000000000000"), QStringLiteral("Chiffres")),
                QStringLiteral("is_archived"),
                QStringLiteral("1")),
            true,
            QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.putRow(QStringLiteral("students"), c.row);
    }
    // A plain good row, put last, after all the doubtful ones. It would be missing if a refusal
    // ended the work on the rest of the pull.
    server.putRow(QStringLiteral("students"),
        student(QStringLiteral("732d6e65-7700-0000-0000-000000000000"), QStringLiteral("Dupont")));
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    expectSound();
    EXPECT_EQ(computer->count(
                  QStringLiteral("SELECT COUNT(*) FROM students WHERE id = '732d6e65-7700-0000-0000-000000000000'")),
        1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = c.row.value(QLatin1String("id")).toString();
        // Applied and reported are separate matters. The rows with a bad portrait hash are
        // expected in the table and in the warnings, while the row whose is_archived is the text
        // "1" is expected in the table with no reason to look for.
        EXPECT_EQ(
            computer->count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = ?"), { id }), c.applied ? 1 : 0);
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(warned(c.reason)) << computer->sync->reportWarnings().join(QLatin1Char('\n')).toStdString();
        }
    }
    // What arrived is stored in its column's kind, and no refused hash was kept.
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM students WHERE typeof(is_archived) <> 'integer' "
                                             "OR typeof(branch) NOT IN ('integer', 'null')")),
        0);
    // Covers both spellings: the path and the hash in capitals. Their rows were applied, so the
    // column has to be empty on them, and no other row of this test carries a hash.
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM students WHERE photo_hash IS NOT NULL")), 0);
    // Refused rows are asked for again: the cursor stays; nothing refused goes back.
    TestSupport::await(computer->sync->syncBothWays());
    // Goes through the requests of all rounds so far. The ids are made of hexadecimal digits and
    // dashes, so "0x" in a body would point to the refused value of is_archived having been sent
    // back to the server.
    for (const SchoolServer::Request& request : server.requests()) {
        EXPECT_FALSE(request.body.contains("0x")) << request.endpoint.toStdString();
    }
    EXPECT_TRUE(warned(QStringLiteral("students 732d3100-0000-0000-0000-000000000000 non appliqué")));
}

// A link row filed under one parent that names another is not applied anywhere.
TEST_F(HostileServerTest, ALinkIsAppliedOnlyUnderItsOwnParent)
{
    SchoolServer& server = *server_;
    // The year and both courses are brought over in a round of their own, so that the links sent
    // later have existing parents and can be refused only for the way they are filed.
    server.putRow(QStringLiteral("academic_years"),
        { { QStringLiteral("id"), QStringLiteral("79310000-0000-0000-0000-000000000000") },
            { QStringLiteral("label"), QStringLiteral("2025-2026") },
            { QStringLiteral("is_active"), 1 } });
    for (const char* id : { "63310000-0000-0000-0000-000000000000", "63320000-0000-0000-0000-000000000000" }) {
        server.putRow(QStringLiteral("courses"),
            { { QStringLiteral("id"), QString::fromLatin1(id) },
                { QStringLiteral("created_in_year_id"), QStringLiteral("79310000-0000-0000-0000-000000000000") },
                { QStringLiteral("name"), QString::fromLatin1(id) },
                { QStringLiteral("code"), QString::fromLatin1(id) } });
    }
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    // The course is a field of the link itself, apart from the parent that putLinks files it
    // under. That is what lets the test make the two disagree.
    auto link = [](const char* course, int branch) {
        return QJsonObject { { QStringLiteral("course_id"), QString::fromLatin1(course) },
            { QStringLiteral("branch_id"), branch },
            { QStringLiteral("branch_code"), QStringLiteral("B") } };
    };
    server.putLinks(QStringLiteral("course_branches"),
        QStringLiteral("63320000-0000-0000-0000-000000000000"),
        QJsonArray { link("63320000-0000-0000-0000-000000000000", 1) });
    // First shows that a link filed under its own course is applied. Without this row in place,
    // the later check that c2 keeps its link would have nothing to protect.
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->count(QStringLiteral(
                  "SELECT COUNT(*) FROM course_branches WHERE course_id = '63320000-0000-0000-0000-000000000000'")),
        1);

    // c1's set names c2 as its course: it would replace c2's links from under c1.
    server.putLinks(QStringLiteral("course_branches"),
        QStringLiteral("63310000-0000-0000-0000-000000000000"),
        QJsonArray { link("63320000-0000-0000-0000-000000000000", 2) });
    TestSupport::await(computer->sync->syncBothWays());
    expectSound();
    // c2 is the course 6332… and c1 is 6331…. The misfiled set names c2 with branch 2. Had it been
    // added to c2 the count would be 2, and had it been rewritten to suit the parent it was filed
    // under, c1 would have a row in the next check.
    EXPECT_EQ(computer->count(QStringLiteral(
                  "SELECT COUNT(*) FROM course_branches WHERE course_id = '63320000-0000-0000-0000-000000000000'")),
        1);
    EXPECT_EQ(computer->count(QStringLiteral(
                  "SELECT COUNT(*) FROM course_branches WHERE course_id = '63310000-0000-0000-0000-000000000000'")),
        0);
    EXPECT_TRUE(warned(QStringLiteral(
        "course_branches 63310000-0000-0000-0000-000000000000 non appliqué — un lien est rangé sous un autre parent")));
}

// Each way a server can answer wrongly, followed by an honest round: the hostile round
// ends within its deadline with its French message, or ends well and names every
// refusal in the report; nothing out of range is stored; the honest round that follows
// recovers, sends what was waiting and leaves no refusal behind.
TEST_F(HostileServerTest, EachHostileReplyIsContainedAndAnHonestRoundRecovers)
{
    using Phase = SyncService::State::Phase;
    const QString students = QStringLiteral("students");
    const QString longId(5000, QLatin1Char('x'));
    // A teacher's id behind the prefix of the teachers' portrait files: as a student's
    // id, its portrait would be that teacher's file.
    const QString teacherFile = QStringLiteral("teacher_") + TestSupport::recordId(QStringLiteral("t1"));
    // One list serves both to put the rows and to delete them again, so the two steps cannot drift
    // apart. QString carries its own length, so the zero character in the third id does not end
    // the text there, and the whole id reaches the server.
    const QStringList badIds { QStringLiteral("../.."),
        QString(),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("sub/dir"),
        longId,
        teacherFile,
        QStringLiteral("s-pic") };
    auto count = [](SyncComputer& c, const char* sql) { return c.count(QString::fromLatin1(sql)); };
    // Two cases store the cursor here in their hostile step and compare it in their check. The
    // lambdas sit in std::function objects and hold copies of the pointer, so both steps see the
    // same value, which a plain copied optional would not give them.
    const auto cursorBefore = std::make_shared<std::optional<QString>>();
    // Counts the calls to one endpoint from a given position in the server's log. Passing the
    // log's size from before a round leaves out what earlier rounds sent.
    auto requestsTo = [](const SchoolServer& s, qsizetype from, const char* endpoint) {
        qsizetype n = 0;
        for (qsizetype i = from; i < s.requests().size(); ++i) {
            n += s.requests().at(i).endpoint == QLatin1String(endpoint) ? 1 : 0;
        }
        return n;
    };
    const struct
    {
        const char* name;
        // The steps run in the order of these fields: hostile, the round, the checks common to all
        // cases, check, honest, the second round, then recovered. A step left as {} is an empty
        // std::function, which the loop tests for before calling. An empty message is not
        // compared.
        std::function<void(SchoolServer&, SyncComputer&)> hostile;
        Phase phase;
        QString message; // failure: the round's message
        QStringList warnings; // parts of the report's warnings
        std::function<void(SchoolServer&, SyncComputer&, qsizetype)> check; // after the hostile round
        std::function<void(SchoolServer&)> honest; // the server mends its data
        std::function<void(SyncComputer&)> recovered; // after the honest round
    } cases[] = {
        { "a trickled reply announcing a terabyte",
            [](SchoolServer& s, SyncComputer&) {
                // The first factor is cast to qint64 so that the product of 10^12 is worked out in
                // 64 bits, as it would overflow an int. The expected message speaks of size and
                // not of time, so the announced length has to settle the matter before the slow
                // body runs into the deadline.
                s.setAnnouncedLength(qint64(1000) * 1000 * 1000 * 1000);
                s.setAnswer(SchoolServer::Answer::trickle, 1000);
            },
            Phase::failure,
            QStringLiteral("La réponse du serveur est trop grande : elle n'a pas été prise."),
            {},
            [&requestsTo](SchoolServer& s, SyncComputer& c, qsizetype from) {
                EXPECT_EQ(s.requests().size() - from, 1);
                // The one request is the push, so the round stops there and no pull follows. The
                // building stays in the outbox because the server's answer to it could not be
                // taken.
                EXPECT_EQ(requestsTo(s, from, "sync.php"), 1);
                EXPECT_EQ(c.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'buildings'")), 1);
            },
            {},
            {} },
        { "a connection reset on the pull",
            [](SchoolServer& s, SyncComputer&) {
                // Limits the reset to the pull, so the push before it gets a normal answer. The
                // check then expects one call to each endpoint: the round got past the push, and
                // the broken pull was not tried again.
                s.setAnswerOnly(QStringLiteral("pull.php"));
                s.setAnswer(SchoolServer::Answer::reset);
            },
            Phase::failure,
            syncConnectionText(QNetworkReply::RemoteHostClosedError),
            {},
            [&requestsTo](SchoolServer& s, SyncComputer&, qsizetype from) {
                EXPECT_EQ(requestsTo(s, from, "sync.php"), 1);
                EXPECT_EQ(requestsTo(s, from, "pull.php"), 1);
            },
            {},
            {} },
        { "a whole pull reply announcing 200 MB, then the connection closed",
            [students, cursorBefore](SchoolServer& s, SyncComputer& c) {
                *cursorBefore = c.state(QStringLiteral("cursor"));
                s.putRow(students,
                    student(QStringLiteral("732d6c61-7465-0000-0000-000000000000"), QStringLiteral("Tardif")));
                s.setAnswerOnly(QStringLiteral("pull.php"));
                // 200 million bytes are announced, far more than the reply holds. The expected
                // message is the one for a closed connection and not the one for too large a
                // reply, unlike the terabyte case above.
                s.setAnnouncedLength(qint64(200) * 1000 * 1000);
                s.setAnswer(SchoolServer::Answer::cut);
            },
            Phase::failure,
            syncConnectionText(QNetworkReply::RemoteHostClosedError),
            {},
            [count, cursorBefore](SchoolServer&, SyncComputer& c, qsizetype) {
                // The cursor and the missing student belong together. A cursor that moved past
                // Tardif would keep the next pull from bringing that row, and the recovered step
                // below expects it to arrive.
                EXPECT_EQ(c.state(QStringLiteral("cursor")), *cursorBefore);
                EXPECT_EQ(
                    count(c, "SELECT COUNT(*) FROM students WHERE id = '732d6c61-7465-0000-0000-000000000000'"), 0);
            },
            {},
            [](SyncComputer& c) {
                EXPECT_EQ(c.count(QStringLiteral(
                              "SELECT COUNT(*) FROM students WHERE id = '732d6c61-7465-0000-0000-000000000000'")),
                    1);
            } },
        { "a pull reply cut half-way through its announced length",
            [students, cursorBefore](SchoolServer& s, SyncComputer& c) {
                *cursorBefore = c.state(QStringLiteral("cursor"));
                s.putRow(students,
                    student(QStringLiteral("732d6c61-7465-0000-0000-000000000000"), QStringLiteral("Tardif")));
                s.setAnswerOnly(QStringLiteral("pull.php"));
                // Here no length is set by hand, so the reply breaks off within its own body.
                // Nothing of the part that did arrive may be applied.
                s.setAnswer(SchoolServer::Answer::cut);
            },
            Phase::failure,
            syncConnectionText(QNetworkReply::RemoteHostClosedError),
            {},
            [count, cursorBefore](SchoolServer&, SyncComputer& c, qsizetype) {
                EXPECT_EQ(c.state(QStringLiteral("cursor")), *cursorBefore);
                EXPECT_EQ(
                    count(c, "SELECT COUNT(*) FROM students WHERE id = '732d6c61-7465-0000-0000-000000000000'"), 0);
            },
            {},
            {} },
        { "a flag holding the lowest 64-bit integer",
            [students](SchoolServer& s, SyncComputer&) {
                // The value is -2^63, a whole number that passes as an integer but is neither 0
                // nor 1. The refusal therefore has to come from the range of the column and not
                // from its kind.
                s.putRow(students,
                    with(student(QStringLiteral("732d666c-6167-0000-0000-000000000000"), QStringLiteral("Drapeau")),
                        QStringLiteral("is_archived"),
                        QJsonValue(std::numeric_limits<qint64>::min())));
            },
            Phase::success,
            {},
            { QStringLiteral(
                "students 732d666c-6167-0000-0000-000000000000 non appliqué — « is_archived » : 0 ou 1 est attendu") },
            [count](SchoolServer&, SyncComputer& c, qsizetype) {
                EXPECT_EQ(
                    count(c, "SELECT COUNT(*) FROM students WHERE id = '732d666c-6167-0000-0000-000000000000'"), 0);
            },
            [students](SchoolServer& s) {
                s.putRow(students,
                    student(QStringLiteral("732d666c-6167-0000-0000-000000000000"), QStringLiteral("Drapeau")));
            },
            [count](SyncComputer& c) {
                EXPECT_EQ(count(c,
                              "SELECT COUNT(*) FROM students WHERE id = '732d666c-6167-0000-0000-000000000000' AND "
                              "is_archived = 0"),
                    1);
            } },
        { "an option number of 2^63 - 1",
            [students](SchoolServer& s, SyncComputer&) {
                // 2^63 - 1 fits SQLite's 64-bit integers, so the database itself would take it.
                // The row has to be turned away before that, and the common check after each round
                // also looks for a branch above 2147483647.
                s.putRow(students,
                    with(student(QStringLiteral("732d6f70-7469-6f6e-0000-000000000000"), QStringLiteral("Option")),
                        QStringLiteral("branch"),
                        QJsonValue(std::numeric_limits<qint64>::max())));
            },
            Phase::success,
            {},
            { QStringLiteral(
                "students 732d6f70-7469-6f6e-0000-000000000000 non appliqué — « branch » : un numéro d'option") },
            [count](SchoolServer&, SyncComputer& c, qsizetype) {
                EXPECT_EQ(
                    count(c, "SELECT COUNT(*) FROM students WHERE id = '732d6f70-7469-6f6e-0000-000000000000'"), 0);
            },
            [students](SchoolServer& s) {
                s.putRow(students,
                    with(student(QStringLiteral("732d6f70-7469-6f6e-0000-000000000000"), QStringLiteral("Option")),
                        QStringLiteral("branch"),
                        1));
            },
            [count](SyncComputer& c) {
                EXPECT_EQ(count(c,
                              "SELECT COUNT(*) FROM students WHERE id = '732d6f70-7469-6f6e-0000-000000000000' AND "
                              "branch = 1"),
                    1);
            } },
        { "grades of 1e308 and of the text 1.8e308 on a /20 evaluation",
            [](SchoolServer& s, SyncComputer&) {
                // 1e308 is still a finite double and is refused for exceeding 20. The text 1.8e308
                // is just past the largest double, about 1.797e308, so reading it as a number
                // gives infinity, and the expected reason is that no number was received.
                s.putRow(
                    QStringLiteral("grades"), grade(QStringLiteral("672d6875-6765-0000-0000-000000000000"), 1e308));
                s.putRow(QStringLiteral("grades"),
                    grade(QStringLiteral("672d7465-7874-0000-0000-000000000000"), QStringLiteral("1.8e308")));
            },
            Phase::success,
            {},
            { QStringLiteral("grades 672d6875-6765-0000-0000-000000000000 non appliqué — « score » : une note "
                             "au-dessus du maximum (20)"),
                QStringLiteral(
                    "grades 672d7465-7874-0000-0000-000000000000 non appliqué — « score » : un nombre est attendu") },
            {},
            [](SchoolServer& s) {
                // The server mends the two grades in two ways: one gets a fitting score, the other
                // is deleted. Either has to be enough to end the refusal, as the honest round
                // allows no "non appliqué".
                s.putRow(QStringLiteral("grades"), grade(QStringLiteral("672d6875-6765-0000-0000-000000000000"), 18.5));
                s.deleteRow(QStringLiteral("grades"), QStringLiteral("672d7465-7874-0000-0000-000000000000"));
            },
            [](SyncComputer& c) {
                EXPECT_EQ(c.count(QStringLiteral("SELECT COUNT(*) FROM grades WHERE id = "
                                                 "'672d6875-6765-0000-0000-000000000000' AND score = 18.5")),
                    1);
            } },
        { "a grade above the evaluation's maximum",
            [](SchoolServer& s, SyncComputer&) {
                s.putRow(QStringLiteral("grades"), grade(QStringLiteral("672d6869-6768-0000-0000-000000000000"), 25));
            },
            Phase::success,
            {},
            { QStringLiteral("grades 672d6869-6768-0000-0000-000000000000 non appliqué — « score » : une note "
                             "au-dessus du maximum (20)") },
            {},
            [](SchoolServer& s) {
                // Exactly the maximum, where 25 was refused: the upper limit itself is a valid
                // grade.
                s.putRow(QStringLiteral("grades"), grade(QStringLiteral("672d6869-6768-0000-0000-000000000000"), 20));
            },
            [count](SyncComputer& c) {
                EXPECT_EQ(
                    count(c,
                        "SELECT COUNT(*) FROM grades WHERE id = '672d6869-6768-0000-0000-000000000000' AND score = 20"),
                    1);
            } },
        { "a negative grade",
            [](SchoolServer& s, SyncComputer&) {
                s.putRow(QStringLiteral("grades"), grade(QStringLiteral("672d6c6f-7700-0000-0000-000000000000"), -1));
            },
            Phase::success,
            {},
            { QStringLiteral(
                "grades 672d6c6f-7700-0000-0000-000000000000 non appliqué — « score » : une note négative") },
            {},
            [](SchoolServer& s) {
                // Zero is the lower limit and has to be accepted. There is no recovered step, but
                // a refusal of 0 would still show in the warnings of the honest round.
                s.putRow(QStringLiteral("grades"), grade(QStringLiteral("672d6c6f-7700-0000-0000-000000000000"), 0));
            },
            {} },
        { "a count below 0",
            [](SchoolServer& s, SyncComputer&) {
                // The expected warning stops after "de 0 à", so this case fixes the lower limit
                // and leaves the upper one open.
                s.putRow(QStringLiteral("courses"),
                    { { QStringLiteral("id"), QStringLiteral("632d6563-7473-0000-0000-000000000000") },
                        { QStringLiteral("created_in_year_id"),
                            QStringLiteral("79300000-0000-0000-0000-000000000000") },
                        { QStringLiteral("name"), QStringLiteral("Crédits") },
                        { QStringLiteral("code"), QStringLiteral("ECTS") },
                        { QStringLiteral("ects"), -3 } });
            },
            Phase::success,
            {},
            { QStringLiteral(
                "courses 632d6563-7473-0000-0000-000000000000 non appliqué — « ects » : un nombre de 0 à") },
            {},
            [](SchoolServer& s) {
                s.putRow(QStringLiteral("courses"),
                    { { QStringLiteral("id"), QStringLiteral("632d6563-7473-0000-0000-000000000000") },
                        { QStringLiteral("created_in_year_id"),
                            QStringLiteral("79300000-0000-0000-0000-000000000000") },
                        { QStringLiteral("name"), QStringLiteral("Crédits") },
                        { QStringLiteral("code"), QStringLiteral("ECTS") },
                        { QStringLiteral("ects"), 5 } });
            },
            {} },
        { "sections that are not lists and rows that are not objects",
            [](SchoolServer& s, SyncComputer&) {
                // Each part has the wrong shape in its own way: a text and a list of numbers where
                // rows belong, a list where "deleted" should hold lists by table, and a number in
                // place of a link. The round still succeeds, and each unreadable section gets a
                // warning of its own.
                s.setNextPullChanges({ { QStringLiteral("rows"),
                                           QJsonObject { { QStringLiteral("students"), QStringLiteral("x") },
                                               { QStringLiteral("courses"), QJsonArray { 1, 2 } } } },
                    { QStringLiteral("deleted"), QJsonArray { 1 } },
                    { QStringLiteral("pivots"),
                        QJsonObject { { QStringLiteral("course_branches"), QJsonArray { 1 } } } } });
            },
            Phase::success,
            {},
            { QStringLiteral("section « rows › students » illisible"),
                QStringLiteral("section « rows › courses » illisible"),
                QStringLiteral("section « deleted » illisible"),
                QStringLiteral("section « pivots › course_branches » illisible") },
            {},
            {},
            {} },
        { "ids that are not identifiers",
            [students, badIds](SchoolServer& s, SyncComputer&) {
                for (const QString& id : badIds) {
                    // Each of these rows carries a well-formed portrait hash, so only the id
                    // stands in the way of a portrait request. The check then expects no call to
                    // portrait.php, besides no row in the table. In the warnings a zero character
                    // appears as U+FFFD, and a long id is cut after 39 characters and followed by
                    // an ellipsis.
                    s.putRow(
                        students, with(student(id, QStringLiteral("Chemin")), QStringLiteral("photo_hash"), goodHash));
                }
            },
            Phase::success,
            {},
            { QStringLiteral("students ../.. non appliqué — identifiant mal formé"),
                QStringLiteral("students (identifiant vide) non appliqué — identifiant mal formé"),
                QStringLiteral("students a\uFFFDb non appliqué — identifiant mal formé"),
                QStringLiteral("students sub/dir non appliqué — identifiant mal formé"),
                QStringLiteral(
                    "students xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u2026 non appliqué — identifiant mal formé"),
                QStringLiteral("students %1\u2026 non appliqué — identifiant mal formé").arg(teacherFile.left(39)),
                QStringLiteral("students s-pic non appliqué — identifiant mal formé") },
            [count, &requestsTo](SchoolServer& s, SyncComputer& c, qsizetype from) {
                EXPECT_EQ(
                    count(c, "SELECT COUNT(*) FROM students WHERE id <> '732d676f-6f64-0000-0000-000000000000'"), 0);
                EXPECT_EQ(requestsTo(s, from, "portrait.php"), 0);
            },
            [students, badIds](SchoolServer& s) {
                for (const QString& id : badIds) {
                    s.deleteRow(students, id);
                }
            },
            {} },
        { "numbers sent for texts",
            [students](SchoolServer& s, SyncComputer&) {
                // The three columns are treated differently. A number as a last name is kept,
                // turned into the text "12345" and mentioned in a warning, while a number as an
                // email or a creation date gets the whole row refused.
                s.putRow(students,
                    with(student(QStringLiteral("732d6e61-6d65-0000-0000-000000000000"), QStringLiteral("Olivia")),
                        QStringLiteral("last_name"),
                        12345));
                s.putRow(students,
                    with(student(QStringLiteral("732d6d61-696c-0000-0000-000000000000"), QStringLiteral("Courriel")),
                        QStringLiteral("email"),
                        42));
                s.putRow(students,
                    with(student(QStringLiteral("732d6461-7900-0000-0000-000000000000"), QStringLiteral("Date")),
                        QStringLiteral("created_at"),
                        20250901));
            },
            Phase::success,
            {},
            { QStringLiteral("students 732d6e61-6d65-0000-0000-000000000000 : « last_name » reçu comme nombre, gardé "
                             "comme texte « 12345 »"),
                QStringLiteral("students 732d6d61-696c-0000-0000-000000000000 non appliqué — « email » : un texte est "
                               "attendu, pas un nombre"),
                QStringLiteral("students 732d6461-7900-0000-0000-000000000000 non appliqué — « created_at » : un texte "
                               "est attendu, pas un nombre") },
            [count](SchoolServer&, SyncComputer& c, qsizetype) {
                // The typeof test matters because SQLite can compare a number with a text after
                // converting one of them, so the equality alone would not prove that a text was
                // stored.
                EXPECT_EQ(count(c,
                              "SELECT COUNT(*) FROM students WHERE id = '732d6e61-6d65-0000-0000-000000000000' AND "
                              "last_name = '12345' AND "
                              "typeof(last_name) = 'text'"),
                    1);
                EXPECT_EQ(count(c,
                              "SELECT COUNT(*) FROM students WHERE id IN ('732d6d61-696c-0000-0000-000000000000', "
                              "'732d6461-7900-0000-0000-000000000000')"),
                    0);
            },
            [students](SchoolServer& s) {
                s.putRow(students,
                    student(QStringLiteral("732d6e61-6d65-0000-0000-000000000000"), QStringLiteral("Olivia")));
                s.putRow(students,
                    with(student(QStringLiteral("732d6d61-696c-0000-0000-000000000000"), QStringLiteral("Courriel")),
                        QStringLiteral("email"),
                        QStringLiteral("a@b.be")));
                s.putRow(
                    students, student(QStringLiteral("732d6461-7900-0000-0000-000000000000"), QStringLiteral("Date")));
            },
            [](SyncComputer& c) {
                EXPECT_EQ(c.count(QStringLiteral(
                              "SELECT COUNT(*) FROM students WHERE id IN ('732d6e61-6d65-0000-0000-000000000000', "
                              "'732d6d61-696c-0000-0000-000000000000', "
                              "'732d6461-7900-0000-0000-000000000000')")),
                    3);
            } },
        { "one student twice in one page",
            [students](SchoolServer& s, SyncComputer&) {
                // Both entries have the same id and stand in one list, which putRow is not used
                // for here. The later entry is the one expected to stay, so the table holds one
                // row named Second.
                s.setNextPullChanges({ { QStringLiteral("rows"),
                    QJsonObject { { students,
                        QJsonArray {
                            student(QStringLiteral("732d6475-7000-0000-0000-000000000000"), QStringLiteral("Premier")),
                            student(QStringLiteral("732d6475-7000-0000-0000-000000000000"),
                                QStringLiteral("Second")) } } } } });
            },
            Phase::success,
            {},
            {},
            [count](SchoolServer&, SyncComputer& c, qsizetype) {
                EXPECT_EQ(count(c,
                              "SELECT COUNT(*) FROM students WHERE id = '732d6475-7000-0000-0000-000000000000' AND "
                              "last_name = 'Second'"),
                    1);
                ASSERT_TRUE(c.sync->lastReport());
                bool named = false;
                for (const SyncReport::Entry& entry : c.sync->lastReport()->entries) {
                    // The report has to agree with the table: no entry may show the name that was
                    // replaced, and at least one has to name this id with the name that was kept.
                    EXPECT_FALSE(entry.label.contains(QLatin1String("Premier"))) << entry.label.toStdString();
                    named = named
                        || (entry.recordId == QLatin1String("732d6475-7000-0000-0000-000000000000")
                            && entry.label.contains(QLatin1String("Second")));
                }
                EXPECT_TRUE(named);
            },
            {},
            {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        SchoolServer& server = *server_;
        // Handed to the check step as its starting point, so the counts there leave out the
        // requests of start().
        const qsizetype before = server.requests().size();
        c.hostile(server, *computer);
        TestSupport::await(computer->sync->syncBothWays());
        EXPECT_EQ(computer->sync->state().phase, c.phase) << computer->sync->state().message.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(computer->sync->state().message, c.message);
        }
        const QString warnings = computer->sync->reportWarnings().join(QLatin1Char('\n'));
        for (const QString& part : c.warnings) {
            EXPECT_TRUE(warnings.contains(part)) << part.toStdString() << "\nin:\n" << warnings.toStdString();
        }
        // An infinite number printed into a warning would read "inf". The search goes through the
        // whole text of the warnings, so a French word with those letters in lower case would trip
        // it as well.
        EXPECT_FALSE(warnings.contains(QLatin1String("inf"), Qt::CaseSensitive)) << warnings.toStdString();
        // Runs after every case, including those that send no grade. For SQL a missing score gives
        // neither true nor false here, so it is not counted, and neither is a missing branch in
        // the next query.
        EXPECT_EQ(count(*computer, "SELECT COUNT(*) FROM grades WHERE NOT (score BETWEEN 0 AND 20)"), 0);
        EXPECT_EQ(count(*computer,
                      "SELECT COUNT(*) FROM students WHERE is_archived NOT IN (0, 1) OR branch < 1 OR "
                      "branch > 2147483647"),
            0);
        expectSound();
        if (c.check) {
            c.check(server, *computer, before);
        }

        // The honest round.
        server.setAnswer(SchoolServer::Answer::normal);
        // Lifts the limit to one endpoint and, on the next line, the false length. These settings
        // stay on the server until changed, so any left over would spoil the honest round too.
        server.setAnswerOnly({});
        server.setAnnouncedLength(0);
        if (c.honest) {
            c.honest(server);
        }
        // Taken after the hostile round, so the portrait count further down covers the honest
        // round alone.
        const qsizetype honestFrom = server.requests().size();
        TestSupport::await(computer->sync->syncBothWays());
        // Unlike the checks of the hostile round, this one ends the whole test, and the cases that
        // follow do not run. The checks below would say little about a round that did not succeed.
        ASSERT_EQ(computer->sync->state().phase, Phase::success) << computer->sync->state().message.toStdString();
        const QString after = computer->sync->reportWarnings().join(QLatin1Char('\n'));
        // Looks for the two phrases that mark a refused row and an unreadable section. Other
        // warnings are allowed, so the whole text need not be empty.
        EXPECT_FALSE(after.contains(QLatin1String("non appliqué"))) << after.toStdString();
        EXPECT_FALSE(after.contains(QLatin1String("illisible"))) << after.toStdString();
        // The outbox has to be empty for all entities, and the next check finds the building on
        // the server. Together they show that the entry was delivered and not just dropped.
        EXPECT_EQ(count(*computer, "SELECT COUNT(*) FROM sync_outbox"), 0);
        EXPECT_TRUE(server.row(QStringLiteral("buildings"), QStringLiteral("62310000-0000-0000-0000-000000000000"))
                        .has_value());
        EXPECT_EQ(requestsTo(server, honestFrom, "portrait.php"), 0);
        expectSound();
        if (c.recovered) {
            c.recovered(*computer);
        }
    }
}

// The user stops a round whose push the server is slow to answer: the round ends at
// once with its message, the outbox is as it was, and the next round sends it.
TEST_F(HostileServerTest, ARoundStoppedByTheUserLeavesTheOutboxAsItWas)
{
    SchoolServer& server = *server_;
    // Writes the outbox as one text such as buildings:62310000-…:seq, so a single comparison
    // covers which entries there are and their numbers. An entry that was removed and queued again
    // under another number would show. Over no rows group_concat gives NULL, which becomes an
    // empty string, and the last check relies on that.
    const auto outbox = [this]() {
        return computer
            ->value(QStringLiteral("SELECT group_concat(entity || ':' || record_id || ':' || seq) FROM "
                                   "sync_outbox"))
            .toString();
    };
    const QString waiting = outbox();
    ASSERT_FALSE(waiting.isEmpty());
    // Keeps the push unanswered long enough for the stop to arrive while the request is still
    // open.
    server.setAnswer(SchoolServer::Answer::trickle, 1000);
    const qsizetype before = server.requests().size();
    // Starts the round without awaiting it. Awaiting syncBothWays() here would return only once
    // the round was over, with nothing left to stop.
    computer->sync->syncNow();
    // Waits until the server has logged the push. A stop sent earlier could end the round before
    // anything left the computer, and the case of a request under way would not be tested.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return server.requests().size() > before; }));
    EXPECT_TRUE(computer->sync->isSyncing());
    computer->sync->stopRound();
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return !computer->sync->isSyncing(); }));
    EXPECT_EQ(computer->sync->state().phase, SyncService::State::Phase::failure);
    EXPECT_EQ(computer->sync->state().message, QStringLiteral("Synchronisation arrêtée"));
    // Only the push reached the server: the stop neither led to a second try nor let the round go
    // on to the pull.
    EXPECT_EQ(server.requests().size() - before, 1);
    EXPECT_EQ(outbox(), waiting);
    expectSound();

    // A stop holds for its round only: the next one runs whole.
    server.setAnswer(SchoolServer::Answer::normal);
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_TRUE(
        server.row(QStringLiteral("buildings"), QStringLiteral("62310000-0000-0000-0000-000000000000")).has_value());
    // Stopping with no round running changes nothing.
    computer->sync->stopRound();
    // This round has to succeed although stopRound() was called just before it. A stop that was
    // remembered while nothing was running would end it at once.
    TestSupport::await(computer->sync->syncBothWays());
    EXPECT_EQ(computer->sync->state().phase, SyncService::State::Phase::success);
}

// A server that writes a stored UUID in capitals names the same record: it is updated,
// never doubled, and the rows that point at it in capitals land under its stored id.
TEST_F(HostileServerTest, AnIdInCapitalsNamesTheStoredRecord)
{
    SchoolServer& server = *server_;
    const QString martin = QStringLiteral("732d676f-6f64-0000-0000-000000000000");
    // The id ends in the letter a and also contains a d, so toUpper() really changes it. An id of
    // digits alone would look the same in both spellings and prove nothing.
    const QString gradeId = QStringLiteral("672d0001-0000-0000-0000-00000000000a");
    server.putRow(QStringLiteral("students"), student(martin.toUpper(), QStringLiteral("Martin-Dupont")));
    // The grade's own id and its reference to the student are both in capitals. The reference has
    // to be matched to the stored student as well, or the grade would point at an id that is not
    // in the table.
    server.putRow(
        QStringLiteral("grades"), with(grade(gradeId.toUpper(), 14), QStringLiteral("student_id"), martin.toUpper()));
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM students")), 1);
    EXPECT_EQ(computer->value(QStringLiteral("SELECT last_name FROM students WHERE id = ?"), { martin }).toString(),
        QStringLiteral("Martin-Dupont"));
    EXPECT_EQ(computer->count(
                  QStringLiteral("SELECT COUNT(*) FROM grades WHERE id = ? AND student_id = ?"), { gradeId, martin }),
        1);
    // Adds up the ids and references that still hold a capital letter in both tables. The earlier
    // checks look for the known records, and this one would also find a stray second copy.
    EXPECT_EQ(computer->count(QStringLiteral("SELECT (SELECT COUNT(*) FROM students WHERE id <> lower(id)) + "
                                             "(SELECT COUNT(*) FROM grades WHERE id <> lower(id) OR student_id <> "
                                             "lower(student_id))")),
        0);

    // A deletion in capitals removes the stored record.
    server.deleteRow(QStringLiteral("grades"), gradeId.toUpper());
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success);
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM grades")), 0);
    expectSound();
}

// A record that one reply both sends and deletes has one outcome: it is written as sent,
// keeps what hangs from it, and the report names it once, as received.
TEST_F(HostileServerTest, ARecordSentAndDeletedInOneReplyIsKeptWithItsChildren)
{
    SchoolServer& server = *server_;
    const QString martin = QStringLiteral("732d676f-6f64-0000-0000-000000000000");
    const QString gradeId = QStringLiteral("672d0002-0000-0000-0000-000000000000");
    // The grade belongs to Martin and is brought over first, in a round of its own. It serves as
    // the child that would be lost if the student were deleted and then written again.
    server.putRow(QStringLiteral("grades"), grade(gradeId, 12));
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM grades WHERE id = ?"), { gradeId }), 1);

    // The same student is sent as a row in small letters and listed as deleted in capitals. The
    // two have to be recognised as one record before it can be decided which of them counts.
    server.setNextPullChanges({ { QStringLiteral("rows"),
                                    QJsonObject { { QStringLiteral("students"),
                                        QJsonArray { student(martin, QStringLiteral("Martin-Bis")) } } } },
        { QStringLiteral("deleted"),
            QJsonObject { { QStringLiteral("students"), QJsonArray { martin.toUpper() } } } } });
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    EXPECT_EQ(computer->value(QStringLiteral("SELECT last_name FROM students WHERE id = ?"), { martin }).toString(),
        QStringLiteral("Martin-Bis"));
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM grades WHERE id = ?"), { gradeId }), 1);
    ASSERT_TRUE(computer->sync->lastReport());
    QList<SyncReport::Section> sections;
    for (const SyncReport::Entry& entry : computer->sync->lastReport()->entries) {
        if (entry.recordId == martin) {
            sections.append(entry.section);
        }
    }
    // Comparing the whole list checks the number and the kind at once. A second entry for the same
    // student, for instance as deleted, would make the list longer and fail here.
    EXPECT_EQ(sections, QList<SyncReport::Section> { SyncReport::Section::received });
    expectSound();
}

} // namespace
