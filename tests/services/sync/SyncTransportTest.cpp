/*
 * Runs synchronisation rounds between a SyncComputer and a SchoolServer and checks what the
 * transport refuses, what it sends and what the user is told. A test usually prepares the server
 * or the settings, awaits syncBothWays, then compares the phase and message of the service with
 * the requests the server recorded. Trust in the certificate depends on two settings, the
 * approvals and the self-signed switch, which the tests change between rounds. The last test needs
 * no server: it only derives endpoint addresses from the configured one.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include "services/sync/SyncError.h"
#include "services/sync/SyncTransport.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

// Registered with a server before a computer uses it. The logging test searches for this exact
// text, so it must stay distinctive enough not to turn up by chance in a log line, an address or a
// body.
const QString key = QStringLiteral("cle-secrete-4f1c9a");

QString messageOf(const SyncError& error)
{
    return error.message();
}

class SyncTransportTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so a forced status or redirect set on this
    // server does not reach the next test.
    void SetUp() override { server.addKey(key, SchoolServer::Caller(QStringLiteral("t1"))); }
    SchoolServer server;
};

// Every refusal ends the round in failure with its French text, and the outbox,
// the data and the last synchronisation date stay as they were.
TEST_F(SyncTransportTest, RefusalsEndTheRoundWithTheirText)
{
    const QString redirected
        = QStringLiteral("Le serveur a redirigé la demande vers une autre adresse : elle n'a pas été suivie.");
    const QString untrusted
        = QStringLiteral("La connexion sécurisée a échoué : le certificat du serveur n'est pas approuvé.");
    const struct
    {
        const char* name;
        // Runs once the computer exists but before the measured round, so it can change either
        // side or even complete a round of its own.
        std::function<void(SchoolServer&, SyncComputer&)> setup;
        QString message;
        int requestsReached; // -1: not checked
    } cases[] = {
        { "plain http address",
            [](SchoolServer& s, SyncComputer& c) {
                // Same host and port as the real server, only the scheme differs. The expected
                // count of 0 shows the address is turned down before a request leaves.
                c.settings.setString(
                    QStringLiteral("sync.serverURL"), QStringLiteral("http://127.0.0.1:%1/api/sync.php").arg(s.port()));
            },
            messageOf(SyncError::notConfigured()),
            0 },
        { "redirect to another host",
            [](SchoolServer& s, SyncComputer&) {
                // The port is the test server's own, so a redirect that was followed could come
                // back as a second request; the expected count of 1 is the original request alone.
                s.setRedirect(QStringLiteral("https://localhost:%1/api/pull.php").arg(s.port()));
            },
            redirected,
            1 },
        { "redirect to plain http on the same host",
            [](SchoolServer& s, SyncComputer&) {
                s.setRedirect(QStringLiteral("http://127.0.0.1:%1/api/pull.php").arg(s.port()));
            },
            redirected,
            1 },
        { "push redirected to plain http on the same host",
            [](SchoolServer& s, SyncComputer& c) {
                // A first round is completed before the row is added, so the measured round has a
                // change to push and its first request is the one redirected.
                TestSupport::await(c.sync->syncBothWays());
                c.exec(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES ('b1', 'B1', 'Nord', "
                                      "'2025-09-01')"));
                // Status 307 keeps the method and body of the request, so following it would send
                // the pushed data again, here over plain http.
                s.setRedirect(QStringLiteral("http://127.0.0.1:%1/api/sync.php").arg(s.port()), 307);
            },
            redirected,
            1 },
        { "push redirected to another host",
            [](SchoolServer& s, SyncComputer& c) {
                TestSupport::await(c.sync->syncBothWays());
                c.exec(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES ('b1', 'B1', 'Nord', "
                                      "'2025-09-01')"));
                // Status 308 is the permanent counterpart of 307 and also keeps method and body;
                // following it would hand the pushed rows to another host name.
                s.setRedirect(QStringLiteral("https://localhost:%1/api/sync.php").arg(s.port()), 308);
            },
            redirected,
            1 },
        { "another fingerprint approved",
            [](SchoolServer&, SyncComputer& c) {
                // A fingerprint of the right length for SHA-256, 32 bytes, but not the server's.
                // Approving it replaces the approval the computer started with, and the connection
                // fails before an HTTP request reaches the server, hence 0.
                c.sync->transport().approve(QStringLiteral("127.0.0.1"), QByteArray(32, '\x42'));
            },
            untrusted,
            0 },
        { "self-signed certificates not allowed",
            [](SchoolServer&, SyncComputer& c) { c.settings.setBool(SyncTransport::selfSignedKey(), false); },
            untrusted,
            0 },
        { "key revoked",
            [](SchoolServer& s, SyncComputer&) { s.setForcedStatus(401); },
            messageOf(SyncError::accessRevoked()),
            1 },
        { "server busy",
            [](SchoolServer& s, SyncComputer&) { s.setForcedStatus(503); },
            messageOf(SyncError::serverBusy()),
            1 },
        { "server error",
            [](SchoolServer& s, SyncComputer&) { s.setForcedStatus(500, "panne"); },
            QStringLiteral("Erreur serveur (500)"),
            1 },
        { "reply that is a JSON array",
            [](SchoolServer& s, SyncComputer&) { s.setForcedStatus(200, "[1]"); },
            messageOf(SyncError::invalidResponse()),
            1 },
        { "older server protocol",
            [](SchoolServer& s, SyncComputer&) { s.setProtocol(11); },
            messageOf(SyncError::protocolMismatch()),
            1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and computer, because redirects, forced statuses and
        // changed settings would otherwise carry over into the next case.
        SchoolServer fresh;
        fresh.addKey(key);
        SyncComputer computer(fresh, key);
        c.setup(fresh, computer);
        // Read after the setup, since the two push cases complete a round there. Taken earlier,
        // the date would differ for a reason unrelated to the refusal.
        const auto lastSync = computer.sync->lastSyncDate();
        // The requests of a setup round are already recorded, so only the difference from this
        // count belongs to the measured round.
        const qsizetype before = fresh.requests().size();
        TestSupport::await(computer.sync->syncBothWays());
        EXPECT_EQ(computer.sync->state().phase, SyncService::State::Phase::failure);
        EXPECT_EQ(computer.sync->state().message.toStdString(), c.message.toStdString());
        EXPECT_EQ(computer.sync->lastSyncDate(), lastSync);
        if (c.requestsReached >= 0) {
            EXPECT_EQ(fresh.requests().size() - before, c.requestsReached);
        }
        // A refused round must also release the service, not just report failure.
        EXPECT_FALSE(computer.sync->isSyncing());
    }
}

TEST_F(SyncTransportTest, AnUnapprovedCertificateIsOfferedForApprovalThenAccepted)
{
    SyncComputer computer(server, key);
    // A SyncComputer starts with the server's certificate approved, which is why other tests
    // succeed without approving one. Emptying the list brings back the situation of a first
    // contact.
    computer.settings.setStringList(SyncTransport::approvalsKey(), {});
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::failure);
    // The refusal holds what an approval needs, the host and the SHA-256 fingerprint, so both can
    // be passed back to approve unchanged.
    const auto refused = computer.sync->transport().lastRefused();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(refused->sha256, server.fingerprint());

    computer.sync->transport().approve(refused->host, refused->sha256);
    TestSupport::await(computer.sync->syncBothWays());
    EXPECT_EQ(computer.sync->state().phase, SyncService::State::Phase::success);
    // A round that succeeds leaves no refusal behind, so an old certificate is not offered for
    // approval again.
    EXPECT_FALSE(computer.sync->transport().lastRefused());
}

// Requests share what the network layer set up, but only under the trust they were
// sent with: once the approval or the self-signed setting is withdrawn, the certificate
// the earlier rounds let pass is refused on the next round, and accepted again once
// the trust is back.
TEST_F(SyncTransportTest, ACertificateLetPassIsRefusedOnceItsTrustIsWithdrawn)
{
    // Each withdrawal is paired with the step that undoes it. In the last pair, approving another
    // fingerprint is itself the withdrawal: a host has one approved certificate, and a new
    // approval takes the place of the old.
    const struct
    {
        const char* name;
        std::function<void(SyncComputer&)> withdraw;
        std::function<void(SyncComputer&)> restore;
    } cases[] = {
        { "self-signed certificates no longer allowed",
            [](SyncComputer& c) { c.settings.setBool(SyncTransport::selfSignedKey(), false); },
            [](SyncComputer& c) { c.settings.setBool(SyncTransport::selfSignedKey(), true); } },
        { "the approval removed",
            [](SyncComputer& c) { c.settings.setStringList(SyncTransport::approvalsKey(), {}); },
            [this](
                SyncComputer& c) { c.sync->transport().approve(QStringLiteral("127.0.0.1"), server.fingerprint()); } },
        { "another certificate approved for the host",
            [](SyncComputer& c) { c.sync->transport().approve(QStringLiteral("127.0.0.1"), QByteArray(32, '\x5a')); },
            [this](
                SyncComputer& c) { c.sync->transport().approve(QStringLiteral("127.0.0.1"), server.fingerprint()); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncComputer computer(server, key);
        // Two successful rounds come first, so that the network layer has had the chance to keep
        // and reuse a connection before the trust goes away.
        for (int round = 0; round < 2; ++round) {
            TestSupport::await(computer.sync->syncBothWays());
            ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::success);
        }
        c.withdraw(computer);
        TestSupport::await(computer.sync->syncBothWays());
        EXPECT_EQ(computer.sync->state().phase, SyncService::State::Phase::failure);
        const auto refused = computer.sync->transport().lastRefused();
        ASSERT_TRUE(refused);
        // The refusal names the certificate the server presented, even in the case where a
        // different one is approved for the host.
        EXPECT_EQ(refused->sha256, server.fingerprint());

        c.restore(computer);
        TestSupport::await(computer.sync->syncBothWays());
        EXPECT_EQ(computer.sync->state().phase, SyncService::State::Phase::success);
    }
}

// The batches of a push follow each other on one connection. A batch whose connection
// the server resets once it arrived is not sent again: the round fails with its
// message, the batches before it stay cleared and the rest waits in the outbox.
TEST_F(SyncTransportTest, APushKeepsItsConnectionAndNeverSendsABatchTwice)
{
    // The 250 rows travel in batches of 100, 100 and 50, which makes 3 pushes. When the second is
    // reset, 2 pushes have arrived, the first 100 rows are cleared and 250 - 100 = 150 stay in the
    // outbox.
    const struct
    {
        const char* name;
        bool resetSecond;
        qsizetype pushes;
        qint64 left;
    } cases[] = {
        { "an honest server", false, 3, 0 },
        { "the second batch reset", true, 2, 150 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchoolServer fresh;
        fresh.addKey(key);
        SyncComputer computer(fresh, key);
        // Records this server as the one already joined, in place of a first round. The server's
        // request list is therefore still empty when the measured round starts.
        computer.exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { fresh.syncAddress() });
        // The recursive query counts from 1 to 250: the last step runs for i = 249 and yields 250.
        // The ids b1 to b250 are distinct, so each row is a change of its own.
        computer.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                                     "INSERT INTO buildings (id, code, name, created_at) "
                                     "SELECT 'b' || i, 'B' || i, 'Bâtiment ' || i, '2025-09-01' FROM n"));
        int arrived = 0;
        fresh.setPushArrival([&fresh, &arrived, &c]() {
            // The switch is made when the first batch arrives but takes effect on the second: the
            // first is still answered normally, which is how its 100 rows get cleared.
            if (++arrived == 1 && c.resetSecond) {
                fresh.setAnswer(SchoolServer::Answer::reset);
            }
        });
        TestSupport::await(computer.sync->syncBothWays());
        if (c.resetSecond) {
            EXPECT_EQ(computer.sync->state().phase, SyncService::State::Phase::failure);
            // The message must be that of the closed connection itself. A silent second attempt
            // could end in success or in another error.
            EXPECT_EQ(computer.sync->state().message, syncConnectionText(QNetworkReply::RemoteHostClosedError));
        } else {
            EXPECT_EQ(computer.sync->state().phase, SyncService::State::Phase::success)
                << computer.sync->state().message.toStdString();
        }
        // A client port identifies a connection, so one distinct port over all pushes means one
        // connection. A batch sent again would raise the push count and, over a new connection,
        // this set as well.
        QSet<quint16> connections;
        qsizetype pushes = 0;
        for (const SchoolServer::Request& request : fresh.requests()) {
            // Other endpoints are left out, because the round may call them too and they are not
            // batches.
            if (request.endpoint == QLatin1String("sync.php")) {
                ++pushes;
                connections.insert(request.peerPort);
            }
        }
        EXPECT_EQ(pushes, c.pushes);
        EXPECT_EQ(connections.size(), 1);
        EXPECT_EQ(
            computer.count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'buildings'")), c.left);
    }
}

TEST_F(SyncTransportTest, ANewerServerProtocolHoldsRoundsUntilTheServerSpeaksTwelve)
{
    SyncComputer computer(server, key);
    // The required protocol in the reply, 13, is the number the hold reports below; the 12 beside
    // it is not.
    server.setForcedStatus(426, R"({"required_protocol": 13, "protocol": 12})");
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_TRUE(computer.sync->hold());
    EXPECT_EQ(computer.sync->hold()->kind, SyncHold::Kind::appTooOld);
    EXPECT_EQ(computer.sync->hold()->number, 13);
    EXPECT_TRUE(computer.sync->state().message.startsWith(
        QStringLiteral("Cette version de Quillbrook est trop ancienne pour le serveur.")));

    // Held: the next round does not reach the server.
    const qsizetype sent = server.requests().size();
    // The revision goes up by one for a held round although nothing is sent, so a watcher of this
    // number can tell that a round was attempted.
    const qint64 revision = computer.sync->holdRevision();
    TestSupport::await(computer.sync->syncBothWays());
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_EQ(computer.sync->holdRevision(), revision + 1);

    // Another server address drops the hold at once.
    computer.settings.setString(QStringLiteral("sync.serverURL"), server.syncAddress() + QStringLiteral("?x"));
    // Read without a round in between: changing the setting is enough. The host stays the same, so
    // it is the whole address text that counts, including the query added here.
    EXPECT_FALSE(computer.sync->hold());
    // The protocol remembered for the old address goes with the hold, since it says nothing about
    // the new one.
    EXPECT_FALSE(computer.settings.contains(QStringLiteral("sync.serverProtocol")));
}

TEST_F(SyncTransportTest, TheDeviceKeyTravelsOnlyInItsHeaderAndIsNeverLogged)
{
    // A Qt message handler is a plain function pointer, so the lambda cannot capture; a static
    // list can be used without a capture. It outlives the test, hence the clear before use.
    static QStringList logged;
    logged.clear();
    // Debug messages are switched on for the check, as a key leaked only in a normally silent
    // category would otherwise go unnoticed.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
              // The test server's own request log is the server's business, not this computer's.
              if (!QByteArray(context.category ? context.category : "").startsWith("qt.httpserver")) {
                  logged.append(text);
              }
          });
    {
        // The computer lives in an inner block, so that messages logged while it is destroyed
        // still reach the handler.
        SyncComputer computer(server, key);
        computer.exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025', 1)"));
        computer.exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
            { server.syncAddress() });
        TestSupport::await(computer.sync->syncBothWays());
        // The second round fails on purpose, so that what is logged about errors is examined as
        // well as the messages of a normal round.
        server.setForcedStatus(500, "panne");
        TestSupport::await(computer.sync->syncBothWays());
    }
    // The handler is put back before the checks, because a failing ASSERT leaves the test at once
    // and would keep it installed for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(key)) << line.toStdString();
    }
    // Without a recorded request the loop below would pass without checking anything.
    ASSERT_FALSE(server.requests().isEmpty());
    for (const SchoolServer::Request& request : server.requests()) {
        EXPECT_EQ(request.headers.value("x-api-key"), key.toUtf8());
        EXPECT_FALSE(request.url.toString().contains(key));
        EXPECT_FALSE(request.body.contains(key.toUtf8()));
    }
}

TEST(SyncAddressTest, EndpointsLieBesideSyncPhp)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.dat")));
    // One service is used for all the cases: the address is read from the settings at each call,
    // so changing the setting is enough.
    SyncService service(settings, QueueSource(), std::make_shared<MemorySecretStore>());
    // The last path segment is replaced, whatever its name, and the port is kept. A trailing slash
    // does not count as an empty segment: "/api/" gives "/pull.php", not "/api/pull.php".
    const struct
    {
        QString address;
        QString pull; // empty: not configured
    } cases[] = {
        { QStringLiteral("https://ecole.example:8443/api/sync.php"),
            QStringLiteral("https://ecole.example:8443/api/pull.php") },
        { QStringLiteral("https://ecole.example/api/sync"), QStringLiteral("https://ecole.example/api/pull.php") },
        { QStringLiteral("https://ecole.example/api/"), QStringLiteral("https://ecole.example/pull.php") },
        { QStringLiteral("http://ecole.example/api/sync.php"), QString() },
        { QStringLiteral("ftp://ecole.example/sync.php"), QString() },
        { QString(), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        settings.setString(QStringLiteral("sync.serverURL"), c.address);
        if (c.pull.isEmpty()) {
            // Plain http, another scheme and an empty address are refused alike, with an error
            // rather than an empty URL.
            EXPECT_THROW(service.link().siblingURL(QStringLiteral("pull.php")), SyncError);
        } else {
            EXPECT_EQ(service.link().siblingURL(QStringLiteral("pull.php")).toString(), c.pull);
        }
    }
}

} // namespace
