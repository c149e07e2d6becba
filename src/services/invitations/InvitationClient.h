#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "services/invitations/InvitationAnswers.h"

class Settings;
class SyncService;

// The client of the server's invitation and devices scripts (api/invite.php and
// api/devices.php under a server root). Requests go through the sync service's
// transport: https only, redirects kept on the host, a self-signed certificate only by
// its approved fingerprint, and nothing of a request logged. Every failure is an
// InvitationClientError or a SyncError with its French message; nothing is retried.
class InvitationClient
{
public:
    InvitationClient(QUrl base, SyncService& sync, Settings& settings);

    // The client of the server of "sync.serverURL"; SyncError::notConfigured when the
    // stored address names no https server (the key never travels in clear).
    static InvitationClient forCurrentServer(SyncService& sync, Settings& settings);

    static constexpr int timeoutMs = 30000;

    const QUrl& base() const { return m_base; }

    QCoro::Task<InvitationPreview> preview(QString code);
    QCoro::Task<InvitationAcceptance> accept(QString code, QString deviceName);
    QCoro::Task<CreatedInvitation> createForMe(QString apiKey);
    QCoro::Task<QList<AccountDevice>> devices(QString apiKey);
    QCoro::Task<> revoke(QString deviceId, QString apiKey);

    // The name this computer gives itself when it accepts an invitation.
    static QString deviceName();

    static QString unreachableMessage();
    // The server's certificate was refused for lack of approval: where to approve it.
    static QString certificateMessage();
    static QString unexpectedMessage();

private:
    // Sends the request; the body of a 200 answer, every other outcome as its error.
    QCoro::Task<QByteArray> perform(QNetworkRequest request, QByteArray method, QByteArray body);
    QNetworkRequest request(const QString& file, const QString& query = {}, const QString& value = {}) const;

    QUrl m_base;
    QPointer<SyncService> m_sync;
    Settings* m_settings;
};
