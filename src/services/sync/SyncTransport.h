#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include "platform/Settings.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// The HTTPS connection under every exchange with the school server. Only https
// addresses are used; a redirect is followed only to the same host and port over
// https; with "sync.allowSelfSignedCert" a certificate the system does not trust is
// accepted only when its SHA-256 fingerprint is the one approved for that host.
// Nothing here logs a request, a header or a body.
class SyncTransport : public QObject
{
    Q_OBJECT

public:
    explicit SyncTransport(Settings& settings, QObject* parent = nullptr);
    ~SyncTransport() override;

    struct Reply
    {
        int status = 0;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;

        QByteArray header(const QByteArray& name) const;
    };

    // A certificate that was refused for lack of approval.
    struct RefusedCertificate
    {
        QString host;
        QByteArray sha256; // raw bytes
        QString subject;
    };

    // The settings key of the approved fingerprints ("host=hex" texts).
    static QString approvalsKey(); // "sync.approvedCertificates"
    static QString selfSignedKey(); // "sync.allowSelfSignedCert"

    // Any HTTP answer comes back; a request that got none throws SyncConnectionError
    // with a French description. An address that is not https throws SyncError::notConfigured.
    // Each request has an overall deadline, silence or not: the request's transfer
    // time-out (the floor), plus the time the body sent and the size the reply announces
    // take at a slow connection's rate, the announced size counting at most as the
    // largest reply taken. A reply that announces more, or sends more, than the largest
    // reply is refused. A request is sent once: a connection the server drops or resets
    // fails the request, it is never sent again behind the caller's back. Requests with
    // a body (push batches) follow each other on a kept connection, taken only under the
    // trust it was verified with; a request without one has a connection of its own.
    // With `into`, the body of a 200 reply is written to that file as it arrives instead
    // of being kept (Reply::body stays empty), and what may be taken is the free space of
    // the file's disk instead of the largest reply; other replies are kept as before.
    QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body = {}, QFile* into = nullptr);

    // The rate the deadline allows for the bytes sent and announced.
    static constexpr qint64 slowBytesPerSecond = 32 * 1024;
    // The largest reply body taken from the server.
    static constexpr qint64 largestReplyBytes = qint64(256) * 1024 * 1024;
    // The deadline of a request: its floor, plus the transfer of `bytes` at the slow rate.
    static qint64 deadlineMs(qint64 floorMs, qint64 bytes);
    // Replaces every request's floor (0: the request's own time-out); for tests.
    void setDeadlineFloor(int ms) { m_floorOverride = ms; }
    // Replaces the largest reply taken (0: largestReplyBytes); for tests.
    void setLargestReply(qint64 bytes) { m_largestOverride = bytes; }
    // Replaces the free space of the disk a reply is written to (0: the disk's own); for tests.
    void setFreeDisk(qint64 bytes) { m_freeDiskOverride = bytes; }

    // Stops the requests under way: each throws SyncStopped. Until resume(), every new
    // request throws it too without leaving, so that a stopped round sends nothing more.
    void stop();
    void resume() { m_stopped = false; }
    bool stopped() const { return m_stopped; }

    std::optional<QByteArray> approvedFingerprint(const QString& host) const;
    void approve(const QString& host, const QByteArray& sha256);
    const std::optional<RefusedCertificate>& lastRefused() const { return m_lastRefused; }
    // Approves a refused certificate for its host, and lets certificates the system does
    // not trust through by their approved fingerprint ("sync.allowSelfSignedCert").
    void approveRefused(const RefusedCertificate& refused);
    // What the user checks before approving a refused certificate: its host and its
    // SHA-256 fingerprint.
    static QString refusedText(const RefusedCertificate& refused);

    // "AB:CD:..." as shown to the user.
    static QString formatFingerprint(const QByteArray& sha256);

Q_SIGNALS:
    void certificateRefused();
    void stopRequested();

private:
    // A new access manager, a child of the transport, deleted once the last request
    // holding it is done.
    std::shared_ptr<QNetworkAccessManager> makeManager();
    // How long a kept connection waits for the next request.
    static constexpr int keptConnectionSeconds = 2;

    Settings& m_settings;
    // The access manager of the requests that keep their connection, and the trust its
    // connections were verified under.
    std::shared_ptr<QNetworkAccessManager> m_kept;
    QByteArray m_keptTrust;
    std::optional<RefusedCertificate> m_lastRefused;
    int m_floorOverride = 0;
    qint64 m_largestOverride = 0;
    qint64 m_freeDiskOverride = 0;
    bool m_stopped = false;
};
