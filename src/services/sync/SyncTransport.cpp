#include "services/sync/SyncTransport.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QStorageInfo>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

#include "services/sync/SyncError.h"

namespace {

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == QLatin1String("https") && b.scheme() == QLatin1String("https")
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

// A request body that is read through once. The network layer rewinds the body of a
// request to send it again on its own when the connection closes or resets after the
// request went out; this body refuses that rewind, so that the request fails instead
// of reaching the server a second time. A rewind before a byte was read (nothing went
// out yet) is let through, and so is one after a redirect the transport allowed.
class OnceOnlyBody : public QIODevice
{
public:
    OnceOnlyBody(QByteArray bytes, QObject* parent)
        : QIODevice(parent)
        , m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void allowRewind() { m_rewindAllowed = true; }
    bool rewindRefused() const { return m_refused; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_bytes.size(); }
    bool seek(qint64 pos) override
    {
        if (pos < m_read) {
            if (!m_rewindAllowed) {
                m_refused = true;
                return false;
            }
            m_rewindAllowed = false;
            m_read = pos;
        }
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 from = pos();
        const qint64 n = std::clamp<qint64>(m_bytes.size() - from, 0, maxSize);
        std::memcpy(data, m_bytes.constData() + from, size_t(n));
        m_read = std::max(m_read, from + n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
    bool m_rewindAllowed = false;
    bool m_refused = false;
};

// The trust a kept connection was verified under: another host, another approved
// certificate or the self-signed setting changed, and no kept connection is taken.
QByteArray trustOf(const QUrl& origin, bool allowSelfSigned, const std::optional<QByteArray>& approved)
{
    return origin.host().toLower().toUtf8() + ':' + QByteArray::number(origin.port(443)) + ':'
        + (allowSelfSigned ? "1:" : "0:") + (approved ? approved->toHex() : QByteArray());
}

// The errors of a transfer that broke off, as opposed to those Qt gives an HTTP status.
bool isTransferFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

} // namespace

QByteArray SyncTransport::Reply::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

SyncTransport::SyncTransport(Settings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

SyncTransport::~SyncTransport() = default;

QString SyncTransport::approvalsKey()
{
    return QStringLiteral("sync.approvedCertificates");
}

QString SyncTransport::selfSignedKey()
{
    return QStringLiteral("sync.allowSelfSignedCert");
}

QString SyncTransport::formatFingerprint(const QByteArray& sha256)
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

std::optional<QByteArray> SyncTransport::approvedFingerprint(const QString& host) const
{
    const QString prefix = host.toLower() + QLatin1Char('=');
    for (const QString& entry : m_settings.stringListValue(approvalsKey()).value_or(QStringList())) {
        if (entry.startsWith(prefix)) {
            const QByteArray bytes = QByteArray::fromHex(entry.mid(prefix.size()).toLatin1());
            if (bytes.size() == 32) {
                return bytes;
            }
        }
    }
    return std::nullopt;
}

void SyncTransport::approve(const QString& host, const QByteArray& sha256)
{
    const QString prefix = host.toLower() + QLatin1Char('=');
    QStringList entries;
    for (const QString& entry : m_settings.stringListValue(approvalsKey()).value_or(QStringList())) {
        if (!entry.startsWith(prefix)) {
            entries.append(entry);
        }
    }
    entries.append(prefix + QString::fromLatin1(sha256.toHex()));
    m_settings.setStringList(approvalsKey(), entries);
    if (m_lastRefused && m_lastRefused->host.compare(host, Qt::CaseInsensitive) == 0) {
        m_lastRefused.reset();
    }
}

void SyncTransport::approveRefused(const RefusedCertificate& refused)
{
    const RefusedCertificate approved = refused; // approve() may reset the one given
    m_settings.setBool(selfSignedKey(), true);
    approve(approved.host, approved.sha256);
}

QString SyncTransport::refusedText(const RefusedCertificate& refused)
{
    return QStringLiteral("Le certificat de %1 n'est pas reconnu. Vérifiez auprès de l'administrateur "
                          "que son empreinte SHA-256 est bien : %2")
        .arg(refused.host, formatFingerprint(refused.sha256));
}

qint64 SyncTransport::deadlineMs(qint64 floorMs, qint64 bytes)
{
    return floorMs
        + std::clamp<qint64>(bytes, 0, std::numeric_limits<qint64>::max() / 2000) / slowBytesPerSecond * 1000;
}

std::shared_ptr<QNetworkAccessManager> SyncTransport::makeManager()
{
    auto* manager = new QNetworkAccessManager(this);
    manager->setStrictTransportSecurityEnabled(false);
    const QPointer<QNetworkAccessManager> alive(manager);
    return std::shared_ptr<QNetworkAccessManager>(manager, [alive](QNetworkAccessManager*) {
        if (alive) {
            alive->deleteLater();
        }
    });
}

void SyncTransport::stop()
{
    m_stopped = true;
    Q_EMIT stopRequested();
}

QCoro::Task<SyncTransport::Reply> SyncTransport::send(
    QNetworkRequest request, QByteArray method, QByteArray body, QFile* into)
{
    if (m_stopped) {
        throw SyncStopped();
    }
    const QUrl origin = request.url();
    if (!origin.isValid() || origin.scheme() != QLatin1String("https") || origin.host().isEmpty()) {
        throw SyncError::notConfigured();
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    const bool allowSelfSigned = m_settings.boolValue(selfSignedKey(), false);
    const std::optional<QByteArray> approved = approvedFingerprint(origin.host());
    // A request with a body (a push batch) takes the connection the previous one kept,
    // under the same trust, and leaves it for the next one a short while: its body
    // cannot be sent twice (see OnceOnlyBody). A request without one has an access
    // manager, and so a connection, of its own: a connection kept from an earlier
    // request is never taken, so that every connection the request makes is one it
    // opened (see below).
    const bool keepsConnection = !body.isEmpty();
    std::shared_ptr<QNetworkAccessManager> network;
    if (keepsConnection) {
        const QByteArray trust = trustOf(origin, allowSelfSigned, approved);
        if (!m_kept || m_keptTrust != trust) {
            m_kept = makeManager();
            m_keptTrust = trust;
        }
        network = m_kept;
        request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, keptConnectionSeconds);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    } else {
        network = makeManager();
        request.setRawHeader("Connection", "close");
        request.setAttribute(QNetworkRequest::ConnectionCacheExpiryTimeoutSecondsAttribute, 0);
    }

    const qint64 floor = m_floorOverride > 0 ? m_floorOverride
        : request.transferTimeout() > 0      ? request.transferTimeout()
                                             : qint64(60000);
    const qint64 kept = m_largestOverride > 0 ? m_largestOverride : largestReplyBytes;
    qint64 largest = kept;
    if (into) {
        // A reply written to disk as it arrives may take what the disk has free.
        const QStorageInfo disk(QFileInfo(into->fileName()).absolutePath());
        if (m_freeDiskOverride > 0) {
            largest = m_freeDiskOverride;
        } else if (disk.isValid() && disk.bytesAvailable() >= 0) {
            largest = disk.bytesAvailable();
        }
    }

    QPointer<SyncTransport> self(this);
    QPointer<OnceOnlyBody> upload;
    QNetworkReply* reply = nullptr;
    if (keepsConnection) {
        auto* device = new OnceOnlyBody(body, nullptr);
        reply = network->sendCustomRequest(request, method, device);
        device->setParent(reply);
        upload = device;
    } else {
        reply = network->sendCustomRequest(request, method, body);
    }

    // The overall deadline: a server that trickles its reply cannot hold the round.
    auto timedOut = std::make_shared<bool>(false);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::CoarseTimer);
    connect(deadline, &QTimer::timeout, reply, [reply, timedOut]() {
        *timedOut = true;
        reply->abort();
    });
    QElapsedTimer started;
    started.start();
    const qint64 sent = body.size();
    deadline->start(int(std::min<qint64>(deadlineMs(floor, sent), std::numeric_limits<int>::max())));
    // A reply larger than any the client takes is refused as soon as it says so, or
    // as soon as it sends more; the time it may take is counted on what may be taken.
    auto tooLarge = std::make_shared<bool>(false);
    connect(
        reply, &QNetworkReply::metaDataChanged, reply, [reply, deadline, floor, sent, started, largest, tooLarge]() {
            bool ok = false;
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            if (ok && announced > largest) {
                *tooLarge = true;
                reply->abort();
                return;
            }
            if (ok && announced > 0) {
                const qint64 left = deadlineMs(floor, sent + announced) - started.elapsed();
                deadline->start(int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max())));
            }
        });
    connect(reply,
        &QNetworkReply::downloadProgress,
        reply,
        [reply, largest, kept, into, tooLarge](qint64 received, qint64) {
            const bool toFile = into && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            if (received > (toFile ? largest : std::min(largest, kept))) {
                *tooLarge = true;
                reply->abort();
            }
        });
    // A reply written to its file as it arrives: only a little of it is ever in memory.
    auto keptBody = std::make_shared<QByteArray>();
    auto writeFailed = std::make_shared<bool>(false);
    if (into) {
        constexpr qint64 buffered = qint64(4) * 1024 * 1024;
        reply->setReadBufferSize(buffered);
        // Set again once the headers are in, when the network layer begins to read the body.
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply]() { reply->setReadBufferSize(buffered); });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, into, keptBody, writeFailed]() {
            const QByteArray chunk = reply->readAll();
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                keptBody->append(chunk);
            } else if (!*writeFailed && into->write(chunk) != chunk.size()) {
                *writeFailed = true;
                reply->abort();
            }
        });
    }
    auto stopped = std::make_shared<bool>(false);
    connect(this, &SyncTransport::stopRequested, reply, [reply, stopped]() {
        *stopped = true;
        reply->abort();
    });
    // The network layer sends a request again on its own when the connection closes
    // before a reply begins. Each request has a connection of its own, so that a new
    // connection (or handshake) after the request went out can only be that repeat,
    // which is stopped before it leaves.
    auto wentOut = std::make_shared<bool>(false);
    auto repeated = std::make_shared<bool>(false);
    auto again = [reply, wentOut, repeated]() {
        if (*wentOut) {
            *repeated = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::requestSent, reply, [wentOut]() { *wentOut = true; });
    connect(reply, &QNetworkReply::socketStartedConnecting, reply, again);
    // The network layer waits for this signal's handlers before it sends anything on a
    // new connection, whereas the signal that the request went out arrives when it
    // will: a second handshake for the same request (but after an allowed redirect) is
    // the repeat, stopped before a byte of it leaves.
    auto handshakes = std::make_shared<int>(0);
    connect(reply, &QNetworkReply::encrypted, reply, [reply, handshakes, repeated]() {
        if (++*handshakes > 1) {
            *repeated = true;
            reply->abort();
        }
    });
    auto redirectRefused = std::make_shared<bool>(false);
    connect(reply,
        &QNetworkReply::redirected,
        reply,
        [reply, origin, redirectRefused, handshakes, upload](const QUrl& target) {
            if (sameOrigin(origin, origin.resolved(target))) {
                *handshakes = 0;
                if (upload) {
                    upload->allowRewind();
                }
                Q_EMIT reply->redirectAllowed();
            } else {
                *redirectRefused = true;
                reply->abort();
            }
        });
    auto refused = std::make_shared<std::optional<RefusedCertificate>>();
    connect(reply,
        &QNetworkReply::sslErrors,
        reply,
        [reply, allowSelfSigned, approved, origin, refused](const QList<QSslError>& errors) {
            const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
            const QSslCertificate leaf = chain.isEmpty() ? reply->sslConfiguration().peerCertificate() : chain.first();
            if (leaf.isNull()) {
                return;
            }
            const QByteArray fingerprint = leaf.digest(QCryptographicHash::Sha256);
            if (allowSelfSigned && approved && *approved == fingerprint) {
                reply->ignoreSslErrors(errors);
                return;
            }
            *refused = RefusedCertificate {
                origin.host(), fingerprint, leaf.subjectInfo(QSslCertificate::CommonName).join(QStringLiteral(", "))
            };
        });

    co_await qCoro(reply).waitForFinished();
    const bool rewindRefused = upload && upload->rewindRefused();
    reply->deleteLater();
    if (self && refused->has_value()) {
        m_lastRefused = *refused;
        Q_EMIT certificateRefused();
    }
    if (*stopped) {
        throw SyncStopped();
    }
    if (*tooLarge) {
        throw SyncConnectionError(QNetworkReply::UnknownContentError,
            into ? QStringLiteral("La réponse du serveur ne tient pas dans la place libre du disque : elle n'a pas "
                                  "été prise.")
                 : QStringLiteral("La réponse du serveur est trop grande : elle n'a pas été prise."));
    }
    if (*writeFailed) {
        throw SyncConnectionError(QNetworkReply::UnknownContentError,
            QStringLiteral("La réponse du serveur n'a pas pu être écrite sur le disque : ") + into->errorString());
    }
    if (*timedOut) {
        throw SyncConnectionError(QNetworkReply::TimeoutError, syncConnectionText(QNetworkReply::TimeoutError));
    }
    // A redirect that is not followed says so, whatever the network layer did with the
    // body on its way: it rewinds the body of a 307 or 308 before the redirect is offered,
    // and the body refuses that rewind, so that the redirect is known only by its answer.
    const int answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply->rawHeader("Location");
    const bool redirectedAway = answered >= 300 && answered < 400 && !location.isEmpty()
        && !sameOrigin(origin, origin.resolved(QUrl::fromEncoded(location)));
    if (*redirectRefused || redirectedAway) {
        throw SyncConnectionError(QNetworkReply::InsecureRedirectError,
            QStringLiteral("Le serveur a redirigé la demande vers une autre adresse : elle n'a pas été suivie."));
    }
    if (*repeated || rewindRefused || reply->error() == QNetworkReply::ContentReSendError) {
        throw SyncConnectionError(
            QNetworkReply::RemoteHostClosedError, syncConnectionText(QNetworkReply::RemoteHostClosedError));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const int code
            = reply->error() == QNetworkReply::NoError ? int(QNetworkReply::UnknownNetworkError) : int(reply->error());
        throw SyncConnectionError(code, syncConnectionText(code));
    }
    // A reply whose connection failed after its status line (the server closed it before
    // the end of the body, a broken transfer encoding) is not an answer, whatever part
    // of it arrived: only the HTTP statuses' own errors let it through.
    if (isTransferFailure(reply->error())) {
        throw SyncConnectionError(int(reply->error()), syncConnectionText(int(reply->error())));
    }
    Reply out;
    out.status = status.toInt();
    out.body = reply->readAll();
    qint64 received = out.body.size() + keptBody->size();
    if (into) {
        if (out.status == 200) {
            if (into->write(out.body) != out.body.size() || !into->flush()) {
                throw SyncConnectionError(QNetworkReply::UnknownContentError,
                    QStringLiteral("La réponse du serveur n'a pas pu être écrite sur le disque : ")
                        + into->errorString());
            }
            received = into->size();
            out.body.clear();
        } else {
            out.body.prepend(*keptBody);
        }
    }
    for (const auto& pair : reply->rawHeaderPairs()) {
        out.headers.append({ pair.first, pair.second });
    }
    // A body shorter than the length announced ended early: the rest never came. (A
    // compressed body is announced at its compressed length, so it is not compared.)
    bool announced = false;
    const qint64 length = out.header("Content-Length").trimmed().toLongLong(&announced);
    const QByteArray encoding = out.header("Content-Encoding").trimmed().toLower();
    if (announced && received < length && (encoding.isEmpty() || encoding == "identity")) {
        throw SyncConnectionError(
            QNetworkReply::RemoteHostClosedError, syncConnectionText(QNetworkReply::RemoteHostClosedError));
    }
    co_return out;
}
