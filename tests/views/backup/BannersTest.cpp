/*
 * Tests the two banners about backups: one reports a failed scheduled backup, the other invites
 * the user to reconnect after a restore. Both show one sentence next to an action button and a
 * dismiss button. The tests read the sentence, click the buttons and count the signals: opening
 * the settings goes through the shared notification object, while the other requests are emitted
 * by the banner itself. Names and messages inserted into the sentences must appear as they are,
 * never as markup.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include "services/core/AppNotifications.h"
#include "support/TestSupport.h"
#include "views/backup/BackupFailureBanner.h"
#include "views/backup/RestoreInvitationBanner.h"

namespace {

using Failure = BackupService::ScheduledBackupFailure;

// Returns the first label that has text, skipping empty ones, and checks its format on the way.
// EXPECT is used because ASSERT cannot stand in a function that returns a value. An empty result
// means that no label had text.
QString labelText(QWidget& banner)
{
    for (QLabel* label : banner.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            return label->text();
        }
    }
    return {};
}

TEST(BannersTest, FailureBannerShowsTheSentenceAndOpensTheBackupsPane)
{
    BackupFailureBanner banner(Failure::failed("La base de données n'est pas prête."));
    banner.resize(720, banner.sizeHint().height());
    EXPECT_EQ(labelText(banner), "La sauvegarde automatique a échoué : La base de données n'est pas prête.");

    auto* open = banner.findChild<QPushButton*>("backup.banner.open-settings");
    // Looked up by the base class, so the test does not depend on which kind of button the banner
    // uses.
    auto* dismiss = banner.findChild<QAbstractButton*>("backup.banner.dismiss");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(open->text(), "Ouvrir les réglages");
    EXPECT_EQ(dismiss->toolTip(), "Masquer");
    EXPECT_EQ(dismiss->accessibleName(), "Masquer");

    // Both spies are connected before the first click, so each click can also be shown not to
    // trigger the other signal.
    QSignalSpy opened(&AppNotifications::shared(), &AppNotifications::quillbrookOpenSettings);
    QSignalSpy dismissed(&banner, &BackupFailureBanner::dismissRequested);
    open->click();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<QVariant>(), QVariant(2));
    EXPECT_EQ(dismissed.count(), 0);
    dismiss->click();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(opened.count(), 1);

    banner.show();
    EXPECT_TRUE(TestSupport::saveRender(banner, "backup-failure-banner", false));
}

TEST(BannersTest, FailureBannerTextsForEveryCase)
{
    // The last case has no full stop of its own and gets one; the message in the test above
    // already ends with one and must not get a second. Its tags also have to come through
    // unchanged.
    const std::vector<std::pair<Failure, QString>> cases{
        {Failure::noFolder(), "La sauvegarde automatique a échoué : aucun dossier de sauvegarde n'est choisi."},
        {Failure::accessDenied(), "La sauvegarde automatique a échoué : l'accès au dossier de sauvegarde est refusé."},
        {Failure::failed("<b>Disque</b> plein"), "La sauvegarde automatique a échoué : <b>Disque</b> plein."},
    };
    for (const auto& [failure, text] : cases) {
        BackupFailureBanner banner(failure);
        EXPECT_EQ(labelText(banner), text);
    }
}

TEST(BannersTest, RestoreInvitationBannerNamesTheServer)
{
    // Long enough to put the wrapping of the sentence to the test.
    const QString domain = QStringLiteral("sync.lycee-du-port-et-des-environs.example.org");
    // Stacked above the window's content, as the shell shows it.
    QWidget window;
    auto* stack = new QVBoxLayout(&window);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* bannerWidget = new RestoreInvitationBanner(domain);
    // The layout hands the banner over to the window, which deletes it, so the test must not.
    stack->addWidget(bannerWidget);
    stack->addStretch(1);
    RestoreInvitationBanner& banner = *bannerWidget;
    EXPECT_EQ(labelText(banner),
        "Cette sauvegarde était reliée à " + domain + ". Pour vous synchroniser de nouveau, utilisez une invitation.");

    auto* use = banner.findChild<QPushButton*>("backup.restore-banner.use");
    auto* dismiss = banner.findChild<QAbstractButton*>("backup.restore-banner.dismiss");
    ASSERT_NE(use, nullptr);
    ASSERT_NE(dismiss, nullptr);
    EXPECT_EQ(use->text(), "Utiliser une invitation pour " + domain + "…");
    EXPECT_EQ(dismiss->toolTip(), "Masquer");

    QSignalSpy used(&banner, &RestoreInvitationBanner::useRequested);
    QSignalSpy dismissed(&banner, &RestoreInvitationBanner::dismissRequested);
    use->click();
    dismiss->click();
    EXPECT_EQ(used.count(), 1);
    EXPECT_EQ(dismissed.count(), 1);

    window.resize(900, 140);
    window.show();
    // Lets the layout settle before the heights are read.
    QCoreApplication::processEvents();
    // heightForWidth() is the height the wrapped text needs at the current width; anything less
    // would cut it off.
    EXPECT_GE(banner.height(), banner.heightForWidth(banner.width()));
    EXPECT_TRUE(TestSupport::saveRender(window, "restore-invitation-banner", false));
}

TEST(BannersTest, AmpersandInADomainStaysVisible)
{
    RestoreInvitationBanner banner(QStringLiteral("a&b.example.org"));
    auto* use = banner.findChild<QPushButton*>("backup.restore-banner.use");
    ASSERT_NE(use, nullptr);
    // In a button a single ampersand marks a shortcut letter and disappears, so it is doubled to
    // show one. The label needs no doubling and keeps a single one.
    EXPECT_EQ(use->text(), "Utiliser une invitation pour a&&b.example.org…");
    EXPECT_EQ(labelText(banner).count('&'), 1);
}

} // namespace
