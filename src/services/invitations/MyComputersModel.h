#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include "services/core/LoadGuard.h"
#include "services/core/QueueSource.h"
#include "services/invitations/InvitationAnswers.h"
#include "services/sync/SyncServerLink.h"

class Settings;
class SyncService;

// The computers of the teacher's account, as the server lists them, and whether the
// "Mes ordinateurs" section may show: synchronised, joined to the configured server,
// and not refused as an old key. GUI thread only; loads that overlap each publish
// when they end.
class MyComputersModel : public QObject
{
    Q_OBJECT

public:
    MyComputersModel(SyncService& sync, Settings& settings, QueueSource queue, QObject* parent = nullptr);

    // None: not loaded, cleared or failed; an empty list is an account without computers.
    const std::optional<QList<AccountDevice>>& devices() const { return m_devices; }
    bool hidden() const { return m_hidden; }
    bool joined() const { return m_joined; }
    const std::optional<QString>& loadError() const { return m_loadError; }

    QCoro::Task<> load(SyncMode mode, QString serverURL, QString apiKey);

    // Revokes a computer of the account; throws the client's error.
    QCoro::Task<> revoke(QString deviceId, QString apiKey);
    // Creates an invitation for another computer; throws the client's error.
    QCoro::Task<CreatedInvitation> create(QString apiKey);
    // The e-mail address of this computer's teacher, empty when none can be read.
    QCoro::Task<QString> teacherEmail();

Q_SIGNALS:
    void changed();

private:
    void setDevices(const std::optional<QList<AccountDevice>>& devices);
    void setHidden(bool hidden);
    void setJoined(bool joined);
    void setLoadError(const std::optional<QString>& error);

    SyncService& m_sync;
    Settings& m_settings;
    QueueSource m_queue;
    std::optional<QList<AccountDevice>> m_devices;
    bool m_hidden = false;
    bool m_joined = false;
    std::optional<QString> m_loadError;
};
