/*
 * Links records of this computer to the server's in two calls. start() fetches the server's
 * snapshot, works out a preview and stores both; confirm() applies that stored pair, so it returns
 * false until a start() has got that far. Each outcome is published through setStep(). The flow
 * can be destroyed during a wait, so a QPointer is tested after it before members are used again.
 */
#include "views/join/LinkFlow.h"

#include <exception>

#include <QPointer>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/backup/BackupService.h"
#include "services/sync/SyncService.h"
#include "views/join/JoinFlow.h"

namespace {

// A free coroutine holds its own copy of the pointer across the wait; a coroutine lambda would
// read it from a closure that may be gone by then.
QCoro::Task<> defaultLinkBackup(Settings* settings)
{
    co_await JoinFlow::backup(*settings);
}

} // namespace

LinkFlow::LinkFlow(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.backup) {
        Settings* settings = m_deps.settings;
        m_deps.backup = [settings]() { return defaultLinkBackup(settings); };
    }
    // Resolved once, at construction: confirm() goes by this answer even if the folder setting
    // changes later. The settings pointer must not be null.
    m_hasBackupFolder
        = BackupService::resolveBookmark(BackupService::destinationBookmarkKey(), *m_deps.settings).has_value();
    m_step.text = JoinFlow::readingText();
}

QString LinkFlow::offlineText()
{
    return QStringLiteral("Le rattachement n'est possible qu'en mode « Synchronisé ».");
}

QString LinkFlow::backupWarning(const QString& reason)
{
    return QStringLiteral("Le rattachement est fait, mais la sauvegarde préalable a échoué (%1).").arg(reason);
}

void LinkFlow::setStep(Step step)
{
    m_step = std::move(step);
    Q_EMIT stepChanged();
}

void LinkFlow::fail(const QString& message)
{
    Step step;
    step.kind = Step::Kind::failed;
    step.text = message;
    setStep(std::move(step));
}

// The request is taken by value so that it is still there after the waits. Outside synchronised
// mode the flow fails before it fetches anything.
QCoro::Task<> LinkFlow::start(BulkActionState::LinkRequest request)
{
    QPointer<LinkFlow> self(this);
    if (m_deps.sync->mode() != SyncMode::Synchronised) {
        fail(offlineText());
        co_return;
    }
    std::optional<JoinSnapshot> snapshot;
    try {
        snapshot = co_await m_deps.sync->fetchFullSnapshot();
    } catch (const std::exception& error) {
        if (self) {
            fail(AppError::messageOf(error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    std::optional<QString> me = m_deps.settings->stringValue(QStringLiteral("app.personalTeacherId"));
    // An empty identifier counts as none, so linkPreview() gets the same nullopt as for a missing
    // setting.
    if (me && me->isEmpty()) {
        me.reset();
    }
    std::optional<JoinService::LinkPreview> preview;
    try {
        if (request.courseId) {
            preview = co_await m_deps.store->courseWorkPreview(*snapshot, *request.courseId);
        } else {
            preview = co_await m_deps.store->linkPreview(*snapshot, request.recordIds, me);
        }
    } catch (const std::exception& error) {
        if (self) {
            fail(AppError::messageOf(error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    m_snapshot = snapshot;
    m_preview = preview;
    Step step;
    // One linkable record is enough for the summary. With none, a course request gets its refusals
    // as one text with a line for each, while a request by records gets them as a list.
    if (preview->linkable() > 0) {
        step.kind = Step::Kind::summary;
        step.preview = *preview;
    } else if (request.courseId) {
        step.kind = Step::Kind::notYet;
        step.text = preview->refusals.join(QLatin1Char('\n'));
    } else {
        step.kind = Step::Kind::nothing;
        step.lines = preview->refusals;
    }
    setStep(std::move(step));
}

QCoro::Task<bool> LinkFlow::confirm()
{
    if (!m_preview || !m_snapshot) {
        co_return false;
    }
    QPointer<LinkFlow> self(this);
    Step working;
    working.kind = Step::Kind::working;
    working.text = JoinFlow::joiningText();
    setStep(std::move(working));
    const QString serverURL = m_deps.settings->stringValue(QStringLiteral("sync.serverURL"), QString());
    // Local copies keep the preview and snapshot alive for the write even if the flow is destroyed
    // while it waits.
    const JoinService::LinkPreview preview = *m_preview;
    const JoinSnapshot snapshot = *m_snapshot;
    std::optional<QString> warning;
    // Without a folder the backup is skipped and no warning is made. A failed backup does not stop
    // the link: its message is kept as a warning for the end.
    if (m_hasBackupFolder) {
        try {
            co_await m_deps.backup();
        } catch (const std::exception& error) {
            warning = backupWarning(AppError::messageOf(error));
        }
        if (!self) {
            co_return false;
        }
    }
    // The documents follow a written link whatever becomes of the sheet (and the store
    // it owns) meanwhile.
    const JoinStore::AttachmentCopy copyAttachments = m_deps.store->attachmentCopy();
    const std::function<void(const QString&)> warnWithoutSheet = m_deps.warnWithoutSheet;
    try {
        co_await m_deps.store->link(preview, snapshot, serverURL);
    } catch (const std::exception& error) {
        if (self) {
            fail(AppError::messageOf(error));
        }
        co_return false;
    }
    // The link is already written, so a failed copy becomes a warning and the result is still
    // true.
    try {
        copyAttachments(preview.plan, preview.scope);
    } catch (const std::exception& error) {
        warning = JoinFlow::documentsWarning(AppError::messageOf(error));
    }
    if (!self) {
        if (warning && warnWithoutSheet) {
            warnWithoutSheet(*warning);
        }
        co_return true;
    }
    // Without a warning the step remains working, and the true result alone tells the caller that
    // the link is done.
    if (warning) {
        Step step;
        step.kind = Step::Kind::linkedWithWarning;
        step.text = *warning;
        setStep(std::move(step));
    }
    co_return true;
}
