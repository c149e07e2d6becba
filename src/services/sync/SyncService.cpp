/*
 * Runs synchronisation rounds between the local database and the server, and publishes their
 * outcome as a state, a report and revision counters. A round enters at runRound, which checks the
 * mode, the running flag and the protocol hold, asks admitted what this database may exchange with
 * the configured address, then hands over to the push and pull objects. These share one round
 * record, from which endSync completes the report. The device key must have been loaded before a
 * round, because in offline mode runRound returns without a message.
 */
#include "services/sync/SyncService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

#include "db/Database.h"
#include "platform/SettingsKeys.h"
#include "services/access/CurrentTeacher.h"
#include "services/sync/PortraitStore.h"
#include "services/sync/PortraitSync.h"
#include "services/sync/PortraitSyncState.h"
#include "services/sync/PushStatements.h"
#include "services/sync/SyncCaller.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncPortraitRound.h"
#include "services/sync/SyncProtocolHold.h"
#include "services/sync/SyncPull.h"
#include "services/sync/SyncPush.h"
#include "services/sync/SyncRoundRecord.h"
#include "services/sync/SyncServerLink.h"
#include "services/sync/SyncTransport.h"
#include "services/sync/SyncValues.h"

namespace {

const QString enabledKey = QStringLiteral("sync.enabled");
const QString serverURLKey = SettingsKeys::syncServerURL;
const QString lastSyncKey = QStringLiteral("sync.lastSyncDate");

// What the start-up upgrade reads from the database.
struct CallerState
{
    std::optional<QString> callerId;
    bool pending = false;
    // True once the database has a pull cursor; upgradePreferences then records the joined server
    // before it switches on.
    bool hasCursor = false;
};

} // namespace

SyncService& SyncService::shared()
{
    static SyncService* instance = new SyncService();
    return *instance;
}

// Members are initialised in the order the header declares them, so the round record, the hold and
// the link must stay declared before the push, pull and portrait objects that receive references
// to them. The helpers get this service as their parent.
SyncService::SyncService(Settings& settings, QueueSource queue, std::shared_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_queue(std::move(queue))
    , m_secrets(std::move(secrets))
    , m_protocol(new SyncProtocolHold(settings, this))
    , m_link(new SyncServerLink(settings, m_secrets, *m_protocol, this))
    , m_caller(new SyncCaller(settings, m_queue, this))
    , m_portraits(new SyncPortraitRound(m_queue, *m_link, m_round, this))
    , m_push(new SyncPush(m_queue, *m_link, m_round, *m_portraits, this))
    , m_pull(new SyncPull(m_queue, *m_link, *m_protocol, m_round, *m_caller, *m_portraits, this))
{
    connect(m_caller, &SyncCaller::teacherIdChanged, this, &SyncService::callerTeacherIdChanged);
    connect(m_caller, &SyncCaller::pendingChanged, this, &SyncService::callerPendingChanged);
    connect(m_caller, &SyncCaller::identityChanged, this, &SyncService::raiseDataRevision);
    connect(m_protocol, &SyncProtocolHold::holdChanged, this, &SyncService::holdChanged);
    connect(m_protocol, &SyncProtocolHold::revisionChanged, this, &SyncService::holdRevisionChanged);
}

SyncService::~SyncService() = default;

// All three conditions must hold: with the switch on, an address filled in and a key of two
// spaces, the trimmed key is empty and the result is Offline.
SyncMode SyncService::resolveMode(bool enabled, const QString& serverURL, const QString& apiKey)
{
    if (enabled && !serverURL.trimmed().isEmpty() && !apiKey.trimmed().isEmpty()) {
        return SyncMode::Synchronised;
    }
    return SyncMode::Offline;
}

void SyncService::raiseDataRevision()
{
    ++m_dataRevision;
    Q_EMIT dataRevisionChanged(m_dataRevision);
}

QString SyncService::keyService()
{
    return SyncServerLink::keyService();
}

QString SyncService::keyAccount()
{
    return SyncServerLink::keyAccount();
}

SyncMode SyncService::mode() const
{
    return m_link->mode();
}

QCoro::Task<> SyncService::loadDeviceKey()
{
    co_await m_link->loadDeviceKey();
}

QCoro::Task<> SyncService::upgradePreferences()
{
    // Waits below can outlast the service. The pointer turns null when the service is destroyed,
    // so it is tested before members are touched again.
    QPointer<SyncService> self(this);
    // Nothing happens without an open database.
    try {
        m_queue();
    } catch (...) {
        co_return;
    }

    const QString key = co_await m_link->moveLegacyKey();
    if (!self) {
        co_return;
    }
    const QString address = m_settings.stringValue(serverURLKey, QString());
    const bool enabledStored = m_settings.boolValue(enabledKey).has_value();

    CallerState state;
    try {
        state = co_await m_queue().read([](Database& db) {
            CallerState out;
            out.callerId = CurrentTeacher::callerId(db);
            out.pending = CurrentTeacher::callerPending(db);
            out.hasCursor = SyncExchange::cursor(db).has_value();
            return out;
        });
    } catch (...) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Restored before the switch is examined, so that the caller fields are loaded at every start
    // where the read succeeds, not just at the one that fills in the switch.
    m_caller->restore(state.callerId, state.pending);

    if (enabledStored) {
        co_return;
    }
    if (address.trimmed().isEmpty() || key.isEmpty()) {
        m_settings.setBool(enabledKey, false);
        co_return;
    }
    if (!state.hasCursor) {
        m_settings.setBool(enabledKey, true);
        co_return;
    }
    // The join is recorded before the switch goes on: if the write fails, the switch stays
    // unstored and the next start can try again. The lambda keeps its own copy of the address
    // because it runs on the queue.
    try {
        co_await m_queue().write([address](Database& db) { SyncExchange::recordJoinedServer(db, address); });
    } catch (...) {
        co_return;
    }
    if (!self) {
        co_return;
    }
    m_settings.setBool(enabledKey, true);
}

// Recomputes the hold, then turns the round away for every kind except serverBehind, which lets it
// go on.
bool SyncService::refusedByHold()
{
    m_protocol->recompute();
    const std::optional<SyncHold>& hold = m_protocol->hold();
    if (!hold || hold->kind == SyncHold::Kind::serverBehind) {
        return false;
    }
    setState({ State::Phase::failure, {}, SyncError::held(hold->message()).message() });
    // setState stays silent when the same failure is set twice, so the revision is raised at each
    // refusal as well.
    m_protocol->bumpRevision();
    return true;
}

// ---- State ------------------------------------------------------------------------

void SyncService::setState(const State& state)
{
    if (m_state != state) {
        m_state = state;
        Q_EMIT stateChanged();
    }
}

void SyncService::setRunning(bool running)
{
    // A stop holds for the round it stopped, from its start to its end.
    m_link->transport().resume();
    if (m_running != running) {
        m_running = running;
        Q_EMIT syncingChanged(running);
    }
}

std::optional<QDateTime> SyncService::lastSyncDate() const
{
    const auto text = m_settings.stringValue(lastSyncKey);
    if (!text) {
        return std::nullopt;
    }
    const QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    return date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

// ---- Outcome ----------------------------------------------------------------------

void SyncService::endSync(const std::optional<QString>& error)
{
    const bool content = m_round.report.hasContent();
    // Portrait files can change while the report has no content, and the screens must still be
    // told.
    if (content || m_round.portraitFilesChanged) {
        raiseDataRevision();
    }
    // A failed round without content puts no error in the report; runRound shows its message
    // through the state alone.
    m_round.report.error = content ? error : std::nullopt;
    m_round.report.warnings = reportWarnings();
    m_round.report.finishedAt = QDateTime::currentDateTimeUtc();
    // Returning here keeps the previous report on show instead of replacing it with an empty one.
    if (!content && m_round.report.warnings.isEmpty()) {
        return;
    }
    // Taken before m_lastReport is replaced. For example, a round without content whose only
    // warning is A, after a report with just that warning, replaces the report but leaves the
    // report revision alone; a warning B instead, or some content, raises it.
    const QStringList previous = m_lastReport ? m_lastReport->warnings : QStringList();
    const bool isNew = content || m_round.report.warnings != previous;
    const bool had = m_lastReport.has_value();
    m_lastReport = m_round.report;
    Q_EMIT lastReportChanged();
    if (!had) {
        Q_EMIT hasLastReportChanged(true);
    }
    if (isNew) {
        ++m_reportRevision;
        Q_EMIT reportRevisionChanged(m_reportRevision);
    }
}

// The report is completed first, so listeners to stateChanged find it up to date when success is
// announced.
void SyncService::finish()
{
    endSync(std::nullopt);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_settings.setString(lastSyncKey, now.toString(Qt::ISODateWithMs));
    setState({ State::Phase::success, now, {} });
}

QStringList SyncService::reportWarnings() const
{
    return m_round.warnings();
}

QCoro::Task<QString> SyncService::portraitRemovalMessage()
{
    co_return co_await PortraitStore::removalMessage(m_queue);
}

QCoro::Task<QHash<ReportTarget, QString>> SyncService::reportReasons(QList<ReportTarget> targets, QString yearOnScreen)
{
    co_return co_await SyncReportReach::reasons(m_queue, std::move(targets), std::move(yearOnScreen));
}

const std::optional<QString>& SyncService::callerTeacherId() const
{
    return m_caller->teacherId();
}

bool SyncService::callerPending() const
{
    return m_caller->pending();
}

QCoro::Task<> SyncService::forgetCaller()
{
    co_await m_caller->forget();
}

void SyncService::adoptCaller(const std::optional<QString>& teacherId)
{
    m_caller->adopt(teacherId);
}

// ---- Rounds -----------------------------------------------------------------------

void SyncService::syncNow()
{
    syncBothWays();
}

QCoro::Task<> SyncService::syncBothWays()
{
    co_await runRound(true);
}

QCoro::Task<> SyncService::pull()
{
    co_await runRound(false);
}

// Decides what a round may do from the address this database has joined. The same address allows
// push and pull. Otherwise, a database with no students, courses or outbox items is joined on the
// spot and only pulled into, as it has nothing to push. One that holds such data is refused, and
// the join revision signals that a join is needed first.
QCoro::Task<SyncService::Admission> SyncService::admitted()
{
    QPointer<SyncService> self(this);
    const QString address = m_settings.stringValue(serverURLKey, QString());
    SyncExchange::JoinFacts read;
    try {
        read = co_await m_queue().read([](Database& db) { return SyncExchange::joinFacts(db); });
    } catch (const std::exception& error) {
        if (self) {
            setState({ State::Phase::failure, {}, AppError::messageOf(error) });
        }
        co_return Admission::refused;
    }
    if (!self) {
        co_return Admission::refused;
    }
    if (read.joined && SyncValues::sameAddress(*read.joined, address)) {
        co_return Admission::pushAndPull;
    }
    if (!read.local.studentsOrCourses && !read.local.outbox) {
        try {
            co_await m_queue().write([address](Database& db) { SyncExchange::recordJoinedServer(db, address); });
        } catch (const std::exception& error) {
            if (self) {
                setState({ State::Phase::failure, {}, AppError::messageOf(error) });
            }
            co_return Admission::refused;
        }
        co_return Admission::pullOnly;
    }
    ++m_joinRevision;
    Q_EMIT joinRevisionChanged(m_joinRevision);
    co_return Admission::refused;
}

QCoro::Task<SyncEnableCheck> SyncService::enableSync()
{
    QPointer<SyncService> self(this);
    const QString address = m_settings.stringValue(serverURLKey, QString());
    const QString unreadable = QStringLiteral("Impossible de lire la base : ");
    SyncExchange::JoinFacts read;
    try {
        read = co_await m_queue().read([](Database& db) { return SyncExchange::joinFacts(db); });
    } catch (const std::exception& error) {
        co_return SyncEnableCheck { SyncEnableCheck::Outcome::failed, unreadable + AppError::messageOf(error) };
    }
    if (!self) {
        co_return SyncEnableCheck {};
    }
    if (read.joined && *read.joined == address) {
        m_settings.setBool(enabledKey, true);
        co_return SyncEnableCheck {};
    }
    if (read.local.studentsOrCourses || read.local.outbox) {
        co_return SyncEnableCheck { SyncEnableCheck::Outcome::joinNeeded, {} };
    }
    try {
        co_await m_queue().write([address](Database& db) { SyncExchange::recordJoinedServer(db, address); });
    } catch (const std::exception& error) {
        co_return SyncEnableCheck { SyncEnableCheck::Outcome::failed, unreadable + AppError::messageOf(error) };
    }
    if (!self) {
        co_return SyncEnableCheck {};
    }
    m_settings.setBool(enabledKey, true);
    // pull begins by checking the mode, which depends on the stored switch and on whether a key
    // was found. Without this read, a key not yet loaded would make it return at once.
    co_await loadDeviceKey();
    if (self) {
        co_await pull();
    }
    co_return SyncEnableCheck {};
}

QCoro::Task<> SyncService::runRound(bool bothWays)
{
    QPointer<SyncService> self(this);
    if (mode() != SyncMode::Synchronised) {
        co_return;
    }
    // No wait separates this test from setRunning(true), so on the main thread a second call
    // cannot slip in between and start a parallel round.
    if (m_running || m_state.phase == State::Phase::pushing || m_state.phase == State::Phase::pulling) {
        co_return;
    }
    if (refusedByHold()) {
        co_return;
    }
    setRunning(true);
    const Admission admission = co_await admitted();
    if (!self) {
        co_return;
    }
    if (admission == Admission::refused) {
        setRunning(false);
        co_return;
    }
    // A full round shrinks to a pull when admitted has just joined an empty database, and a call
    // to pull skips the push step whatever the admission.
    const bool push = bothWays && admission == Admission::pushAndPull;
    setState({ push ? State::Phase::pushing : State::Phase::pulling, {}, {} });
    m_round.clear();
    try {
        const SyncServerLink::KeyRead key = co_await m_link->readKey();
        m_link->setRoundKey(key.status == SecretStore::Status::ok ? key.key : QString());
        if (push) {
            co_await m_push->pushOutbox();
            setState({ State::Phase::pulling, {}, {} });
            // True asks for a second push. It runs once, with no further pull, so a round cannot
            // loop between the two.
            const bool again = co_await m_pull->pullChanges();
            if (again) {
                setState({ State::Phase::pushing, {}, {} });
                co_await m_push->pushOutbox();
            }
        } else {
            co_await m_pull->pullChanges();
        }
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        const QString message = AppError::messageOf(error);
        m_link->setRoundKey(QString());
        // The report is completed before the failure is published, and the running flag falls
        // last, so listeners to stateChanged still see isSyncing as true.
        endSync(message);
        setState({ State::Phase::failure, {}, message });
        setRunning(false);
        co_return;
    }
    if (!self) {
        co_return;
    }
    m_link->setRoundKey(QString());
    finish();
    setRunning(false);
}

void SyncService::stopRound()
{
    // Only asks the transport to stop; runRound resets the state and the flag once the interrupted
    // exchange throws.
    if (m_running) {
        m_link->transport().stop();
    }
}

QCoro::Task<JoinSnapshot> SyncService::fetchFullSnapshot()
{
    co_return co_await m_pull->fetchFullSnapshot();
}
