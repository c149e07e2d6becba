#pragma once

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "services/core/QueueSource.h"
#include "services/sync/PortraitSyncState.h"
#include "services/sync/ServerChanges.h"
#include "services/sync/SyncProtocolHold.h"
#include "services/sync/SyncPull.h"
#include "services/sync/SyncReport.h"
#include "services/sync/SyncReportReach.h"
#include "services/sync/SyncRoundRecord.h"
#include "services/sync/SyncServerLink.h"

class SyncCaller;
class SyncPortraitRound;
class SyncPush;
class SyncTransport;

// What the check run when the switch is turned on found.
struct SyncEnableCheck
{
    enum class Outcome {
        done, // switched on (after joining an empty database and a first pull), or stopped
        joinNeeded, // the database holds data that must first be joined to the server
        failed, // the database could not be read or written
    };
    Outcome outcome = Outcome::done;
    QString failure; // failed: the French message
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

    static constexpr int protocolVersion = SyncProtocolHold::protocolVersion;

    // The phase of the running round, or the outcome of the last one.
    struct State
    {
        enum class Phase { idle, pushing, pulling, success, failure };
        Phase phase = Phase::idle;
        QDateTime at; // success
        QString message; // failure, shown unchanged

        friend bool operator==(const State&, const State&) = default;
    };

    ~SyncService() override;

    // The secret-store item of the device's key; the key is never kept in the settings.
    static QString keyService(); // "org.quillbrook.Quillbrook"
    static QString keyAccount(); // "sync.apiKey"

    // Synchronised when the switch is on and the address and the key, trimmed of
    // white space and line breaks, are both non-empty.
    static SyncMode resolveMode(bool enabled, const QString& serverURL, const QString& apiKey);
    // From "sync.enabled", "sync.serverURL" and whether the secret store holds a
    // device key (as last read by loadDeviceKey or upgradePreferences). Not observable.
    SyncMode mode() const;

    // The caller's teacher id as the server last reported it; none while it named none.
    const std::optional<QString>& callerTeacherId() const;
    // True from a replacement of the device key until the server reports the caller again.
    bool callerPending() const;
    // Raised by one whenever what the screens show may have changed.
    qint64 dataRevision() const { return m_dataRevision; }
    void raiseDataRevision();
    // Whether a synchronisation round of this launch left a report.
    bool hasLastReport() const { return m_lastReport.has_value(); }

    // Reads whether the secret store holds a device key. A failed read counts as none.
    QCoro::Task<> loadDeviceKey();

    // State for the toolbar and the preferences.
    const State& state() const { return m_state; }
    bool isSyncing() const { return m_running; }
    const std::optional<SyncHold>& hold() const { return m_protocol->hold(); }
    qint64 holdRevision() const { return m_protocol->revision(); }
    // The protocol the server announced and the hold it puts on rounds.
    SyncProtocolHold& protocolHold() { return *m_protocol; }
    qint64 joinRevision() const { return m_joinRevision; }
    qint64 reportRevision() const { return m_reportRevision; }
    const std::optional<SyncReport>& lastReport() const { return m_lastReport; }
    // The date of the last round that ended well.
    std::optional<QDateTime> lastSyncDate() const;

    // The warnings of the running or last round, as French lines.
    QStringList reportWarnings() const;
    // The text a screen shows before removing a portrait.
    QCoro::Task<QString> portraitRemovalMessage();
    // Why the main window cannot open some lines of a report; empty when the read fails.
    QCoro::Task<QHash<ReportTarget, QString>> reportReasons(QList<ReportTarget> targets, QString yearOnScreen);

    // A full round (push, pull), or nothing when offline, held or already running.
    QCoro::Task<> syncBothWays();
    // A pull-only round.
    QCoro::Task<> pull();
    // The check run when the switch is turned on: switches synchronisation on when the
    // data joined the server's address; joins an empty database to it, switches on and
    // pulls; asks for the join when the computer already holds data.
    QCoro::Task<SyncEnableCheck> enableSync();
    // Starts a full round without waiting for it (the toolbar's button).
    void syncNow();
    // Stops the running round: its request under way is abandoned and nothing more is
    // sent; the round ends in failure with "Synchronisation arrêtée". What the server
    // had not confirmed stays in the outbox. Nothing when no round runs.
    void stopRound();
    // The server's whole data set for the join; writes nothing.
    QCoro::Task<JoinSnapshot> fetchFullSnapshot();

    // The server's address, the device key, the certificate approvals and the requests.
    SyncServerLink& link() { return *m_link; }
    SyncTransport& transport() { return m_link->transport(); }

    // Caller identity.
    QCoro::Task<> forgetCaller();
    void adoptCaller(const std::optional<QString>& teacherId);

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
    void stateChanged();
    void syncingChanged(bool syncing);
    void holdChanged();
    void holdRevisionChanged(qint64 revision);
    void joinRevisionChanged(qint64 revision);
    void reportRevisionChanged(qint64 revision);
    void lastReportChanged();

private:
    void setState(const State& state);
    void setRunning(bool running);

    // The hold.
    bool refusedByHold();

    // Rounds.
    enum class Admission { refused, pushAndPull, pullOnly };
    QCoro::Task<Admission> admitted();
    QCoro::Task<> runRound(bool bothWays);
    void endSync(const std::optional<QString>& error);
    void finish();

    // Exchanges.

    Settings& m_settings;
    QueueSource m_queue;
    std::shared_ptr<SecretStore> m_secrets;
    qint64 m_dataRevision = 0;
    SyncRoundRecord m_round; // cleared when a round starts

    SyncProtocolHold* m_protocol = nullptr;
    SyncServerLink* m_link = nullptr;
    SyncCaller* m_caller = nullptr;
    SyncPortraitRound* m_portraits = nullptr;
    SyncPush* m_push = nullptr;
    SyncPull* m_pull = nullptr;
    State m_state;
    bool m_running = false;
    qint64 m_joinRevision = 0;
    qint64 m_reportRevision = 0;
    std::optional<SyncReport> m_lastReport;
};
