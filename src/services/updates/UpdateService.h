#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include "platform/updates/UpdateFramework.h"

class UpdatePrompts;

// What the update service needs from outside; tests replace any of it.
struct UpdateServiceDependencies
{
    using UpdaterFactory
        = std::function<std::unique_ptr<Updater>(UpdateUserDriver& driver, UpdateFrameworkDelegate& delegate)>;
    using Backup = std::function<QCoro::Task<>(QString folder, int maxCopies)>;

    UpdaterFactory makeUpdater; // default: our UpdateFramework
    std::function<bool()> isUnlocked; // default: never unlocked (the application gives the lock's state)
    std::function<bool()> isDatabaseReady; // default: the database service is ready
    Backup backup; // default: fails (the application gives the backup service's)
    QString backupFolder; // default: preUpdateBackupFolder()
    std::chrono::milliseconds pollInterval = std::chrono::milliseconds(500);
};

// Keeps the software updater from checking or installing at the wrong moment: no check
// while the application is locked or its database closed (the updater is not even
// started before the first unlock); before an accepted update is installed, every sheet
// and modal window is closed and a fresh backup of all data is written; when that
// backup fails, the update is not installed now and the user is told so.
class UpdateService : public QObject, public UpdateFrameworkDelegate
{
    Q_OBJECT

public:
    using Dependencies = UpdateServiceDependencies;

    static constexpr int maximumBackupCopies = 3;

    static UpdateService& shared();
    // What the shared instance is made with; taken only before its first use (false after).
    static bool setSharedDependencies(Dependencies dependencies);
    // The folder of the pre-update backups, in the application's data folder.
    static QString preUpdateBackupFolder();

    explicit UpdateService(Dependencies dependencies = {}, QObject* parent = nullptr);
    ~UpdateService() override;

    // The interface's windows and alerts; not owned. Without them nothing is shown.
    void setPrompts(UpdatePrompts* prompts);

    // Creates and starts the updater, once per run (also after a failed start).
    void start();
    bool hasUpdater() const { return m_updater != nullptr; }
    Updater* updater() const { return m_updater.get(); }

    // Mirrors the updater's can-check state; false until started.
    bool canCheck() const { return m_canCheck; }
    // Outcome of the last pre-update backup.
    bool backupFailed() const { return m_backupFailed; }

    // The update check the user asks for (menu item, check-for-updates notification):
    // the updater's own check once started, else the alert asking to unlock first.
    void requestUserCheck();

    // Unlocked and the database open.
    bool mayUpdateNow() const;
    bool sheetOrModalOpen() const;

    // Waits for sheets and modal windows to close, then writes the pre-update backup;
    // the backup's error text, or none.
    QCoro::Task<std::optional<QString>> prepareForRelaunch();
    // The install gate: true when the update may be installed and the application quit.
    QCoro::Task<bool> gateInstall();
    // Starts the early backup, once per update.
    void startEarlyBackup();

    bool relaunchCleared() const { return m_relaunchCleared; }
    bool gateRunning() const { return m_gateRunning; }
    bool hasEarlyBackup() const { return m_earlyBackup != nullptr; }

    // The updater's questions and notices.
    void mayPerformUpdateCheck() override;
    void willExtractUpdate(const UpdateOffer& offer) override;
    bool shouldPostponeRelaunch(const UpdateOffer& offer, std::function<void()> relaunch) override;
    void didAbortWithError(const UpdateError& error) override;
    void didFinishUpdateCycle(const std::optional<UpdateError>& error) override;
    bool willInstallUpdateOnQuit(const UpdateOffer& offer, std::function<void()> installNow) override;

Q_SIGNALS:
    void canCheckChanged(bool canCheck);
    void backupFailedChanged(bool failed);

private:
    class GatedUserDriver;
    class EarlyBackup;

    UpdatePrompts& prompts() const;
    void setCanCheck(bool canCheck);
    void setBackupFailed(bool failed);
    QCoro::Task<std::optional<QString>> writeBackup();
    QCoro::Task<> runEarlyBackup(std::shared_ptr<EarlyBackup> state);
    QCoro::Task<> readyToInstall(UpdateOffer offer, std::function<void(UpdateChoice)> reply);
    QCoro::Task<> answerAfterGate(std::function<void(UpdateChoice)> reply);
    QCoro::Task<> relaunchAfterGate(std::function<void()> relaunch);
    void showSheetPanel();
    void closeSheetPanel();
    void showBackupFailed(const QString& error);

    Dependencies m_deps;
    UpdatePrompts* m_prompts = nullptr;
    std::unique_ptr<UpdatePrompts> m_noPrompts;
    std::unique_ptr<GatedUserDriver> m_userDriver;
    std::unique_ptr<Updater> m_updater;
    bool m_canCheck = false;
    bool m_backupFailed = false;
    bool m_relaunchCleared = false;
    bool m_gateRunning = false;
    bool m_sheetPanelShown = false;
    std::shared_ptr<EarlyBackup> m_earlyBackup;
};
