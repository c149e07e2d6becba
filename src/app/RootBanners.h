#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include "services/backup/BackupService.h"
#include "services/core/LoadGuard.h"

class DatabaseService;
class QWidget;
class Settings;
class YearService;

// The banners above the main window's navigation: a scheduled backup that failed, a
// past year on screen, and the offer to rejoin the server that a restored backup
// came from. They are shown in a box of the main content while it exists.
class RootBanners : public QObject
{
    Q_OBJECT

public:
    RootBanners(DatabaseService& database, YearService& years, Settings& settings, QObject* parent = nullptr);
    // An unlock still waiting for its check goes on to its loads.
    ~RootBanners() override;

    // The box that holds the banners, made for `parent`; the previous one is forgotten.
    QWidget* makeBox(QWidget* parent);
    // No box any more (the main content is replaced).
    void forgetBox();
    bool hasBannerAbove() const;

    const std::optional<BackupService::ScheduledBackupFailure>& backupFailure() const { return m_backupFailure; }
    // The scheduled backup's check, told when the backup's snapshot of the database is
    // taken.
    using ScheduledCheck = std::function<QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>>(
        std::function<void()> snapshotTaken)>;
    // Runs the scheduled backup's check (at each unlock; none asks nothing) and returns
    // as soon as the backup's snapshot is taken or the check has ended: the archive is
    // then written while the caller goes on, with "Sauvegarde en cours…" shown until
    // it ends. A check asked while another runs returns once that one has ended and its
    // own has taken its snapshot (or ended), and its outcome is the one shown.
    QCoro::Task<> checkScheduledBackup(ScheduledCheck check);
    bool isBackupRunning() const { return m_backupRunning; }
    std::optional<QString> restoredServer() const { return m_restoredServer; }
    // Reads again whether a restored backup's server is to be offered; nothing is
    // offered unless `offerable` (unlocked, ready, data here and no server of our own).
    void readRestoredServer(bool offerable);

    // Builds the banners again from what they show.
    void refresh();

Q_SIGNALS:
    // The banners were built again in the box.
    void refreshed();
    // The scheduled backup's check has ended and its outcome is shown.
    void scheduledBackupEnded();
    // "Utiliser une invitation" in the restored server's banner.
    void useInvitationRequested();

private:
    struct Gate;
    QCoro::Task<> runScheduledCheck(ScheduledCheck check, std::shared_ptr<Gate> gate);
    QCoro::Task<> readRestoredServerTask(LoadGuard::Ticket ticket, bool offerable);
    void clearRestoredServer();

    DatabaseService& m_database;
    YearService& m_years;
    Settings& m_settings;
    QPointer<QWidget> m_box;
    std::optional<BackupService::ScheduledBackupFailure> m_backupFailure;
    bool m_backupRunning = false;
    bool m_checking = false;
    ScheduledCheck m_nextCheck; // asked while a check ran
    std::shared_ptr<Gate> m_nextGate; // what the unlocks that asked for it wait on
    bool m_runningDismissed = false;
    std::optional<QString> m_restoredServer;
    LoadGuard m_restoredLoads;
};
