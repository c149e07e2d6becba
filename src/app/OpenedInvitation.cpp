/*
 * Turns an invitation link held by the shared InvitationOpenRequest into a join sheet or a refusal
 * message. route() empties the holder and starts routeTask(), which stores its outcome in m_sheet
 * or m_refusal; presentPending() shows what is stored and not yet on screen. Closing a join sheet
 * or refusal calls presentPending() again, so an outcome stored meanwhile gets its turn.
 * Unreadable links take a separate path through showLinkError(), which reads the holder's error
 * and stays silent until start().
 */
#include "app/OpenedInvitation.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "platform/Settings.h"
#include "platform/SettingsKeys.h"
#include "services/core/DatabaseService.h"
#include "services/core/LoadGuard.h"
#include "services/invitations/InvitationOpenRequest.h"
#include "services/invitations/OpenedInvitations.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncService.h"
#include "views/widgets/MessageBoxes.h"

OpenedInvitation::OpenedInvitation(
    QWidget* host, const AppEnvironment& environment, const RootServices& services, std::function<bool()> ready)
    : QObject(host)
    , m_host(host)
    , m_env(environment)
    , m_services(services)
    , m_ready(std::move(ready))
{
    connect(m_env.invitations, &InvitationOpenRequest::linkChanged, this, &OpenedInvitation::route);
    connect(m_env.invitations, &InvitationOpenRequest::errorChanged, this, &OpenedInvitation::showLinkError);
}

void OpenedInvitation::start()
{
    m_started = true;
    showLinkError();
}

void OpenedInvitation::route()
{
    InvitationOpenRequest& holder = *m_env.invitations;
    const std::optional<InvitationLink> link = holder.link();
    // m_sheet is set from the moment an outcome is stored until its sheet closes; during that
    // time, as when not ready, the link stays in the holder for a later call.
    if (!link || !m_ready() || m_sheet) {
        return;
    }
    // The holder is emptied before the work starts, so a second call cannot route the same link
    // twice. `link` is a copy and stays usable.
    holder.setLink(std::nullopt);
    routeTask(*link, m_env.settings->stringValue(SettingsKeys::syncServerURL, QString()));
}

QCoro::Task<> OpenedInvitation::routeTask(InvitationLink link, QString capturedServer)
{
    // The object may be destroyed during either co_await, so the ticket is checked after both,
    // before any member is touched.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    bool hasLocalData = true;
    try {
        auto queue = m_env.database->queuePointer();
        hasLocalData = co_await queue->read([](Database& db) {
            const SyncExchange::LocalData local = SyncExchange::localDataToProtect(db);
            // Either one is enough: an outbox with entries counts as local data even without
            // students or courses.
            return local.studentsOrCourses || local.outbox;
        });
    } catch (const std::exception&) {
        // A failed read counts as data being present, the cautious answer when the contents are
        // unknown.
        hasLocalData = true;
    }
    if (!alive.ownerAlive()) {
        co_return;
    }
    const OpenedInvitations::Outcome outcome = co_await OpenedInvitations::route(
        link, capturedServer, hasLocalData, m_env.sync->callerTeacherId(), m_services.invitations);
    if (!alive.ownerAlive()) {
        co_return;
    }
    if (outcome.sheet) {
        m_sheet = outcome.sheet;
    }
    if (outcome.refusal) {
        m_refusal = outcome.refusal;
    }
    presentPending();
}

void OpenedInvitation::useInvitation(const std::optional<QString>& restoredServer)
{
    m_useInvitationOpen = true;
    m_restoredServer = restoredServer;
    presentPending();
}

void OpenedInvitation::presentPending()
{
    const QPointer<OpenedInvitation> self(this);
    if (m_useInvitationOpen && !m_useInvitationShown && m_services.presentUseInvitationSheet) {
        m_useInvitationShown = true;
        m_services.presentUseInvitationSheet(m_host, m_restoredServer, [self] {
            if (self) {
                self->m_useInvitationOpen = false;
                self->m_useInvitationShown = false;
            }
        });
    }
    if (m_sheet && !m_sheetShown && m_services.presentJoinSheet) {
        m_sheetShown = true;
        // The id tells on closing whether m_sheet still holds this request. If B replaced A while
        // A was on screen, the ids differ, B is kept and presentPending() shows it.
        const QUuid shown = m_sheet->id;
        m_services.presentJoinSheet(m_host, *m_sheet, [self, shown] {
            // Locals only: presenting the next request may replace this callback.
            const QPointer<OpenedInvitation> opened = self;
            const auto id = shown;
            if (!opened) {
                return;
            }
            if (opened->m_sheet && opened->m_sheet->id == id) {
                opened->m_sheet.reset();
            }
            opened->m_sheetShown = false;
            opened->presentPending();
        });
    }
    if (m_refusal && !m_refusalShown) {
        m_refusalShown = true;
        // A refusal has no id, so its text is compared instead: the same text arriving again while
        // this one is on screen counts as already read.
        const QString shown = *m_refusal;
        MessageBoxes::Request request;
        request.title = QStringLiteral("Invitation non utilisable");
        request.message = shown;
        request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
        MessageBoxes::open(m_host, request, [self, shown](QMessageBox::ButtonRole) {
            // Locals only: presenting the next request may replace this callback.
            const QPointer<OpenedInvitation> opened = self;
            const auto id = shown;
            if (!opened) {
                return;
            }
            if (opened->m_refusal == id) {
                opened->m_refusal.reset();
            }
            opened->m_refusalShown = false;
            opened->presentPending();
        });
    }
}

void OpenedInvitation::showLinkError()
{
    const std::optional<QString> error = m_env.invitations->error();
    if (!error || m_linkErrorShown || !m_started) {
        return;
    }
    m_linkErrorShown = true;
    MessageBoxes::Request request;
    request.title = QStringLiteral("Lien d'invitation non valable");
    request.message = *error;
    request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
    const QPointer<OpenedInvitation> self(this);
    const QString shown = *error;
    InvitationOpenRequest* holder = m_env.invitations;
    MessageBoxes::open(m_host, request, [self, shown, holder](QMessageBox::ButtonRole) {
        // A newer error that arrived meanwhile is shown next, not cleared unseen.
        if (holder->error() == shown) {
            holder->setError(std::nullopt);
        }
        if (self) {
            self->m_linkErrorShown = false;
            self->showLinkError();
        }
    });
}
