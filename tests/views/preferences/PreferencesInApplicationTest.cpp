#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include "app/QuillbrookApp.h"
#include "platform/Settings.h"
#include "platform/secrets/MemorySecretStore.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/DatabaseService.h"
#include "support/FakeOwnerAuthenticator.h"
#include "support/TemporaryAppFolders.h"
#include "support/TestSupport.h"
#include "views/preferences/PreferencesView.h"
#include "views/style/Colours.h"

namespace {

// The settings window as the application opens it, over its own services.
class SettingsWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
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
    }

    void TearDown() override
    {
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
    Settings::shared().setInt(QStringLiteral("preferences.selectedTab"), 1);
    ASSERT_EQ(window->shownPane(), PreferencesPane::display);

    QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("prefs.display.theme.dark")), Qt::LeftButton);
    EXPECT_TRUE(TestSupport::waitUntil([] { return Colours::isDark(QApplication::palette()); }));
    QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("prefs.display.theme.light")), Qt::LeftButton);
    EXPECT_TRUE(TestSupport::waitUntil([] { return !Colours::isDark(QApplication::palette()); }));
    EXPECT_EQ(Settings::shared().stringValue(QStringLiteral("preferences.colorScheme")), QStringLiteral("light"));

    // Opening it again brings the same window forward.
    app->openSettings();
    EXPECT_EQ(app->settingsWindow(), window);
}

} // namespace
