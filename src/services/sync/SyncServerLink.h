#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

#include "platform/Settings.h"
#include "platform/secrets/SecretStore.h"

class QFile;
class SyncProtocolHold;
class SyncTransport;

enum class SyncMode {
    Offline, // the computer works alone
    Synchronised, // switched on, with a server address and a device key
};

// How this computer reaches the school server: the address of the settings, the
// device key of the secret store, the transport with its certificate approvals, and the
// requests of a round with their protocol checks.
class SyncServerLink : public QObject
{
    Q_OBJECT

public:
    SyncServerLink(Settings& settings,
        std::shared_ptr<SecretStore> secrets,
        SyncProtocolHold& protocol,
        QObject* parent = nullptr);

    // The secret-store item of the device's key; the key is never kept in the settings.
    static QString keyService(); // "org.quillbrook.Quillbrook"
    static QString keyAccount(); // "sync.apiKey"

    // From "sync.enabled", "sync.serverURL" and whether the secret store holds a
    // device key (as last read by loadDeviceKey or moveLegacyKey). Not observable.
    SyncMode mode() const;
    bool hasDeviceKey() const { return m_hasDeviceKey; }

    struct KeyRead
    {
        SecretStore::Status status = SecretStore::Status::failed;
        QString key; // trimmed
    };
    QCoro::Task<KeyRead> readKey();
    // Reads whether the secret store holds a device key. A failed read counts as none.
    QCoro::Task<> loadDeviceKey();
    // Stores a device key typed by the user (trimmed) in the secret store; an empty
    // text removes it. False when the store refused.
    QCoro::Task<bool> storeDeviceKey(QString key);
    // The stored device key (trimmed) for the key field; empty when none or unreadable.
    QCoro::Task<QString> readDeviceKey();
    // Moves a key left in the settings into the secret store. The key that decides the
    // start-up switch: the stored one, else a legacy text that could not be moved yet.
    QCoro::Task<QString> moveLegacyKey();

    SyncTransport& transport() { return *m_transport; }
    SyncTransport* transportPointer() const { return m_transport; }

    // The endpoint beside sync.php ("pull.php", "portrait.php"); throws notConfigured.
    QUrl siblingURL(const QString& endpoint) const;
    QUrl syncURL() const;

    // The key of a round's requests: the one read when the round started, else the
    // stored one (notConfigured without).
    QCoro::Task<QString> requestKey();
    void setRoundKey(const QString& key) { m_roundKey = key; }
    static QNetworkRequest makeRequest(const QUrl& url, const QString& key, int timeoutMs);
    // The body of a 200 reply; the protocol, refusal and server errors as SyncError.
    // With `into`, a 200 reply is written to that file and the body returned is empty.
    QCoro::Task<QByteArray> send(QNetworkRequest request, QByteArray method, QByteArray body, QFile* into = nullptr);
    // The reply as a JSON object of this version's protocol, else the protocol error.
    QJsonObject protocolTwoJSON(const QByteArray& body);
    // The same check of a reply already read (its "protocol" member).
    void acceptProtocol(const QJsonObject& reply);

private:
    Settings& m_settings;
    std::shared_ptr<SecretStore> m_secrets;
    SyncProtocolHold& m_protocol;
    SyncTransport* m_transport = nullptr;
    bool m_hasDeviceKey = false;
    QString m_roundKey; // the device key read at the start of the round
};
