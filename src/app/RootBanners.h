#pragma once

#include <functional>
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

    // The box that holds the banners, made for `parent`; the previous one is forgotten.
    QWidget* makeBox(QWidget* parent);
    // No box any more (the main content is replaced).
    void forgetBox();
    bool hasBannerAbove() const;

    const std::optional<BackupService::ScheduledBackupFailure>& backupFailure() const { return m_backupFailure; }
    // Asks whether the scheduled backup failed (at each unlock); none asks nothing.
    QCoro::Task<> checkScheduledBackup(
        std::function<QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>>()> check);
    std::optional<QString> restoredServer() const { return m_restoredServer; }
    // Reads again whether a restored backup's server is to be offered; nothing is
    // offered unless `offerable` (unlocked, ready, data here and no server of our own).
    void readRestoredServer(bool offerable);

    // Builds the banners again from what they show.
    void refresh();

Q_SIGNALS:
    // The banners were built again in the box.
    void refreshed();
    // "Utiliser une invitation" in the restored server's banner.
    void useInvitationRequested();

private:
    QCoro::Task<> readRestoredServerTask(LoadGuard::Ticket ticket, bool offerable);
    void clearRestoredServer();

    DatabaseService& m_database;
    YearService& m_years;
    Settings& m_settings;
    QPointer<QWidget> m_box;
    std::optional<BackupService::ScheduledBackupFailure> m_backupFailure;
    std::optional<QString> m_restoredServer;
    LoadGuard m_restoredLoads;
};
