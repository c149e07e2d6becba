/*
 * Takes a backup file from an open request or a direct choice, checks it on a worker thread, then
 * shows either the restore sheet or an error over the host. The candidate and the error wait in
 * members until they can be presented, and a flag for each keeps a second sheet or box from
 * opening over the first. Closing one clears what it showed and looks for what is pending next.
 */
#include "app/OpenedBackup.h"

#include <qcoro/qcorofuture.h>

#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "app/BackupOpening.h"
#include "platform/AppError.h"
#include "services/core/LoadGuard.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// Runs the restore check away from the GUI thread, keeping the error's own type.
QCoro::Task<RestoreCandidate> prepareOffThread(std::shared_ptr<RestorePreparer> preparer, QUrl file)
{
    struct Outcome
    {
        // One of the two is set once the worker is done: the candidate on success, the error
        // otherwise.
        std::optional<RestoreCandidate> candidate;
        std::exception_ptr error;
    };
    Outcome outcome = co_await QtConcurrent::run([preparer, file]() {
        Outcome result;
        try {
            result.candidate = preparer->prepare(file);
        } catch (...) {
            // An exception left to cross the future could arrive wrapped by Qt, and `messageOf`
            // would no longer see the original.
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

OpenedBackup::OpenedBackup(
    QWidget* host, BackupOpenRequest& request, const RootServices& services, std::function<bool()> ready)
    : QObject(host)
    , m_host(host)
    , m_request(request)
    , m_restore(services.restore)
    , m_presentRestoreSheet(services.presentRestoreSheet)
    , m_ready(std::move(ready))
{
    connect(&m_request, &BackupOpenRequest::urlChanged, this, &OpenedBackup::offer);
}

void OpenedBackup::offer()
{
    const std::optional<QUrl> file = m_request.url();
    // The request keeps its url in these cases, so a later `offer` can still take it up.
    if (!file || !m_ready() || m_candidate) {
        return;
    }
    // Emptied before the check starts, so the same file is not taken twice.
    m_request.setUrl(std::nullopt);
    prepareTask(*file);
}

void OpenedBackup::prepareChosen(const QUrl& file)
{
    // A chosen file is ignored, not queued, while another is being checked or waits for its sheet.
    if (m_candidate || m_preparing) {
        return;
    }
    prepareTask(file);
}

QCoro::Task<> OpenedBackup::prepareTask(QUrl file)
{
    m_preparing = true;
    Q_EMIT preparingChanged(true);
    // Taken before the first suspension: afterwards this object may be gone, and only locals may
    // be used until the ticket says the owner is alive.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    std::shared_ptr<RestorePreparer> preparer = m_restore;
    std::optional<RestoreCandidate> candidate;
    QString failure;
    try {
        candidate = co_await prepareOffThread(preparer, file);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (!alive.ownerAlive()) {
        // Nobody will show it: its work folder goes now.
        if (candidate) {
            RestoreService::discard(*candidate);
        }
        co_return;
    }
    m_preparing = false;
    Q_EMIT preparingChanged(false);
    if (candidate) {
        m_candidate = candidate;
    } else {
        m_error = failure;
    }
    presentPending();
}

// Safe to call repeatedly: the flags make it do nothing for what is already on screen. The sheet
// and the error are handled independently, so one call can present both.
void OpenedBackup::presentPending()
{
    const QPointer<OpenedBackup> self(this);
    if (m_candidate && !m_sheetShown && m_presentRestoreSheet) {
        m_sheetShown = true;
        const QString shown = m_candidate->id;
        m_presentRestoreSheet(m_host, *m_candidate, [self, shown] {
            // Locals only: presenting the next request may replace this callback.
            const QPointer<OpenedBackup> opened = self;
            const auto id = shown;
            if (!opened) {
                return;
            }
            // Compared by id: if B has replaced A while A's sheet was open, closing A leaves B in
            // place and the next call presents it.
            if (opened->m_candidate && opened->m_candidate->id == id) {
                opened->m_candidate.reset();
            }
            // Must come before `presentPending`, which would otherwise take the sheet as still
            // open. `offer` then picks up a file that waited behind this candidate.
            opened->m_sheetShown = false;
            opened->presentPending();
            opened->offer();
        });
    }
    if (m_error && !m_errorShown) {
        m_errorShown = true;
        const QString shown = *m_error;
        MessageBoxes::Request request;
        request.title = QStringLiteral("Restauration impossible");
        request.message = shown;
        request.buttons = { { QStringLiteral("OK"), QMessageBox::RejectRole } };
        MessageBoxes::open(m_host, request, [self, shown](QMessageBox::ButtonRole) {
            // Locals only: presenting the next request may replace this callback.
            const QPointer<OpenedBackup> opened = self;
            const auto id = shown;
            if (!opened) {
                return;
            }
            // A different error that arrived meanwhile is kept and shown next; one with the same
            // text is cleared along with this one.
            if (opened->m_error == id) {
                opened->m_error.reset();
            }
            opened->m_errorShown = false;
            opened->presentPending();
        });
    }
}
