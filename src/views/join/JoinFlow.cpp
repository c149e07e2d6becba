/*
 * Joining a computer to the server runs in two halves with the user's decision between them.
 * proceed() backs up, fetches the server's snapshot and has the store prepare a plan, stopping at
 * the first failure; it ends in a summary or a blocked step. confirm() writes the join from the
 * preparation and snapshot kept by proceed(), then turns synchronisation on and copies the
 * documents. Progress reaches the view through the current step and stepChanged(). Either
 * coroutine may outlive the flow, so members are read after a suspension only once a guarded
 * pointer has been checked.
 */
#include "views/join/JoinFlow.h"

#include <climits>
#include <exception>

#include <QFileInfo>
#include <QPointer>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/backup/RestoreService.h"
#include "services/sync/SyncService.h"

namespace {

const QString kJoinEnabledKey = QStringLiteral("sync.enabled");
const QString kJoinServerURLKey = QStringLiteral("sync.serverURL");
const QString kJoinPersonalTeacherKey = QStringLiteral("app.personalTeacherId");

QCoro::Task<> defaultJoinBackup(Settings* settings)
{
    co_await JoinFlow::backup(*settings);
}

} // namespace

JoinFlow::JoinFlow(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // A backup supplied by the caller takes precedence. The default captures the settings pointer
    // rather than the flow, and the coroutine it starts holds its own copy of that pointer.
    if (!m_deps.backup) {
        Settings* settings = m_deps.settings;
        m_deps.backup = [settings]() { return defaultJoinBackup(settings); };
    }
}

QString JoinFlow::backingUpText()
{
    return QStringLiteral("Sauvegarde de vos données…");
}

QString JoinFlow::readingText()
{
    return QStringLiteral("Lecture des données du serveur…");
}

QString JoinFlow::joiningText()
{
    return QStringLiteral("Rattachement…");
}

QString JoinFlow::documentsWarning(const QString& reason)
{
    return QStringLiteral("Le rattachement est fait, mais certains documents des étudiants n'ont pas pu être copiés "
                          "(%1). Les originaux sont conservés.")
        .arg(reason);
}

// The step is replaced before the signal goes out, so a slot that reads it sees the new one. Each
// step is built afresh, leaving no text or blocked entries from the previous one.
void JoinFlow::setStep(Step step)
{
    m_step = std::move(step);
    Q_EMIT stepChanged();
}

void JoinFlow::setWorking(const QString& text)
{
    Step step;
    step.kind = Step::Kind::working;
    step.text = text;
    setStep(std::move(step));
}

void JoinFlow::fail(const QString& message)
{
    Step step;
    step.kind = Step::Kind::failed;
    step.text = message;
    setStep(std::move(step));
}

QCoro::Task<> JoinFlow::backup(Settings& settings, BackupEnvironment environment)
{
    const std::optional<QString> folder
        = BackupService::resolveBookmark(BackupService::destinationBookmarkKey(), settings);
    // Without a resolved folder the path is empty and the test below fails on the first condition.
    // A folder must also be executable, which on Unix is the right to enter it.
    const QFileInfo info(folder.value_or(QString()));
    if (!folder || !info.isReadable() || !info.isWritable() || !info.isExecutable()) {
        // The join's own words: what is backed up first is the state before the join.
        throw RestoreError(RestoreError::Kind::noBackupFolder,
            QStringLiteral("Choisissez d'abord un dossier de sauvegarde : l'état actuel y sera sauvegardé avant le "
                           "rattachement au serveur."));
    }
    co_await BackupService::performBackup(*folder, INT_MAX, std::move(environment));
}

// Order matters: the backup must succeed before the server is read or a plan prepared. Errors
// become a failed step rather than leaving the coroutine, and nothing more is done once the flow
// is gone.
QCoro::Task<> JoinFlow::proceed()
{
    QPointer<JoinFlow> self(this);
    setWorking(backingUpText());
    try {
        co_await m_deps.backup();
    } catch (const std::exception& error) {
        if (self) {
            fail(AppError::messageOf(error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    setWorking(readingText());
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
    std::optional<QString> me = m_deps.settings->stringValue(kJoinPersonalTeacherKey);
    // An empty stored id counts as no id, so prepare() receives either a non-empty value or
    // nothing.
    if (me && me->isEmpty()) {
        me.reset();
    }
    std::optional<JoinPreparation> preparation;
    try {
        preparation = co_await m_deps.store->prepare(*snapshot, me);
    } catch (const std::exception& error) {
        if (self) {
            fail(AppError::messageOf(error));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Kept for confirm(), which must apply the very plan and snapshot the user was shown instead
    // of fetching them again.
    m_preparation = preparation;
    m_snapshot = snapshot;
    Step step;
    // One ambiguous entry is enough to block: the step then carries the ambiguous entries of both
    // sides and no summary.
    if (!preparation->plan.ambiguous.isEmpty()) {
        step.kind = Step::Kind::blocked;
        step.blockedHere = preparation->plan.ambiguousHere;
        step.blockedOnServer = preparation->plan.ambiguousOnServer;
    } else {
        step.kind = Step::Kind::summary;
        step.summary = preparation->summary;
    }
    setStep(std::move(step));
}

// Returns true once the join is written, even if copying documents then fails; false means no
// preparation was held or the write failed. Full success sets no further step, so the caller
// learns of it from the result.
QCoro::Task<bool> JoinFlow::confirm()
{
    if (!m_preparation || !m_snapshot) {
        co_return false;
    }
    QPointer<JoinFlow> self(this);
    setWorking(joiningText());
    const QString serverURL = m_deps.settings->stringValue(kJoinServerURLKey, QString());
    // Local copies live in the coroutine's frame, so they stay valid through the write and the
    // work after it even if the flow is destroyed.
    const JoinPreparation preparation = *m_preparation;
    const JoinSnapshot snapshot = *m_snapshot;
    // What follows a written join is done whatever becomes of the sheet (and the store
    // it owns) meanwhile: the rows are on the server's ids, their documents must follow.
    const JoinStore::AttachmentCopy copyAttachments = m_deps.store->attachmentCopy();
    const QPointer<SyncService> sync(m_deps.sync);
    const QPointer<Settings> settings(m_deps.settings);
    const std::function<void(const QString&)> warnWithoutSheet = m_deps.warnWithoutSheet;
    try {
        co_await m_deps.store->join(preparation, snapshot, serverURL);
    } catch (const std::exception& error) {
        if (self) {
            fail(AppError::messageOf(error));
        }
        co_return false;
    }
    if (self) {
        m_committed = true;
    }
    // Runs only after the write succeeded: a failed join returns above and leaves synchronisation
    // as it was. These steps test their own pointers, not the flow, because they are due even when
    // the sheet has closed.
    if (settings) {
        settings->setBool(kJoinEnabledKey, true);
    }
    if (sync) {
        sync->adoptCaller(snapshot.callerTeacherId);
    }
    std::optional<QString> documentsFailure;
    try {
        copyAttachments(preparation.plan, std::nullopt);
    } catch (const std::exception& error) {
        // The failure is only recorded, since the join is already written and can no longer be
        // reported as failed.
        documentsFailure = AppError::messageOf(error);
    }
    if (!documentsFailure) {
        co_return true;
    }
    // With the flow gone there is no step to show, so the warning goes through the callback copied
    // earlier, if one was given.
    if (!self) {
        if (warnWithoutSheet) {
            warnWithoutSheet(documentsWarning(*documentsFailure));
        }
        co_return true;
    }
    Step step;
    step.kind = Step::Kind::joinedWithWarning;
    step.text = documentsWarning(*documentsFailure);
    setStep(std::move(step));
    co_return true;
}
