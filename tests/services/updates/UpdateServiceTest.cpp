/*
 * Tests how the update service guards checks, installs and relaunches, without a real update
 * framework. The fixture hands the service fakes; once the service starts, its factory call gives
 * the fixture the driver and delegate that the service made, and tests call these as the framework
 * would. Results are read back from shared counters, alerts and the backup record. Backups finish
 * later, through the event loop, so tests await a task or poll a condition before they look at the
 * results. Tests that use the delegate, driver or updater must start the service first, since
 * those pointers are null until then.
 */
#include <memory>

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/AppError.h"
#include "services/core/AppNotifications.h"
#include "services/updates/UpdatePrompts.h"
#include "services/updates/UpdateService.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the update framework: the test plays its calls to the delegate and driver.
class FakeUpdater : public Updater
{
public:
    void start() override
    {
        // Counted before the throw, so a start that fails still counts as one attempt.
        ++starts;
        if (!startError.isEmpty()) {
            throw UpdateError(UpdateError::invalidFeedAddress, startError);
        }
    }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdatesByUser() override { ++userChecks; }

    void setCanCheck(bool value)
    {
        // Emits even when the value stays the same, so a test can send a repeated signal and see
        // whether the service passes it on.
        canCheck = value;
        Q_EMIT canCheckForUpdatesChanged(value);
    }

    int starts = 0;
    int userChecks = 0;
    bool canCheck = true;
    QString startError;
};

// Answers the ready step at once with the preset choice, in place of a user. The other steps do
// nothing.
class FakeDriver : public UpdateUserDriver
{
public:
    void showUpdateFound(const UpdateOffer&, std::function<void(bool)>) override { }
    void showUpdateNotFound() override { }
    void showDownloadProgress(qint64, qint64) override { }
    void showReadyToInstallAndRelaunch(const UpdateOffer&, std::function<void(UpdateChoice)> reply) override
    {
        ++readyShown;
        reply(choice);
    }
    void showUpdaterError(const QString&) override { }
    void dismissUpdateInstallation() override { }

    UpdateChoice choice = UpdateChoice::install;
    int readyShown = 0;
};

class FakePrompts : public UpdatePrompts
{
public:
    bool sheetOrModalOpen() const override { return sheetOpen; }
    void showSheetPanel() override { ++panelShows; }
    void closeSheetPanel() override { ++panelCloses; }
    // Kept as title then message, the same order as the expected alerts below, so whole lists can
    // be compared.
    void showAlert(const UpdateAlert& alert) override { alerts.append({ alert.title, alert.message }); }
    UpdateUserDriver& standardDriver() override { return driver; }
    bool openWithDesktop(const QUrl&) override { return true; }

    bool sheetOpen = false;
    int panelShows = 0;
    int panelCloses = 0;
    QList<QStringList> alerts;
    FakeDriver driver;
};

// Each backup attempt adds one entry to both lists, in the same order.
struct BackupRecord
{
    QStringList folders;
    QList<int> maxCopies;
    QString failure; // empty: the backup succeeds
};

// The record is shared so that a backup still running when its test ends writes into its own copy.
QCoro::Task<> fakeBackup(std::shared_ptr<BackupRecord> record, QString folder, int maxCopies)
{
    // Suspends first, so the caller gets an unfinished task and has to wait for it, as with a
    // backup that takes time.
    co_await QCoro::sleepFor(1ms);
    record->folders.append(folder);
    record->maxCopies.append(maxCopies);
    // The throw comes after the recording, so a failed backup still counts: the failing ready case
    // expects one folder although no backup succeeded.
    if (!record->failure.isEmpty()) {
        throw AppError(record->failure);
    }
}

const QStringList kUnlockAlert { QStringLiteral("Rechercher les mises à jour"),
    QStringLiteral("Déverrouillez Quillbrook pour rechercher les mises à jour.") };

// Builds the title and message expected when a backup fails; the error text ends the title.
QStringList backupFailedAlert(const QString& error)
{
    return { QStringLiteral("Mise à jour annulée : sauvegarde impossible — ") + error,
        QStringLiteral("Quillbrook continue dans sa version actuelle. La mise à jour sera proposée de nouveau.") };
}

class UpdateServiceTest : public ::testing::Test
{
protected:
    UpdateServiceTest()
    {
        UpdateService::Dependencies deps;
        deps.makeUpdater = [this](UpdateUserDriver& driver, UpdateFrameworkDelegate& delegate) {
            ++updatersMade;
            // This is the driver that the service gives to the updater, not the one in the
            // prompts. Calls played on it go through the service before they reach the fake
            // prompt.
            gatedDriver = &driver;
            this->delegate = &delegate;
            auto made = std::make_unique<FakeUpdater>();
            // The service takes ownership of the updater, so this raw pointer is valid only while
            // the service keeps it.
            updater = made.get();
            return made;
        };
        // Reads the fixture's flag at each call, so a test can lock or unlock after the service is
        // built.
        deps.isUnlocked = [this]() { return unlocked; };
        deps.isDatabaseReady = [this]() { return databaseReady; };
        deps.backup
            = [this](QString folder, int maxCopies) { return fakeBackup(backupRecord, std::move(folder), maxCopies); };
        deps.backupFolder = folder();
        // Short enough that a 50 ms wait in a test spans several polls.
        deps.pollInterval = 10ms;
        service = std::make_unique<UpdateService>(deps);
        service->setPrompts(&prompts);
    }

    QString folder() const { return dir.filePath(QStringLiteral("Sauvegardes avant mise à jour")); }

    // Plays the framework's ready-to-install step and waits for the answer.
    std::optional<UpdateChoice> playReadyStep()
    {
        std::optional<UpdateChoice> answer;
        gatedDriver->showReadyToInstallAndRelaunch(UpdateOffer {}, [&answer](UpdateChoice choice) { answer = choice; });
        TestSupport::waitUntil([&answer]() { return answer.has_value(); });
        return answer;
    }

    QTemporaryDir dir;
    FakePrompts prompts;
    std::shared_ptr<BackupRecord> backupRecord = std::make_shared<BackupRecord>();
    // Refers to the shared record itself, so assigning an empty record to it clears what later
    // backups write to, including a preset failure.
    BackupRecord& backups = *backupRecord;
    bool unlocked = true;
    bool databaseReady = true;
    int updatersMade = 0;
    FakeUpdater* updater = nullptr;
    UpdateUserDriver* gatedDriver = nullptr;
    UpdateFrameworkDelegate* delegate = nullptr;
    // Declared last so that it is destroyed first, while the prompts and flags that its callbacks
    // use still exist.
    std::unique_ptr<UpdateService> service;
};

TEST_F(UpdateServiceTest, CheckBeforeStartShowsTheUnlockAlertAndStartsNothing)
{
    // Asks once directly and once through the notification; each way has to give its own alert.
    service->requestUserCheck();
    AppNotifications::shared().post("quillbrookCheckForUpdates");
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return prompts.alerts.size() == 2; }));

    EXPECT_EQ(prompts.alerts, (QList<QStringList> { kUnlockAlert, kUnlockAlert }));
    EXPECT_FALSE(service->hasUpdater());
    EXPECT_FALSE(service->canCheck());
    EXPECT_EQ(updatersMade, 0);
}

TEST_F(UpdateServiceTest, StartTwiceMakesOneUpdaterWhoseChecksTheRequestsReach)
{
    QSignalSpy canCheckChanges(service.get(), &UpdateService::canCheckChanged);
    service->start();
    service->start();

    EXPECT_EQ(updatersMade, 1);
    EXPECT_EQ(updater->starts, 1);
    EXPECT_TRUE(service->canCheck());
    // The spy has been listening since before the start. Two signals are expected in all: one when
    // checking becomes possible, one for the first false. The repeated false must add none.
    updater->setCanCheck(false);
    updater->setCanCheck(false);
    EXPECT_FALSE(service->canCheck());
    EXPECT_EQ(canCheckChanges.count(), 2);

    AppNotifications::shared().post("quillbrookCheckForUpdates");
    ASSERT_TRUE(TestSupport::waitUntil([this]() { return updater->userChecks == 1; }));
    EXPECT_TRUE(prompts.alerts.isEmpty());
}

TEST_F(UpdateServiceTest, FailedStartIsReportedAndNotRetried)
{
    service->start();
    EXPECT_EQ(updatersMade, 1);
    // The fake made above started fine; a second service shows the failing road.
    UpdateService::Dependencies deps;
    deps.makeUpdater = [](UpdateUserDriver&, UpdateFrameworkDelegate&) {
        auto made = std::make_unique<FakeUpdater>();
        made->startError = QStringLiteral("flux introuvable");
        return made;
    };
    UpdateService failing(deps);
    failing.setPrompts(&prompts);
    failing.start();
    failing.start();

    ASSERT_TRUE(TestSupport::waitUntil([this]() { return !prompts.alerts.isEmpty(); }));
    EXPECT_EQ(prompts.alerts.front(),
        (QStringList { QStringLiteral("Rechercher les mises à jour"),
            QStringLiteral("La recherche des mises à jour n'a pas pu démarrer : flux introuvable") }));
    EXPECT_TRUE(failing.hasUpdater());
    // The cast holds because the lambda above makes only this type. One start after two calls
    // shows that the failed updater is kept and not started again.
    EXPECT_EQ(static_cast<FakeUpdater*>(failing.updater())->starts, 1);
}

TEST_F(UpdateServiceTest, ChecksAreRefusedUnlessUnlockedWithTheDatabaseOpen)
{
    const struct
    {
        bool unlocked;
        bool databaseReady;
        bool allowed;
    } cases[] = { { true, true, true }, { false, true, false }, { true, false, false }, { false, false, false } };
    // Sets the delegate pointer that the loop uses.
    service->start();
    for (const auto& c : cases) {
        unlocked = c.unlocked;
        databaseReady = c.databaseReady;
        if (c.allowed) {
            EXPECT_NO_THROW(delegate->mayPerformUpdateCheck());
            continue;
        }
        // Caught by hand, because the code and message of the refusal are checked as well as its
        // type.
        try {
            delegate->mayPerformUpdateCheck();
            ADD_FAILURE() << "a check was allowed while unlocked=" << c.unlocked << " ready=" << c.databaseReady;
        } catch (const UpdateError& refusal) {
            EXPECT_EQ(refusal.code(), 1);
            EXPECT_STREQ(UpdateError::domain, "org.quillbrook.updates");
            EXPECT_EQ(refusal.message(), QStringLiteral("Déverrouillez Quillbrook pour rechercher les mises à jour."));
        }
    }
}

TEST_F(UpdateServiceTest, GateWaitsForTheOpenSheetWithThePanelThenBacksUp)
{
    prompts.sheetOpen = true;
    QCoro::Task<bool> gate = service->gateInstall();
    // The condition is never true, so this simply runs the event loop for 50 ms, about five polls.
    // The panel must still have been shown only once, and no backup made.
    TestSupport::waitUntil([]() { return false; }, 50ms);

    EXPECT_EQ(prompts.panelShows, 1);
    EXPECT_TRUE(backups.folders.isEmpty());
    EXPECT_TRUE(service->gateRunning());

    // The gate can go on only after a later poll sees the sheet closed.
    prompts.sheetOpen = false;
    EXPECT_TRUE(TestSupport::await(std::move(gate)));
    EXPECT_EQ(prompts.panelCloses, 1);
    EXPECT_EQ(backups.folders, QStringList { folder() });
    EXPECT_EQ(backups.maxCopies, QList<int> { 3 });
    // The fake backup creates nothing and the fixture only builds the path, so the directory must
    // have been made by the service.
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    EXPECT_TRUE(service->relaunchCleared());
    EXPECT_FALSE(service->gateRunning());
}

TEST_F(UpdateServiceTest, SecondGateWhileOneRunsIsRefused)
{
    prompts.sheetOpen = true;
    QCoro::Task<bool> first = service->gateInstall();

    // The first gate is still held by the open sheet, so this one must answer false without
    // waiting for it. The single panel and single backup below show that it did no work of its
    // own.
    EXPECT_FALSE(TestSupport::await(service->gateInstall()));

    prompts.sheetOpen = false;
    EXPECT_TRUE(TestSupport::await(std::move(first)));
    EXPECT_EQ(prompts.panelShows, 1);
    EXPECT_EQ(backups.folders.size(), 1);
}

// One run of the ready step: the preset failure and user choice, then the answer the framework
// should get and the expected counts.
struct ReadyCase
{
    const char* name;
    QString backupFailure;
    UpdateChoice userChoice;
    UpdateChoice answer;
    int promptsShown;
    int backupsWritten;
};

class UpdateReadyStep : public UpdateServiceTest, public ::testing::WithParamInterface<ReadyCase>
{
};

TEST_P(UpdateReadyStep, EarlyBackupThenPromptThenGate)
{
    const ReadyCase& c = GetParam();
    backups.failure = c.backupFailure;
    prompts.driver.choice = c.userChoice;
    service->start();

    // An answer that never comes leaves the optional empty, which fails the comparison.
    EXPECT_EQ(playReadyStep(), c.answer);
    EXPECT_EQ(prompts.driver.readyShown, c.promptsShown);
    EXPECT_EQ(backups.folders.size(), c.backupsWritten);
    EXPECT_EQ(service->backupFailed(), !c.backupFailure.isEmpty());
    if (c.backupFailure.isEmpty()) {
        EXPECT_TRUE(prompts.alerts.isEmpty());
    } else {
        EXPECT_EQ(prompts.alerts, QList<QStringList> { backupFailedAlert(c.backupFailure) });
    }
}

// Installing writes two backups, the early one and the gate's, while later and skip stop after the
// early one. When the early backup fails, the prompt is not shown, so the preset install choice is
// never used and the answer is skip.
INSTANTIATE_TEST_SUITE_P(Cases,
    UpdateReadyStep,
    ::testing::Values(
        ReadyCase {
            "failingEarlyBackup", QStringLiteral("disque plein"), UpdateChoice::install, UpdateChoice::skip, 0, 1 },
        ReadyCase { "install", {}, UpdateChoice::install, UpdateChoice::install, 1, 2 },
        ReadyCase { "later", {}, UpdateChoice::later, UpdateChoice::later, 1, 1 },
        ReadyCase { "skip", {}, UpdateChoice::skip, UpdateChoice::skip, 1, 1 }),
    [](const ::testing::TestParamInfo<ReadyCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateServiceTest, RelaunchWithoutTheGateRunsTheBackupFirst)
{
    const struct
    {
        QString failure;
        bool relaunched;
    } cases[] = { { {}, true }, { QStringLiteral("disque plein"), false } };
    service->start();
    for (const auto& c : cases) {
        // Must come before the failure is set, since it clears that too.
        backups = {};
        backups.failure = c.failure;
        prompts.alerts.clear();
        bool relaunched = false;

        EXPECT_TRUE(delegate->shouldPostponeRelaunch(UpdateOffer {}, [&relaunched]() { relaunched = true; }));
        // Holds for both cases, as a failing backup records its folder as well. The next wait then
        // covers the outcome, either the relaunch or an alert.
        ASSERT_TRUE(TestSupport::waitUntil([this]() { return backups.folders.size() == 1; }));
        TestSupport::waitUntil([&]() { return relaunched || !prompts.alerts.isEmpty(); });

        EXPECT_EQ(relaunched, c.relaunched);
        EXPECT_EQ(prompts.alerts.isEmpty(), c.relaunched);
    }
}

TEST_F(UpdateServiceTest, ClearedRelaunchIsNotPostponedOnce)
{
    service->start();
    ASSERT_TRUE(TestSupport::await(service->gateInstall()));

    // Uses up the clearance left by the gate. The next request is therefore postponed and runs its
    // own backup, which brings the total to two.
    EXPECT_FALSE(delegate->shouldPostponeRelaunch(UpdateOffer {}, []() {}));
    EXPECT_FALSE(service->relaunchCleared());
    EXPECT_TRUE(delegate->shouldPostponeRelaunch(UpdateOffer {}, []() {}));
    EXPECT_TRUE(TestSupport::waitUntil([this]() { return backups.folders.size() == 2; }));
}

TEST_F(UpdateServiceTest, AbortAndEndOfCycleForgetTheCycle)
{
    service->start();
    for (const bool abort : { true, false }) {
        backups = {};
        ASSERT_TRUE(TestSupport::await(service->gateInstall()));
        delegate->willExtractUpdate(UpdateOffer {});
        // Repeated on purpose: a second extraction in the same cycle must not start another
        // backup, or the total below would be four.
        delegate->willExtractUpdate(UpdateOffer {});
        ASSERT_TRUE(service->hasEarlyBackup());

        if (abort) {
            delegate->didAbortWithError(UpdateError(UpdateError::downloadFailed, QStringLiteral("coupure")));
        } else {
            delegate->didFinishUpdateCycle(std::nullopt);
        }

        EXPECT_FALSE(service->relaunchCleared());
        EXPECT_FALSE(service->hasEarlyBackup());
        delegate->willExtractUpdate(UpdateOffer {});
        EXPECT_TRUE(service->hasEarlyBackup());
        // The gate's backup, one early backup for the first cycle and one for the next.
        ASSERT_TRUE(TestSupport::waitUntil([this]() { return backups.folders.size() == 3; }))
            << backups.folders.size() << " abort=" << abort;
        // Ends the cycle so that the next pass starts without an early backup.
        delegate->didFinishUpdateCycle(std::nullopt);
    }
}

TEST_F(UpdateServiceTest, InstallOnQuitIsLeftToTheFramework)
{
    service->start();
    bool installedNow = false;
    // False leaves the install to the framework: the callback is not called and no backup runs.
    EXPECT_FALSE(delegate->willInstallUpdateOnQuit(UpdateOffer {}, [&installedNow]() { installedNow = true; }));
    EXPECT_FALSE(installedNow);
    EXPECT_TRUE(backups.folders.isEmpty());
}

} // namespace
