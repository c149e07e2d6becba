/*
 * Stands between the updater and the interface so that an accepted update goes ahead only after
 * open windows are closed and a backup has succeeded. The driver built in start() forwards each
 * step to the standard windows except the ready-to-install one, which awaits the early backup,
 * asks the user and then runs the gate. The gate backs up again and raises m_relaunchCleared,
 * which shouldPostponeRelaunch uses up; a relaunch arriving without it goes through the same wait
 * and backup. The end or abort of a cycle clears both flag and early backup. Coroutines must
 * recheck their QPointer after a suspension before touching members.
 */
#include "services/updates/UpdateService.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include "platform/AppError.h"
#include "platform/AppPaths.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/updates/UpdatePrompts.h"

namespace {

Q_LOGGING_CATEGORY(lcUpdates, "org.quillbrook.Quillbrook.updates")

const QString kCheckTitle = QStringLiteral("Rechercher les mises à jour");
// Used twice: as the alert when no updater exists yet, and as the message of the error that
// refuses a check.
const QString kUnlockText = QStringLiteral("Déverrouillez Quillbrook pour rechercher les mises à jour.");

// Before the interface installs its own: shows nothing, declines every offer.
class SilentDriver : public UpdateUserDriver
{
public:
    void showUpdateFound(const UpdateOffer&, std::function<void(bool)> reply) override { reply(false); }
    void showUpdateNotFound() override { }
    void showDownloadProgress(qint64, qint64) override { }
    void showReadyToInstallAndRelaunch(const UpdateOffer&, std::function<void(UpdateChoice)> reply) override
    {
        // Answers "later" and not "install", so nothing is installed while there is no interface
        // to ask the user.
        reply(UpdateChoice::later);
    }
    void showUpdaterError(const QString&) override { }
    void dismissUpdateInstallation() override { }
};

// Stands in until setPrompts() is called, so prompts() can return a reference without callers
// testing for null. Reporting no open sheet means the gate does not wait in this state.
class SilentPrompts : public UpdatePrompts
{
public:
    bool sheetOrModalOpen() const override { return false; }
    void showSheetPanel() override { }
    void closeSheetPanel() override { }
    void showAlert(const UpdateAlert&) override { }
    UpdateUserDriver& standardDriver() override { return m_driver; }
    bool openWithDesktop(const QUrl&) override { return false; }

private:
    SilentDriver m_driver;
};

} // namespace

// The outcome of the early backup, awaited by the ready-to-install step.
class UpdateService::EarlyBackup : public QObject
{
    Q_OBJECT

public:
    void finish(std::optional<QString> result)
    {
        // The result and the flag are set before the signal, because a coroutine resumed by done()
        // reads the error at once.
        error = std::move(result);
        finished = true;
        Q_EMIT done();
    }

    // Needed beside the error: an empty error means success only once this is true, and "still
    // running" before that.
    bool finished = false;
    std::optional<QString> error;

Q_SIGNALS:
    void done();
};

// The interface's standard windows, with one step changed: the announcement that the
// update is ready to be installed passes through the backup and the install gate.
class UpdateService::GatedUserDriver : public UpdateUserDriver
{
public:
    explicit GatedUserDriver(UpdateService& service)
        : m_service(service)
    {
    }

    void showUpdateFound(const UpdateOffer& offer, std::function<void(bool)> reply) override
    {
        standard().showUpdateFound(offer, std::move(reply));
    }
    void showUpdateNotFound() override { standard().showUpdateNotFound(); }
    void showDownloadProgress(qint64 received, qint64 total) override
    {
        standard().showDownloadProgress(received, total);
    }
    void showReadyToInstallAndRelaunch(const UpdateOffer& offer, std::function<void(UpdateChoice)> reply) override
    {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its task object. The answer reaches the updater through the reply callback.
        m_service.readyToInstall(offer, std::move(reply));
    }
    void showUpdaterError(const QString& message) override { standard().showUpdaterError(message); }
    void dismissUpdateInstallation() override { standard().dismissUpdateInstallation(); }

private:
    // Looked up at each call, so prompts installed after start() are used from the next step on.
    UpdateUserDriver& standard() { return m_service.prompts().standardDriver(); }

    UpdateService& m_service;
};

namespace {

// Raised when the shared service is made. Being a function-local static, it is initialised on
// first use, whatever the order in which other statics are set up.
bool& sharedCreated()
{
    static bool created = false;
    return created;
}

UpdateServiceDependencies& pendingSharedDependencies()
{
    static UpdateServiceDependencies dependencies;
    return dependencies;
}

} // namespace

// The initialiser runs once, on the first call, and moves the pending dependencies out. That is
// why setSharedDependencies() refuses later ones: they would reach nobody. The instance is not
// deleted and lives as long as the process.
UpdateService& UpdateService::shared()
{
    static UpdateService* service = []() {
        sharedCreated() = true;
        return new UpdateService(std::move(pendingSharedDependencies()));
    }();
    return *service;
}

bool UpdateService::setSharedDependencies(Dependencies dependencies)
{
    if (sharedCreated()) {
        return false;
    }
    pendingSharedDependencies() = std::move(dependencies);
    return true;
}

QString UpdateService::preUpdateBackupFolder()
{
    return QDir(AppPaths::dataFolder()).filePath(QStringLiteral("Sauvegardes avant mise à jour"));
}

UpdateService::UpdateService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_noPrompts(std::make_unique<SilentPrompts>())
{
    if (!m_deps.makeUpdater) {
        m_deps.makeUpdater = [this](UpdateUserDriver& driver, UpdateFrameworkDelegate& delegate) {
            UpdateFramework::Dependencies frameworkDependencies;
            // The prompts are looked up when a file is opened, not when the updater is made, so a
            // later setPrompts() counts here too.
            frameworkDependencies.openFile = [this](const QUrl& file) { return prompts().openWithDesktop(file); };
            return std::make_unique<UpdateFramework>(driver, &delegate, std::move(frameworkDependencies));
        };
    }
    if (!m_deps.isUnlocked) {
        // Nobody said how to read the lock: never update.
        m_deps.isUnlocked = []() { return false; };
    }
    if (!m_deps.isDatabaseReady) {
        m_deps.isDatabaseReady = []() { return DatabaseService::shared().isReady(); };
    }
    if (!m_deps.backup) {
        m_deps.backup = [](QString, int) -> QCoro::Task<> {
            throw AppError(QStringLiteral("Aucune sauvegarde n'est possible avant la mise à jour."));
            // Not reached, but its presence makes the lambda a coroutine: the exception is kept in
            // the task and rethrown at the co_await in writeBackup, which turns it into the error
            // text.
            co_return;
        };
    }
    if (m_deps.backupFolder.isEmpty()) {
        m_deps.backupFolder = preUpdateBackupFolder();
    }
    // Queued, so the check starts on a later turn of this object's event loop and not inside the
    // sender's emit.
    connect(&AppNotifications::shared(),
        &AppNotifications::quillbrookCheckForUpdates,
        this,
        &UpdateService::requestUserCheck,
        Qt::QueuedConnection);
}

// Defined here because the unique_ptr to GatedUserDriver needs the complete class, which only this
// file has.
UpdateService::~UpdateService() = default;

// Passing null brings the silent prompts back. The pointer must stay valid as long as it is set.
void UpdateService::setPrompts(UpdatePrompts* prompts)
{
    m_prompts = prompts;
}

UpdatePrompts& UpdateService::prompts() const
{
    return m_prompts ? *m_prompts : *m_noPrompts;
}

void UpdateService::start()
{
    if (m_updater) {
        return;
    }
    // The driver must exist before the updater, which receives a reference to it. The members are
    // declared in the same order, so the updater is destroyed first.
    m_userDriver = std::make_unique<GatedUserDriver>(*this);
    m_updater = m_deps.makeUpdater(*m_userDriver, *this);
    connect(m_updater.get(), &Updater::canCheckForUpdatesChanged, this, &UpdateService::setCanCheck);
    // The signal reports changes only, so the initial state is fetched by hand.
    setCanCheck(m_updater->canCheckForUpdates());
    // After a failure m_updater stays set: hasUpdater() remains true and another start() returns
    // at once.
    try {
        m_updater->start();
    } catch (const std::exception& error) {
        const QString description = AppError::messageOf(error);
        qCCritical(lcUpdates, "updater failed to start: %s", qUtf8Printable(description));
        // Shown on a later turn of the event loop, so start() returns first. With this object as
        // the context, the call is dropped if the service is destroyed before then.
        QTimer::singleShot(0, this, [this, description]() {
            prompts().showAlert(
                { kCheckTitle, QStringLiteral("La recherche des mises à jour n'a pas pu démarrer : ") + description });
        });
    }
}

void UpdateService::requestUserCheck()
{
    if (m_updater) {
        m_updater->checkForUpdatesByUser();
        return;
    }
    prompts().showAlert({ kCheckTitle, kUnlockText });
}

bool UpdateService::mayUpdateNow() const
{
    return m_deps.isUnlocked() && m_deps.isDatabaseReady();
}

bool UpdateService::sheetOrModalOpen() const
{
    return prompts().sheetOrModalOpen();
}

void UpdateService::setCanCheck(bool canCheck)
{
    if (m_canCheck != canCheck) {
        m_canCheck = canCheck;
        Q_EMIT canCheckChanged(canCheck);
    }
}

void UpdateService::setBackupFailed(bool failed)
{
    if (m_backupFailed != failed) {
        m_backupFailed = failed;
        Q_EMIT backupFailedChanged(failed);
    }
}

// Every failure becomes the returned text, and m_backupFailed follows the outcome; both the early
// backup and the one at the gate come through here, so the flag reflects whichever finished last.
QCoro::Task<std::optional<QString>> UpdateService::writeBackup()
{
    QPointer<UpdateService> self(this);
    const QString folder = m_deps.backupFolder;
    // mkpath() also succeeds when the folder already exists, so only a real failure to create it
    // ends here.
    if (!QDir().mkpath(folder)) {
        const QString error = QStringLiteral("le dossier « %1 » n'a pas pu être créé.").arg(folder);
        qCCritical(lcUpdates, "backup failed: %s", qUtf8Printable(error));
        setBackupFailed(true);
        co_return error;
    }
    std::optional<QString> error;
    try {
        co_await m_deps.backup(folder, maximumBackupCopies);
    } catch (const std::exception& failure) {
        error = AppError::messageOf(failure);
    }
    // The service may have been destroyed during the backup. The local error is still valid, but
    // no member may be touched, so the flag is left alone.
    if (!self) {
        co_return error;
    }
    if (error) {
        qCCritical(lcUpdates, "backup failed: %s", qUtf8Printable(*error));
        setBackupFailed(true);
        co_return error;
    }
    qCInfo(lcUpdates, "backup written at %s", qUtf8Printable(folder));
    setBackupFailed(false);
    co_return std::nullopt;
}

// Called before extraction and again when the update is ready; the second call finds the state set
// and does nothing, so both share one backup.
void UpdateService::startEarlyBackup()
{
    if (m_earlyBackup) {
        return;
    }
    qCInfo(lcUpdates, "early backup started (before extraction)");
    // Stored before the coroutine starts, since that runs at once up to its first suspension and
    // may even finish before returning.
    m_earlyBackup = std::make_shared<EarlyBackup>();
    runEarlyBackup(m_earlyBackup);
}

QCoro::Task<> UpdateService::runEarlyBackup(std::shared_ptr<EarlyBackup> state)
{
    std::optional<QString> result = co_await writeBackup();
    // Only the shared state is used after the wait, so this works even if the service is gone or
    // has already dropped its own pointer to the state.
    state->finish(std::move(result));
}

QCoro::Task<std::optional<QString>> UpdateService::prepareForRelaunch()
{
    QPointer<UpdateService> self(this);
    if (sheetOrModalOpen()) {
        qCInfo(lcUpdates, "waiting for sheets before relaunching");
        showSheetPanel();
        const std::chrono::milliseconds interval = m_deps.pollInterval;
        // Polls, with the pointer tested first because the service may vanish during a sleep. At
        // the default 500 ms, a sheet closed after 1.2 s is noticed at the check made at about 1.5
        // s.
        while (self && self->sheetOrModalOpen()) {
            co_await QCoro::sleepFor(interval);
        }
        if (!self) {
            co_return QStringLiteral("la mise à jour a été interrompue.");
        }
        closeSheetPanel();
        qCInfo(lcUpdates, "sheets closed, backing up");
    }
    co_return co_await writeBackup();
}

QCoro::Task<bool> UpdateService::gateInstall()
{
    // One gate at a time: a second request is refused at once, without an alert, while the first
    // is still waiting or backing up.
    if (m_gateRunning) {
        co_return false;
    }
    m_gateRunning = true;
    QPointer<UpdateService> self(this);
    const std::optional<QString> error = co_await prepareForRelaunch();
    if (!self) {
        co_return false;
    }
    if (error) {
        showBackupFailed(*error);
        m_gateRunning = false;
        co_return false;
    }
    // Tells the next shouldPostponeRelaunch() that sheets and backup are already dealt with, so
    // they are not gone through twice.
    m_relaunchCleared = true;
    m_gateRunning = false;
    co_return true;
}

// The offer and the reply are taken by value because they are used after a suspension, when the
// caller's references may be gone.
QCoro::Task<> UpdateService::readyToInstall(UpdateOffer offer, std::function<void(UpdateChoice)> reply)
{
    QPointer<UpdateService> self(this);
    startEarlyBackup();
    // This copy keeps the awaited object alive if the cycle ends and m_earlyBackup is reset during
    // the wait.
    const std::shared_ptr<EarlyBackup> early = m_earlyBackup;
    if (early) {
        // A backup that has already finished will not emit done() again, so waiting for the signal
        // then would not end.
        if (!early->finished) {
            co_await qCoro(early.get(), &EarlyBackup::done);
        }
        if (!self) {
            co_return;
        }
        // Without a good early backup the user is not even offered the installation: the updater
        // is told to skip and the alert explains why.
        if (early->error) {
            reply(UpdateChoice::skip);
            showBackupFailed(*early->error);
            co_return;
        }
    }
    // The user may answer much later, hence the guarded pointer. Choices other than "install" pass
    // through unchanged; "install" leads to the gate, or becomes "skip" when the service no longer
    // exists to run it.
    prompts().standardDriver().showReadyToInstallAndRelaunch(offer, [self, reply](UpdateChoice choice) {
        if (choice != UpdateChoice::install) {
            reply(choice);
            return;
        }
        if (!self) {
            reply(UpdateChoice::skip);
            return;
        }
        self->answerAfterGate(reply);
    });
}

// The gate writes a second backup, which covers what the user changed between the early one and
// the acceptance. A closed gate is answered with "skip".
QCoro::Task<> UpdateService::answerAfterGate(std::function<void(UpdateChoice)> reply)
{
    const bool cleared = co_await gateInstall();
    reply(cleared ? UpdateChoice::install : UpdateChoice::skip);
}

void UpdateService::showSheetPanel()
{
    if (m_sheetPanelShown) {
        return;
    }
    // The flag pairs the calls: the panel is opened once however often it is asked for, and closed
    // only if it was opened.
    m_sheetPanelShown = true;
    prompts().showSheetPanel();
}

void UpdateService::closeSheetPanel()
{
    if (m_sheetPanelShown) {
        m_sheetPanelShown = false;
        prompts().closeSheetPanel();
    }
}

void UpdateService::showBackupFailed(const QString& error)
{
    const UpdateAlert alert {
        QStringLiteral("Mise à jour annulée : sauvegarde impossible — ") + error,
        QStringLiteral("Quillbrook continue dans sa version actuelle. La mise à jour sera proposée de nouveau."),
        true,
    };
    prompts().showAlert(alert);
}

// Returning normally allows the check; the refusal is expressed by throwing.
void UpdateService::mayPerformUpdateCheck()
{
    if (!mayUpdateNow()) {
        qCInfo(lcUpdates, "update check refused: app locked or database not open");
        throw UpdateError(UpdateError::checkRefused, kUnlockText);
    }
}

// The backup begins before the extraction and goes on by itself after its first suspension;
// readyToInstall() later awaits its outcome.
void UpdateService::willExtractUpdate(const UpdateOffer&)
{
    startEarlyBackup();
}

// False lets the relaunch go ahead, true holds it until the callback is called. The clearance is
// good for one relaunch: after a passed gate the first call returns false, and a further one
// returns true and goes through the wait and backup again.
bool UpdateService::shouldPostponeRelaunch(const UpdateOffer&, std::function<void()> relaunch)
{
    if (m_relaunchCleared) {
        m_relaunchCleared = false;
        return false;
    }
    qCInfo(lcUpdates, "relaunch requested without the install gate; running it now");
    relaunchAfterGate(std::move(relaunch));
    return true;
}

QCoro::Task<> UpdateService::relaunchAfterGate(std::function<void()> relaunch)
{
    QPointer<UpdateService> self(this);
    const std::optional<QString> error = co_await prepareForRelaunch();
    if (!self) {
        co_return;
    }
    if (!error) {
        // The held relaunch is released only here, after a successful backup; on an error the
        // callback is dropped and the user sees the alert.
        relaunch();
        co_return;
    }
    qCCritical(lcUpdates,
        "relaunch held after a failed backup; the update will still be installed when the application quits");
    showBackupFailed(*error);
}

void UpdateService::didAbortWithError(const UpdateError& error)
{
    qCInfo(lcUpdates, "update aborted: %s", qUtf8Printable(error.message()));
    m_relaunchCleared = false;
    // An early backup still running keeps its own pointer to the state and finishes; its result is
    // just no longer looked at, and the next update starts a new one. m_backupFailed keeps its
    // value.
    m_earlyBackup.reset();
}

// Clears the same state as an abort, so neither a clearance nor an old backup carries over to the
// next update.
void UpdateService::didFinishUpdateCycle(const std::optional<UpdateError>&)
{
    m_relaunchCleared = false;
    m_earlyBackup.reset();
}

bool UpdateService::willInstallUpdateOnQuit(const UpdateOffer&, std::function<void()>)
{
    // Only logs the last backup outcome; the answer does not depend on it, and the callback is not
    // kept.
    qCInfo(lcUpdates, "willInstallUpdateOnQuit (backupFailed: %s)", m_backupFailed ? "true" : "false");
    return false;
}

#include "UpdateService.moc"
