#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>

#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/core/AppNotifications.h"
#include "services/sync/SyncService.h"
#include "support/TestSupport.h"
#include "views/shell/SyncButton.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// An application too old for the server says so in the key window, with a way to the
// update check; the alert is not kept for a window that is not key.
TEST(SyncHoldAlertTest, AppTooOldHoldShowsTheUpdateAlertInTheKeyWindow)
{
    MessageBoxes::ScopedAnswers answers;
    Settings settings;
    settings.setString(SettingsKeys::syncServerURL, QStringLiteral("https://ecole.example/api/sync.php"));
    SyncService sync(settings);
    AppNotifications notifications;
    QWidget window;
    new SyncButton(sync, settings, notifications, {}, &window, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(window.isActiveWindow());
    QSignalSpy updates(&notifications, &AppNotifications::quillbrookCheckForUpdates);

    MessageBoxes::pushNextAnswer(QMessageBox::AcceptRole);
    sync.protocolHold().storeServerProtocol(13);
    ASSERT_TRUE(updates.wait(2000));
    EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);

    // "Plus tard" only closes it.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    sync.protocolHold().bumpRevision();
    EXPECT_TRUE(TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; }));
    QApplication::processEvents();
    EXPECT_EQ(updates.size(), 1);

    // Not the key window: nothing is shown, nothing waits.
    window.hide();
    MessageBoxes::pushNextAnswer(QMessageBox::AcceptRole);
    sync.protocolHold().bumpRevision();
    QApplication::processEvents();
    EXPECT_EQ(MessageBoxes::pendingAnswers(), 1);
}

} // namespace
