#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/QuillbrookApp.h"
#include "platform/Settings.h"
#include "platform/secrets/SecretStore.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/MemorySecretStore.h"
#include "support/PrivateKeyring.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"
#include "views/shell/MainNavigationView.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// Set for the run of the start-up test inside a private keyring session.
constexpr const char* insideKeyringFlag = "QB_INSIDE_PRIVATE_KEYRING";

// Counts the auto-lock restarts; fires only when a test says so.
class CountingTimer : public LockTimer
{
public:
    void start(double, std::function<void()> onTimeout) override
    {
        ++starts;
        fire = std::move(onTimeout);
    }
    void stop() override { fire = nullptr; }
    bool isActive() const override { return fire != nullptr; }

    int starts = 0;
    std::function<void()> fire;
};

// A real start-up, offscreen, in a fresh data folder: the lock over a secret store
// that outlives each "launch" (in memory, or the desktop's secret service when run
// inside a private keyring session), the shared database service and settings
// pointed at a temporary folder.
class StartupTest : public testing::Test
{
protected:
    // The shared database and settings stay in the files the program first named: a
    // school or a door choice that earlier tests of the program left there would make
    // this start a relaunch.
    static void SetUpTestSuite()
    {
        folders = std::make_unique<TemporaryAppFolders>();
        DatabaseService::shared().close();
        const QString database = DatabaseService::shared().databasePath();
        for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") }) {
            QFile::remove(database + suffix);
        }
        for (const QString& key : Settings::shared().keys()) {
            Settings::shared().remove(key);
        }
    }
    static void TearDownTestSuite() { folders.reset(); }

    void TearDown() override
    {
        app.reset();
        auth.reset();
        DatabaseService::shared().close();
    }

    // One launch: a new lock service over the same store, a new application object.
    ContentView* launch()
    {
        app.reset();
        auth.reset();
        if (DatabaseService::shared().isReady()) {
            DatabaseService::shared().close();
        }
        AuthenticationService::Dependencies deps;
        deps.secrets = qEnvironmentVariableIsSet(insideKeyringFlag) ? SecretStore::shared()
                                                                    : std::shared_ptr<SecretStore>(store);
        deps.owner = std::make_shared<FakeOwnerAuthenticator>();
        deps.settings = &Settings::shared();
        timer = std::make_shared<CountingTimer>();
        deps.timer = timer;
        auth = std::make_unique<AuthenticationService>(deps);
        QuillbrookApp::Services services;
        services.auth = auth.get();
        services.quit = [this]() { ++quits; };
        app = std::make_unique<QuillbrookApp>(services);
        app->start();
        return app->mainWindow()->content();
    }

    template <typename T> static T* find(QWidget* root, const char* name)
    {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    static testing::AssertionResult waitForRoute(ContentView* content, RootRoute route)
    {
        if (TestSupport::waitUntil([&] { return content->route() == route; })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "the route stayed " << int(content->route()) << ", not " << int(route);
    }

    static inline std::unique_ptr<TemporaryAppFolders> folders;
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::shared_ptr<CountingTimer> timer;
    std::unique_ptr<AuthenticationService> auth;
    std::unique_ptr<QuillbrookApp> app;
    int quits = 0;
};

TEST_F(StartupTest, FirstLaunchThenRelaunch)
{
    // First launch: the lock screen while the database opens, then the creation screen.
    ContentView* content = launch();
    EXPECT_EQ(content->route(), RootRoute::lockScreen);
    ASSERT_TRUE(waitForRoute(content, RootRoute::setupPassword));
    EXPECT_TRUE(DatabaseService::shared().isReady());

    QWidget* screen = content->currentScreen();
    QTest::keyClicks(find<QLineEdit>(screen, "auth.setup.password"), QStringLiteral("eleve-1"));
    QTest::keyClicks(find<QLineEdit>(screen, "auth.setup.confirm-password"), QStringLiteral("eleve-1"));
    auto* create = find<QAbstractButton>(screen, "auth.setup.create");
    ASSERT_TRUE(create);
    ASSERT_TRUE(create->isEnabled());
    create->click();

    // Unlocked on an empty computer: "Ouverture…", then the first-launch doors.
    ASSERT_TRUE(waitForRoute(content, RootRoute::doors));
    auto* offline = find<QAbstractButton>(content->currentScreen(), "onboarding.doors.offline");
    ASSERT_TRUE(offline);
    offline->click();
    ASSERT_TRUE(waitForRoute(content, RootRoute::mainWindow));
    TestSupport::saveRender(*app->mainWindow(), QStringLiteral("startup-main-window"), false);

    // Relaunch: locked; a wrong password says so, the right one opens the main window.
    content = launch();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return auth->authState() == AuthState::locked && DatabaseService::shared().isReady(); }));
    ASSERT_EQ(content->route(), RootRoute::lockScreen);
    screen = content->currentScreen();
    auto* field = find<QLineEdit>(screen, "auth.lock.password");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("mauvais"));
    find<QAbstractButton>(screen, "auth.lock.unlock")->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        auto* error = find<QLabel>(screen, "auth.lock.error");
        return error && error->isVisible() && error->text() == QStringLiteral("Mot de passe incorrect.");
    }));
    EXPECT_EQ(content->route(), RootRoute::lockScreen);
    EXPECT_TRUE(field->text().isEmpty());

    QTest::keyClicks(field, QStringLiteral("eleve-1"));
    find<QAbstractButton>(screen, "auth.lock.unlock")->click();
    ASSERT_TRUE(waitForRoute(content, RootRoute::mainWindow));

    // Any input in the window starts the inactivity delay again; when it runs out the
    // application locks.
    const int before = timer->starts;
    QTest::mouseClick(content->currentScreen(), Qt::LeftButton);
    EXPECT_GT(timer->starts, before);
    ASSERT_TRUE(timer->fire);
    timer->fire();
    ASSERT_TRUE(waitForRoute(content, RootRoute::lockScreen));
}

// The window's widgets with one of these names; a replaced screen leaves none behind,
// even before its deferred deletion has run.
QStringList namesUnder(QWidget* window, const QStringList& names)
{
    QStringList found;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (names.contains(widget->objectName())) {
            found.append(widget->objectName());
        }
    }
    return found;
}

QString focusName(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// The routes a new user walks, from the keyboard: creation, doors, main window, a
// lock and an unlock. After each step the first field has the keyboard, nothing of
// the earlier screen is left under the window, and while locked no window that
// shows the school's data is on screen or can be opened.
TEST_F(StartupTest, WalkingTheRoutesFromTheKeyboard)
{
    const QStringList lockScreen = { "auth.lock.password", "auth.lock.unlock", "auth.lock.forgot" };
    const QStringList creation = { "auth.setup.password", "auth.setup.confirm-password", "auth.setup.create" };
    const QStringList doors = { "onboarding.doors.invitation", "onboarding.doors.offline" };
    const QStringList mainContent = { "nav.sidebar" };
    // A first launch on this computer, whatever an earlier test did to the settings.
    Settings::shared().setBool(QStringLiteral("app.setupDoorsDone"), false);

    ContentView* content = launch();
    MainWindow* window = app->mainWindow();
    ASSERT_TRUE(waitForRoute(content, RootRoute::setupPassword));
    EXPECT_EQ(focusName(window), QStringLiteral("auth.setup.password"));
    EXPECT_EQ(namesUnder(window, lockScreen), QStringList());

    QTest::keyClicks(window->focusWidget(), QStringLiteral("eleve-1"));
    QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusName(window), QStringLiteral("auth.setup.confirm-password"));
    QTest::keyClicks(window->focusWidget(), QStringLiteral("eleve-1"));
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);

    ASSERT_TRUE(waitForRoute(content, RootRoute::doors));
    // The first door has the keyboard; Tab walks to the offline one.
    EXPECT_EQ(focusName(window), QStringLiteral("onboarding.doors.invitation"));
    EXPECT_EQ(namesUnder(window, lockScreen + creation), QStringList());
    for (int i = 0; i < 3 && focusName(window) != QStringLiteral("onboarding.doors.offline"); ++i) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    }
    ASSERT_EQ(focusName(window), QStringLiteral("onboarding.doors.offline"));
    QTest::keyClick(window->focusWidget(), Qt::Key_Space);

    ASSERT_TRUE(waitForRoute(content, RootRoute::mainWindow));
    EXPECT_EQ(focusName(window), QStringLiteral("nav.sidebar"));
    EXPECT_EQ(namesUnder(window, lockScreen + creation + doors), QStringList());
    AppNotifications::shared().post("quillbrookNavigateTo", QStringLiteral("courses"));
    app->openSettings();
    QPointer<QWidget> settingsWindow = app->settingsWindow();
    ASSERT_TRUE(settingsWindow);
    EXPECT_TRUE(settingsWindow->isVisible());

    auth->lock();
    ASSERT_TRUE(waitForRoute(content, RootRoute::lockScreen));
    EXPECT_EQ(focusName(window), QStringLiteral("auth.lock.password"));
    EXPECT_EQ(namesUnder(window, mainContent), QStringList());
    EXPECT_FALSE(settingsWindow->isVisible());
    app->openSettings();
    EXPECT_FALSE(settingsWindow->isVisible());
    app->openAttendanceCheck(std::nullopt);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top != app->aboutWindow()) {
            EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
        }
    }

    QTest::keyClicks(window->focusWidget(), QStringLiteral("faux"));
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return find<QLineEdit>(window, "auth.lock.password")->text().isEmpty(); }));
    EXPECT_EQ(focusName(window), QStringLiteral("auth.lock.password"));
    QTest::keyClicks(window->focusWidget(), QStringLiteral("eleve-1"));
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);

    ASSERT_TRUE(waitForRoute(content, RootRoute::mainWindow));
    EXPECT_EQ(namesUnder(window, lockScreen), QStringList());
    auto* navigation = content->currentScreen()->findChild<MainNavigationView*>();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->selectedItem(), SidebarItem::courses);
    EXPECT_TRUE(settingsWindow && settingsWindow->isVisible());
}

// Closing the main window, from its close button or with Ctrl+W, quits the
// application; closing another window does not.
TEST_F(StartupTest, ClosingTheMainWindowQuits)
{
    for (const bool fromKeyboard : { false, true }) {
        SCOPED_TRACE(fromKeyboard ? "Ctrl+W" : "close button");
        ContentView* content = launch();
        QPointer<MainWindow> window = app->mainWindow();
        ASSERT_TRUE(waitForRoute(content, RootRoute::setupPassword));
        app->openAbout();
        ASSERT_TRUE(app->aboutWindow());
        app->aboutWindow()->close();
        QCoreApplication::processEvents();
        EXPECT_EQ(quits, 0);

        window->activateWindow();
        if (fromKeyboard) {
            ASSERT_TRUE(window->focusWidget());
            QTest::keyClick(window->focusWidget(), Qt::Key_W, Qt::ControlModifier);
        } else {
            EXPECT_TRUE(window->close());
        }
        EXPECT_EQ(quits, 1);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return window.isNull(); }));
        quits = 0;
    }
}

// Ctrl+Q quits from every window: the main window, the settings window, the About
// window, a roll-call window and a sheet over any of them.
TEST_F(StartupTest, CtrlQQuitsFromEveryWindow)
{
    Settings::shared().setBool(QStringLiteral("app.setupDoorsDone"), false);
    ContentView* content = launch();
    ASSERT_TRUE(waitForRoute(content, RootRoute::setupPassword));
    QWidget* screen = content->currentScreen();
    QTest::keyClicks(find<QLineEdit>(screen, "auth.setup.password"), QStringLiteral("eleve-1"));
    QTest::keyClicks(find<QLineEdit>(screen, "auth.setup.confirm-password"), QStringLiteral("eleve-1"));
    find<QAbstractButton>(screen, "auth.setup.create")->click();
    ASSERT_TRUE(waitForRoute(content, RootRoute::doors));
    find<QAbstractButton>(content->currentScreen(), "onboarding.doors.offline")->click();
    ASSERT_TRUE(waitForRoute(content, RootRoute::mainWindow));

    const auto pressCtrlQ = [](QWidget* window) {
        window->show();
        window->raise();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << window->objectName().toStdString();
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };
    pressCtrlQ(app->mainWindow());
    EXPECT_EQ(quits, 1) << "main window";
    app->openSettings();
    ASSERT_TRUE(app->settingsWindow());
    pressCtrlQ(app->settingsWindow());
    EXPECT_EQ(quits, 2) << "settings window";
    app->openAbout();
    pressCtrlQ(app->aboutWindow());
    EXPECT_EQ(quits, 3) << "About window";
    app->openAttendanceCheck(std::nullopt);
    QWidget* rollCall = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QStringLiteral("attendanceCheck") && top->isVisible()) {
            rollCall = top;
        }
    }
    ASSERT_TRUE(rollCall);
    pressCtrlQ(rollCall);
    EXPECT_EQ(quits, 4) << "roll-call window";
    for (QWidget* owner : { static_cast<QWidget*>(app->mainWindow()), app->settingsWindow() }) {
        auto* sheet = new QDialog(owner);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        auto* field = new QLineEdit(sheet);
        sheet->open();
        field->setFocus();
        const int before = quits;
        pressCtrlQ(sheet);
        EXPECT_EQ(quits, before + 1) << "sheet over " << owner->objectName().toStdString();
        sheet->close();
    }
}

TEST_F(StartupTest, UnreadableSecretStoreKeepsTheLockShut)
{
    store->failNextRead(5, QStringLiteral("collection locked"));
    ContentView* content = launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return DatabaseService::shared().isReady(); }));
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(content->route(), RootRoute::lockScreen);
    EXPECT_NE(auth->authState(), AuthState::needsSetup);
}

// Runs one test of this program inside a private D-Bus session with a throw-away
// keyring; true when it passed there.
void runInsidePrivateKeyring(const QString& test)
{
    const QString root = TestSupport::sourceTree();
    QProcess process;
    process.setProcessEnvironment(PrivateKeyring::insideEnvironment(insideKeyringFlag));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QDir(root).absoluteFilePath(QStringLiteral("scripts/with-keyring")),
        { QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + test });
    ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
    process.waitForFinished(150000);
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The same first launch and relaunch over the desktop's secret service, in a private
// D-Bus session with a throw-away keyring.
TEST(StartupOverARealKeyring, FirstLaunchThenRelaunch)
{
    if (qEnvironmentVariableIsSet(insideKeyringFlag)) {
        GTEST_SKIP() << "this is the outer run";
    }
    runInsidePrivateKeyring(QStringLiteral("StartupTest.FirstLaunchThenRelaunch"));
}

TEST(StartupOverARealKeyring, LockedKeyring)
{
    if (qEnvironmentVariableIsSet(insideKeyringFlag)) {
        GTEST_SKIP() << "this is the outer run";
    }
    runInsidePrivateKeyring(QStringLiteral("StartupTest.LockedKeyringKeepsTheLockShutUntilItOpens"));
}

// A stored password in a locked login keyring whose unlock dialogue cannot be shown:
// never the creation screen; the lock stays shut with the keyring message, "Réessayer"
// asks the keyring to unlock, and once it is open the lock screen takes the password.
TEST_F(StartupTest, LockedKeyringKeepsTheLockShutUntilItOpens)
{
    if (!qEnvironmentVariableIsSet(insideKeyringFlag)) {
        GTEST_SKIP() << "runs only inside scripts/with-keyring";
    }
    const QString salt = QStringLiteral("c2VsLWRlLXRlc3Q=");
    const QByteArray value
        = (salt + QLatin1Char(':') + AuthenticationService::hashPassword(QStringLiteral("eleve-1"), salt)).toUtf8();
    ASSERT_TRUE(
        TestSupport::await(SecretStore::shared()->write(QString::fromLatin1(AuthenticationService::keychainService),
                               QString::fromLatin1(AuthenticationService::keychainAccount),
                               value))
            .ok());
    ASSERT_TRUE(PrivateKeyring::lockLogin());

    ContentView* content = launch();
    QList<RootRoute> routes;
    QObject::connect(
        content, &ContentView::routeChanged, content, [&routes](RootRoute route) { routes.append(route); });
    const auto keyringBox = [&] {
        QMessageBox* box = MessageBoxes::current(content);
        return box
                && box->informativeText().contains(QStringLiteral("Le trousseau de clés du système est inaccessible"))
            ? box
            : nullptr;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return keyringBox() != nullptr; }));
    EXPECT_EQ(content->route(), RootRoute::lockScreen);

    // "Réessayer" while nobody can answer the unlock dialogue: shut again.
    const auto retry = [&](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Réessayer")) {
                button->click();
                return true;
            }
        }
        return false;
    };
    QPointer<QMessageBox> first = keyringBox();
    ASSERT_TRUE(retry(first));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return keyringBox() != nullptr && keyringBox() != first.data(); }));
    EXPECT_EQ(PrivateKeyring::loginLocked(), true);
    EXPECT_FALSE(routes.contains(RootRoute::setupPassword));
    EXPECT_NE(auth->authState(), AuthState::needsSetup);

    ASSERT_TRUE(PrivateKeyring::unlockLogin());
    ASSERT_TRUE(retry(keyringBox()));
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return auth->authState() == AuthState::locked && keyringBox() == nullptr; }));
    QWidget* screen = content->currentScreen();
    QTest::keyClicks(find<QLineEdit>(screen, "auth.lock.password"), QStringLiteral("eleve-1"));
    find<QAbstractButton>(screen, "auth.lock.unlock")->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return auth->authState() == AuthState::unlocked; }));
    EXPECT_FALSE(routes.contains(RootRoute::setupPassword));
}

} // namespace
