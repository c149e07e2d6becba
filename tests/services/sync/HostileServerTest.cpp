#include <functional>

#include <gtest/gtest.h>

#include <QJsonArray>

#include "services/sync/SyncError.h"
#include "services/sync/SyncTransport.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

const QString key = QStringLiteral("cle-poste-hostile");
const QString goodHash = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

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

QJsonObject with(QJsonObject row, const QString& column, const QJsonValue& value)
{
    row.insert(column, value);
    return row;
}

// A computer joined to the server, with one good student in common and one local
// change waiting in the outbox; the server then answers as each case says.
class HostileServerTest : public ::testing::Test
{
protected:
    void SetUp() override { start(); }
    void start()
    {
        computer.reset();
        server_ = std::make_unique<SchoolServer>();
        SchoolServer& server = *server_;
        server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
        computer = std::make_unique<SyncComputer>(server, key);
        qputenv("QUILLBROOK_DATA_DIR", computer->dir.filePath(QStringLiteral("data")).toUtf8());
        computer->exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { server.syncAddress() });
        server.putRow(QStringLiteral("students"), student(QStringLiteral("s-good"), QStringLiteral("Martin")));
        TestSupport::await(computer->sync->syncBothWays());
        ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
            << computer->sync->state().message.toStdString();
        computer->exec(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES ('b1', 'B1', "
                                      "'Bâtiment', '2025-09-01')"));
    }

    // The file is sound: integrity, foreign keys.
    void expectSound()
    {
        EXPECT_EQ(computer->value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM pragma_foreign_key_check")), 0);
    }
    bool warned(const QString& part) const
    {
        for (const QString& line : computer->sync->reportWarnings()) {
            if (line.contains(part)) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<SchoolServer> server_;
    std::unique_ptr<SyncComputer> computer;
};

// A reply that cannot be taken ends the round in failure with its message; the
// outbox and the cursor stay as they were, and the file is sound.
TEST_F(HostileServerTest, ARoundTheServerSpoilsFailsAndKeepsOutboxAndCursor)
{
    const QString untrusted
        = QStringLiteral("La connexion sécurisée a échoué : le certificat du serveur n'est pas approuvé.");
    std::unique_ptr<SchoolServer> replacement; // the same host with another certificate
    const struct
    {
        const char* name;
        std::function<void(SchoolServer&, SyncComputer&)> setup;
        QString message;
        int requestsReached; // -1: not checked
    } cases[] = {
        { "a reply that trickles past its deadline",
            [](SchoolServer& s, SyncComputer& c) {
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
        const auto cursor = computer->state(QStringLiteral("cursor"));
        const qsizetype before = server.requests().size();
        c.setup(server, *computer);
        TestSupport::await(computer->sync->syncBothWays());
        EXPECT_EQ(computer->sync->state().phase, SyncService::State::Phase::failure);
        EXPECT_EQ(computer->sync->state().message, c.message);
        EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'buildings'")), 1);
        EXPECT_EQ(computer->state(QStringLiteral("cursor")), cursor);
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
    SchoolServer& server = *server_;
    const struct
    {
        const char* name;
        QJsonObject row;
        bool applied;
        QString reason;
    } cases[] = {
        { "an integer column given a text",
            with(student(QStringLiteral("s-1"), QStringLiteral("Texte")),
                QStringLiteral("is_archived"),
                QStringLiteral("0x")),
            false,
            QStringLiteral("« is_archived » : un nombre entier est attendu (reçu « 0x »)") },
        { "an option number given a text",
            with(student(QStringLiteral("s-2"), QStringLiteral("Option")),
                QStringLiteral("branch"),
                QStringLiteral("2x")),
            false,
            QStringLiteral("« branch » : un nombre entier est attendu") },
        { "a text column given an object",
            with(student(QStringLiteral("s-3"), QStringLiteral("Objet")),
                QStringLiteral("email"),
                QJsonObject { { QStringLiteral("a"), 1 } }),
            false,
            QStringLiteral("« email » : une liste ou un objet") },
        { "a portrait hash that is not one",
            with(student(QStringLiteral("s-4"), QStringLiteral("Empreinte")),
                QStringLiteral("photo_hash"),
                QStringLiteral("../../etc/passwd")),
            true,
            QStringLiteral("empreinte de portrait invalide ignorée") },
        { "an upper-case portrait hash",
            with(student(QStringLiteral("s-5"), QStringLiteral("Majuscules")),
                QStringLiteral("photo_hash"),
                goodHash.toUpper()),
            true,
            QStringLiteral("empreinte de portrait invalide ignorée") },
        { "an integer written as digits",
            with(student(QStringLiteral("s-6"), QStringLiteral("Chiffres")),
                QStringLiteral("is_archived"),
                QStringLiteral("1")),
            true,
            QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.putRow(QStringLiteral("students"), c.row);
    }
    server.putRow(QStringLiteral("students"), student(QStringLiteral("s-new"), QStringLiteral("Dupont")));
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    expectSound();
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = 's-new'")), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = c.row.value(QLatin1String("id")).toString();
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
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM students WHERE photo_hash IS NOT NULL")), 0);
    // Refused rows are asked for again: the cursor stays; nothing refused goes back.
    TestSupport::await(computer->sync->syncBothWays());
    for (const SchoolServer::Request& request : server.requests()) {
        EXPECT_FALSE(request.body.contains("0x")) << request.endpoint.toStdString();
    }
    EXPECT_TRUE(warned(QStringLiteral("students s-1 non appliqué")));
}

// A link row filed under one parent that names another is not applied anywhere.
TEST_F(HostileServerTest, ALinkIsAppliedOnlyUnderItsOwnParent)
{
    SchoolServer& server = *server_;
    server.putRow(QStringLiteral("academic_years"),
        { { QStringLiteral("id"), QStringLiteral("y1") },
            { QStringLiteral("label"), QStringLiteral("2025-2026") },
            { QStringLiteral("is_active"), 1 } });
    for (const char* id : { "c1", "c2" }) {
        server.putRow(QStringLiteral("courses"),
            { { QStringLiteral("id"), QString::fromLatin1(id) },
                { QStringLiteral("created_in_year_id"), QStringLiteral("y1") },
                { QStringLiteral("name"), QString::fromLatin1(id) },
                { QStringLiteral("code"), QString::fromLatin1(id) } });
    }
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->sync->state().phase, SyncService::State::Phase::success)
        << computer->sync->state().message.toStdString();
    auto link = [](const char* course, int branch) {
        return QJsonObject { { QStringLiteral("course_id"), QString::fromLatin1(course) },
            { QStringLiteral("branch_id"), branch },
            { QStringLiteral("branch_code"), QStringLiteral("B") } };
    };
    server.putLinks(QStringLiteral("course_branches"), QStringLiteral("c2"), QJsonArray { link("c2", 1) });
    TestSupport::await(computer->sync->syncBothWays());
    ASSERT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM course_branches WHERE course_id = 'c2'")), 1);

    // c1's set names c2 as its course: it would replace c2's links from under c1.
    server.putLinks(QStringLiteral("course_branches"), QStringLiteral("c1"), QJsonArray { link("c2", 2) });
    TestSupport::await(computer->sync->syncBothWays());
    expectSound();
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM course_branches WHERE course_id = 'c2'")), 1);
    EXPECT_EQ(computer->count(QStringLiteral("SELECT COUNT(*) FROM course_branches WHERE course_id = 'c1'")), 0);
    EXPECT_TRUE(warned(QStringLiteral("course_branches c1 non appliqué — un lien est rangé sous un autre parent")));
}

} // namespace
