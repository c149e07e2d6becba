/*
 * Drives the synchronisation pane as a user would, against a test school server and a test
 * computer that holds the settings, database, secrets and sync service. Tests find widgets by
 * object name, click or type, then read the effect in the service, the settings and the labels.
 * Rounds and secret writes finish later than the click that starts them, so those results are
 * awaited, whereas changes to the settings are checked at once.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "services/core/AppNotifications.h"
#include "services/sync/SyncTransport.h"
#include "support/SchoolServer.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"
#include "views/sync/SyncPane.h"

namespace {

const QString key = QStringLiteral("cle-du-poste");

// Gives each test its own server, computer and visible pane, starting with synchronisation off and
// no approved certificate. The server knows the key before anything can call it.
class SyncPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
        computer = std::make_unique<SyncComputer>(server, key);
        // Both settings are written before the pane is built, so it opens in the state of a
        // computer that has never synchronised.
        computer->settings.setBool(QStringLiteral("sync.enabled"), false);
        computer->settings.setStringList(SyncTransport::approvalsKey(), {});
        // The environment belongs to the whole process, so each set-up points it again at the
        // directory of its own computer.
        qputenv("QUILLBROOK_DATA_DIR", computer->dir.filePath(QStringLiteral("data")).toUtf8());
        pane = std::make_unique<SyncPane>(*computer->sync, computer->settings, AppNotifications::shared());
        // A child widget reports isVisible() as false while its window is hidden, so the
        // visibility checks in the tests need the pane on screen.
        pane->show();
        // The key reaches its field some time after construction. Waiting here keeps a test from
        // starting on a field that is still empty.
        ASSERT_TRUE(TestSupport::waitUntil([this] { return field("prefs.sync.api-key")->text() == key; }));
    }
    // Matches both the object name and the widget type, and returns null if either differs.
    template <typename T = QWidget> T* find(const char* id) { return pane->findChild<T*>(QString::fromLatin1(id)); }
    QLineEdit* field(const char* id) { return find<QLineEdit>(id); }

    // Declaration order matters: members are destroyed in reverse, so the pane goes before the
    // computer whose service and settings it was given, and the computer before the server.
    SchoolServer server;
    std::unique_ptr<SyncComputer> computer;
    std::unique_ptr<SyncPane> pane;
};

// A user enters nothing more than the switch: the empty database joins, the
// certificate is offered for approval, approved, and the next round succeeds.
TEST_F(SyncPaneTest, SwitchingOnAnEmptyDatabaseJoinsThenTheCertificateIsApproved)
{
    EXPECT_EQ(find<QLabel>("prefs.sync.mode")->text(), QStringLiteral("Hors ligne"));
    EXPECT_FALSE(find<QPushButton>("prefs.sync.run")->isVisible());
    find<QCheckBox>("prefs.sync.enabled")->click();
    // No certificate is approved yet, so the first round has to end in failure. The join is
    // nevertheless recorded and the switch stays on, which leaves only the approval to do.
    ASSERT_TRUE(
        TestSupport::waitUntil([this] { return computer->sync->state().phase == SyncService::State::Phase::failure; }));
    EXPECT_EQ(computer->state(QStringLiteral("joined_server")), server.syncAddress());
    EXPECT_TRUE(find<QCheckBox>("prefs.sync.enabled")->isChecked());
    EXPECT_EQ(find<QLabel>("prefs.sync.mode")->text(), QStringLiteral("Synchronisé"));
    QPushButton* approve = find<QPushButton>("prefs.sync.approve-certificate");
    ASSERT_TRUE(approve->isVisible());
    EXPECT_TRUE(find<QLabel>("prefs.sync.certificate")
                    ->text()
                    .contains(SyncTransport::formatFingerprint(server.fingerprint())));
    // A fixed size set before the first image gives both saved renders the same dimensions.
    pane->resize(600, 900);
    TestSupport::saveRender(*pane, QStringLiteral("sync-pane-certificate"), false);

    // The approval has to come before the new round, which would otherwise meet the same
    // unapproved certificate.
    approve->click();
    find<QPushButton>("prefs.sync.run")->click();
    ASSERT_TRUE(
        TestSupport::waitUntil([this] { return computer->sync->state().phase == SyncService::State::Phase::success; }));
    EXPECT_TRUE(find<QLabel>("prefs.sync.status")->text().startsWith(QStringLiteral("Synchronisé le ")));
    EXPECT_FALSE(approve->isVisible());
    TestSupport::saveRender(*pane, QStringLiteral("sync-pane-synchronised"), false);
}

// "Arrêter" shows only while a round runs, and stops it.
TEST_F(SyncPaneTest, ARunningRoundCanBeStoppedFromThePane)
{
    // Enabling, approving and joining are written directly, so the round goes straight to the
    // server without the first-time steps that the previous test covers.
    computer->settings.setBool(QStringLiteral("sync.enabled"), true);
    computer->sync->transport().approve(QStringLiteral("127.0.0.1"), server.fingerprint());
    computer->exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
        { server.syncAddress() });
    QPushButton* stop = find<QPushButton>("prefs.sync.stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isVisible());
    // A slow answer keeps the round running long enough for the stop button to appear and be
    // clicked.
    server.setAnswer(SchoolServer::Answer::trickle, 1000);
    find<QPushButton>("prefs.sync.run")->click();
    // Waits for a request to arrive as well as for the button, so the stop hits a round that is
    // already talking to the server.
    ASSERT_TRUE(TestSupport::waitUntil([this, stop] { return !server.requests().isEmpty() && stop->isVisible(); }));
    EXPECT_FALSE(find<QPushButton>("prefs.sync.run")->isEnabled());
    stop->click();
    ASSERT_TRUE(TestSupport::waitUntil([this] { return !computer->sync->isSyncing(); }));
    EXPECT_EQ(computer->sync->state().message, QStringLiteral("Synchronisation arrêtée"));
    // The button may disappear a little after the service has stopped, hence a second wait before
    // the run button is checked.
    EXPECT_TRUE(TestSupport::waitUntil([stop] { return !stop->isVisible(); }));
    EXPECT_TRUE(find<QPushButton>("prefs.sync.run")->isEnabled());
}

// With rows already in the database, enabling must not join by itself: it emits joinRequested once
// and leaves the setting off and the server unrecorded. The second half edits the address and the
// key as a user would.
TEST_F(SyncPaneTest, LocalDataAsksForTheJoinAndEditsForgetTheCaller)
{
    // The course refers to year y1, so the year is inserted first.
    computer->exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025', 1)"));
    computer->exec(QStringLiteral(
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')"));
    // The spy has to be connected before the request, since it records only signals emitted after
    // its creation.
    QSignalSpy join(pane.get(), &SyncPane::joinRequested);
    TestSupport::await(pane->requestEnableSync());
    EXPECT_EQ(join.count(), 1);
    EXPECT_FALSE(computer->settings.boolValue(QStringLiteral("sync.enabled"), false));
    EXPECT_FALSE(computer->state(QStringLiteral("joined_server")));

    // An address typed while synchronised turns synchronisation off.
    computer->settings.setBool(QStringLiteral("sync.enabled"), true);
    QLineEdit* address = field("prefs.sync.server-url");
    address->setFocus();
    // Moves the cursor to the end without selecting, so the "x" is appended and the stored address
    // is the server's own plus that letter.
    address->end(false);
    address->insert(QStringLiteral("x"));
    Q_EMIT address->textEdited(address->text());
    // The fallback is true, so the check passes only if false has really been stored, not if the
    // setting is missing.
    EXPECT_FALSE(computer->settings.boolValue(QStringLiteral("sync.enabled"), true));
    EXPECT_EQ(
        computer->settings.stringValue(QStringLiteral("sync.serverURL")), server.syncAddress() + QStringLiteral("x"));
    EXPECT_TRUE(TestSupport::waitUntil([this] { return computer->sync->callerPending(); }));

    // The key goes to the secret store only.
    QLineEdit* keyField = field("prefs.sync.api-key");
    EXPECT_EQ(keyField->echoMode(), QLineEdit::Password);
    keyField->setText(QStringLiteral("nouvelle-cle"));
    // setText() does not emit textEdited, the signal that stands for typing, so it is sent by
    // hand.
    Q_EMIT keyField->textEdited(keyField->text());
    ASSERT_TRUE(TestSupport::waitUntil([this] {
        return computer->secrets->item(SyncService::keyService(), SyncService::keyAccount())
            == QByteArray("nouvelle-cle");
    }));
    EXPECT_FALSE(computer->settings.contains(QStringLiteral("sync.apiKey")));
    EXPECT_FALSE(computer->settings.keys().join(QLatin1Char(' ')).contains(QStringLiteral("nouvelle-cle")));
}

// The address changed by another writer than the field does the same as a keystroke.
TEST_F(SyncPaneTest, AnAddressChangedElsewhereTurnsSynchronisationOff)
{
    computer->settings.setBool(QStringLiteral("sync.enabled"), true);
    // Nothing is awaited before the next check, so synchronisation has to be switched off during
    // this very write. The field then has to show the new address too.
    computer->settings.setString(QStringLiteral("sync.serverURL"), QStringLiteral("https://autre.example/sync.php"));
    EXPECT_FALSE(computer->settings.boolValue(QStringLiteral("sync.enabled"), true));
    EXPECT_TRUE(TestSupport::waitUntil([this] { return computer->sync->callerPending(); }));
    EXPECT_EQ(field("prefs.sync.server-url")->text(), QStringLiteral("https://autre.example/sync.php"));
}

TEST_F(SyncPaneTest, TheHoldShowsItsMessageAndTheUpdateButton)
{
    computer->settings.setBool(QStringLiteral("sync.enabled"), true);
    // The protocol number the server reports decides what the hold shows: 13 brings the update
    // button, while 11 keeps the hold's label, with another message, and hides the button.
    computer->sync->protocolHold().storeServerProtocol(13);
    ASSERT_TRUE(computer->sync->hold());
    EXPECT_TRUE(find<QLabel>("prefs.sync.hold")->isVisible());
    EXPECT_TRUE(find<QPushButton>("prefs.sync.hold.update")->isVisible());
    computer->sync->protocolHold().storeServerProtocol(11);
    EXPECT_TRUE(find<QLabel>("prefs.sync.hold")->text().contains(QStringLiteral("quand il le sera")));
    EXPECT_FALSE(find<QPushButton>("prefs.sync.hold.update")->isVisible());
}

} // namespace
