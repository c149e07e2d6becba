/*
 * Holds the connection to the synchronisation server: its address, its device key, and the sending
 * and checking of requests. The key lives in a secret store and is read when needed, while
 * m_hasDeviceKey remembers only that one exists, so that mode() can answer without waiting.
 * loadDeviceKey() or moveLegacyKey() therefore has to finish before mode() reflects the store. A
 * request takes its address from syncURL() or siblingURL() and its key from requestKey(), goes out
 * through send(), and a JSON answer then passes through protocolTwoJSON(), which checks the
 * protocol number.
 */
#include "services/sync/SyncServerLink.h"

#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>

#include "platform/SettingsKeys.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncProtocolHold.h"
#include "services/sync/SyncTransport.h"
#include "services/sync/SyncValues.h"

namespace {

const QString enabledKey = QStringLiteral("sync.enabled");
const QString serverURLKey = SettingsKeys::syncServerURL;
const QString legacyKeySetting = QStringLiteral("sync.apiKey");

} // namespace

// The transport is a child of this object, and Qt deletes it along with its parent.
SyncServerLink::SyncServerLink(
    Settings& settings, std::shared_ptr<SecretStore> secrets, SyncProtocolHold& protocol, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_secrets(std::move(secrets))
    , m_protocol(protocol)
    , m_transport(new SyncTransport(settings, this))
{
}

QString SyncServerLink::keyService()
{
    return QStringLiteral("org.quillbrook.Quillbrook");
}

QString SyncServerLink::keyAccount()
{
    return QStringLiteral("sync.apiKey");
}

// All three conditions are needed: a stored key, the switch turned on and an address that is not
// blank. The form of the address is checked only by syncURL().
SyncMode SyncServerLink::mode() const
{
    // The key itself is not kept in memory: only whether the store holds a non-blank one.
    if (m_hasDeviceKey && m_settings.boolValue(enabledKey, false)
        && !m_settings.stringValue(serverURLKey, QString()).trimmed().isEmpty()) {
        return SyncMode::Synchronised;
    }
    return SyncMode::Offline;
}

// Exceptions end here as the status failed, so callers test the status alone. No member is used
// after the wait, during which this object may be destroyed.
QCoro::Task<SyncServerLink::KeyRead> SyncServerLink::readKey()
{
    KeyRead out;
    std::shared_ptr<SecretStore> secrets = m_secrets; // kept alive across the wait
    try {
        const SecretStore::ReadResult result = co_await secrets->read(keyService(), keyAccount());
        out.status = result.status;
        if (result.ok()) {
            out.key = QString::fromUtf8(result.data).trimmed();
        }
    } catch (...) {
        out.status = SecretStore::Status::failed;
    }
    co_return out;
}

QCoro::Task<> SyncServerLink::loadDeviceKey()
{
    // The object can be destroyed while the store answers; the pointer then becomes null and the
    // flag must not be written.
    QPointer<SyncServerLink> self(this);
    const KeyRead read = co_await readKey();
    if (!self) {
        co_return;
    }
    m_hasDeviceKey = read.status == SecretStore::Status::ok && !read.key.isEmpty();
}

QCoro::Task<QString> SyncServerLink::readDeviceKey()
{
    const KeyRead read = co_await readKey();
    // An absent key and a failed read both give an empty text; a caller that must tell them apart
    // needs readKey().
    co_return read.status == SecretStore::Status::ok ? read.key : QString();
}

// A blank key means removal, and finding nothing to remove counts as success.
QCoro::Task<bool> SyncServerLink::storeDeviceKey(QString key)
{
    QPointer<SyncServerLink> self(this);
    std::shared_ptr<SecretStore> secrets = m_secrets;
    const QString trimmed = key.trimmed();
    bool ok = false;
    try {
        if (trimmed.isEmpty()) {
            const auto result = co_await secrets->remove(keyService(), keyAccount());
            ok = result.ok() || result.status == SecretStore::Status::notFound;
        } else {
            ok = (co_await secrets->write(keyService(), keyAccount(), trimmed.toUtf8())).ok();
        }
    } catch (...) {
        ok = false;
    }
    // After a failure the flag keeps its former value. The result is still returned when the
    // object is gone.
    if (self && ok) {
        m_hasDeviceKey = !trimmed.isEmpty();
    }
    co_return ok;
}

QCoro::Task<QString> SyncServerLink::moveLegacyKey()
{
    QPointer<SyncServerLink> self(this);
    // A key left in the settings moves into the secret store; it is never used
    // from the settings for a request.
    const QString legacy = m_settings.stringValue(legacyKeySetting, QString());
    KeyRead stored = co_await readKey();
    if (!self) {
        co_return QString();
    }
    if (!legacy.isEmpty()) {
        bool inStore = stored.status == SecretStore::Status::ok && !stored.key.isEmpty();
        // A failed read does not tell whether the store already holds a key, so nothing is written
        // over it and the legacy text stays for a later attempt.
        if (!inStore && stored.status != SecretStore::Status::failed) {
            bool written = false;
            std::shared_ptr<SecretStore> secrets = m_secrets;
            try {
                written = (co_await secrets->write(keyService(), keyAccount(), legacy.toUtf8())).ok();
            } catch (...) {
                written = false;
            }
            if (!self) {
                co_return QString();
            }
            if (written) {
                // Read back before the legacy text is deleted, so that the only copy is not
                // dropped on the word of the write alone.
                stored = co_await readKey();
                if (!self) {
                    co_return QString();
                }
                inStore = stored.status == SecretStore::Status::ok && !stored.key.isEmpty();
            }
        }
        // Also reached when the store had a key from the start: that key wins and the legacy text
        // is discarded.
        if (inStore) {
            m_settings.remove(legacyKeySetting);
        }
    }
    m_hasDeviceKey = stored.status == SecretStore::Status::ok && !stored.key.isEmpty();

    // The key that decides the switch: the stored one, else a legacy text that could
    // not be moved yet (it only decides; mode() still needs the stored key).
    co_return m_hasDeviceKey ? stored.key : m_settings.stringValue(legacyKeySetting, QString()).trimmed();
}

QUrl SyncServerLink::syncURL() const
{
    const QString text = m_settings.stringValue(serverURLKey, QString());
    const QUrl url(text, QUrl::StrictMode);
    // Only https: the device key never travels in clear text.
    if (text.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        throw SyncError::notConfigured();
    }
    return url;
}

QUrl SyncServerLink::siblingURL(const QString& endpoint) const
{
    const QUrl base = syncURL();
    const QString text = base.toString();
    QUrl out;
    // The 8 characters of "sync.php" are replaced by the endpoint: "/api/sync.php" with "x.php"
    // gives "/api/x.php".
    if (text.endsWith(QLatin1String("sync.php"))) {
        out = QUrl(text.left(text.size() - 8) + endpoint, QUrl::StrictMode);
    } else {
        // For other addresses the last path component is replaced: "/api/v1" gives "/api/x.php",
        // and "/api/" gives "/x.php". An address with a query after "sync.php" also comes here and
        // keeps its query.
        out = base;
        QString path = base.path();
        if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
            path.chop(1); // "/api/" has "api" as its last component
        }
        const int slash = int(path.lastIndexOf(QLatin1Char('/')));
        path = (slash >= 0 ? path.left(slash + 1) : QStringLiteral("/")) + endpoint;
        out.setPath(path);
    }
    // The endpoint has been joined to the address by now, so the result is checked again before a
    // key is sent to it.
    if (!out.isValid() || out.scheme() != QLatin1String("https")) {
        throw SyncError::notConfigured();
    }
    return out;
}

QCoro::Task<QString> SyncServerLink::requestKey()
{
    // A key set for the round spares a read of the store for each request; without one the store
    // is asked, and a missing or unreadable key stops the request.
    if (m_roundKey.isEmpty()) {
        const KeyRead read = co_await readKey();
        if (read.status != SecretStore::Status::ok || read.key.isEmpty()) {
            throw SyncError::notConfigured();
        }
        co_return read.key;
    }
    co_return QString(m_roundKey);
}

QCoro::Task<QByteArray> SyncServerLink::send(QNetworkRequest request, QByteArray method, QByteArray body, QFile* into)
{
    const SyncTransport::Reply reply = co_await m_transport->send(std::move(request), method, body, into);
    switch (reply.status) {
    // The server's protocol number is stored before the error is raised. The case has no break and
    // relies on throwProtocolError() not returning, or the next label would report a revoked
    // access.
    case 426:
        if (const auto protocol = SyncProtocolHold::serverProtocol(reply.body)) {
            m_protocol.storeServerProtocol(*protocol);
        }
        m_protocol.throwProtocolError();
    case 401:
        throw SyncError::accessRevoked();
    case 503:
        throw SyncError::serverBusy();
    case 200:
        co_return reply.body;
    default: {
        // An error is known only after decoding. A body that is not valid UTF-8 is dropped, and
        // the status alone describes the failure.
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(reply.body);
        if (decoder.hasError()) {
            text.clear();
        }
        throw SyncError::serverError(reply.status, text);
    }
    }
}

// Unreadable JSON and readable JSON that is not an object raise different errors. The object is
// returned only once its protocol number has been accepted.
QJsonObject SyncServerLink::protocolTwoJSON(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw AppError(QStringLiteral("La réponse du serveur n'est pas un document JSON lisible."));
    }
    if (!doc.isObject()) {
        throw SyncError::invalidResponse();
    }
    const QJsonObject object = doc.object();
    acceptProtocol(object);
    return object;
}

// A matching number lifts an earlier hold, with the stored keys cleared before the state is
// recomputed. Another number is stored for the hold; a missing one leaves nothing to store, and
// both end in the error.
void SyncServerLink::acceptProtocol(const QJsonObject& object)
{
    const auto protocol = SyncValues::integral(object.value(QLatin1String("protocol")));
    if (protocol && *protocol == SyncProtocolHold::protocolVersion) {
        m_protocol.clearProtocolKeys();
        m_protocol.recompute();
        return;
    }
    if (protocol) {
        m_protocol.storeServerProtocol(*protocol);
    }
    m_protocol.throwProtocolError();
}

QNetworkRequest SyncServerLink::makeRequest(const QUrl& url, const QString& key, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Api-Key", key.toUtf8());
    // Qt applies this limit to a stretch without any data passing, so a slow transfer that keeps
    // moving can last longer.
    request.setTransferTimeout(timeoutMs);
    return request;
}
