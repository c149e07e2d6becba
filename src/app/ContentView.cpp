/*
 * Decides which screen a main window shows and swaps it when the lock, the database, the stored
 * data or the settings change. Signals lead to reevaluate, which gathers the inputs, asks
 * RootRouting for a route and calls rebuildScreen when the route differs. Helpers handle start-up,
 * banners, opened backups and invitations; they are prodded again at the moments when their
 * conditions may have become true. The loads run as coroutines on the shared stores and may
 * outlive the view, so what they touch after a wait needs care.
 */
#include "app/ContentView.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "app/Appearance.h"
#include "app/BackupOpening.h"
#include "app/DataPresence.h"
#include "app/DatabaseErrorView.h"
#include "app/MainContent.h"
#include "app/OpenedBackup.h"
#include "app/OpenedInvitation.h"
#include "app/RootBanners.h"
#include "app/RootStartup.h"
#include "app/WindowPositionBridge.h"
#include "models/common/TextRules.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/backup/BackupService.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "services/updates/UpdateService.h"
#include "views/auth/LockScreenView.h"
#include "views/auth/SetupPasswordView.h"
#include "views/invitations/InvitationJoinView.h"
#include "views/shell/FirstLaunchDoorsView.h"
#include "views/shell/MainNavigationView.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/LoadingState.h"

namespace {

const QString setupDoorsDoneKey = QStringLiteral("app.setupDoorsDone");
const QString serverURLKey = SettingsKeys::syncServerURL;
const QString colorSchemeKey = QStringLiteral("preferences.colorScheme");
const QString selectedTabKey = SettingsKeys::preferencesSelectedTab;

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Three results: "true", "false", and empty while the presence has not been read. The keys in
// reevaluate rely on the empty one to notice the first answer.
QString presenceText(const std::optional<bool>& value)
{
    return value ? flagText(*value) : QString();
}

} // namespace

ContentView::ContentView(AppEnvironment environment, RootServices services, QWidget* parent)
    : QWidget(parent)
    , m_env(environment)
    , m_services(std::move(services))
    , m_wasUnlocked(m_env.auth->authState() == AuthState::unlocked)
{
    setObjectName(QStringLiteral("root"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_startup = new RootStartup(this, *m_env.database, *m_env.auth);
    m_presence = new DataPresence(*m_env.database, this);
    m_banners = new RootBanners(*m_env.database, *m_env.years, *m_env.settings, this);
    // The condition is a function because it is asked at each offer, not now: start-up must have
    // finished and the data must be open before a restore can be proposed.
    m_backup = new OpenedBackup(
        this, BackupOpenRequest::shared(), m_services, [this] { return m_startupDone && unlockedAndReady(); });
    // Stricter than for a backup: the presence of data must be known, whichever way it came out,
    // and the doors must not be showing, since they take invitations themselves.
    m_invitation = new OpenedInvitation(this, m_env, m_services, [this] {
        return m_startupDone && unlockedAndReady() && m_presence->hasStudentsOrCourses().has_value() && !showsDoors();
    });

    connect(m_env.auth, &AuthenticationService::authStateChanged, this, [this](AuthState state) {
        const bool unlocked = state == AuthState::unlocked;
        // Reacts to leaving the unlocked state only; a change between two other states covers
        // nothing.
        if (m_wasUnlocked && !unlocked) {
            // Nothing opened while unlocked stays on screen over the lock.
            m_curtain.coverWindowsOver(window());
        }
        m_wasUnlocked = unlocked;
        if (unlocked) {
            m_curtain.lift();
            // Runs up to its first wait before reevaluate below, and its result is not awaited:
            // the screen changes without waiting for the stores to load.
            unlockTask();
        }
        reevaluate();
    });
    connect(m_env.database, &DatabaseService::isReadyChanged, this, &ContentView::reevaluate);
    connect(m_env.database, &DatabaseService::setupErrorChanged, this, &ContentView::reevaluate);
    // The colour scheme is applied at once. The other two keys are inputs of the routing or of the
    // restored-server read; further keys are ignored here.
    connect(m_env.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == colorSchemeKey) {
            Appearance::apply(m_env.settings->stringValue(colorSchemeKey, QStringLiteral("system")));
        } else if (key == setupDoorsDoneKey || key == serverURLKey) {
            reevaluate();
        }
    });
    connect(m_env.sync, &SyncService::dataRevisionChanged, this, &ContentView::followDataRevision);
    connect(m_presence, &DataPresence::readBack, this, [this](bool changed) {
        if (changed) {
            reevaluate();
        }
        // Also after a re-lock, when the presence itself did not change: a link that
        // arrived meanwhile is taken now.
        m_invitation->route();
    });
    // The main content may be absent when the banners finish a read, hence the check.
    connect(m_banners, &RootBanners::refreshed, this, [this] {
        if (m_navigation) {
            m_navigation->setHasBannerAbove(m_banners->hasBannerAbove());
        }
    });
    connect(m_banners, &RootBanners::useInvitationRequested, this, [this] {
        m_invitation->useInvitation(m_banners->restoredServer());
    });

    AppNotifications* notifications = m_env.notifications;
    connect(notifications, &AppNotifications::quillbrookShowAbout, this, &ContentView::aboutRequested);
    connect(notifications, &AppNotifications::quillbrookOpenSettings, this, [this](const QVariant& object) {
        // An integer names the pane to open, such as the menu's 3 for import and export. It is
        // stored before settingsRequested is emitted, so that the settings window finds it;
        // without one the last selected tab stays.
        if (object.isValid() && (object.typeId() == QMetaType::Int || object.typeId() == QMetaType::LongLong)) {
            m_env.settings->setInt(selectedTabKey, object.toLongLong());
        }
        Q_EMIT settingsRequested();
    });
    connect(notifications, &AppNotifications::quillbrookImportCompleted, this, [this] { reloadAfterImport(); });

    // Gives the view a screen before it is first shown. The first reevaluate builds again even for
    // the same route, because m_routed is set only there.
    rebuildScreen();
}

ContentView::~ContentView() = default;

// Runs its work at the first show only; a window hidden and shown again must not repeat the
// start-up.
void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    Appearance::apply(m_env.settings->stringValue(colorSchemeKey, QStringLiteral("system")));
    reevaluate();
    // These two find their conditions unmet as long as start-up has not finished, and startupTask
    // repeats them once it has.
    m_backup->offer();
    m_invitation->route();
    m_invitation->start();
    startupTask();
}

// ---- routing ---------------------------------------------------------------------

QString ContentView::serverURL() const
{
    return m_env.settings->stringValue(serverURLKey, QString());
}

bool ContentView::unlockedAndReady() const
{
    return m_env.auth->authState() == AuthState::unlocked && m_env.database->isReady();
}

// Collected afresh at each call, so a decision never rests on values from before a signal.
RootRoutingInputs ContentView::routingInputs() const
{
    RootRoutingInputs in;
    in.authState = m_env.auth->authState();
    in.databaseReady = m_env.database->isReady();
    in.hasSetupError = m_env.database->setupError().has_value();
    in.hasStudentsOrCourses = m_presence->hasStudentsOrCourses();
    in.wizardLatched = m_wizardLatched;
    in.serverURL = serverURL();
    in.setupDoorsDone = m_env.settings->boolValue(setupDoorsDoneKey, false);
    return in;
}

bool ContentView::showsDoors() const
{
    return RootRouting::showsDoors(routingInputs());
}

bool ContentView::hasBannerAbove() const
{
    return m_banners->hasBannerAbove();
}

std::optional<QString> ContentView::restoredServer() const
{
    return m_banners->restoredServer();
}

const std::optional<BackupService::ScheduledBackupFailure>& ContentView::backupFailure() const
{
    return m_banners->backupFailure();
}

// Re-runs every rule that depends on the inputs: the observers of the ready flag,
// the keyed reads, the invitation routing and the screen. Re-entrant calls are
// folded into one more pass.
void ContentView::reevaluate()
{
    // Services called below can emit signals at once and lead back here. Such a call only sets the
    // flag, and the loop then runs another full pass, so that no screen is rebuilt in the middle
    // of a rebuild.
    if (m_evaluating) {
        m_evaluateAgain = true;
        return;
    }
    m_evaluating = true;
    do {
        m_evaluateAgain = false;

        const bool ready = unlockedAndReady();
        // An empty optional differs from both values, so the first pass always enters. It records
        // the value without offering a backup, since showEvent does that itself; later changes in
        // either direction do offer.
        if (m_lastUnlockedReady != ready) {
            const bool firstLook = !m_lastUnlockedReady.has_value();
            m_lastUnlockedReady = ready;
            if (!firstLook) {
                m_backup->offer();
            }
            // Reached at each change to ready, so also after a lock and a new unlock.
            if (ready) {
                m_env.updates->start();
            }
        }

        const QString revision = QString::number(m_env.sync->dataRevision());
        // The read runs when this text changes. With revision 7 an unlock turns "false|7" into
        // "true|7" and reads; a further pass with nothing new does not; revision 8 reads again.
        const QString presenceKey = flagText(ready) + QLatin1Char('|') + revision;
        if (presenceKey != m_presenceKey) {
            m_presenceKey = presenceKey;
            m_presence->read(ready);
        }
        // Holds all that the restored-server read depends on. With data present, no server and
        // revision 7 it is "true|true||7"; before the presence is known it is "true|||7", so the
        // answer triggers the read.
        const QString restoredKey = flagText(ready) + QLatin1Char('|')
            + presenceText(m_presence->hasStudentsOrCourses()) + QLatin1Char('|') + serverURL() + QLatin1Char('|')
            + revision;
        if (restoredKey != m_restoredKey) {
            m_restoredKey = restoredKey;
            // Asks for a former server only when there is data but no server is set. An unknown
            // presence does not equal true, and an address of blanks counts as none.
            m_banners->readRestoredServer(unlockedAndReady() && m_presence->hasStudentsOrCourses() == true
                && TextRules::trimHorizontal(serverURL()).isEmpty());
        }

        // The doors block the routing of invitations, so a link that was held back gets another
        // try when they go. As above, the first pass only records.
        const bool doors = showsDoors();
        if (m_lastShowsDoors != doors) {
            const bool firstLook = !m_lastShowsDoors.has_value();
            m_lastShowsDoors = doors;
            if (!firstLook) {
                m_invitation->route();
            }
        }

        const RootRoute next = RootRouting::route(routingInputs());
        if (!m_routed || next != m_route) {
            // Stored before the rebuild, because rebuildScreen reads m_route to choose the screen.
            m_route = next;
            m_routed = true;
            rebuildScreen();
            Q_EMIT routeChanged(next);
        }
    } while (m_evaluateAgain);
    m_evaluating = false;
}

void ContentView::rebuildScreen()
{
    // A main content that never got its first item has no place worth keeping, so an earlier
    // m_place survives it.
    if (m_navigation && m_navigation->model().didSetInitialItem()) {
        // The main content leaves: where it stood comes back with the next one.
        m_place = m_navigation->model().place();
    }
    if (m_screen) {
        // The screen leaves the window at once, with its fields and buttons: nothing
        // of it stays in the focus chain or under the next screen while it waits to
        // be deleted (its own slot may be what brought us here).
        QWidget* old = m_screen;
        m_layout->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_banners->forgetBox();
    // The old view still exists until its deferred deletion, so the pointer would not become null
    // by itself yet and handlers could reach a view that has left.
    m_navigation.clear();

    QWidget* screen = nullptr;
    switch (m_route) {
    case RootRoute::setupPassword:
        screen = new SetupPasswordView(*m_env.auth, this);
        break;
    case RootRoute::lockScreen:
        screen = new LockScreenView(*m_env.auth, this);
        break;
    case RootRoute::opening:
        screen = new LoadingState(QStringLiteral("Ouverture…"), this);
        break;
    case RootRoute::initialising:
        screen = new LoadingState(QStringLiteral("Initialisation de la base de données…"), this);
        break;
    case RootRoute::databaseError:
        screen = new DatabaseErrorView(m_env.database->setupError().value_or(QString()), {}, this);
        break;
    case RootRoute::doors: {
        // The doors' callbacks may run after this view is gone, so they check this pointer before
        // touching anything.
        const QPointer<ContentView> self(this);
        auto* doors = new FirstLaunchDoorsView(
            [self] {
                if (!self) {
                    return;
                }
                self->m_wizardLatched = false;
                self->m_env.invitations->setStartOnSchedule(true);
                // Started but not awaited; the screen changes while the stores are still loading.
                self->loadEverything();
                self->reevaluate();
            },
            [self] {
                if (!self) {
                    return;
                }
                // Storing the flag can bring a pass through Settings::changed while the latch is
                // still set. The explicit call below then decides with both values final.
                self->m_env.settings->setBool(setupDoorsDoneKey, true);
                self->m_wizardLatched = false;
                self->reevaluate();
            },
            this);
        doors->setRestoreAction([self] {
            if (!self) {
                return;
            }
            // The backups are looked for where this computer writes them, when it has a folder for them.
            const QString folder
                = BackupService::resolveBookmark(QString::fromLatin1(PreferenceKeys::backupDestination))
                      .value_or(QString());
            // exec runs its own event loop, in which this view and the panel, its child, can be
            // destroyed. Both are therefore guarded pointers and tested again afterwards; deleting
            // a null panel is harmless.
            QPointer<QFileDialog> panel = FirstLaunchDoorsView::restorePanel(self, folder);
            const bool chosen = panel->exec() == QDialog::Accepted;
            const QString file = panel && chosen ? panel->selectedFiles().value(0) : QString();
            delete panel;
            if (self && !file.isEmpty()) {
                self->m_backup->prepareChosen(QUrl::fromLocalFile(file));
            }
        });
        // The signal connected next reports changes only, so a preparation already under way has
        // to be passed on by hand.
        doors->setRestorePreparing(m_backup->isPreparing());
        connect(m_backup, &OpenedBackup::preparingChanged, doors, &FirstLaunchDoorsView::setRestorePreparing);
        // Captured by value below, since the join view is created later, when this function has
        // long returned.
        InvitationJoin::Services joinServices { m_env.settings, m_env.sync, m_env.queue };
        doors->setInvitationJoin(m_env.invitations,
            [joinServices](const std::optional<InvitationLink>& initial,
                FirstLaunchDoorsView::JoinCallbacks callbacks,
                QWidget* parent) -> QWidget* {
                InvitationJoin::Inputs inputs;
                inputs.initial = initial;
                inputs.mode = InvitationRoute::freshJoin;
                auto* view = new InvitationJoinView(inputs, joinServices, QStringLiteral("Retour"), parent);
                QObject::connect(view, &InvitationJoinView::backRequested, view, callbacks.back);
                QObject::connect(view, &InvitationJoinView::joinStarted, view, callbacks.started);
                QObject::connect(view, &InvitationJoinView::finished, view, callbacks.finished);
                return view;
            });
        // Latched once the doors are up, as an input for the following passes, and released by the
        // two callbacks above that end the doors.
        m_wizardLatched = true;
        screen = doors;
        break;
    }
    case RootRoute::mainWindow: {
        auto* main = new MainContent(m_env, *m_banners, this);
        MainNavigationView* navigation = main->navigation();
        m_navigation = navigation;
        // The window keeps its section, its selections and its back stack across a lock.
        if (m_place) {
            navigation->resume(*m_place);
        }
        screen = main;
        m_env.access->refresh();
        break;
    }
    }
    m_screen = screen;
    m_layout->addWidget(screen);
    if (m_route == RootRoute::mainWindow) {
        // The bridge belongs to the main content: any other screen removes it.
        if (window() != this) {
            // A view that is itself the top-level window gets no bridge. The bridge is a child of
            // the window, which outlives the screen, so its end is tied to the screen's
            // destruction.
            auto* bridge = new WindowPositionBridge(window());
            connect(screen, &QObject::destroyed, bridge, &QObject::deleteLater);
        }
        // Comes after m_navigation is set, because the refreshed handler passes the result on to
        // it.
        m_banners->refresh();
    }
    // A child added to a parent that is already visible starts hidden, so it has to be shown
    // explicitly.
    screen->show();
    // Each screen hands the focus to its first field or control, so that typing
    // starts at once.
    screen->setFocus();
}

// ---- start-up and unlock -------------------------------------------------------------

QCoro::Task<> ContentView::startupTask()
{
    // Taken before the wait: the window can close during start-up, and no member may be touched
    // afterwards until the ticket has confirmed that the view still exists.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    co_await m_startup->run();
    if (alive.ownerAlive()) {
        // Set before the two calls at the end, whose conditions read it.
        m_startupDone = true;
        Q_EMIT startupFinished();
        m_backup->offer();
        m_invitation->route();
    }
}

// Not tied to this view: the stores load even when the window went away meanwhile.
QCoro::Task<> ContentView::unlockTask()
{
    // Read into a local before the first wait, because the members may be gone when the coroutine
    // resumes. The loads begin only after the check of the scheduled backup has ended.
    StoreLoads* loads = m_env.loads;
    co_await m_banners->checkScheduledBackup(m_services.checkScheduledBackup);
    co_await loads->loadAfterUnlock();
}

// The loads work on the stores, not on this view: they run to their end even when
// the window closes meanwhile.
QCoro::Task<> ContentView::loadEverything()
{
    co_await m_env.loads->loadAfterUnlock();
}

QCoro::Task<> ContentView::reloadAfterImport()
{
    co_await m_env.loads->reloadAfterImport();
}

QCoro::Task<> ContentView::reloadAfterSync()
{
    // Kept as a local for the same reason as in unlockTask.
    AppNotifications* notifications = m_env.notifications;
    // A lock takes the window down: the reload then ends without telling the rooms.
    const QPointer<MainNavigationView> navigation = m_navigation;
    co_await m_env.loads->reloadAfterSync();
    if (navigation) {
        notifications->post("quillbrookRoomsChanged");
    }
}

// The one reaction to a round that changed data: the stores reload, the main window
// builds again what shows them and refreshes its edit rights, and the reads of this
// view run again.
void ContentView::followDataRevision(qint64 revision)
{
    // A revision that the main window has already followed does not load the stores twice. Without
    // a main window nothing is reloaded here, yet reevaluate still repeats its reads, because the
    // revision is part of both keys.
    if (m_navigation && m_navigation->lastDataRevision() != revision) {
        reloadAfterSync();
        m_navigation->followDataRevision(revision);
    }
    reevaluate();
}
