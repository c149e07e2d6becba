/*
 * Keeps the state behind the banners and rebuilds the whole column from it at each change, so no
 * banner is ever updated in place. Backup checks run one at a time: the caller waits on a gate
 * that opens at the backup's snapshot or at the check's end, while the check itself goes on in a
 * separate coroutine. The restored server's address is read from the database and kept only if it
 * may be offered. State also changes while there is no box, so a new box stays empty until the
 * next refresh.
 */
#include "app/RootBanners.h"

#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/Settings.h"
#include "services/core/LocalDataReads.h"
#include "services/invitations/InvitationRules.h"
#include "services/programme/YearService.h"
#include "views/backup/BackupFailureBanner.h"
#include "views/backup/BackupRunningBanner.h"
#include "views/backup/RestoreInvitationBanner.h"
#include "views/shell/HistoricalYearBanner.h"

namespace {

const QString restoreInviteOfferedKey = QStringLiteral("app.restoreInviteOffered");

} // namespace

RootBanners::RootBanners(DatabaseService& database, YearService& years, Settings& settings, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_years(years)
    , m_settings(settings)
{
    // The past-year banner depends on both the viewed and the active year, so a change to either
    // rebuilds the column.
    connect(&m_years, &YearService::activeYearChanged, this, &RootBanners::refresh);
    connect(&m_years, &YearService::viewingYearIdChanged, this, &RootBanners::refresh);
    connect(&m_years, &YearService::yearsChanged, this, &RootBanners::refresh);
}

QWidget* RootBanners::makeBox(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("root.banners"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The previous box is not deleted here: it belongs to its parent and is merely no longer
    // filled.
    m_box = box;
    return box;
}

void RootBanners::forgetBox()
{
    m_box.clear();
}

// Must follow the conditions in refresh. The restored server needs no second check here, because
// readRestoredServerTask stores only addresses that InvitationRules::base accepts.
bool RootBanners::hasBannerAbove() const
{
    if (m_backupFailure || (m_backupRunning && !m_runningDismissed)) {
        return true;
    }
    const std::optional<AcademicYear> viewing = m_years.viewingYear();
    const std::optional<AcademicYear>& active = m_years.activeYear();
    if (viewing && active && viewing->id != active->id) {
        return true;
    }
    return m_restoredServer.has_value();
}

// Opens once; the coroutines waiting on it resume from the event loop.
struct RootBanners::Gate
{
    bool open = false;
    std::vector<std::coroutine_handle<>> waiters;

    void release()
    {
        // A check releases its gate at the snapshot and again at its end; the second call does
        // nothing.
        if (open) {
            return;
        }
        open = true;
        for (std::coroutine_handle<> handle : std::exchange(waiters, {})) {
            // Queued, so that a waiter never resumes inside the backup's callback or inside the
            // destructor that released the gate.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    struct Awaiter
    {
        std::shared_ptr<Gate> gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiters.push_back(handle); }
        void await_resume() const noexcept { }
    };
};

RootBanners::~RootBanners()
{
    // The running check returns early once its owner is gone and starts no follower, so the
    // callers queued behind it would otherwise wait forever.
    if (m_nextGate) {
        m_nextGate->release();
    }
}

QCoro::Task<> RootBanners::checkScheduledBackup(ScheduledCheck check)
{
    if (!check) {
        co_return;
    }
    if (m_checking) {
        // One backup at a time: this unlock's check follows the running one, and its
        // loads wait for it as every unlock's do. A later unlock takes its place and
        // waits for the same opening.
        m_nextCheck = std::move(check);
        if (!m_nextGate) {
            m_nextGate = std::make_shared<Gate>();
        }
        // With check A running, B then C ask: C replaces B, and both callers wait on this gate.
        // When A ends, only C runs, and its snapshot lets both go on. After the wait no member is
        // touched, as this object may be gone.
        const std::shared_ptr<Gate> gate = m_nextGate;
        co_await Gate::Awaiter { gate };
        co_return;
    }
    auto gate = std::make_shared<Gate>();
    // The task is not awaited: a QCoro task starts at once and runs on when its handle is dropped,
    // so the caller waits for the gate and not for the archive.
    runScheduledCheck(std::move(check), gate);
    co_await Gate::Awaiter { gate };
}

QCoro::Task<> RootBanners::runScheduledCheck(ScheduledCheck check, std::shared_ptr<Gate> gate)
{
    // The check can outlast this object, so members are touched after a wait only once the owner
    // is known to be alive.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    m_checking = true;
    std::optional<BackupService::ScheduledBackupFailure> failure = co_await check([this, alive, gate]() {
        if (alive.ownerAlive()) {
            m_backupRunning = true;
            m_runningDismissed = false;
            refresh();
        }
        gate->release();
    });
    // Covers a check that ended without taking a snapshot; it comes before the owner test so that
    // waiters go on even when the owner is gone.
    gate->release();
    if (!alive.ownerAlive()) {
        co_return;
    }
    m_checking = false;
    m_backupRunning = false;
    // A check without a failure also clears the banner of an earlier one.
    m_backupFailure = failure;
    refresh();
    Q_EMIT scheduledBackupEnded();
    if (ScheduledCheck next = std::exchange(m_nextCheck, {})) {
        // Taken out before the next run, so that an unlock arriving during that run gets a gate of
        // its own.
        std::shared_ptr<Gate> nextGate = std::exchange(m_nextGate, {});
        runScheduledCheck(std::move(next), nextGate ? nextGate : std::make_shared<Gate>());
    }
}

void RootBanners::refresh()
{
    if (!m_box) {
        return;
    }
    auto* column = static_cast<QVBoxLayout*>(m_box->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deferred because refresh is also called from a banner's own dismiss signal, while
            // that banner is still emitting; the layout item itself belongs to the caller after
            // takeAt.
            widget->deleteLater();
        }
        delete item;
    }

    if (m_backupRunning && !m_runningDismissed) {
        auto* banner = new BackupRunningBanner(m_box);
        connect(banner, &BackupRunningBanner::dismissRequested, this, [this] {
            m_runningDismissed = true;
            refresh();
        });
        column->addWidget(banner);
    }
    if (m_backupFailure) {
        auto* banner = new BackupFailureBanner(*m_backupFailure, m_box);
        connect(banner, &BackupFailureBanner::dismissRequested, this, [this] {
            m_backupFailure.reset();
            refresh();
        });
        column->addWidget(banner);
    }
    const std::optional<AcademicYear> viewing = m_years.viewingYear();
    const std::optional<AcademicYear>& active = m_years.activeYear();
    if (viewing && active && viewing->id != active->id) {
        auto* banner = new HistoricalYearBanner(*viewing, *active, m_box);
        connect(
            banner, &HistoricalYearBanner::returnRequested, this, [this] { m_years.setViewingYearId(std::nullopt); });
        column->addWidget(banner);
    }
    if (m_restoredServer) {
        if (const std::optional<QUrl> root = InvitationRules::base(*m_restoredServer)) {
            // Copied so that the dismissal records the address this banner was built for. That
            // address is then not offered again, while a different one still is.
            const QString shown = *m_restoredServer;
            auto* banner = new RestoreInvitationBanner(root->host(), m_box);
            connect(banner, &RestoreInvitationBanner::useRequested, this, &RootBanners::useInvitationRequested);
            connect(banner, &RestoreInvitationBanner::dismissRequested, this, [this, shown] {
                m_settings.setString(restoreInviteOfferedKey, shown);
                m_restoredServer.reset();
                refresh();
            });
            column->addWidget(banner);
        }
    }
    m_box->setVisible(column->count() > 0);
    Q_EMIT refreshed();
}

void RootBanners::readRestoredServer(bool offerable)
{
    // Each read gets its own ticket; a result whose ticket is no longer current when the database
    // answers is dropped.
    readRestoredServerTask(m_restoredLoads.begin(this), offerable);
}

void RootBanners::clearRestoredServer()
{
    if (m_restoredServer) {
        m_restoredServer.reset();
        refresh();
    }
}

QCoro::Task<> RootBanners::readRestoredServerTask(LoadGuard::Ticket ticket, bool offerable)
{
    if (!offerable) {
        clearRestoredServer();
        co_return;
    }
    std::optional<QString> joined;
    try {
        joined = co_await LocalDataReads(m_database).joinedServer();
    } catch (const std::exception&) {
        // A failed read counts as no joined server, so the offer is withdrawn.
        joined.reset();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (!joined || joined->isEmpty()) {
        clearRestoredServer();
        co_return;
    }
    const std::optional<QUrl> root = InvitationRules::base(*joined);
    if (!root || root->scheme().toLower() != QStringLiteral("https")) {
        clearRestoredServer();
        co_return;
    }
    if (m_settings.stringValue(restoreInviteOfferedKey) == *joined) {
        clearRestoredServer();
        co_return;
    }
    // An unchanged address leaves the banners as they are, without a rebuild.
    if (m_restoredServer != joined) {
        m_restoredServer = joined;
        refresh();
    }
}
