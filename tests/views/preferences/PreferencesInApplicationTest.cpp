/*
 * Opens the settings window through a running QuillbrookApp to check what only the whole
 * application can show: the theme reaching the application palette, the password sheet, and the
 * synchronisation pane with its join sheet. SetUp starts the application and unlocks it with a
 * first password; the tests then choose a pane through the shared preferences.selectedTab setting
 * and work on the window's widgets. Settings, database and palette belong to the process, so
 * TearDown closes or restores what the tests change there, apart from the tab, which each test
 * sets for itself.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include "app/QuillbrookApp.h"
#include "platform/Settings.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/DatabaseService.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/MemorySecretStore.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"
#include "views/auth/PasswordChangeSheet.h"
#include "views/preferences/PreferencesView.h"
#include "views/style/Colours.h"
#include "views/sync/SyncPane.h"

namespace {

// The settings window as the application opens it, over its own services.
class SettingsWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary folders come before anything that may write. The secrets and the owner
        // check are replaced by test doubles, while the settings are the shared ones that the
        // application uses.
        folders = std::make_unique<TemporaryAppFolders>();
        AuthenticationService::Dependencies deps;
        deps.secrets = std::make_shared<MemorySecretStore>();
        deps.owner = std::make_shared<FakeOwnerAuthenticator>();
        deps.settings = &Settings::shared();
        auth = std::make_unique<AuthenticationService>(deps);
        QuillbrookApp::Services services;
        services.auth = auth.get();
        app = std::make_unique<QuillbrookApp>(services);
        app->start();
        ASSERT_TRUE(TestSupport::waitUntil([] { return DatabaseService::shared().isReady(); }));
        // The settings window opens only while the application is unlocked.
        ASSERT_TRUE(TestSupport::waitUntil([this] { return auth->authState() == AuthState::needsSetup; }));
        // A first password takes the state from needsSetup to unlocked. Both states are waited
        // for, since they may be reached after the calls return.
        TestSupport::await(auth->setupPassword(QStringLiteral("motdepasse")));
        ASSERT_TRUE(TestSupport::waitUntil([this] { return auth->authState() == AuthState::unlocked; }));
    }

    void TearDown() override
    {
        // The application goes before auth, to which it was given a plain pointer, and the folders
        // go last, once the database is closed. The palette and the colour scheme are put back
        // because they would otherwise carry over into the next test.
        app.reset();
        auth.reset();
        DatabaseService::shared().close();
        Settings::shared().remove(QStringLiteral("preferences.colorScheme"));
        QApplication::setPalette(QApplication::style()->standardPalette());
        folders.reset();
    }

    std::unique_ptr<TemporaryAppFolders> folders;
    std::unique_ptr<AuthenticationService> auth;
    std::unique_ptr<QuillbrookApp> app;
};

TEST_F(SettingsWindowTest, TheAppearanceChosenInTheWindowAppliesToTheWholeApplication)
{
    app->openSettings();
    auto* window = qobject_cast<PreferencesView*>(app->settingsWindow());
    ASSERT_NE(window, nullptr);
    // Written while the window is open: the window follows the setting at once, so the pane is
    // checked without a wait.
    Settings::shared().setInt(QStringLiteral("preferences.selectedTab"), 1);
    ASSERT_EQ(window->shownPane(), PreferencesPane::display);

    QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("prefs.display.theme.dark")), Qt::LeftButton);
    // The palette may change after the click has returned, hence the wait. Going to dark and then
    // to light shows a change in both directions, whatever the starting theme.
    EXPECT_TRUE(TestSupport::waitUntil([] { return Colours::isDark(QApplication::palette()); }));
    QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("prefs.display.theme.light")), Qt::LeftButton);
    EXPECT_TRUE(TestSupport::waitUntil([] { return !Colours::isDark(QApplication::palette()); }));
    EXPECT_EQ(Settings::shared().stringValue(QStringLiteral("preferences.colorScheme")), QStringLiteral("light"));

    // Opening it again brings the same window forward.
    app->openSettings();
    EXPECT_EQ(app->settingsWindow(), window);
}

} // namespace

namespace {

// The password button of the advanced pane opens the password sheet over the window,
// in its change mode, and a save is shown in the pane.
TEST_F(SettingsWindowTest, ThePasswordButtonOpensTheChangeSheetOverTheWindow)
{
    // Set before the window opens, so that it starts on the advanced pane, where the button is.
    Settings::shared().setInt(QStringLiteral("preferences.selectedTab"), 5);
    app->openSettings();
    auto* window = qobject_cast<PreferencesView*>(app->settingsWindow());
    ASSERT_NE(window, nullptr);
    auto* button = window->findChild<QAbstractButton*>(QStringLiteral("prefs.advanced.change-password"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // The sheet can be looked up right after the click because it opens without blocking; a modal
    // loop would keep the click from returning.
    auto* sheet = window->findChild<PasswordChangeSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->mode(), PasswordChangeSheet::Mode::change);
    // Emitting the signal by hand stands for a successful save, so the test needs no typing of
    // passwords and checks only that the window listens.
    Q_EMIT sheet->saved();
    EXPECT_TRUE(window->passwordChanged());
    sheet->close();
}

} // namespace

namespace {

// The synchronisation pane comes from the synchronisation screens.
TEST_F(SettingsWindowTest, TheSynchronisationPaneIsTheSyncScreensOwn)
{
    Settings::shared().setInt(QStringLiteral("preferences.selectedTab"), 4);
    app->openSettings();
    auto* window = qobject_cast<PreferencesView*>(app->settingsWindow());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->shownPane(), PreferencesPane::sync);
    auto* pane = window->findChild<SyncPane*>();
    ASSERT_NE(pane, nullptr);
    // Local data asks for the join sheet, which opens over the window, once.
    Q_EMIT pane->joinRequested();
    Q_EMIT pane->joinRequested();
    const QList<QDialog*> sheets = window->findChildren<QDialog*>(QStringLiteral("prefs.sync.join"));
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_TRUE(sheets.first()->isVisible());
    // Closing the sheet without joining has to switch synchronisation off again: the setting is
    // true here and must read false afterwards.
    Settings::shared().setBool(QStringLiteral("sync.enabled"), true);
    sheets.first()->close();
    EXPECT_FALSE(Settings::shared().boolValue(QStringLiteral("sync.enabled"), true));
}

} // namespace
