#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include "platform/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "services/core/QueueSource.h"

enum class SyncMode {
    Offline, // the computer works alone
    Synchronised, // switched on, with a server address and a device key
};

// The one object through which the application synchronises with the school
// server. It lives on the main thread; the database work runs on the queue.
class SyncService : public QObject
{
    Q_OBJECT

public:
    static SyncService& shared();

    explicit SyncService(Settings& settings = Settings::shared(),
        QueueSource queue = sharedQueue(),
        std::shared_ptr<SecretStore> secrets = SecretStore::shared(),
        QObject* parent = nullptr);

    // The secret-store item of the device's key; the key is never kept in the settings.
    static QString keyService(); // "org.quillbrook.Quillbrook"
    static QString keyAccount(); // "sync.apiKey"

    // Synchronised when the switch is on and the address and the key, trimmed of
    // white space and line breaks, are both non-empty.
    static SyncMode resolveMode(bool enabled, const QString& serverURL, const QString& apiKey);
    // From "sync.enabled", "sync.serverURL" and whether the secret store holds a
    // device key (as last read by loadDeviceKey or upgradePreferences). Not observable.
    SyncMode mode() const;
    bool hasDeviceKey() const { return m_hasDeviceKey; }

    // The caller's teacher id as the server last reported it; none while it named none.
    const std::optional<QString>& callerTeacherId() const { return m_callerTeacherId; }
    // True from a replacement of the device key until the server reports the caller again.
    bool callerPending() const { return m_callerPending; }
    // Raised by one whenever what the screens show may have changed.
    qint64 dataRevision() const { return m_dataRevision; }
    void raiseDataRevision();
    // Whether a synchronisation round of this launch left a report.
    bool hasLastReport() const { return m_hasLastReport; }

    // Reads whether the secret store holds a device key. A failed read counts as none.
    QCoro::Task<> loadDeviceKey();

    // Once at start-up, with the database open; never throws. Moves a key left in the
    // settings into the secret store, loads the caller fields from the database and,
    // when "sync.enabled" was never stored, stores it (recording the joined server
    // first for a database that has pulled before).
    QCoro::Task<> upgradePreferences();

Q_SIGNALS:
    void callerTeacherIdChanged();
    void callerPendingChanged();
    void dataRevisionChanged(qint64 revision);
    void hasLastReportChanged(bool has);

private:
    struct KeyRead
    {
        SecretStore::Status status = SecretStore::Status::failed;
        QString key; // trimmed
    };
    QCoro::Task<KeyRead> readKey();
    void setCallerTeacherId(const std::optional<QString>& id);
    void setCallerPending(bool pending);

    Settings& m_settings;
    QueueSource m_queue;
    std::shared_ptr<SecretStore> m_secrets;
    bool m_hasDeviceKey = false;
    std::optional<QString> m_callerTeacherId;
    bool m_callerPending = false;
    qint64 m_dataRevision = 0;
    bool m_hasLastReport = false;
};
