#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "models/join/JoinSummary.h"
#include "services/backup/BackupService.h"
#include "services/join/JoinStore.h"
#include "services/sync/JoinSnapshot.h"

class Settings;
class SyncService;

// The steps of joining this computer's data to the server's, for one presentation of
// the join sheet: a backup, the server's snapshot, the plan and its summary (nothing
// written), then the join in one transaction, synchronisation switched on, the
// server's caller adopted and the students' documents copied.
class JoinFlow : public QObject
{
    Q_OBJECT

public:
    struct Step
    {
        enum class Kind { working, blocked, summary, failed, joinedWithWarning, warning };
        Kind kind = Kind::warning;
        QString text; // working: the running step; failed: the message; joinedWithWarning: the warning
        // blocked: table -> codes shared by two records of this computer, of the server
        QMap<QString, QStringList> blockedHere;
        QMap<QString, QStringList> blockedOnServer;
        JoinSummary summary;
    };

    struct Dependencies
    {
        JoinStore* store = nullptr;
        SyncService* sync = nullptr; // the snapshot and the caller
        Settings* settings = nullptr;
        // The backup written before anything else; empty: `backup(*settings)`.
        std::function<QCoro::Task<>()> backup;
        // Says a warning of a written join whose sheet went away meanwhile (the main
        // window shows it); empty: it is said nowhere.
        std::function<void(const QString& warning)> warnWithoutSheet;
    };

    explicit JoinFlow(Dependencies dependencies, QObject* parent = nullptr);

    const Step& step() const { return m_step; }
    bool committed() const { return m_committed; }
    const std::optional<JoinPreparation>& preparation() const { return m_preparation; }
    const std::optional<JoinSnapshot>& snapshot() const { return m_snapshot; }
    Settings* settings() const { return m_deps.settings; }

    // "Continuer": backup, snapshot, then the plan and summary in one read. Never throws.
    QCoro::Task<> proceed();
    // "Rattacher et synchroniser": true when the join was written (with or without the
    // documents warning); false with nothing to apply or when the write failed.
    QCoro::Task<bool> confirm();

    // One backup of the whole database into the backup folder of the settings, pruning
    // no older copy. Without a usable folder: RestoreError noBackupFolder.
    static QCoro::Task<> backup(Settings& settings, BackupEnvironment environment = {});

    // The texts of the steps.
    static QString backingUpText(); // "Sauvegarde de vos données…"
    static QString readingText(); // "Lecture des données du serveur…"
    static QString joiningText(); // "Rattachement…"
    static QString documentsWarning(const QString& reason);

Q_SIGNALS:
    void stepChanged();

private:
    void setStep(Step step);
    void setWorking(const QString& text);
    void fail(const QString& message);

    Dependencies m_deps;
    Step m_step;
    bool m_committed = false;
    std::optional<JoinPreparation> m_preparation;
    std::optional<JoinSnapshot> m_snapshot;
};
