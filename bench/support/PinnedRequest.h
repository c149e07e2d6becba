#pragma once

#include <QByteArray>
#include <QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

// A bare client's request to the tests' school server: HTTP/1.1, redirects left to the
// caller, the server's own certificate taken by its SHA-256 fingerprint.
namespace PinnedRequest {

QNetworkRequest to(const QUrl& url, const QString& key);
// Waits in an event loop until `reply` has finished, its certificate errors ignored only
// for the certificate of `fingerprint`. The caller deletes the reply.
void waitFor(QNetworkReply* reply, const QByteArray& fingerprint);

} // namespace PinnedRequest
