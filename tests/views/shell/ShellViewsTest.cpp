/*
 * Drives the real widgets of the shell: the navigation window, the preferences, the first-launch
 * doors and the sync button. Widgets are found by object name and operated by click, key, setting
 * or posted notification, then read back through the view and the services behind it. The sync
 * tests run real rounds between a SchoolServer and a SyncComputer, so they wait on conditions
 * instead of checking at once. Services and data captured by callbacks are declared before the
 * view that uses them, so the view is destroyed first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "platform/Settings.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/AppNotifications.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/sync/SyncService.h"
#include "support/SchoolServer.h"
#include "support/SharedServices.h"
#include "support/SyncComputer.h"
#include "support/TestSupport.h"
#include "views/auth/PasswordChangeSheet.h"
#include "views/preferences/PreferencesView.h"
#include "views/shell/FirstLaunchDoorsView.h"
#include "views/shell/MainNavigationView.h"
#include "views/shell/SyncButton.h"

namespace {

// GoogleTest builds a new fixture for each test, so the lock counter, the invitations and the
// notifications start fresh, while the remaining dependencies come from SharedServices.
class MainNavigationTest : public ::testing::Test
{
protected:
    // The returned callback and pointers refer to members of this fixture. A view built from them
    // must not outlive the test body; a local view meets that rule.
    MainNavigationView::Dependencies deps()
    {
        MainNavigationView::Dependencies d = SharedServices::navigation();
        d.lock = [this]() { ++locks; };
        d.invitations = &invitations;
        d.notifications = &notifications;
        return d;
    }

    // Names the section by the object name of the content on screen, or gives an empty text when
    // there is none, so a selection that changes without its content is caught.
    static QString shownSection(const MainNavigationView& view)
    {
        return view.currentContent() ? view.currentContent()->objectName() : QString();
    }

    InvitationOpenRequest invitations;
    AppNotifications notifications;
    int locks = 0;
};

struct NavigateCase
{
    const char* name;
    QVariant object;
    SidebarItem expected;
};

class NavigateToTest : public MainNavigationTest, public ::testing::WithParamInterface<NavigateCase>
{
};

// Starts from grades, which differs from the dashboard a new view selects, so a refused object is
// seen to leave the selection alone rather than reset it. The checks follow the post directly, so
// the notification must be handled within the call.
TEST_P(NavigateToTest, OnlyATextNamingASectionSelectsIt)
{
    const NavigateCase& c = GetParam();
    MainNavigationView view(deps());
    view.select(SidebarItem::grades);
    notifications.post("quillbrookNavigateTo", c.object);
    EXPECT_EQ(view.selectedItem(), c.expected);
    EXPECT_EQ(shownSection(view), QStringLiteral("nav.section.") + SidebarItems::rawValue(c.expected));
}

// The object must be a text equal, case included, to a section's raw value: "reminders" is one,
// "reports" and "Students" are not. The bytes case matters because QVariant can convert a
// QByteArray to a string, so testing for convertibility would let it through.
INSTANTIATE_TEST_SUITE_P(Objects,
    NavigateToTest,
    ::testing::Values(NavigateCase { "reports", QVariant(QStringLiteral("reminders")), SidebarItem::reminders },
        NavigateCase { "schedule", QVariant(QStringLiteral("mySchedule")), SidebarItem::mySchedule },
        NavigateCase { "rooms", QVariant(QStringLiteral("rooms")), SidebarItem::rooms },
        NavigateCase { "noObject", QVariant(), SidebarItem::grades },
        NavigateCase { "integer", QVariant(3), SidebarItem::grades },
        NavigateCase { "bytes", QVariant(QByteArray("students")), SidebarItem::grades },
        NavigateCase { "unknownText", QVariant(QStringLiteral("reports")), SidebarItem::grades },
        NavigateCase { "otherCase", QVariant(QStringLiteral("Students")), SidebarItem::grades }),
    [](const ::testing::TestParamInfo<NavigateCase>& info) { return std::string(info.param.name); });

TEST_F(MainNavigationTest, SidebarListsTheElevenSectionsInOrder)
{
    MainNavigationView view(deps());
    auto* list = view.findChild<QListWidget*>(QStringLiteral("nav.sidebar"));
    ASSERT_NE(list, nullptr);
    const QStringList titles = { QStringLiteral("Tableau de bord"),
        QStringLiteral("Étudiants"),
        QStringLiteral("Enseignants"),
        QStringLiteral("Unités d'enseignement"),
        QStringLiteral("Cours"),
        QStringLiteral("Horaires"),
        QStringLiteral("Locaux"),
        QStringLiteral("Présences"),
        QStringLiteral("Évaluations"),
        QStringLiteral("Alertes"),
        QStringLiteral("Rapports") };
    // Stops on a wrong count, since the loop below indexes the titles by the row of the list.
    ASSERT_EQ(list->count(), titles.size());
    for (int row = 0; row < list->count(); ++row) {
        EXPECT_EQ(list->item(row)->text(), titles.at(row));
    }
    // The enum value serves as the row number, so the order of the enum and that of the sidebar
    // must stay the same. Choosing a row has to change both the selection and the content.
    list->setCurrentRow(static_cast<int>(SidebarItem::courses));
    EXPECT_EQ(view.selectedItem(), SidebarItem::courses);
    EXPECT_EQ(shownSection(view), QStringLiteral("nav.section.courses"));
}

TEST_F(MainNavigationTest, LockButtonLocks)
{
    MainNavigationView view(deps());
    auto* lock = view.findChild<QToolButton*>(QStringLiteral("nav.sidebar-lock"));
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->text(), QStringLiteral("Verrouiller"));
    QTest::mouseClick(lock, Qt::LeftButton);
    EXPECT_EQ(locks, 1);
}

TEST_F(MainNavigationTest, FirstShowTakesTheRequestToStartOnTheTimetable)
{
    for (const bool requested : { true, false }) {
        invitations.setStartOnSchedule(requested);
        MainNavigationView view(deps());
        // Building the view leaves the request untouched; it is read on show, so a window made in
        // advance still starts on the dashboard.
        EXPECT_EQ(view.selectedItem(), SidebarItem::dashboard);
        view.show();
        EXPECT_EQ(view.selectedItem(), requested ? SidebarItem::mySchedule : SidebarItem::dashboard);
        // Taking the request also clears it, so that it is not applied a second time by a later
        // window.
        EXPECT_FALSE(invitations.startOnSchedule());

        // Only the first appearance takes the request.
        view.hide();
        view.select(SidebarItem::students);
        invitations.setStartOnSchedule(true);
        view.show();
        EXPECT_EQ(view.selectedItem(), SidebarItem::students);
        EXPECT_TRUE(invitations.startOnSchedule());
        invitations.setStartOnSchedule(false);
    }
}

// Every section's toolbar and sidebar, under a banner, at the usual size and at the
// window's least size: no text is cut and nothing leaves the window.
TEST_F(MainNavigationTest, NoTextIsCutInAnySectionAtBothSizes)
{
    for (const QSize size : { QSize(1200, 800), QSize(720, 600) }) {
        // A new view for each size, so that the smaller size is not tested on a layout already
        // stretched by the larger one.
        MainNavigationView view(deps());
        view.setHasBannerAbove(true);
        view.resize(size);
        view.show();
        for (const SidebarItem item : SidebarItems::all()) {
            view.select(item);
            // Layout changes are posted as events; without this turn the measurement would see the
            // geometry of the previous section.
            QApplication::processEvents();
            EXPECT_EQ(TestSupport::fitFindings(view), "")
                << size.width() << "×" << size.height() << " " << SidebarItems::rawValue(item).toStdString();
        }
    }
}

class PreferencesViewTest : public ::testing::Test
{
protected:
    // The pane's number ends the object name and is also the value stored in the settings. An
    // unknown number gives null, which the callers here do not test.
    QAbstractButton* paneButton(PreferencesView& view, int raw)
    {
        return view.findChild<QAbstractButton*>(QStringLiteral("prefs.sidebar.") + QString::number(raw));
    }

    Settings settings;
    AuthenticationService auth;
};

// A number that names no pane shows the first one but stays in the store as it was. With nothing
// stored, showing the default pane must not write it either, hence the final comparison with the
// optional itself.
TEST_F(PreferencesViewTest, ShowsTheStoredPaneAndKeepsAnOutOfRangeNumber)
{
    const struct
    {
        const char* name;
        std::optional<qint64> stored;
        PreferencesPane shown;
        const char* title;
    } cases[] = {
        { "absent", std::nullopt, PreferencesPane::institution, "Mon institution" },
        { "display", 1, PreferencesPane::display, "Affichage" },
        { "transfer", 3, PreferencesPane::transfer, "Import / Export" },
        { "advanced", 5, PreferencesPane::advanced, "Avancé" },
        { "tooLarge", 9, PreferencesPane::institution, "Mon institution" },
        { "negative", -1, PreferencesPane::institution, "Mon institution" },
    };
    for (const auto& c : cases) {
        // Declared before the view in the same pass, so the view, which follows its settings, is
        // gone before they are.
        Settings store;
        if (c.stored) {
            store.setInt(QString::fromLatin1(PreferencesView::selectedTabKey), *c.stored);
        }
        PreferencesView view(SharedServices::preferences(store, auth));
        view.show();
        EXPECT_EQ(view.shownPane(), c.shown) << c.name;
        EXPECT_EQ(view.windowTitle(), QString::fromUtf8(c.title)) << c.name;
        EXPECT_TRUE(paneButton(view, static_cast<int>(c.shown))->isChecked()) << c.name;
        EXPECT_EQ(store.intValue(QString::fromLatin1(PreferencesView::selectedTabKey)), c.stored) << c.name;
    }
}

// The link runs both ways: a click writes the number, and a number written from elsewhere moves
// the view and its checked button without a click.
TEST_F(PreferencesViewTest, PickingAPaneStoresItAndTheViewFollowsTheSetting)
{
    PreferencesView view(SharedServices::preferences(settings, auth));
    view.show();
    QTest::mouseClick(paneButton(view, 1), Qt::LeftButton);
    EXPECT_EQ(settings.intValue(QString::fromLatin1(PreferencesView::selectedTabKey)), 1);
    EXPECT_EQ(view.shownPane(), PreferencesPane::display);

    settings.setInt(QString::fromLatin1(PreferencesView::selectedTabKey), 3);
    EXPECT_EQ(view.shownPane(), PreferencesPane::transfer);
    EXPECT_TRUE(paneButton(view, 3)->isChecked());
}

TEST_F(PreferencesViewTest, AutoLockChoiceIsStoredInSecondsAndGivenToTheLock)
{
    PreferencesView view(SharedServices::preferences(settings, auth));
    view.show();
    auto* picker = view.findChild<QComboBox*>(QStringLiteral("prefs.advanced.auto-lock"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), QStringLiteral("15 minutes"));
    // The 15 minutes shown are a default; opening the preferences must not turn it into a stored
    // choice.
    EXPECT_FALSE(settings.contains(QString::fromLatin1(PreferencesView::autoLockKey)));

    // "15 minutes" comes last because the picker already stands on it: choosing the current index
    // again makes QComboBox emit no change, so as a first row it would store nothing. "Jamais" is
    // stored as 0.
    const struct
    {
        const char* label;
        qint64 seconds;
    } cases[] = { { "1 minute", 60 },
        { "5 minutes", 300 },
        { "30 minutes", 1800 },
        { "1 heure", 3600 },
        { "Jamais", 0 },
        { "15 minutes", 900 } };
    for (const auto& c : cases) {
        // A label missing from the picker makes findText return -1, which clears the selection,
        // and the checks below then report that label.
        picker->setCurrentIndex(picker->findText(QString::fromLatin1(c.label)));
        EXPECT_EQ(settings.intValue(QString::fromLatin1(PreferencesView::autoLockKey)), c.seconds) << c.label;
        // The lock must hold the new delay as soon as the choice is made, not at the next start.
        EXPECT_EQ(auth.inactivityTimeout(), double(c.seconds)) << c.label;
    }

    settings.setInt(QString::fromLatin1(PreferencesView::autoLockKey), 300);
    EXPECT_EQ(picker->currentText(), QStringLiteral("5 minutes"));
}

TEST_F(PreferencesViewTest, PasswordButtonAsksForTheSheetAndASaveIsShown)
{
    // Opens directly on the advanced pane: isVisible also depends on the parents, so the mark
    // could never count as visible on a hidden pane.
    settings.setInt(QString::fromLatin1(PreferencesView::selectedTabKey), 5);
    PreferencesView view(SharedServices::preferences(settings, auth));
    view.show();
    QWidget* mark = view.findChild<QWidget*>(QStringLiteral("prefs.advanced.password-changed"));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isVisible());
    TestSupport::saveRender(view, QStringLiteral("preferences-advanced"), false);

    QSignalSpy requested(&view, &PreferencesView::passwordChangeRequested);
    // The click merely asks for the sheet through the signal. The mark waits for
    // markPasswordChanged, so a sheet closed without saving leaves no sign of a change.
    QTest::mouseClick(
        view.findChild<QAbstractButton*>(QStringLiteral("prefs.advanced.change-password")), Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);
    view.markPasswordChanged();
    EXPECT_TRUE(mark->isVisible());
    EXPECT_TRUE(view.passwordChanged());
}

TEST(FirstLaunchDoorsTest, OfflineDoorCallsOnOfflineAndTheOthersWaitForALaterVersion)
{
    int offline = 0;
    int joined = 0;
    FirstLaunchDoorsView view([&joined]() { ++joined; }, [&offline]() { ++offline; });
    view.resize(760, 680);
    view.show();

    // A single flag describes each door: an enabled one has no tooltip, and a disabled one must
    // have a tooltip to explain why it does not open.
    const struct
    {
        const char* id;
        bool enabled;
    } doors[] = { { "onboarding.doors.invitation", false },
        { "onboarding.doors.restore", false },
        { "onboarding.doors.offline", true } };
    for (const auto& door : doors) {
        auto* button = view.findChild<QAbstractButton*>(QString::fromLatin1(door.id));
        ASSERT_NE(button, nullptr) << door.id;
        EXPECT_EQ(button->isEnabled(), door.enabled) << door.id;
        EXPECT_EQ(button->toolTip().isEmpty(), door.enabled) << door.id;
        // All three doors are clicked, the disabled ones too, so the totals after the loop prove
        // that they let no click through: one call for offline, none for the invitation.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(offline, 1);
    EXPECT_EQ(joined, 0);
    EXPECT_EQ(view.findChild<QAbstractButton*>(QStringLiteral("onboarding.doors.invitation"))->toolTip(),
        QStringLiteral("Disponible dans une prochaine version de Quillbrook."));
    TestSupport::saveRender(view, QStringLiteral("first-launch-doors"), false);
}

// The door with the keyboard opens with Return and Enter as with Space; other keys
// and a modified Return do nothing.
TEST(FirstLaunchDoorsTest, TheFocusedDoorOpensFromTheKeyboard)
{
    int offline = 0;
    FirstLaunchDoorsView view([]() {}, [&offline]() { ++offline; });
    view.resize(760, 680);
    view.show();
    // A widget has keyboard focus only in the active window, so the window is activated before the
    // door is given the focus.
    QApplication::setActiveWindow(&view);
    auto* door = view.findChild<QAbstractButton*>(QStringLiteral("onboarding.doors.offline"));
    ASSERT_TRUE(door);
    door->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(door->hasFocus());
    // The Enter of the numeric keypad arrives with KeypadModifier, so a rule accepting Return and
    // Enter with no modifier at all would refuse it. Ctrl+Return must still do nothing.
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int opens;
    } keys[] = {
        { "Return", Qt::Key_Return, Qt::NoModifier, 1 },
        { "Enter", Qt::Key_Enter, Qt::KeypadModifier, 1 },
        { "Space", Qt::Key_Space, Qt::NoModifier, 1 },
        { "Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, 0 },
        { "A", Qt::Key_A, Qt::NoModifier, 0 },
    };
    for (const auto& k : keys) {
        // Reset for each key, so that the count belongs to that key and a double opening shows as
        // 2.
        offline = 0;
        QTest::keyClick(door, k.key, k.modifiers);
        EXPECT_EQ(offline, k.opens) << k.name;
    }
}

} // namespace

// Both ways to the report are tried, the posted command and the direct call. Neither may build the
// widget while there is no last report, so the factory's counter stays at 0.
TEST_F(MainNavigationTest, TheReportCommandOpensNothingBeforeAnyRound)
{
    Settings settings;
    SyncService sync(settings);
    MainNavigationView::Dependencies d = deps();
    d.sync = &sync;
    int made = 0;
    d.syncReport = [&made](QWidget* parent, std::function<void()>) {
        ++made;
        return new QWidget(parent);
    };
    MainNavigationView view(std::move(d));
    ASSERT_FALSE(sync.lastReport());
    notifications.post("quillbrookShowSyncReport");
    view.syncButton()->showReport();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(view.syncButton()->reportPopover(), nullptr);
}

// A finished round opens the report by itself; the widget inside receives a callback to close the
// popover, and the menu command can bring it back.
TEST_F(MainNavigationTest, ARoundsReportOpensUnderTheSyncButtonAndItsLinesCanCloseIt)
{
    SchoolServer server;
    const QString key = QStringLiteral("cle-poste-1");
    // The same key goes to the server and to the computer, and the server's address is stored as
    // the joined one, so that the round can be accepted.
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    SyncComputer computer(server, key);
    computer.exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
        { server.syncAddress() });
    // Something to send, so that the round has a report worth showing.
    computer.exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y1', '2025-2026', 1)"));
    // The course refers to y1 as the year it was created in, so the year is inserted before it.
    computer.exec(QStringLiteral(
        "INSERT INTO courses (id, created_in_year_id, name, code) VALUES ('c1', 'y1', 'Chimie', 'CHI1')"));
    MainNavigationView::Dependencies d = deps();
    d.sync = computer.sync.get();
    // Captured by reference in the factory below, so it has to live as long as the view that calls
    // it.
    std::function<void()> closePopover;
    d.syncReport = [&closePopover](QWidget* parent, std::function<void()> close) {
        closePopover = close;
        return new QLabel(QStringLiteral("rapport"), parent);
    };
    MainNavigationView view(std::move(d));
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    // The variable belongs to the whole process and stays set after the test, so each test that
    // runs a round points it to its own folder before the round starts.
    qputenv("QUILLBROOK_DATA_DIR", computer.dir.filePath(QStringLiteral("data")).toUtf8());
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_TRUE(computer.sync->lastReport());
    // The popover may appear after the round has ended, when the event loop runs again, hence a
    // wait rather than an immediate check.
    ASSERT_TRUE(TestSupport::waitUntil([&view]() { return view.syncButton()->reportPopover() != nullptr; }));
    EXPECT_TRUE(view.syncButton()->reportPopover()->isVisible());
    // As large as the report: no empty band under a short one.
    EXPECT_EQ(view.syncButton()->reportPopover()->size(), view.syncButton()->reportPopover()->sizeHint());

    ASSERT_TRUE(closePopover);
    closePopover();
    // Closing may also finish on a later turn of the event loop; waiting for null makes sure that
    // the reopening below concerns a new popover.
    ASSERT_TRUE(TestSupport::waitUntil([&view]() { return view.syncButton()->reportPopover() == nullptr; }));

    // The menu command opens it again while a report exists.
    notifications.post("quillbrookShowSyncReport");
    EXPECT_NE(view.syncButton()->reportPopover(), nullptr);
}

// While a round runs, the button stays usable: it opens its menu, whose "Arrêter"
// stops the round; once the round has ended, a click starts a round again.
TEST_F(MainNavigationTest, TheSyncButtonStopsTheRunningRound)
{
    SchoolServer server;
    const QString key = QStringLiteral("cle-poste-1");
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    SyncComputer computer(server, key);
    computer.exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
        { server.syncAddress() });
    MainNavigationView::Dependencies d = deps();
    d.sync = computer.sync.get();
    MainNavigationView view(std::move(d));
    view.show();
    qputenv("QUILLBROOK_DATA_DIR", computer.dir.filePath(QStringLiteral("data")).toUtf8());
    SyncButton* button = view.syncButton();

    // Slows the answer so that the round is still open while the button and its menu are tested.
    // It must be set before the click that starts the round.
    server.setAnswer(SchoolServer::Answer::trickle, 1000);
    button->click();
    // Waits until the request has reached the server, so that the stop interrupts work under way
    // and not a round still being prepared.
    ASSERT_TRUE(TestSupport::waitUntil([&server]() { return !server.requests().isEmpty(); }));
    ASSERT_TRUE(computer.sync->isSyncing());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->showsProgress()) << "a turning indicator while the round runs";
    // The same button now has another role: during a round the click opens the menu and must not
    // start a second round.
    button->click();
    ASSERT_TRUE(TestSupport::waitUntil([button]() { return button->runningMenu()->isVisible(); }));
    QAction* stop = button->runningMenu()->findChild<QAction*>(QStringLiteral("sync.toolbar.stop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("Arrêter"));
    stop->trigger();
    // Stopping is a request; the round ends a little later, and its message and the indicator are
    // meaningful from then on.
    ASSERT_TRUE(TestSupport::waitUntil([&computer]() { return !computer.sync->isSyncing(); }));
    EXPECT_EQ(computer.sync->state().message, QStringLiteral("Synchronisation arrêtée"));
    EXPECT_FALSE(button->showsProgress());
    EXPECT_TRUE(TestSupport::waitUntil([button]() { return !button->runningMenu()->isVisible(); }));
    // One request in all: the second click sent nothing, and the stopped round did not go on to
    // its next step.
    EXPECT_EQ(server.requests().size(), 1);

    server.setAnswer(SchoolServer::Answer::normal);
    button->click();
    // Not syncing is also true before the new round has begun, so the success phase is needed as
    // proof that it ran to its end.
    ASSERT_TRUE(TestSupport::waitUntil([&computer]() {
        return !computer.sync->isSyncing() && computer.sync->state().phase == SyncService::State::Phase::success;
    }));
}

// The tint follows the state of the service, not the way the round was started: the rounds are run
// on the service directly and the view is never shown.
TEST_F(MainNavigationTest, TheSyncSymbolTakesTheColourOfTheLastRound)
{
    SchoolServer server;
    const QString key = QStringLiteral("cle-poste-1");
    server.addKey(key, SchoolServer::Caller(QStringLiteral("t1")));
    SyncComputer computer(server, key);
    computer.exec(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES ('joined_server', ?)"),
        { server.syncAddress() });
    MainNavigationView::Dependencies d = deps();
    d.sync = computer.sync.get();
    MainNavigationView view(std::move(d));
    qputenv("QUILLBROOK_DATA_DIR", computer.dir.filePath(QStringLiteral("data")).toUtf8());
    SyncButton* button = view.syncButton();
    // Taken before any round, as the reference for the uncoloured symbol.
    const QImage plain = button->icon().pixmap(16).toImage();

    server.setForcedStatus(500, "panne");
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::failure);
    EXPECT_EQ(button->property("tint").toString(), QStringLiteral("red"));
    // The property alone could change without the drawing, so the pixels are compared with the
    // reference too.
    EXPECT_NE(button->icon().pixmap(16).toImage(), plain);

    // Status 0 lifts the forced error. The success that follows must replace the red, so an
    // earlier failure leaves no trace on the button.
    server.setForcedStatus(0);
    TestSupport::await(computer.sync->syncBothWays());
    ASSERT_EQ(computer.sync->state().phase, SyncService::State::Phase::success);
    EXPECT_EQ(button->property("tint").toString(), QStringLiteral("green"));
}
