#include "app/ContentView.h"

#include <qcoro/qcorofuture.h>

#include <QApplication>
#include <QPalette>
#include <QShowEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "app/BackupOpening.h"
#include "app/DatabaseErrorView.h"
#include "app/OpenableRecords.h"
#include "app/Sections.h"
#include "app/WindowPositionBridge.h"
#include "models/common/TextRules.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/AppNotifications.h"
#include "services/core/DatabaseService.h"
#include "services/core/LocalDataReads.h"
#include "services/core/QueueSource.h"
#include "services/core/StoreLoads.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/invitations/InvitationRules.h"
#include "services/invitations/OpenedInvitations.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncService.h"
#include "services/updates/UpdateService.h"
#include "views/auth/LockScreenView.h"
#include "views/auth/SetupPasswordView.h"
#include "views/backup/BackupFailureBanner.h"
#include "views/backup/RestoreInvitationBanner.h"
#include "views/shell/FirstLaunchDoorsView.h"
#include "views/shell/HistoricalYearBanner.h"
#include "views/shell/MainNavigationView.h"
#include "views/style/Colours.h"
#include "views/sync/SyncReportView.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/MessageBoxes.h"

namespace {

const QString setupDoorsDoneKey = QStringLiteral("app.setupDoorsDone");
const QString serverURLKey = SettingsKeys::syncServerURL;
const QString colorSchemeKey = QStringLiteral("preferences.colorScheme");
const QString selectedTabKey = SettingsKeys::preferencesSelectedTab;
const QString restoreInviteOfferedKey = QStringLiteral("app.restoreInviteOffered");

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString presenceText(const std::optional<bool>& value)
{
    return value ? flagText(*value) : QString();
}

// Runs the restore check away from the GUI thread, keeping the error's own type.
QCoro::Task<RestoreCandidate> prepareOffThread(std::shared_ptr<RestorePreparer> preparer, QUrl file)
{
    struct Outcome
    {
        std::optional<RestoreCandidate> candidate;
        std::exception_ptr error;
    };
    Outcome outcome = co_await QtConcurrent::run([preparer, file]() {
        Outcome result;
        try {
            result.candidate = preparer->prepare(file);
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    co_return std::move(*outcome.candidate);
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

    connect(m_env.auth, &AuthenticationService::authStateChanged, this, [this](AuthState state) {
        const bool unlocked = state == AuthState::unlocked;
        if (m_wasUnlocked && !unlocked) {
            // Nothing opened while unlocked stays on screen over the lock.
            m_curtain.coverWindowsOver(window());
        }
        m_wasUnlocked = unlocked;
        if (unlocked) {
            m_curtain.lift();
            unlockTask();
        }
        reevaluate();
    });
    connect(m_env.database, &DatabaseService::isReadyChanged, this, &ContentView::reevaluate);
    connect(m_env.database, &DatabaseService::setupErrorChanged, this, &ContentView::reevaluate);
    connect(m_env.settings, &Settings::changed, this, [this](const QString& key) {
        if (key == colorSchemeKey) {
            applyAppearance(m_env.settings->stringValue(colorSchemeKey, QStringLiteral("system")));
        } else if (key == setupDoorsDoneKey || key == serverURLKey) {
            reevaluate();
        }
    });
    connect(&BackupOpenRequest::shared(), &BackupOpenRequest::urlChanged, this, &ContentView::offerOpenedBackup);
    connect(&InvitationOpenRequest::shared(),
        &InvitationOpenRequest::linkChanged,
        this,
        &ContentView::routeOpenedInvitation);
    connect(&InvitationOpenRequest::shared(), &InvitationOpenRequest::errorChanged, this, &ContentView::showLinkError);
    connect(&SyncService::shared(), &SyncService::dataRevisionChanged, this, [this] {
        // The main navigation's edit rights follow every finished round.
        if (m_navigation) {
            EditAccess::shared().refresh();
        }
        reevaluate();
    });
    connect(m_env.years, &YearService::activeYearChanged, this, &ContentView::refreshBanners);
    connect(m_env.years, &YearService::viewingYearIdChanged, this, &ContentView::refreshBanners);
    connect(m_env.years, &YearService::yearsChanged, this, &ContentView::refreshBanners);

    AppNotifications& notifications = AppNotifications::shared();
    connect(&notifications, &AppNotifications::quillbrookShowAbout, this, &ContentView::aboutRequested);
    connect(&notifications, &AppNotifications::quillbrookOpenSettings, this, [this](const QVariant& object) {
        if (object.isValid() && (object.typeId() == QMetaType::Int || object.typeId() == QMetaType::LongLong)) {
            m_env.settings->setInt(selectedTabKey, object.toLongLong());
        }
        Q_EMIT settingsRequested();
    });
    connect(&notifications, &AppNotifications::quillbrookImportCompleted, this, [this] { reloadAfterImport(); });

    rebuildScreen();
}

ContentView::~ContentView() = default;

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    applyAppearance(m_env.settings->stringValue(colorSchemeKey, QStringLiteral("system")));
    reevaluate();
    offerOpenedBackup();
    routeOpenedInvitation();
    showLinkError();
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

RootRoutingInputs ContentView::routingInputs() const
{
    RootRoutingInputs in;
    in.authState = m_env.auth->authState();
    in.databaseReady = m_env.database->isReady();
    in.hasSetupError = m_env.database->setupError().has_value();
    in.hasStudentsOrCourses = m_hasStudentsOrCourses;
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
    if (m_backupFailure) {
        return true;
    }
    const std::optional<AcademicYear> viewing = m_env.years->viewingYear();
    const std::optional<AcademicYear>& active = m_env.years->activeYear();
    if (viewing && active && viewing->id != active->id) {
        return true;
    }
    return m_restoredServer.has_value();
}

// Re-runs every rule that depends on the inputs: the observers of the ready flag,
// the keyed reads, the invitation routing and the screen. Re-entrant calls are
// folded into one more pass.
void ContentView::reevaluate()
{
    if (m_evaluating) {
        m_evaluateAgain = true;
        return;
    }
    m_evaluating = true;
    do {
        m_evaluateAgain = false;

        const bool ready = unlockedAndReady();
        if (m_lastUnlockedReady != ready) {
            const bool firstLook = !m_lastUnlockedReady.has_value();
            m_lastUnlockedReady = ready;
            if (!firstLook) {
                offerOpenedBackup();
            }
            if (ready) {
                UpdateService::shared().start();
            }
        }

        const QString revision = QString::number(SyncService::shared().dataRevision());
        const QString presenceKey = flagText(ready) + QLatin1Char('|') + revision;
        if (presenceKey != m_presenceKey) {
            m_presenceKey = presenceKey;
            readHasStudentsOrCourses(m_presenceLoads.begin(this));
        }
        const QString restoredKey = flagText(ready) + QLatin1Char('|') + presenceText(m_hasStudentsOrCourses)
            + QLatin1Char('|') + serverURL() + QLatin1Char('|') + revision;
        if (restoredKey != m_restoredKey) {
            m_restoredKey = restoredKey;
            readRestoredServer(m_restoredLoads.begin(this));
        }

        const bool doors = showsDoors();
        if (m_lastShowsDoors != doors) {
            const bool firstLook = !m_lastShowsDoors.has_value();
            m_lastShowsDoors = doors;
            if (!firstLook) {
                routeOpenedInvitation();
            }
        }

        const RootRoute next = RootRouting::route(routingInputs());
        if (!m_routed || next != m_route) {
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
    m_bannerBox.clear();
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
        const QPointer<ContentView> self(this);
        auto* doors = new FirstLaunchDoorsView(
            [self] {
                if (!self) {
                    return;
                }
                self->m_wizardLatched = false;
                InvitationOpenRequest::shared().setStartOnSchedule(true);
                self->loadEverything();
                self->reevaluate();
            },
            [self] {
                if (!self) {
                    return;
                }
                self->m_env.settings->setBool(setupDoorsDoneKey, true);
                self->m_wizardLatched = false;
                self->reevaluate();
            },
            this);
        m_wizardLatched = true;
        screen = doors;
        break;
    }
    case RootRoute::mainWindow: {
        auto* main = new QWidget(this);
        auto* column = new QVBoxLayout(main);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* banners = new QWidget(main);
        banners->setObjectName(QStringLiteral("root.banners"));
        auto* bannerColumn = new QVBoxLayout(banners);
        bannerColumn->setContentsMargins(0, 0, 0, 0);
        bannerColumn->setSpacing(0);
        column->addWidget(banners);
        m_bannerBox = banners;
        MainNavigationView::Dependencies navigationDependencies;
        navigationDependencies.attendance = m_env.attendance;
        navigationDependencies.syncReport = [this](QWidget* parent, std::function<void()> close) -> QWidget* {
            const std::optional<SyncReport>& report = SyncService::shared().lastReport();
            if (!report) {
                return nullptr;
            }
            // A line opens its record in this window when the window's lists hold it.
            QPointer<MainNavigationView> navigation = m_navigation;
            return new SyncReportView(
                *report,
                SyncReportView::titleFor(*report),
                report->warnings,
                [environment = m_env](
                    const ReportTarget& target) { return OpenableRecords::canOpen(environment, target); },
                m_env.years->yearOnScreenId().value_or(QString()),
                [close, navigation](const ReportTarget& target) {
                    close();
                    if (navigation) {
                        navigation->open(OpenableRecords::entry(target));
                    }
                },
                &SyncService::shared(),
                parent);
        };
        navigationDependencies.makeSection = [environment = m_env](SidebarItem item, QWidget* parent) {
            return Sections::make(item, environment, parent);
        };
        auto* navigation = new MainNavigationView(std::move(navigationDependencies), main);
        column->addWidget(navigation, 1);
        m_navigation = navigation;
        // The window keeps its section across a lock.
        if (m_section) {
            navigation->resume(*m_section);
        }
        connect(
            navigation, &MainNavigationView::selectedItemChanged, this, [this](SidebarItem item) { m_section = item; });
        main->setFocusProxy(navigation);
        screen = main;
        EditAccess::shared().refresh();
        break;
    }
    }
    m_screen = screen;
    m_layout->addWidget(screen);
    if (m_route == RootRoute::mainWindow) {
        // The bridge belongs to the main content: any other screen removes it.
        if (window() != this) {
            auto* bridge = new WindowPositionBridge(window());
            connect(screen, &QObject::destroyed, bridge, &QObject::deleteLater);
        }
        refreshBanners();
    }
    screen->show();
    // Each screen hands the focus to its first field or control, so that typing
    // starts at once.
    screen->setFocus();
}

void ContentView::refreshBanners()
{
    if (!m_bannerBox) {
        return;
    }
    auto* column = static_cast<QVBoxLayout*>(m_bannerBox->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }

    if (m_backupFailure) {
        auto* banner = new BackupFailureBanner(*m_backupFailure, m_bannerBox);
        connect(banner, &BackupFailureBanner::dismissRequested, this, [this] {
            m_backupFailure.reset();
            refreshBanners();
        });
        column->addWidget(banner);
    }
    const std::optional<AcademicYear> viewing = m_env.years->viewingYear();
    const std::optional<AcademicYear>& active = m_env.years->activeYear();
    if (viewing && active && viewing->id != active->id) {
        auto* banner = new HistoricalYearBanner(*viewing, *active, m_bannerBox);
        connect(banner, &HistoricalYearBanner::returnRequested, this, [this] {
            m_env.years->setViewingYearId(std::nullopt);
        });
        column->addWidget(banner);
    }
    if (m_restoredServer) {
        if (const std::optional<QUrl> root = InvitationRules::base(*m_restoredServer)) {
            const QString shown = *m_restoredServer;
            auto* banner = new RestoreInvitationBanner(root->host(), m_bannerBox);
            connect(banner, &RestoreInvitationBanner::useRequested, this, [this] {
                m_restoreInviteOpen = true;
                presentPending();
            });
            connect(banner, &RestoreInvitationBanner::dismissRequested, this, [this, shown] {
                m_env.settings->setString(restoreInviteOfferedKey, shown);
                m_restoredServer.reset();
                refreshBanners();
            });
            column->addWidget(banner);
        }
    }
    m_bannerBox->setVisible(column->count() > 0);
    if (m_navigation) {
        m_navigation->setHasBannerAbove(hasBannerAbove());
    }
}

// ---- start-up and unlock -------------------------------------------------------------

QCoro::Task<> ContentView::startupTask()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    DatabaseService* database = m_env.database;
    co_await database->setup();
    if (!alive.ownerAlive()) {
        co_return;
    }
    co_await initializeLock();
    if (alive.ownerAlive()) {
        m_startupDone = true;
        Q_EMIT startupFinished();
        offerOpenedBackup();
        routeOpenedInvitation();
    }
}

// The lock's initialisation. A secret store that cannot be read (other than "no
// such item") keeps the lock shut and offers to try again or to quit.
QCoro::Task<> ContentView::initializeLock()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    AuthenticationService* auth = m_env.auth;
    std::optional<QString> failure;
    try {
        co_await auth->initialize();
    } catch (const AppError& error) {
        failure = error.message();
    }
    if (!failure || !alive.ownerAlive()) {
        co_return;
    }
    MessageBoxes::Request request;
    request.title = QStringLiteral("Mot de passe maître illisible");
    request.message = *failure;
    request.icon = QMessageBox::Critical;
    request.buttons = { { QStringLiteral("Réessayer"), QMessageBox::AcceptRole },
        { QStringLiteral("Quitter"), QMessageBox::DestructiveRole } };
    const QPointer<ContentView> self(this);
    MessageBoxes::open(this, request, [self](QMessageBox::ButtonRole role) {
        if (!self) {
            return;
        }
        if (role == QMessageBox::AcceptRole) {
            self->initializeLock();
        } else {
            QApplication::quit();
        }
    });
}

QCoro::Task<> ContentView::unlockTask()
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    std::optional<BackupService::ScheduledBackupFailure> failure;
    if (m_services.checkScheduledBackup) {
        failure = co_await m_services.checkScheduledBackup();
    }
    if (!alive.ownerAlive()) {
        co_return;
    }
    m_backupFailure = failure;
    refreshBanners();
    co_await loadEverything();
}

// Both loads work on the stores, not on this view: they run to their end even when
// the window closes meanwhile.
QCoro::Task<> ContentView::loadEverything()
{
    co_await StoreLoads::shared().loadAfterUnlock();
}

QCoro::Task<> ContentView::reloadAfterImport()
{
    co_await StoreLoads::shared().reloadAfterImport();
}

// ---- data presence and restored server --------------------------------------------

QCoro::Task<> ContentView::readHasStudentsOrCourses(LoadGuard::Ticket ticket)
{
    if (!unlockedAndReady()) {
        co_return;
    }
    bool present = true;
    try {
        present = co_await LocalDataReads(*m_env.database).hasStudentsOrCourses();
    } catch (const std::exception&) {
        present = true; // the doors stay hidden
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (m_hasStudentsOrCourses != present) {
        m_hasStudentsOrCourses = present;
        reevaluate();
    }
    // Also after a re-lock, when the presence itself did not change: a link that
    // arrived meanwhile is taken now.
    routeOpenedInvitation();
}

QCoro::Task<> ContentView::readRestoredServer(LoadGuard::Ticket ticket)
{
    const auto clear = [this] {
        if (m_restoredServer) {
            m_restoredServer.reset();
            refreshBanners();
        }
    };
    if (!unlockedAndReady() || m_hasStudentsOrCourses != true || !TextRules::trimHorizontal(serverURL()).isEmpty()) {
        clear();
        co_return;
    }
    std::optional<QString> joined;
    try {
        joined = co_await LocalDataReads(*m_env.database).joinedServer();
    } catch (const std::exception&) {
        joined.reset();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (!joined || joined->isEmpty()) {
        clear();
        co_return;
    }
    const std::optional<QUrl> root = InvitationRules::base(*joined);
    if (!root || root->scheme().toLower() != QStringLiteral("https")) {
        clear();
        co_return;
    }
    if (m_env.settings->stringValue(restoreInviteOfferedKey) == *joined) {
        clear();
        co_return;
    }
    if (m_restoredServer != joined) {
        m_restoredServer = joined;
        refreshBanners();
    }
}

// ---- opened invitations and backups -------------------------------------------------

void ContentView::routeOpenedInvitation()
{
    InvitationOpenRequest& holder = InvitationOpenRequest::shared();
    const std::optional<InvitationLink> link = holder.link();
    if (!link || !m_startupDone || !unlockedAndReady() || !m_hasStudentsOrCourses.has_value() || showsDoors()
        || m_invitationSheet) {
        return;
    }
    holder.setLink(std::nullopt);
    routeInvitationTask(*link, serverURL());
}

QCoro::Task<> ContentView::routeInvitationTask(InvitationLink link, QString capturedServer)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    bool hasLocalData = true;
    try {
        auto queue = m_env.database->queuePointer();
        hasLocalData = co_await queue->read([](Database& db) {
            const SyncExchange::LocalData local = SyncExchange::localDataToProtect(db);
            return local.studentsOrCourses || local.outbox;
        });
    } catch (const std::exception&) {
        hasLocalData = true;
    }
    if (!alive.ownerAlive()) {
        co_return;
    }
    const OpenedInvitations::Outcome outcome = co_await OpenedInvitations::route(
        link, capturedServer, hasLocalData, SyncService::shared().callerTeacherId(), m_services.invitations);
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (outcome.sheet) {
        m_invitationSheet = outcome.sheet;
    }
    if (outcome.refusal) {
        m_invitationRefusal = outcome.refusal;
    }
    presentPending();
}

void ContentView::offerOpenedBackup()
{
    BackupOpenRequest& holder = BackupOpenRequest::shared();
    const std::optional<QUrl> file = holder.url();
    if (!file || !m_startupDone || !unlockedAndReady() || m_openedBackup) {
        return;
    }
    holder.setUrl(std::nullopt);
    prepareBackupTask(*file);
}

QCoro::Task<> ContentView::prepareBackupTask(QUrl file)
{
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    std::shared_ptr<RestorePreparer> preparer = m_services.restore;
    std::optional<RestoreCandidate> candidate;
    QString failure;
    try {
        candidate = co_await prepareOffThread(preparer, file);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (candidate) {
        m_openedBackup = candidate;
    } else {
        m_openedBackupError = failure;
    }
    presentPending();
}

// Presents, once each, the sheets and alerts whose request is waiting. One of each
// kind is on screen at a time: a newer request replaces the waiting one and is
// presented when the one on screen goes away.
void ContentView::presentPending()
{
    const QPointer<ContentView> self(this);
    const auto alert = [this](const QString& title, const QString& message, std::function<void()> gone) {
        MessageBoxes::Request request;
        request.title = title;
        request.message = message;
        request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
        MessageBoxes::open(this, request, [gone = std::move(gone)](QMessageBox::ButtonRole) { gone(); });
    };

    if (m_restoreInviteOpen && !m_useInvitationShown && m_services.presentUseInvitationSheet) {
        m_useInvitationShown = true;
        m_services.presentUseInvitationSheet(this, m_restoredServer, [self] {
            if (self) {
                self->m_restoreInviteOpen = false;
                self->m_useInvitationShown = false;
            }
        });
    }
    if (m_invitationSheet && !m_joinSheetShown && m_services.presentJoinSheet) {
        m_joinSheetShown = true;
        const QUuid shown = m_invitationSheet->id;
        m_services.presentJoinSheet(this, *m_invitationSheet, [self, shown] {
            // Locals only: presenting the next request may replace this callback.
            const QPointer<ContentView> view = self;
            const auto id = shown;
            if (!view) {
                return;
            }
            if (view->m_invitationSheet && view->m_invitationSheet->id == id) {
                view->m_invitationSheet.reset();
            }
            view->m_joinSheetShown = false;
            view->presentPending();
        });
    }
    if (m_invitationRefusal && !m_refusalShown) {
        m_refusalShown = true;
        const QString shown = *m_invitationRefusal;
        alert(QStringLiteral("Invitation non utilisable"), shown, [self, shown] {
            // Locals only: presenting the next request may replace this callback.
            const QPointer<ContentView> view = self;
            const auto id = shown;
            if (!view) {
                return;
            }
            if (view->m_invitationRefusal == id) {
                view->m_invitationRefusal.reset();
            }
            view->m_refusalShown = false;
            view->presentPending();
        });
    }
    if (m_openedBackup && !m_restoreSheetShown && m_services.presentRestoreSheet) {
        m_restoreSheetShown = true;
        const QString shown = m_openedBackup->id;
        m_services.presentRestoreSheet(this, *m_openedBackup, [self, shown] {
            // Locals only: presenting the next request may replace this callback.
            const QPointer<ContentView> view = self;
            const auto id = shown;
            if (!view) {
                return;
            }
            if (view->m_openedBackup && view->m_openedBackup->id == id) {
                view->m_openedBackup.reset();
            }
            view->m_restoreSheetShown = false;
            view->presentPending();
            view->offerOpenedBackup();
        });
    }
    if (m_openedBackupError && !m_backupErrorShown) {
        m_backupErrorShown = true;
        const QString shown = *m_openedBackupError;
        alert(QStringLiteral("Restauration impossible"), shown, [self, shown] {
            // Locals only: presenting the next request may replace this callback.
            const QPointer<ContentView> view = self;
            const auto id = shown;
            if (!view) {
                return;
            }
            if (view->m_openedBackupError == id) {
                view->m_openedBackupError.reset();
            }
            view->m_backupErrorShown = false;
            view->presentPending();
        });
    }
}

void ContentView::showLinkError()
{
    const std::optional<QString> error = InvitationOpenRequest::shared().error();
    if (!error || m_linkErrorShown || !m_started) {
        return;
    }
    m_linkErrorShown = true;
    MessageBoxes::Request request;
    request.title = QStringLiteral("Lien d'invitation non valable");
    request.message = *error;
    request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
    const QPointer<ContentView> self(this);
    const QString shown = *error;
    MessageBoxes::open(this, request, [self, shown](QMessageBox::ButtonRole) {
        // A newer error that arrived meanwhile is shown next, not cleared unseen.
        if (InvitationOpenRequest::shared().error() == shown) {
            InvitationOpenRequest::shared().setError(std::nullopt);
        }
        if (self) {
            self->m_linkErrorShown = false;
            self->showLinkError();
        }
    });
}

// ---- appearance ---------------------------------------------------------------------

void ContentView::applyAppearance(const QString& preference)
{
    static const QPalette systemPalette = QApplication::palette();
    if (preference == QStringLiteral("dark")) {
        QApplication::setPalette(Colours::darkPalette());
    } else if (preference == QStringLiteral("light")) {
        QApplication::setPalette(QApplication::style()->standardPalette());
    } else {
        QApplication::setPalette(systemPalette);
    }
}
