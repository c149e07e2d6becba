/*
 * Publishes the account's computers in steps: load settles whether this computer joined the
 * configured server, and only then asks that server for the list. The setters emit changed only
 * when a value differs, so one load can emit it several times or not at all. revoke and create
 * leave the published state alone, so a caller must load again to see their effect.
 */
#include "services/invitations/MyComputersModel.h"

#include <QPointer>

#include "db/Database.h"
#include "services/access/CurrentTeacher.h"
#include "services/invitations/InvitationClient.h"
#include "services/sync/SyncService.h"

MyComputersModel::MyComputersModel(SyncService& sync, Settings& settings, QueueSource queue, QObject* parent)
    : QObject(parent)
    , m_sync(sync)
    , m_settings(settings)
    , m_queue(std::move(queue))
{
}

void MyComputersModel::setDevices(const std::optional<QList<AccountDevice>>& devices)
{
    // None and an empty list compare as different, so going from one to the other is announced.
    if (m_devices != devices) {
        m_devices = devices;
        Q_EMIT changed();
    }
}

void MyComputersModel::setHidden(bool hidden)
{
    if (m_hidden != hidden) {
        m_hidden = hidden;
        Q_EMIT changed();
    }
}

void MyComputersModel::setJoined(bool joined)
{
    if (m_joined != joined) {
        m_joined = joined;
        Q_EMIT changed();
    }
}

void MyComputersModel::setLoadError(const std::optional<QString>& error)
{
    if (m_loadError != error) {
        m_loadError = error;
        Q_EMIT changed();
    }
}

QCoro::Task<> MyComputersModel::load(SyncMode mode, QString serverURL, QString apiKey)
{
    // The model can be destroyed while load is suspended. Each co_await is therefore followed by a
    // check of self before a member is touched again.
    QPointer<MyComputersModel> self(this);
    if (mode == SyncMode::Offline) {
        // The last load error is left as it is here.
        setDevices(std::nullopt);
        setHidden(false);
        setJoined(false);
        co_return;
    }
    std::optional<QString> joinedServer;
    try {
        joinedServer = co_await m_queue().read([](Database& db) -> std::optional<QString> {
            const QVariant value
                = db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'joined_server'"));
            // A missing row and a NULL both mean that no server was joined, as does the failed
            // read caught below.
            if (!value.isValid() || value.isNull()) {
                return std::nullopt;
            }
            return value.toString();
        });
    } catch (const std::exception&) {
        joinedServer.reset();
    }
    if (!self) {
        co_return;
    }
    // Exactly the configured text: the section shows only for the server joined.
    setJoined(joinedServer && *joinedServer == serverURL);
    // Without a join to this server no request is sent, and an earlier list is dropped.
    if (!m_joined) {
        setDevices(std::nullopt);
        co_return;
    }
    std::optional<QList<AccountDevice>> listed;
    bool legacy = false;
    QString failure;
    try {
        InvitationClient client = InvitationClient::forCurrentServer(m_sync, m_settings);
        // The result and the errors go into locals only, because the model may be gone when the
        // answer arrives; the members are set after the check below.
        listed = co_await client.devices(apiKey);
    } catch (const InvitationClientError& error) {
        legacy = error.which() == InvitationClientError::Case::legacyKey;
        failure = error.message();
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!self) {
        co_return;
    }
    // Success also shows the section again after an old key had hidden it.
    if (listed) {
        setDevices(listed);
        setLoadError(std::nullopt);
        setHidden(false);
    } else if (legacy) {
        // An old key only hides the section: the list and the error keep their values, and the
        // failure text is not published.
        setHidden(true);
    } else {
        // The earlier list goes, so that it does not stand beside the error as if it were current.
        // The hidden flag is not changed.
        setDevices(std::nullopt);
        setLoadError(failure);
    }
}

QCoro::Task<> MyComputersModel::revoke(QString deviceId, QString apiKey)
{
    // The client is a local of the coroutine, so it lives until the answer has come; no member is
    // used after the wait.
    InvitationClient client = InvitationClient::forCurrentServer(m_sync, m_settings);
    co_await client.revoke(deviceId, apiKey);
}

QCoro::Task<CreatedInvitation> MyComputersModel::create(QString apiKey)
{
    InvitationClient client = InvitationClient::forCurrentServer(m_sync, m_settings);
    co_return co_await client.createForMe(apiKey);
}

QCoro::Task<QString> MyComputersModel::teacherEmail()
{
    const std::optional<QString> teacher = CurrentTeacher::id(m_sync, m_settings);
    if (!teacher) {
        co_return QString();
    }
    try {
        const QString id = *teacher;
        // The id is captured by value, so the query has its own copy. A missing row and a NULL
        // address both give the empty text.
        co_return co_await m_queue().read([id](Database& db) {
            const QVariant value = db.fetchValue(QStringLiteral("SELECT email FROM teachers WHERE id = ?"), { id });
            return value.isValid() && !value.isNull() ? value.toString() : QString();
        });
    } catch (const std::exception&) {
        co_return QString();
    }
}
