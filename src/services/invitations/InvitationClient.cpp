/*
 * Runs the invitation and device requests against one server root and turns each outcome into a
 * value or a thrown error. Each operation builds its request with request(), sends it through
 * perform() and gives the body to the matching InvitationAnswers reader; a body that the reader
 * refuses becomes the unexpected-answer error. perform() alone sorts transport failures, short
 * bodies and HTTP statuses, so the operations only see bodies of status 200. The sync service is
 * held weakly and checked again after the wait, while the settings are a plain pointer and must
 * outlive every running call.
 */
#include "services/invitations/InvitationClient.h"

#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include "models/common/TextRules.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/invitations/InvitationRules.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncProtocolHold.h"
#include "services/sync/SyncService.h"
#include "services/sync/SyncTransport.h"

namespace {

QByteArray clientJsonBody(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

InvitationClientError InvitationClientError::legacyKey()
{
    return { Case::legacyKey,
        QStringLiteral("Cette clé est une ancienne clé : seul l'administrateur peut utiliser les invitations.") };
}

// The base is taken as given: the https test is made in forCurrentServer, not here.
InvitationClient::InvitationClient(QUrl base, SyncService& sync, Settings& settings)
    : m_base(std::move(base))
    , m_sync(&sync)
    , m_settings(&settings)
{
}

InvitationClient InvitationClient::forCurrentServer(SyncService& sync, Settings& settings)
{
    const std::optional<QUrl> root
        = InvitationRules::base(settings.stringValue(SettingsKeys::syncServerURL, QString()));
    // Only https: the listing, creation and revocation carry this computer's key.
    if (!root || root->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        throw SyncError::notConfigured();
    }
    return InvitationClient(*root, sync, settings);
}

QString InvitationClient::deviceName()
{
    // A blank host name falls back to a fixed word, so the name sent is never empty.
    const QString name = QHostInfo::localHostName().trimmed();
    return name.isEmpty() ? QStringLiteral("Ordinateur") : name;
}

QString InvitationClient::unreachableMessage()
{
    return QStringLiteral("Serveur injoignable — vérifiez l'adresse et la connexion.");
}

QString InvitationClient::certificateMessage()
{
    return QStringLiteral("Le certificat du serveur n'est pas reconnu par cet ordinateur. Après avoir vérifié son "
                          "empreinte auprès de votre administrateur, approuvez-le dans Préférences › "
                          "Synchronisation (« Accepter les certificats auto-signés », puis « Approuver ce "
                          "certificat »), puis réessayez.");
}

QString InvitationClient::unexpectedMessage()
{
    return QStringLiteral("Réponse inattendue du serveur — vérifiez l'adresse et réessayez.");
}

// The value is percent-encoded before it joins the query, so a delimiter inside it cannot start
// another parameter: "A&B" under "code" gives "code=A%26B". The parameter name is not encoded and
// must already be fit for a URL. With no name, the value is ignored.
QNetworkRequest InvitationClient::request(const QString& file, const QString& query, const QString& value) const
{
    QUrl url = InvitationRules::endpoint(file, m_base);
    if (!query.isEmpty()) {
        url.setQuery(query + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
    }
    return QNetworkRequest(url);
}

// The parameters are taken by value because a coroutine outlives the caller's expression;
// references could dangle once it is suspended.
QCoro::Task<QByteArray> InvitationClient::perform(QNetworkRequest request, QByteArray method, QByteArray body)
{
    if (!m_sync) {
        throw InvitationClientError::network(unreachableMessage());
    }
    request.setTransferTimeout(timeoutMs);
    // These copies are made before the wait, and the code after it uses them instead of the
    // members, so it does not depend on the client object still existing.
    QPointer<SyncService> sync = m_sync;
    Settings* settings = m_settings;
    const QUrl base = m_base;
    // Read now, because the request is moved away by the send and its host is needed to judge a
    // certificate failure.
    const QString host = request.url().host();
    SyncTransport::Reply reply;
    try {
        reply = co_await sync->transport().send(std::move(request), method, body);
    } catch (const SyncConnectionError& error) {
        // The server answered, with a certificate this computer does not recognise.
        const bool refused = sync && error.code() == QNetworkReply::SslHandshakeFailedError
            && sync->transport().lastRefused() && sync->transport().lastRefused()->host == host;
        // The advice to approve a certificate is given only if the handshake failed and the last
        // refused certificate belongs to this request's host. A refusal left by another host gives
        // the plain unreachable message.
        throw InvitationClientError::network(refused ? certificateMessage() : unreachableMessage());
    } catch (const std::exception&) {
        throw InvitationClientError::network(unreachableMessage());
    }
    // A body cut short of the length the server announced did not arrive.
    bool announced = false;
    // A missing or non-numeric length leaves the flag false and skips the check. With 500 bytes
    // announced, 320 received is a failure; a body longer than announced passes. This comes before
    // the status is looked at, so a cut body is never interpreted.
    const qint64 length = reply.header("Content-Length").trimmed().toLongLong(&announced);
    if (announced && reply.body.size() < length) {
        throw InvitationClientError::network(unreachableMessage());
    }
    // Exactly 200 counts as success; another 2xx status goes on to the error cases below.
    if (reply.status == 200) {
        co_return reply.body;
    }
    if (reply.status == 401) {
        throw SyncError::accessRevoked();
    }
    if (reply.status == 426) {
        // The service may have been destroyed during the wait, and the hold is reached through it,
        // so only the general mismatch can be thrown.
        if (!sync) {
            throw SyncError::protocolMismatch();
        }
        SyncProtocolHold& hold = sync->protocolHold();
        const std::optional<qint64> protocol = SyncProtocolHold::serverProtocol(reply.body);
        // The number is recorded for this computer's own server only: another school's
        // newer server must not hold this computer's rounds.
        const QString configured = settings->stringValue(SettingsKeys::syncServerURL, QString());
        // The base is a server root, so its sync script's address is built to have something
        // comparable with the configured one.
        const QString invitationSync = InvitationRules::endpoint(QStringLiteral("sync.php"), base).toString();
        // With no address stored, the server being asked counts as this computer's own, as when a
        // first invitation is used.
        const bool ours = TextRules::trimHorizontal(configured).isEmpty()
            || InvitationRules::canonical(configured) == InvitationRules::canonical(invitationSync);
        if (ours) {
            // The number must be stored before the next call, since a throw there leaves this
            // function.
            if (protocol) {
                hold.storeServerProtocol(*protocol);
            }
            hold.throwProtocolError();
        }
        // For another server the error concerns this call alone and the hold is left untouched.
        // Only a number above this application's own blames its age; a missing, equal or lower one
        // gives the general mismatch.
        if (protocol && *protocol > SyncProtocolHold::protocolVersion) {
            throw SyncError::held(SyncHold { SyncHold::Kind::appTooOld, *protocol }.message());
        }
        throw SyncError::protocolMismatch();
    }
    const std::optional<InvitationAnswers::Refusal> refusal = InvitationAnswers::refusal(reply.body);
    // Tested before the status, so this reason wins under whichever status reaches this point. A
    // refusal without a reason does not match.
    if (refusal && refusal->reason == QStringLiteral("legacy")) {
        throw InvitationClientError::legacyKey();
    }
    const int status = reply.status;
    // The server's own text is shown for these four statuses only. A 500 with an "error" text, or
    // a 404 with an empty one, falls through to the general message with its number.
    if ((status == 403 || status == 404 || status == 410 || status == 429) && refusal && refusal->error
        && !refusal->error->isEmpty()) {
        throw InvitationClientError::refused(*refusal->error);
    }
    throw InvitationClientError::network(
        QStringLiteral("Erreur du serveur (%1) — réessayez plus tard.").arg(QString::number(status)));
}

QCoro::Task<InvitationPreview> InvitationClient::preview(QString code)
{
    // No key is attached: the code in the query is all that identifies the invitation.
    const QByteArray body
        = co_await perform(request(QStringLiteral("invite.php"), QStringLiteral("code"), code), "GET", {});
    const auto answer = InvitationAnswers::preview(body);
    if (!answer) {
        throw InvitationClientError::network(unexpectedMessage());
    }
    co_return *answer;
}

QCoro::Task<InvitationAcceptance> InvitationClient::accept(QString code, QString deviceName)
{
    QNetworkRequest post = request(QStringLiteral("invite.php"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The code travels in the body here, not in the address, and no key is sent, since the answer
    // is what brings one.
    const QByteArray payload = clientJsonBody({ { QStringLiteral("code"), code },
        { QStringLiteral("device_name"), deviceName },
        { QStringLiteral("protocol"), SyncProtocolHold::protocolVersion } });
    const QByteArray body = co_await perform(post, "POST", payload);
    const auto answer = InvitationAnswers::acceptance(body);
    if (!answer) {
        throw InvitationClientError::network(unexpectedMessage());
    }
    co_return *answer;
}

// The caller supplies the key; it is not read from the settings. The action is in the query, and
// the body is an empty JSON object.
QCoro::Task<CreatedInvitation> InvitationClient::createForMe(QString apiKey)
{
    QNetworkRequest post = request(QStringLiteral("invite.php"), QStringLiteral("action"), QStringLiteral("create"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    post.setRawHeader("X-API-Key", apiKey.toUtf8());
    const QByteArray body = co_await perform(post, "POST", clientJsonBody({}));
    const auto answer = InvitationAnswers::created(body);
    if (!answer) {
        throw InvitationClientError::network(unexpectedMessage());
    }
    co_return *answer;
}

QCoro::Task<QList<AccountDevice>> InvitationClient::devices(QString apiKey)
{
    QNetworkRequest get = request(QStringLiteral("devices.php"));
    get.setRawHeader("X-API-Key", apiKey.toUtf8());
    const QByteArray body = co_await perform(get, "GET", {});
    const auto answer = InvitationAnswers::devices(body);
    if (!answer) {
        throw InvitationClientError::network(unexpectedMessage());
    }
    co_return *answer;
}

QCoro::Task<> InvitationClient::revoke(QString deviceId, QString apiKey)
{
    QNetworkRequest post = request(QStringLiteral("devices.php"));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    post.setRawHeader("X-API-Key", apiKey.toUtf8());
    const QByteArray body = co_await perform(post, "POST", clientJsonBody({ { QStringLiteral("revoke"), deviceId } }));
    const auto answer = InvitationAnswers::revoked(body);
    // Both levels are tested: an unreadable answer and a readable false each throw, so a normal
    // return means that the server confirmed the revocation.
    if (!answer || !*answer) {
        throw InvitationClientError::network(unexpectedMessage());
    }
}
