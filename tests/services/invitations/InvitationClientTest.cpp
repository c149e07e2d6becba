/*
 * Runs the invitation client against a local school server and checks what was sent, what was
 * decoded and which message each failure carries. One test walks through a whole invitation, from
 * preview to revocation, with the server answering normally; the others mostly force replies or
 * break the connection. Forced settings on the server stay in place until changed, so a test that
 * goes on to another situation must reset them first. The last two tests cover the link with this
 * computer's settings: when a protocol refusal is recorded, and which stored address is accepted.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include "platform/SettingsKeys.h"
#include "services/invitations/InvitationClient.h"
#include "services/sync/SyncError.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"

namespace {

// Holds one server and one computer whose key belongs to teacher t-1, so the client can be tried
// with a known key or with none.
class InvitationClientTest : public ::testing::Test
{
protected:
    InvitationClientTest()
    {
        server.setTeacherName(QStringLiteral("t-1"), QStringLiteral("Camille"), QStringLiteral("Martin"));
        server.addKey(QStringLiteral("cle-a"), SchoolServer::Caller(QStringLiteral("t-1"), false));
    }

    QUrl root() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.port())); }
    // Returns a temporary, which lives to the end of the full expression. Keep the await in that
    // same expression, so that the client still exists while its task runs.
    InvitationClient client() { return InvitationClient(root(), *computer.sync, computer.settings); }

    // The message of the failure of `task`, and whether it failed at all.
    template <typename T> std::pair<bool, QString> failure(QCoro::Task<T>&& task)
    {
        // The value of a task that succeeds is dropped and its message is empty, so comparing the
        // message with an expected, non-empty text also fails when no error occurred.
        try {
            TestSupport::await(std::move(task));
        } catch (const std::exception& error) {
            return { true, AppError::messageOf(error) };
        }
        return { false, {} };
    }

    // Declared before the computer, whose initializer takes the server: members are built in this
    // order and destroyed in reverse.
    SchoolServer server;
    SyncComputer computer { server, QStringLiteral("cle-a") };
};

// Each step uses what the one before returned: the code leads to a new key, and that key creates
// an invitation, lists the devices and revokes the older one.
TEST_F(InvitationClientTest, PreviewAcceptCreateListAndRevokeAgainstTheServer)
{
    const QString code = server.addInvitation(QStringLiteral("t-1"));
    const InvitationPreview preview = TestSupport::await(client().preview(code));
    EXPECT_EQ(preview.schoolName, QStringLiteral("Haute École d'essai"));
    EXPECT_EQ(preview.teacherId, QStringLiteral("t-1"));
    EXPECT_EQ(preview.teacherLastName, QStringLiteral("Martin"));
    EXPECT_EQ(server.requests().last().url.query(), QStringLiteral("code=") + code);
    // Previewing must work before a computer has any key, so none is sent, although this computer
    // was built with one.
    EXPECT_FALSE(server.requests().last().headers.contains("x-api-key"));

    const InvitationAcceptance accepted = TestSupport::await(client().accept(code, QStringLiteral("Portable")));
    EXPECT_EQ(accepted.teacher.firstName, QStringLiteral("Camille"));
    ASSERT_FALSE(accepted.apiKey.isEmpty());
    // Copied, because the server's last request changes with the next call.
    const SchoolServer::Request sent = server.requests().last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(sent.body).object();
    EXPECT_EQ(body.value(QLatin1String("code")).toString(), code);
    EXPECT_EQ(body.value(QLatin1String("device_name")).toString(), QStringLiteral("Portable"));
    // The protocol number goes with the acceptance, so the server can refuse a computer that is
    // too old. The refusals tested further down ask for 13, one more.
    EXPECT_EQ(body.value(QLatin1String("protocol")).toInt(), 12);

    const CreatedInvitation made = TestSupport::await(client().createForMe(accepted.apiKey));
    EXPECT_EQ(made.link, server.invitationLink(made.code));
    EXPECT_EQ(server.requests().last().url.query(), QStringLiteral("action=create"));
    // The key is the one passed to the call, not the one the computer was built with: at this
    // stage of joining, the new key may not be stored yet.
    EXPECT_EQ(server.requests().last().headers.value("x-api-key"), accepted.apiKey.toUtf8());

    const QList<AccountDevice> devices = TestSupport::await(client().devices(accepted.apiKey));
    ASSERT_EQ(devices.size(), 2); // the first computer's key and the new one
    // Which device counts as this computer follows the key used for the request, so the entry of
    // the fixture's original key is not marked.
    EXPECT_FALSE(devices.at(0).isThisComputer);
    EXPECT_TRUE(devices.at(1).isThisComputer);
    EXPECT_EQ(devices.at(1).deviceName, QStringLiteral("Portable"));
    EXPECT_FALSE(devices.at(1).lastUsedAt.has_value());
    EXPECT_FALSE(server.requests().last().headers.contains("content-type"));

    // Position 0 holds the key registered by the fixture, which is why cle-a is the one refused
    // below.
    TestSupport::await(client().revoke(devices.at(0).id, accepted.apiKey));
    EXPECT_EQ(TestSupport::await(client().devices(accepted.apiKey)).size(), 1);
    // The revoked key is refused from now on, like any unknown key.
    EXPECT_EQ(failure(client().devices(QStringLiteral("cle-a"))).second, SyncError::accessRevoked().message());
}

// One forced reply with the message and error case it must produce.
struct StatusCase
{
    const char* name;
    int status;
    QByteArray body;
    QString message;
    std::optional<InvitationClientError::Case> which; // none: a SyncError
};

// Pins the order in which a reply is judged. A status of 200 still needs a complete document with
// the right types, and other 2xx statuses count as server errors.
TEST_F(InvitationClientTest, EveryStatusAndAnswerHasItsFrenchMessage)
{
    const QString unexpected = InvitationClient::unexpectedMessage();
    const QString legacy
        = QStringLiteral("Cette clé est une ancienne clé : seul l'administrateur peut utiliser les invitations.");
    using C = InvitationClientError::Case;
    // The legacy reason wins over both status and error text: 403 and 500 give the same message.
    // Otherwise the server's own words are shown for 403, 410 and 429 if they are a non-empty
    // string, while a 400 with a reason gets the general message with its number. A 401 becomes a
    // SyncError instead.
    const QList<StatusCase> cases {
        { "200 without expires_at",
            200,
            R"({"school_name":"E","teacher":{"id":"t","first_name":"A","last_name":"B"}})",
            unexpected,
            C::network },
        { "200 teacher without last_name",
            200,
            R"({"school_name":"E","teacher":{"id":"t","first_name":"A"},"expires_at":"2026-12-14"})",
            unexpected,
            C::network },
        { "200 with a number for a text",
            200,
            R"({"school_name":3,"teacher":{"id":"t","first_name":"A","last_name":"B"},"expires_at":"x"})",
            unexpected,
            C::network },
        { "200 malformed JSON", 200, R"({"school_name":)", unexpected, C::network },
        { "201", 201, "{}", QStringLiteral("Erreur du serveur (201) — réessayez plus tard."), C::network },
        { "204", 204, "", QStringLiteral("Erreur du serveur (204) — réessayez plus tard."), C::network },
        { "403 with a reason",
            403,
            R"({"error":"Invitation révoquée."})",
            QStringLiteral("Invitation révoquée."),
            C::refused },
        { "410 with a reason", 410, R"({"error":"Déjà utilisée."})", QStringLiteral("Déjà utilisée."), C::refused },
        { "429 with a reason", 429, R"({"error":"Trop d'essais."})", QStringLiteral("Trop d'essais."), C::refused },
        { "403 legacy", 403, R"({"error":"x","reason":"legacy"})", legacy, C::legacyKey },
        { "500 legacy", 500, R"({"reason":"legacy"})", legacy, C::legacyKey },
        { "404 empty error",
            404,
            R"({"error":""})",
            QStringLiteral("Erreur du serveur (404) — réessayez plus tard."),
            C::network },
        { "404 without body", 404, "", QStringLiteral("Erreur du serveur (404) — réessayez plus tard."), C::network },
        { "404 not JSON",
            404,
            "<html>absent</html>",
            QStringLiteral("Erreur du serveur (404) — réessayez plus tard."),
            C::network },
        { "404 error of another type",
            404,
            R"({"error":5})",
            QStringLiteral("Erreur du serveur (404) — réessayez plus tard."),
            C::network },
        { "400 with a reason",
            400,
            R"({"error":"Mauvaise demande"})",
            QStringLiteral("Erreur du serveur (400) — réessayez plus tard."),
            C::network },
        { "401", 401, R"({"error":"clé inconnue"})", SyncError::accessRevoked().message(), std::nullopt },
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the reply forced in the previous round, so no reset is needed between cases.
        // The code sent below does not matter, since the answer is fixed.
        server.setForcedStatus(c.status, c.body);
        try {
            TestSupport::await(client().preview(QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ012345")));
            // Reached only when preview returns normally; without it a case that raised no error
            // would pass unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const InvitationClientError& error) {
            EXPECT_EQ(error.message(), c.message);
            // Wrapped in an optional so that a case expecting a SyncError, whose field is empty,
            // compares unequal and fails here. The other handler makes the opposite check.
            EXPECT_EQ(std::optional<C>(error.which()), c.which);
        } catch (const SyncError& error) {
            EXPECT_EQ(error.message(), c.message);
            EXPECT_FALSE(c.which.has_value());
        }
    }
}

// Separates three kinds of trouble by message: an answer that is not the expected document, a
// server that could not be reached or did not finish, and a refused certificate.
TEST_F(InvitationClientTest, ReplyThatIsNotTheExpectedDocumentOrNeverComesIsSaidAsSuch)
{
    const QString code = server.addInvitation(QStringLiteral("t-1"));
    // A portal's page instead of the script's answer.
    server.setContentType("text/html");
    server.setForcedStatus(200, "<html><body>Connectez-vous au réseau</body></html>");
    // The transfer itself succeeded with status 200, so this is an unexpected answer and not an
    // unreachable server.
    EXPECT_EQ(failure(client().preview(code)).second, InvitationClient::unexpectedMessage());
    // Goes back to the server's own answers; otherwise the next parts would still receive the
    // page.
    server.setForcedStatus(0);
    server.setContentType("application/json");

    // A body cut short: the transfer failed.
    server.setTruncated(true);
    EXPECT_EQ(failure(client().preview(code)).second, InvitationClient::unreachableMessage());
    server.setTruncated(false);

    // A server that keeps the reply coming past the deadline.
    computer.sync->transport().setDeadlineFloor(300);
    server.setAnswer(SchoolServer::Answer::trickle, 200);
    EXPECT_EQ(failure(client().preview(code)).second, InvitationClient::unreachableMessage());
    // The slow answer and the lowered deadline are both undone, so that they cannot be what makes
    // the next attempts fail.
    server.setAnswer(SchoolServer::Answer::normal);
    computer.sync->transport().setDeadlineFloor(0);

    // Nobody listening.
    QTcpServer closed;
    // Listening without a port number lets the system pick a free one. The port has to be read
    // before close(), after which serverPort() returns 0.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nowhere(QStringLiteral("https://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    EXPECT_EQ(failure(InvitationClient(nowhere, *computer.sync, computer.settings).preview(code)).second,
        InvitationClient::unreachableMessage());

    // A certificate that was never approved for this host: said so, with where to
    // approve it; the synchronisation pane then offers the refused certificate.
    SyncComputer stranger(server, QStringLiteral("cle-a"));
    // Approves 32 filler bytes for the host, so an approval exists but does not match the
    // certificate presented. A second computer is used so that the fixture's own approval is left
    // alone.
    stranger.sync->transport().approve(QStringLiteral("127.0.0.1"), QByteArray(32, 'x'));
    EXPECT_EQ(failure(InvitationClient(root(), *stranger.sync, stranger.settings).preview(code)).second,
        InvitationClient::certificateMessage());
    // Stops the test if nothing was recorded, since the next line dereferences it.
    ASSERT_TRUE(stranger.sync->transport().lastRefused());
    EXPECT_EQ(stranger.sync->transport().lastRefused()->host, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(InvitationClient::certificateMessage().contains(QStringLiteral("Préférences › Synchronisation")));
}

// A status of 200 is not enough for success: the content has to confirm what was asked.
TEST_F(InvitationClientTest, RevocationThatTheServerDoesNotConfirmFails)
{
    server.setForcedStatus(200, R"({"revoked":false})");
    EXPECT_EQ(failure(client().revoke(QStringLiteral("dev-1"), QStringLiteral("cle-a"))).second,
        InvitationClient::unexpectedMessage());
    // The entry is incomplete, and the call fails instead of leaving it out or returning a shorter
    // list.
    server.setForcedStatus(200, R"({"devices":[{"id":"d","device_name":"n","created_at":"2026-01-02"}]})");
    EXPECT_EQ(failure(client().devices(QStringLiteral("cle-a"))).second, InvitationClient::unexpectedMessage());
}

// A refusal for a newer protocol holds this computer's rounds only when it comes from
// the server this computer uses, or when it uses none yet.
TEST_F(InvitationClientTest, ProtocolRefusalIsRecordedOnlyForThisComputersServer)
{
    // Both messages are built from the same types the application uses, so the test follows a
    // change of wording. The hold names 13, the number sent in the replies.
    const QString held = SyncHold { SyncHold::Kind::appTooOld, 13 }.message();
    const QString mismatch = SyncError::protocolMismatch().message();
    struct Case
    {
        const char* name;
        QString configured;
        QByteArray body;
        QString message;
        bool recorded;
    };
    // The second case differs from the stored address by upper case, a trailing slash and a space,
    // and gives the number under the other key, protocol; it must still count as the same server.
    // The other school's refusal shows the same message without being recorded, and a refusal
    // without a number records nothing even from the configured server.
    const QList<Case> cases {
        { "the configured server", server.syncAddress(), R"({"required_protocol":13})", held, true },
        { "the configured server, other spelling",
            server.syncAddress().toUpper() + QStringLiteral("/ "),
            R"({"protocol":13})",
            held,
            true },
        { "no server configured", QString(), R"({"required_protocol":13})", held, true },
        { "another school's server",
            QStringLiteral("https://ecole.example/api/sync.php"),
            R"({"required_protocol":13})",
            held,
            false },
        { "no protocol number", server.syncAddress(), "{}", mismatch, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entries are cleared because the recorded cases leave them behind: the last two
        // cases expect no record and would otherwise find that of an earlier round.
        computer.settings.remove(QStringLiteral("sync.serverProtocol"));
        computer.settings.remove(QStringLiteral("sync.serverProtocolURL"));
        computer.settings.setString(SettingsKeys::syncServerURL, c.configured);
        server.setForcedStatus(426, c.body);
        EXPECT_EQ(failure(client().accept(QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ012345"), QStringLiteral("P"))).second,
            c.message);
        EXPECT_EQ(computer.settings.intValue(QStringLiteral("sync.serverProtocol")).has_value(), c.recorded);
        // The hold must appear and disappear with the stored number, since a hold stops this
        // computer's rounds and another school's server must not be able to cause one.
        EXPECT_EQ(computer.sync->hold().has_value(), c.recorded);
    }
}

// The stored address must use https and point to the sync script; anything else is treated as no
// server configured at all.
TEST_F(InvitationClientTest, CurrentServerMustBeAnHttpsSyncAddress)
{
    const QString notConfigured = SyncError::notConfigured().message();
    // In turn: the right script without https, https with another script, and no address.
    for (const QString& stored : { QStringLiteral("http://127.0.0.1/api/sync.php"),
             QStringLiteral("https://ecole.example/api/pull.php"),
             QString() }) {
        SCOPED_TRACE(stored.toStdString());
        computer.settings.setString(SettingsKeys::syncServerURL, stored);
        try {
            // Not awaited, because the address is checked at once and the exception comes from the
            // call itself, before any request.
            InvitationClient::forCurrentServer(*computer.sync, computer.settings);
            ADD_FAILURE() << "accepted";
        } catch (const SyncError& error) {
            EXPECT_EQ(error.message(), notConfigured);
        }
    }
    computer.settings.setString(SettingsKeys::syncServerURL, server.syncAddress());
    // The base is the server's root and not the stored script address, since invitation requests
    // go to another script.
    EXPECT_EQ(InvitationClient::forCurrentServer(*computer.sync, computer.settings).base(), root());
}

} // namespace
