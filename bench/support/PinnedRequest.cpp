/*
 * Prepares requests that carry an API key and blocks until a reply has finished, overriding
 * certificate errors only when the peer's digest equals the expected one.
 */
#include "support/PinnedRequest.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>

namespace PinnedRequest {

QNetworkRequest to(const QUrl& url, const QString& key)
{
    QNetworkRequest request(url);
    request.setRawHeader("X-Api-Key", key.toUtf8());
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void waitFor(QNetworkReply* reply, const QByteArray& fingerprint)
{
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, fingerprint](const QList<QSslError>& errors) {
        // The digest is 32 raw bytes, so `fingerprint` must be raw too; hexadecimal text would
        // never match.
        if (reply->sslConfiguration().peerCertificate().digest(QCryptographicHash::Sha256) == fingerprint) {
            reply->ignoreSslErrors(errors);
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that finished earlier will not signal again, and the loop would never quit.
    if (!reply->isFinished()) {
        loop.exec();
    }
}

} // namespace PinnedRequest
