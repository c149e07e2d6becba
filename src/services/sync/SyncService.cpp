#include "services/sync/SyncService.h"

#include <QPointer>

#include "db/Database.h"
#include "platform/SettingsKeys.h"
#include "services/access/CurrentTeacher.h"
#include "services/sync/SyncExchange.h"

namespace {

const QString enabledKey = QStringLiteral("sync.enabled");
const QString serverURLKey = SettingsKeys::syncServerURL;
const QString legacyKeySetting = QStringLiteral("sync.apiKey");

// What the start-up upgrade reads from the database.
struct CallerState
{
    std::optional<QString> callerId;
    bool pending = false;
    bool hasCursor = false;
};

} // namespace

SyncService& SyncService::shared()
{
    static SyncService* instance = new SyncService();
    return *instance;
}

SyncService::SyncService(Settings& settings, QueueSource queue, std::shared_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_queue(std::move(queue))
    , m_secrets(std::move(secrets))
{
}

QString SyncService::keyService()
{
    return QStringLiteral("org.quillbrook.Quillbrook");
}

QString SyncService::keyAccount()
{
    return QStringLiteral("sync.apiKey");
}

SyncMode SyncService::resolveMode(bool enabled, const QString& serverURL, const QString& apiKey)
{
    if (enabled && !serverURL.trimmed().isEmpty() && !apiKey.trimmed().isEmpty()) {
        return SyncMode::Synchronised;
    }
    return SyncMode::Offline;
}

SyncMode SyncService::mode() const
{
    // The key itself is not kept in memory: only whether the store holds a non-blank one.
    if (m_hasDeviceKey && m_settings.boolValue(enabledKey, false)
        && !m_settings.stringValue(serverURLKey, QString()).trimmed().isEmpty()) {
        return SyncMode::Synchronised;
    }
    return SyncMode::Offline;
}

void SyncService::raiseDataRevision()
{
    ++m_dataRevision;
    Q_EMIT dataRevisionChanged(m_dataRevision);
}

void SyncService::setCallerTeacherId(const std::optional<QString>& id)
{
    if (m_callerTeacherId != id) {
        m_callerTeacherId = id;
        Q_EMIT callerTeacherIdChanged();
    }
}

void SyncService::setCallerPending(bool pending)
{
    if (m_callerPending != pending) {
        m_callerPending = pending;
        Q_EMIT callerPendingChanged();
    }
}

QCoro::Task<SyncService::KeyRead> SyncService::readKey()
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

QCoro::Task<> SyncService::loadDeviceKey()
{
    QPointer<SyncService> self(this);
    const KeyRead read = co_await readKey();
    if (!self) {
        co_return;
    }
    m_hasDeviceKey = read.status == SecretStore::Status::ok && !read.key.isEmpty();
}

QCoro::Task<> SyncService::upgradePreferences()
{
    QPointer<SyncService> self(this);
    // Nothing happens without an open database.
    try {
        m_queue();
    } catch (...) {
        co_return;
    }

    // A key left in the settings moves into the secret store; it is never used
    // from the settings for a request.
    const QString legacy = m_settings.stringValue(legacyKeySetting, QString());
    KeyRead stored = co_await readKey();
    if (!self) {
        co_return;
    }
    if (!legacy.isEmpty()) {
        bool inStore = stored.status == SecretStore::Status::ok && !stored.key.isEmpty();
        if (!inStore && stored.status != SecretStore::Status::failed) {
            bool written = false;
            std::shared_ptr<SecretStore> secrets = m_secrets;
            try {
                written = (co_await secrets->write(keyService(), keyAccount(), legacy.toUtf8())).ok();
            } catch (...) {
                written = false;
            }
            if (!self) {
                co_return;
            }
            if (written) {
                stored = co_await readKey();
                if (!self) {
                    co_return;
                }
                inStore = stored.status == SecretStore::Status::ok && !stored.key.isEmpty();
            }
        }
        if (inStore) {
            m_settings.remove(legacyKeySetting);
        }
    }
    m_hasDeviceKey = stored.status == SecretStore::Status::ok && !stored.key.isEmpty();

    // The key that decides the switch: the stored one, else a legacy text that could
    // not be moved yet (it only decides; mode() still needs the stored key).
    const QString key = m_hasDeviceKey ? stored.key : m_settings.stringValue(legacyKeySetting, QString()).trimmed();
    const QString address = m_settings.stringValue(serverURLKey, QString());
    const bool enabledStored = m_settings.boolValue(enabledKey).has_value();

    CallerState state;
    try {
        state = co_await m_queue().read([](Database& db) {
            CallerState out;
            out.callerId = CurrentTeacher::callerId(db);
            out.pending = CurrentTeacher::callerPending(db);
            out.hasCursor = SyncExchange::cursor(db).has_value();
            return out;
        });
    } catch (...) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    setCallerTeacherId(state.callerId);
    setCallerPending(state.pending);

    if (enabledStored) {
        co_return;
    }
    if (address.trimmed().isEmpty() || key.isEmpty()) {
        m_settings.setBool(enabledKey, false);
        co_return;
    }
    if (!state.hasCursor) {
        m_settings.setBool(enabledKey, true);
        co_return;
    }
    try {
        co_await m_queue().write([address](Database& db) {
            db.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
                { address });
        });
    } catch (...) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    m_settings.setBool(enabledKey, true);
}
