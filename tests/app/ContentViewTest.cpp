/*
 * Drives the application's root view through locking, unlocking and what may arrive meanwhile: an
 * opened backup, an invitation link, a failed scheduled backup or a sync round. The fixture builds
 * the view over the shared database with a stored password, so each test starts at the lock screen
 * and calls unlock() when it is ready. The restore and join sheets are replaced by functions that
 * record the request and keep the closing callback, so a sheet counts as open until the test calls
 * it. Timers and a semaphore hold background work at a chosen point.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <qcoro/qcorosignal.h>

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "app/BackupOpening.h"
#include "app/ContentView.h"
#include "db/Database.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/RestoreService.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/courses/CoursesViewModel.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "support/AppUnderTest.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/MemorySecretStore.h"
#include "support/SharedServices.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"
#include "views/backup/BackupFailureBanner.h"
#include "views/backup/BackupRunningBanner.h"
#include "views/backup/RestoreInvitationBanner.h"
#include "views/shell/MainNavigationView.h"
#include "views/widgets/MessageBoxes.h"

namespace {

const QString password = QStringLiteral("secret-1");

// A root view over the shared database service (in a temporary data folder), a
// lock with a stored password, and root services whose sheets only record what
// they were asked to present.
class ContentViewTest : public testing::Test
{
protected:
    // The folder has to exist before anything touches DatabaseService::shared(), and it serves the
    // whole suite. Rows written by one test can therefore still be there in the next, which is why
    // the tests use their own ids or delete what they inserted.
    static void SetUpTestSuite() { folders = std::make_unique<TemporaryAppFolders>(); }
    static void TearDownTestSuite() { folders.reset(); }

    void SetUp() override
    {
        settings.setBool(QStringLiteral("app.setupDoorsDone"), true);
        auth = AppUnderTest::lockWithPassword(password, &settings);
        courses = std::make_unique<CoursesViewModel>(DatabaseService::shared());
    }

    void TearDown() override
    {
        // The view goes first so that it does not react to the clean-up. The two open requests are
        // shared by the whole process, and anything left in them would be taken up by the next
        // test's view.
        view.reset();
        BackupOpenRequest::shared().setUrl(std::nullopt);
        InvitationOpenRequest::shared().setLink(std::nullopt);
        InvitationOpenRequest::shared().setError(std::nullopt);
        DatabaseService::shared().close();
    }

    // Can be called again within a test, once the previous view is gone, to stand for a new main
    // window. The shared services are filled in first because the lines after it replace some of
    // them.
    void show()
    {
        AppEnvironment env;
        SharedServices::fill(env);
        env.database = &DatabaseService::shared();
        env.auth = auth.get();
        env.years = &YearService::shared();
        env.courses = courses.get();
        env.settings = &settings;
        if (access) {
            env.access = access;
        }
        RootServices services;
        services.checkScheduledBackup = [this](std::function<void()> snapshotTaken) {
            ++checks;
            // The held timer is looked at when a check starts, not when the view is built. A test
            // can therefore hold the first check and let the second end at once by clearing
            // heldBackup in between.
            return heldBackup
                ? held(std::move(snapshotTaken), heldBackup, heldResult ? heldResult : &failure, holdSnapshot)
                : scheduled(failure);
        };
        services.restore = preparer ? preparer : std::make_shared<RestoreService>();
        services.presentRestoreSheet
            = [this](QWidget*, const RestoreCandidate& candidate, std::function<void()> closed) {
                  restoreSheets.append(candidate.id);
                  // Kept instead of called: for the view the sheet stays open until the test runs
                  // closeRestore.
                  closeRestore = std::move(closed);
              };
        services.presentJoinSheet
            = [this](QWidget*, const InvitationSheetRequest& request, std::function<void()> closed) {
                  joinRequests.append(request);
                  closeJoin = std::move(closed);
              };
        view = std::make_unique<ContentView>(env, services);
        view->resize(900, 700);
        view->show();
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return DatabaseService::shared().isReady() && auth->authState() == AuthState::locked; }));
    }

    // Ends without suspending, with the outcome copied in when the check was asked for.
    static QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>> scheduled(
        std::optional<BackupService::ScheduledBackupFailure> result)
    {
        co_return result;
    }

    // A backup whose snapshot is taken at once (with `holdSnapshot`, only when released)
    // and whose archive is written until `release` fires; it then ends with `*result`.
    static QCoro::Task<std::optional<BackupService::ScheduledBackupFailure>> held(std::function<void()> snapshotTaken,
        QTimer* release,
        const std::optional<BackupService::ScheduledBackupFailure>* result,
        bool holdSnapshot)
    {
        // Reporting the snapshot is what lets the unlock go on to its loads while the archive is
        // still being written.
        if (!holdSnapshot) {
            snapshotTaken();
        }
        co_await qCoro(release, &QTimer::timeout);
        if (holdSnapshot) {
            snapshotTaken();
        }
        // Read through the pointer only now, so a test can choose the outcome after the backup has
        // started. Being static, the coroutine does not depend on the view still being there.
        co_return *result;
    }

    // Accepts the doors as well as the main window, so a test that needs the main window asserts
    // the route itself.
    void unlock()
    {
        TestSupport::await(auth->unlockWithPassword(password));
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return view->route() == RootRoute::mainWindow || view->route() == RootRoute::doors; }));
    }

    static void execute(const QString& sql)
    {
        // Blocks until the script has run, so the rows are in place before the next step of the
        // test.
        DatabaseService::shared().queue().writeBlocking([sql](Database& db) { db.executeScript(sql); });
    }

    // The text of the box the facade shows over the view, if any.
    QString shownBox() const
    {
        QMessageBox* box = MessageBoxes::current(view.get());
        // The bar keeps a box without any text distinct from no box at all, which gives an empty
        // string.
        return box ? box->text() + QLatin1Char('|') + box->informativeText() : QString();
    }

    static inline std::unique_ptr<TemporaryAppFolders> folders;
    Settings settings;
    std::unique_ptr<AuthenticationService> auth;
    std::unique_ptr<CoursesViewModel> courses;
    std::unique_ptr<ContentView> view;
    // Has to be set before show(), which copies the pointer into the environment.
    EditAccess* access = nullptr; // none: the shared edit rights
    std::optional<BackupService::ScheduledBackupFailure> failure;
    QTimer* heldBackup = nullptr; // a scheduled backup held until it fires
    const std::optional<BackupService::ScheduledBackupFailure>* heldResult = nullptr; // its outcome, else `failure`
    int checks = 0;
    bool holdSnapshot = false; // the held backup takes its snapshot only when released
    QList<InvitationSheetRequest> joinRequests;
    std::function<void()> closeJoin;
    std::shared_ptr<RestorePreparer> preparer;
    QStringList restoreSheets;
    std::function<void()> closeRestore;
};

// Accepts every file once the test opens the gate; the candidate is named after the file.
class GatedPreparer : public RestorePreparer
{
public:
    RestoreCandidate prepare(const QUrl& file) override
    {
        // Blocks the calling thread until a permit is released. The tests release from their own
        // thread, so the view must prepare files on another one; otherwise both would wait for
        // each other.
        gate.acquire();
        RestoreCandidate candidate;
        // Lets a test tell which file a sheet was opened for: "/tmp/c.qbbackup" gives
        // "c.qbbackup".
        candidate.id = file.fileName();
        return candidate;
    }
    QSemaphore gate;
};

const QString schoolInvitation
    = QStringLiteral("quillbrook://invite?c=ABCDEFGHJKMNPQRSTVWXYZ012345&server=https://ecole.example/");

TEST_F(ContentViewTest, OpenedBackupWaitsForTheUnlockThenShowsWhyItCannotBeRestored)
{
    show();
    BackupOpenRequest::shared().setUrl(QUrl::fromLocalFile(folders->filePath(QStringLiteral("x.qbbackup"))));
    // A condition that is never true makes this a plain pause with events still handled. It gives
    // the view time to take the file, so that finding the file still waiting means something.
    // Other tests use the same pause.
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(BackupOpenRequest::shared().url().has_value()); // still waiting behind the lock

    unlock();
    // The named file was never created, so the restore can only explain why it fails. The request
    // must be empty by then, or the same file would be taken again.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !shownBox().isEmpty(); }));
    EXPECT_FALSE(BackupOpenRequest::shared().url().has_value());
    EXPECT_TRUE(shownBox().contains(RestoreError::messageFor(RestoreError::Kind::unreadableArchive)));
}

// Unlike a usable link or a backup, which wait for the unlock, an error in the link is shown at
// once, and the route stays on the lock screen beneath the box.
TEST_F(ContentViewTest, InvalidLinkAlertShowsOverTheLockScreenAndOkClearsTheError)
{
    show();
    InvitationOpenRequest::shared().open(QStringLiteral("quillbrook://invite?c=123"));
    ASSERT_TRUE(InvitationOpenRequest::shared().error().has_value());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !shownBox().isEmpty(); }));
    EXPECT_TRUE(shownBox().startsWith(QStringLiteral("Lien d'invitation non valable")));
    EXPECT_EQ(view->route(), RootRoute::lockScreen);

    MessageBoxes::current(view.get())->buttons().first()->click();
    ASSERT_TRUE(TestSupport::waitUntil([] { return !InvitationOpenRequest::shared().error().has_value(); }));
}

// A file that is not a database: once unlocked, the error view alone, with the keyboard
// on "Quitter"; the lock screen does not stay usable beneath it.
TEST_F(ContentViewTest, DatabaseErrorViewReplacesTheLockScreen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillbrook.db"));
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes of "x" do not start with the header of an SQLite file, so opening it as a
    // database has to fail.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    DatabaseService broken(path);
    AppEnvironment env;
    SharedServices::fill(env);
    env.database = &broken;
    env.auth = auth.get();
    env.years = &YearService::shared();
    env.courses = courses.get();
    env.settings = &settings;
    // Built by hand rather than through show(), which waits for a ready shared database, while
    // this one never becomes ready.
    ContentView root(env, RootServices {});
    root.resize(900, 700);
    root.show();
    // The setup error is already known while the lock is still closed; the error view is expected
    // only after the unlock.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return broken.setupError() && auth->authState() == AuthState::locked; }));
    TestSupport::await(auth->unlockWithPassword(password));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return root.route() == RootRoute::databaseError; }));

    for (const char* name : { "auth.lock.password", "auth.lock.unlock", "auth.lock.forgot" }) {
        EXPECT_EQ(root.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    }
    ASSERT_TRUE(root.focusWidget());
    EXPECT_EQ(root.focusWidget()->objectName(), QStringLiteral("app.database-error.quit"));
}

TEST_F(ContentViewTest, OpenSettingsStoresAnIntegerPaneOnly)
{
    show();
    QSignalSpy requested(view.get(), &ContentView::settingsRequested);
    AppNotifications::shared().post("quillbrookOpenSettings", 2);
    EXPECT_EQ(settings.intValue(QStringLiteral("preferences.selectedTab")), 2);
    AppNotifications::shared().post("quillbrookOpenSettings");
    // A string is refused even when it holds a number, and a missing pane changes nothing, so the
    // stored tab stays at 2. All three posts still ask for the settings to open, hence the count
    // of 3.
    AppNotifications::shared().post("quillbrookOpenSettings", QStringLiteral("3"));
    EXPECT_EQ(settings.intValue(QStringLiteral("preferences.selectedTab")), 2);
    EXPECT_EQ(requested.count(), 3);
}

TEST_F(ContentViewTest, BackupFailureBannerComesWithEachUnlockUntilDismissed)
{
    failure = BackupService::ScheduledBackupFailure::noFolder();
    show();
    unlock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->findChild<BackupFailureBanner*>() != nullptr; }));
    EXPECT_TRUE(view->hasBannerAbove());

    // Dismissing clears the outcome of this unlock's check and nothing more. The next unlock
    // checks again, gets the same failure and must show it again.
    Q_EMIT view->findChild<BackupFailureBanner*>()->dismissRequested();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->backupFailure().has_value(); }));
    EXPECT_FALSE(view->hasBannerAbove());

    auth->lock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->route() == RootRoute::lockScreen; }));
    unlock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->backupFailure().has_value(); }));
}

// The stores load while the scheduled backup writes its archive, with "Sauvegarde en
// cours…" in the failure banner's place; its failure then shows as before.
TEST_F(ContentViewTest, AScheduledBackupIsWrittenWhileTheStoresLoad)
{
    QTimer release;
    // The timer is not started yet, so the backup waits on it for as long as the test wants;
    // start(0) later lets it end at the next turn of the event loop.
    release.setSingleShot(true);
    heldBackup = &release;
    show();
    execute(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y-bg', '2024-2025', 1);"
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c-bg', 'y-bg', 'Chimie', 'CH1');"));
    unlock();
    ASSERT_EQ(view->route(), RootRoute::mainWindow);
    // The course appears although the backup has not been released, which shows that the loads
    // wait for the snapshot and not for the archive.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return std::any_of(courses->courses().cbegin(), courses->courses().cend(), [](const Course& course) {
            return course.id == QStringLiteral("c-bg");
        });
    }));
    auto* running = view->findChild<BackupRunningBanner*>();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->message(), QStringLiteral("Sauvegarde en cours…"));
    EXPECT_TRUE(view->hasBannerAbove());
    EXPECT_FALSE(view->backupFailure().has_value());

    // Set while the backup is already running: held() reads its outcome at the end, so this is the
    // failure it reports.
    failure = BackupService::ScheduledBackupFailure::folderUnavailable();
    release.start(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->findChild<BackupFailureBanner*>() != nullptr; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->findChild<BackupRunningBanner*>() == nullptr; }));
    // The timer is a local of this test, so the fixture must not keep pointing at it.
    heldBackup = nullptr;
}

// Each unlock shows the outcome of its own check: one asked while a backup is still
// written runs once that one has ended, and that unlock's loads wait for its check.
TEST_F(ContentViewTest, AnUnlockDuringABackupChecksAgainOnceItEnds)
{
    QTimer release;
    release.setSingleShot(true);
    const std::optional<BackupService::ScheduledBackupFailure> firstEndsWell;
    // Gives the first check a good outcome of its own, while `failure` is kept for the second. A
    // failure seen at the end can then only come from the second unlock.
    heldResult = &firstEndsWell;
    heldBackup = &release;
    failure = BackupService::ScheduledBackupFailure::noFolder();
    show();
    execute(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y-late', '2024-2025', 1);"
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c-first', 'y-late', 'Acoustique', 'AC1');"));
    const auto loaded = [&](const char* id) {
        return std::any_of(courses->courses().cbegin(), courses->courses().cend(), [id](const Course& course) {
            return course.id == QLatin1String(id);
        });
    };
    unlock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->findChild<BackupRunningBanner*>() != nullptr; }));
    // The first unlock's loads have read the courses.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return loaded("c-first"); }));
    auth->lock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->route() == RootRoute::lockScreen; }));
    execute(QStringLiteral(
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c-late', 'y-late', 'Optique', 'OP1');"));
    const auto lateCourseLoaded = [&] { return loaded("c-late"); };
    // Unlocks directly instead of through unlock(), which waits for a route: this unlock's check
    // cannot start while the first backup is still running.
    TestSupport::await(auth->unlockWithPassword(password));
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(checks, 1) << "one backup at a time";
    EXPECT_FALSE(lateCourseLoaded()) << "the second unlock's loads started before its check";

    // Cleared before the release so that the second check ends at once. The first then ends well,
    // checks goes from 1 to 2, and the second returns the missing folder.
    heldBackup = nullptr;
    release.start(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return checks == 2; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->backupFailure().has_value(); }))
        << "the second unlock's own outcome";
    EXPECT_TRUE(TestSupport::waitUntil(lateCourseLoaded));
}

// The loads of an unlock are the stores', not the window's: they run even when the
// window went away during the backup's check.
TEST_F(ContentViewTest, TheStoresLoadEvenWhenTheWindowWentAwayDuringTheCheck)
{
    QTimer release;
    release.setSingleShot(true);
    heldBackup = &release;
    show();
    execute(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y-gone', '2024-2025', 1);"
                           "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c-gone', 'y-gone', "
                           "'Physique', 'PH-GONE');"));
    holdSnapshot = true; // the unlock waits for the check until it is released
    TestSupport::await(auth->unlockWithPassword(password));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return checks == 1; }));
    // The loads have not begun at this point, since the snapshot is held. The course list belongs
    // to the fixture and outlives the view, so it can still receive them.
    view.reset();
    release.start(0);
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return std::any_of(courses->courses().cbegin(), courses->courses().cend(), [](const Course& course) {
            return course.id == QStringLiteral("c-gone");
        });
    }));
    heldBackup = nullptr;
}

TEST_F(ContentViewTest, ARoundThatChangedDataRefreshesTheEditRightsOnce)
{
    int refreshes = 0;
    // The first input is called during a refresh, so counting its calls counts the refreshes.
    EditAccess counted(sharedQueue(),
        settings,
        EditAccess::Inputs { [&refreshes]() {
                                ++refreshes;
                                return false;
                            },
            []() { return std::optional<QString>(); },
            []() { return QStringLiteral("2025-10-01"); } });
    access = &counted;
    show();
    unlock();
    ASSERT_EQ(view->route(), RootRoute::mainWindow);
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // The unlock refreshes the rights itself. The pause above lets that settle, and the number is
    // taken as a starting point rather than assumed.
    const int before = refreshes;

    SyncService::shared().raiseDataRevision();
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(refreshes, before + 1);
    // The counting rights are a local of this test, so the view using them has to go before they
    // do.
    view.reset();
}

TEST_F(ContentViewTest, RestoredServerIsOfferedOnceUntilDismissed)
{
    show();
    // The joined server is recorded in the database while the settings hold no server address;
    // that difference is what brings the offer.
    execute(
        QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1);"
                       "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Dessin', 'DES1');"
                       "INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', "
                       "'https://ecole.example/api/sync.php');"));
    unlock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->findChild<RestoreInvitationBanner*>() != nullptr; }));
    EXPECT_EQ(view->restoredServer(), QStringLiteral("https://ecole.example/api/sync.php"));

    Q_EMIT view->findChild<RestoreInvitationBanner*>()->dismissRequested();
    // The dismissed address is stored, so the offer is remembered per server and not as a plain
    // yes or no.
    EXPECT_EQ(settings.stringValue(QStringLiteral("app.restoreInviteOffered")),
        QStringLiteral("https://ecole.example/api/sync.php"));
    EXPECT_FALSE(view->restoredServer().has_value());

    // A server address of our own means no offer at all.
    settings.remove(QStringLiteral("app.restoreInviteOffered"));
    // With the mark of the earlier offer removed just above, this address is the one remaining
    // reason for making no offer.
    settings.setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://autre.example/api/sync.php"));
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(view->restoredServer().has_value());
    execute(QStringLiteral(
        "DELETE FROM sync_state WHERE key = 'joined_server'; DELETE FROM courses; DELETE FROM academic_years;"));
    settings.remove(QStringLiteral("sync.serverURL"));
}

TEST_F(ContentViewTest, InvitationOpenedWhileLockedIsRoutedAfterUnlock)
{
    show();
    // With a course already stored there is local data to keep, hence the joinWithLocalData mode
    // expected further down.
    execute(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y2', '2025-2026', 1);"
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c2', 'y2', 'Gravure', 'GRA1');"));
    InvitationOpenRequest::shared().open(
        QStringLiteral("quillbrook://invite?c=ABCDEFGHJKMNPQRSTVWXYZ012345&server=https://ecole.example/"));
    ASSERT_TRUE(InvitationOpenRequest::shared().link().has_value());
    EXPECT_TRUE(joinRequests.isEmpty());

    unlock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !joinRequests.isEmpty(); }));
    EXPECT_EQ(joinRequests.first().mode, InvitationRoute::joinWithLocalData);
    EXPECT_FALSE(InvitationOpenRequest::shared().link().has_value());

    // A second link waits while the sheet is open.
    InvitationOpenRequest::shared().open(QStringLiteral("ABCDEFGHJKMNPQRSTVWXYZ012346"));
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(joinRequests.size(), 1);
    // The request keeps the second link while the first sheet is open, so it is held back rather
    // than lost.
    EXPECT_TRUE(InvitationOpenRequest::shared().link().has_value());
    closeJoin();
    execute(QStringLiteral("DELETE FROM courses; DELETE FROM academic_years;"));
}

TEST_F(ContentViewTest, LinkOpenedAfterARelockIsRoutedAtTheNextUnlock)
{
    show();
    execute(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y3', '2025-2026', 1);"
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c3', 'y3', 'Gravure', 'GRA1');"));
    unlock();
    auth->lock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->route() == RootRoute::lockScreen; }));
    // Opened between the lock and the next unlock, so a view that has already been unlocked once
    // must still hold it back and route it afterwards.
    InvitationOpenRequest::shared().open(schoolInvitation);
    unlock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !joinRequests.isEmpty(); }));
    execute(QStringLiteral("DELETE FROM courses; DELETE FROM academic_years;"));
}

TEST_F(ContentViewTest, OneRestoreSheetAtATimeAndTheNewerOneNext)
{
    auto gated = std::make_shared<GatedPreparer>();
    preparer = gated;
    show();
    unlock();
    BackupOpenRequest::shared().setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/a.qbbackup")));
    // The request holds a single file, so the first has to be taken before the second replaces it.
    // The closed gate keeps the first in preparation meanwhile.
    ASSERT_TRUE(TestSupport::waitUntil([] { return !BackupOpenRequest::shared().url().has_value(); }));
    BackupOpenRequest::shared().setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/b.qbbackup")));
    // One permit for each file. Either may be ready first, so the end of the test checks that the
    // two sheets differ and not which came first.
    gated->gate.release(2);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !restoreSheets.isEmpty(); }));
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(restoreSheets.size(), 1);

    // Depending on timing, the second sheet opens during this call or once its preparation has
    // ended, and both are accepted.
    closeRestore();
    if (restoreSheets.size() == 1) { // the second file was still being prepared
        ASSERT_TRUE(TestSupport::waitUntil([&] { return restoreSheets.size() == 2; }));
    }
    EXPECT_NE(restoreSheets.first(), restoreSheets.last());
}

TEST_F(ContentViewTest, ANewWindowLocksBeforeItTakesAnOpenedFile)
{
    auto gated = std::make_shared<GatedPreparer>();
    // The permits are given in advance, so an empty list of sheets below cannot be explained by a
    // preparation still waiting at the gate.
    gated->gate.release(4);
    preparer = gated;
    show();
    unlock();
    view.reset(); // the main window closes; the application stays unlocked
    BackupOpenRequest::shared().setUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/c.qbbackup")));
    // show() waits for the locked state, so it succeeds only if the new view locks an application
    // that was left unlocked.
    show();
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(restoreSheets.isEmpty());
    EXPECT_TRUE(BackupOpenRequest::shared().url().has_value());

    unlock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !restoreSheets.isEmpty(); }));
    EXPECT_EQ(restoreSheets.first(), QStringLiteral("c.qbbackup"));
}

TEST_F(ContentViewTest, LoadsFinishAfterTheWindowIsGone)
{
    show();
    unlock();
    // Both tasks are started while the view exists and awaited after it is gone, so neither may
    // depend on it to finish. They are moved into await() because a task cannot be copied.
    QCoro::Task<> load = view->loadEverything();
    QCoro::Task<> reload = view->reloadAfterImport();
    view.reset();
    TestSupport::await(std::move(load));
    TestSupport::await(std::move(reload));
}

// After a lock (the inactivity delay or the lock button), the unlock brings the window
// back where it stood: the section, the record or sheet open with the list's
// selection, and the back stack, in a window whose content was made again.
TEST_F(ContentViewTest, TheUnlockComesBackToTheOpenSheetAndItsSelection)
{
    show();
    execute(QStringLiteral(
        "INSERT INTO academic_years (id, label, is_active) VALUES ('y-lock', '2024-2025', 1);"
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c-lock', 'y-lock', 'Maths', 'M1');"
        "INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES "
        "('e-lock', 'c-lock', 'Interro 1', 'formal', '2024-10-01', 20);"));
    unlock();
    ASSERT_EQ(view->route(), RootRoute::mainWindow);
    // Becomes null when the old content is destroyed. Waiting for that later makes sure the place
    // is read from a newly built view and not from this one.
    QPointer<MainNavigationView> before = view->currentScreen()->findChild<MainNavigationView*>();
    ASSERT_TRUE(before);
    // The unlock's loads have published (a later load runs after them).
    TestSupport::await(view->loadEverything());
    before->open(NavEntry { NavEntry::Kind::course, QStringLiteral("c-lock") });
    // Opening the evaluation from the course moves to the grades section and leaves the course as
    // the single entry of the back stack.
    before->open(NavEntry { NavEntry::Kind::evaluation, QStringLiteral("e-lock") });
    const NavigationModel::Place place = before->model().place();
    EXPECT_EQ(place.item, SidebarItem::grades);
    EXPECT_EQ(place.selections.evaluationId, QStringLiteral("e-lock"));
    EXPECT_EQ(place.backStack, (QList<NavEntry> { { NavEntry::Kind::course, QStringLiteral("c-lock") } }));

    auth->lock();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->route() == RootRoute::lockScreen; }));
    unlock();
    ASSERT_EQ(view->route(), RootRoute::mainWindow);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return before.isNull(); }));
    auto* after = view->currentScreen()->findChild<MainNavigationView*>();
    ASSERT_TRUE(after);
    // Still there once the stores have loaded again.
    TestSupport::await(view->loadEverything());
    const NavigationModel::Place resumed = after->model().place();
    EXPECT_EQ(int(resumed.item), int(place.item));
    EXPECT_EQ(resumed.selections.evaluationId, place.selections.evaluationId);
    EXPECT_EQ(resumed.selections.courses, place.selections.courses);
    EXPECT_EQ(resumed.backStack, place.backStack);
    EXPECT_EQ(after->selectedItem(), SidebarItem::grades);
    auto* back = after->findChild<QWidget*>(QStringLiteral("nav.toolbar.back"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isVisible());
    QWidget* detail = after->findChild<QWidget*>(QStringLiteral("nav.detail"));
    ASSERT_TRUE(detail);
    // The empty state's button would mean that the section came back without the sheet that was
    // open in it.
    EXPECT_EQ(detail->findChild<QWidget*>(QStringLiteral("nav.empty-state.action")), nullptr);

    // The evaluation goes first, then its course, then the year, so that no row is removed while
    // another still refers to it.
    execute(QStringLiteral("DELETE FROM evaluations WHERE id = 'e-lock'; DELETE FROM courses WHERE id = 'c-lock';"
                           "DELETE FROM academic_years WHERE id = 'y-lock';"));
}

} // namespace
