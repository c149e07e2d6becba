#include "services/sync/SyncService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

#include "db/Database.h"
#include "platform/SettingsKeys.h"
#include "services/access/CurrentTeacher.h"
#include "services/sync/PortraitSync.h"
#include "services/sync/PortraitSyncState.h"
#include "services/sync/PushStatements.h"
#include "services/sync/SyncCaller.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncPortraitRound.h"
#include "services/sync/SyncProtocolHold.h"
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
    bool hasCursor = false;
};

} // namespace

SyncService& SyncService::shared()
{
    static SyncService* instance = new SyncService();
    return *instance;
}

SyncService::SyncService(Settings& settings, QueueSource queue, std::shared_ptr<SecretStore> secrets, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_queue(std::move(queue))
    , m_secrets(std::move(secrets))
    , m_protocol(new SyncProtocolHold(settings, this))
    , m_link(new SyncServerLink(settings, m_secrets, *m_protocol, this))
    , m_caller(new SyncCaller(settings, m_queue, this))
    , m_portraits(new SyncPortraitRound(m_queue, *m_link, m_round, this))
{
    connect(m_caller, &SyncCaller::teacherIdChanged, this, &SyncService::callerTeacherIdChanged);
    connect(m_caller, &SyncCaller::pendingChanged, this, &SyncService::callerPendingChanged);
    connect(m_caller, &SyncCaller::identityChanged, this, &SyncService::raiseDataRevision);
    connect(m_protocol, &SyncProtocolHold::holdChanged, this, &SyncService::holdChanged);
    connect(m_protocol, &SyncProtocolHold::revisionChanged, this, &SyncService::holdRevisionChanged);
}

SyncService::~SyncService() = default;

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

namespace {

qint64 saturatedAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return out;
}

QJsonObject parseObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

QString personKey(const QString& table, const QString& id)
{
    return table + QLatin1Char(':') + id;
}

} // namespace

JoinSnapshot JoinSnapshot::fromJson(const QJsonObject& json)
{
    const auto cursor = SyncValues::integral(json.value(QLatin1String("cursor")));
    if (!cursor) {
        throw SyncError::invalidResponse();
    }
    JoinSnapshot out;
    out.cursor = *cursor;
    out.changes = ServerChanges::member(json, QStringLiteral("changes"));
    const QJsonObject caller = json.value(QLatin1String("caller")).toObject();
    const QJsonValue teacher = caller.value(QLatin1String("teacher_id"));
    if (teacher.isString() && !teacher.toString().isEmpty()) {
        out.callerTeacherId = teacher.toString();
    }
    out.callerIsAdmin = SyncValues::flag(caller.value(QLatin1String("is_admin"))).value_or(false);
    return out;
}

bool SyncService::refusedByHold()
{
    m_protocol->recompute();
    const std::optional<SyncHold>& hold = m_protocol->hold();
    if (!hold || hold->kind == SyncHold::Kind::serverBehind) {
        return false;
    }
    setState({ State::Phase::failure, {}, SyncError::held(hold->message()).message() });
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
    if (content || m_round.portraitFilesChanged) {
        raiseDataRevision();
    }
    m_round.report.error = content ? error : std::nullopt;
    m_round.report.warnings = reportWarnings();
    m_round.report.finishedAt = QDateTime::currentDateTimeUtc();
    if (!content && m_round.report.warnings.isEmpty()) {
        return;
    }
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
    std::optional<bool> admin;
    try {
        admin = co_await m_queue().read([](Database& db) { return SyncExchange::callerIsAdmin(db); });
    } catch (...) {
        admin.reset();
    }
    if (admin == false) {
        co_return QStringLiteral("Votre clé de synchronisation ne permet pas de modifier les portraits : si le site a "
                                 "une photo de cette personne, elle reviendra à la prochaine synchronisation.");
    }
    co_return QStringLiteral(
        "Elle sera aussi supprimée du site et des autres ordinateurs à la prochaine synchronisation.");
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
    const bool push = bothWays && admission == Admission::pushAndPull;
    setState({ push ? State::Phase::pushing : State::Phase::pulling, {}, {} });
    m_round.clear();
    try {
        const SyncServerLink::KeyRead key = co_await m_link->readKey();
        m_link->setRoundKey(key.status == SecretStore::Status::ok ? key.key : QString());
        if (push) {
            co_await pushOutbox();
            setState({ State::Phase::pulling, {}, {} });
            const bool again = co_await pullChanges();
            if (again) {
                setState({ State::Phase::pushing, {}, {} });
                co_await pushOutbox();
            }
        } else {
            co_await pullChanges();
        }
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        const QString message = AppError::messageOf(error);
        m_link->setRoundKey(QString());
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

// ---- Push -------------------------------------------------------------------------

namespace {

// What a batch needs from the service, fixed when its build is asked.
struct BatchInputs
{
    QSet<QString> skip;
    QSet<QString> carried;
    QSet<QString> tried; // portraitTried
    bool mayChangePortraits = false;

    bool operator==(const BatchInputs&) const = default;
};

// The next batch, built; or the queued portraits to upload before it can be.
struct NextBatch
{
    std::optional<SyncExchange::PushBatch> batch;
    QList<PortraitSync::Person> due;
};

SyncExchange::PushBatch buildBatch(Database& db, PushStatements* statements, const BatchInputs& in)
{
    int limit = 100;
    bool seed = false;
    if (in.mayChangePortraits) {
        seed = PortraitSync::seedPending(db);
    } else if (SyncExchange::hasQueuedDeletion(db, statements)) {
        // Without portrait rights a deletion waits for nothing: all goes at once.
        limit = SyncExchange::unlimited;
    }
    return SyncExchange::buildPush(db, limit, in.skip, in.carried, seed, statements);
}

// Inside a write: the batch, unless portraits wait for their upload first (which needs
// the network, so the batch is built in a write of its own after it).
NextBatch nextBatch(Database& db, PushStatements* statements, const BatchInputs& in)
{
    NextBatch out;
    if (in.mayChangePortraits) {
        out.due = PortraitSync::dueUploads(db, in.tried, statements);
        if (!out.due.isEmpty()) {
            return out;
        }
    }
    out.batch = buildBatch(db, statements, in);
    return out;
}

// The following batch, built while the request is on its way: the batch's entries are
// cleared as the reply's write will clear them, the next batch is built, and all of it
// is rolled back. It is the batch that the reply's write would build when nothing was
// written in between and that write changes nothing but the same clearing: the
// connection's stamp and change count tell both, and a reply without corrections
// leaves the rest as it was.
// Otherwise the write builds the batch itself.
struct EarlyBatch
{
    NextBatch next;
    BatchInputs inputs;
    qint64 removed = 0;
    DataStamp after; // once rolled back
};

// The reply's write, as far as the early batch is concerned.
struct ReplyWrite
{
    DataStamp before;
    qint64 removed = 0;
    qint64 changesAfterClearing = 0;
    qint64 changesBeforeApplying = 0; // after the portrait bookkeeping
    bool noCorrections = false;
};

bool standsFor(const EarlyBatch& early, const ReplyWrite& write, const BatchInputs& following)
{
    return early.after == write.before && early.removed == write.removed
        && write.changesAfterClearing - write.before.changes == write.removed
        && write.changesBeforeApplying == write.changesAfterClearing && write.noCorrections
        && early.inputs == following;
}

std::optional<EarlyBatch> buildEarly(
    Database& db, PushStatements* statements, const QList<SyncExchange::OutboxEntry>& sent, const BatchInputs& in)
{
    std::optional<EarlyBatch> out;
    db.beginTransaction();
    try {
        EarlyBatch early;
        early.inputs = in;
        early.removed = SyncExchange::clearSent(db, sent, statements);
        const qint64 cleared = db.totalChanges();
        early.next = nextBatch(db, statements, in);
        // A build that writes (it drops the entries of records kept here) is left to
        // the reply's write.
        if (db.totalChanges() == cleared) {
            out = std::move(early);
        }
    } catch (...) {
        out.reset();
    }
    db.rollback();
    if (out) {
        out->after = db.stamp();
    }
    return out;
}

struct AppliedReply
{
    qint64 removed = 0;
    SyncExchange::ApplyResult result;
    QList<std::pair<QString, QString>> refused;
    // The following batch, built in the same write when nothing had to happen between.
    std::optional<NextBatch> next;
    std::exception_ptr nextFailure; // building it failed; the reply stays written
};

// A push reply and what its write needs.
struct ReplyToWrite
{
    SyncExchange::PushBatch batch;
    QByteArray body;
    QSet<QString> failures; // portraits the server did not install
    bool mayChangePortraits = false;
    // What the following batch is built with, should it come in the same write: the
    // sets as they stand now, since no portrait upload comes between (or it is not built).
    BatchInputs following;
    bool lastRequest = false;
    std::optional<EarlyBatch> early;
};

// The reply's write: the sent entries cleared, the corrections applied and, when
// nothing has to come between, the following batch built (or the early one taken).
AppliedReply writeReply(Database& db, PushStatements* statements, const ReplyToWrite& reply)
{
    const SyncExchange::PushBatch& batch = reply.batch;
    AppliedReply out;
    ReplyWrite written;
    written.before = db.stamp();
    out.removed = SyncExchange::clearSent(db, batch.entries, statements);
    written.removed = out.removed;
    written.changesAfterClearing = db.totalChanges();
    const ServerChanges corrections = ServerChanges::member(parseObject(reply.body), QStringLiteral("corrections"));
    written.noCorrections = corrections.isEmpty();
    QHash<QString, std::optional<QString>> accepted = batch.sentHashes;
    for (const QString& failed : reply.failures) {
        accepted.remove(failed);
    }
    PortraitSync::noteAccepted(db, accepted, corrections);
    PortraitSync::requeue(db, reply.failures);
    out.refused = PortraitSync::refusedNewPortraits(db, corrections, reply.mayChangePortraits);
    written.changesBeforeApplying = db.totalChanges();
    out.result = SyncExchange::apply(db, corrections, std::nullopt, false, std::nullopt, true, batch.sentKeys);
    const bool goesOn = (out.removed > 0 || !batch.heldKeys.isEmpty()) && !reply.lastRequest;
    // Refused portraits are removed from this computer before the next batch is built;
    // otherwise nothing stands between this reply and that build.
    if (!goesOn || !out.refused.isEmpty()) {
        return out;
    }
    if (reply.early && standsFor(*reply.early, written, reply.following)) {
        out.next = reply.early->next;
        return out;
    }
    try {
        Savepoint savepoint(db, QStringLiteral("push_next_batch"));
        out.next = nextBatch(db, statements, reply.following);
        savepoint.release();
    } catch (...) {
        out.next.reset();
        out.nextFailure = std::current_exception();
    }
    return out;
}

struct FinalCheck
{
    qint64 total = 0;
    QSet<QString> persons;
};

qint64 statCount(const QJsonObject& stats, const char* key)
{
    const QVariant v = stats.value(QLatin1String(key)).toVariant();
    return v.typeId() == QMetaType::LongLong ? v.toLongLong() : 0;
}

// The persons the server could not install a portrait for.
QSet<QString> installFailures(const QJsonObject& reply)
{
    QSet<QString> out;
    for (const QJsonValue& item : reply.value(QLatin1String("portrait_failed")).toArray()) {
        const QJsonObject object = item.toObject();
        const QString type = object.value(QLatin1String("type")).toString();
        const QJsonValue id = object.value(QLatin1String("id"));
        if (!id.isString()) {
            continue;
        }
        if (type == QLatin1String("student") || type == QLatin1String("students")) {
            out.insert(personKey(QStringLiteral("students"), id.toString()));
        } else if (type == QLatin1String("teacher") || type == QLatin1String("teachers")) {
            out.insert(personKey(QStringLiteral("teachers"), id.toString()));
        }
    }
    return out;
}

// Finalises the push's statements in a job of the queue, the thread they belong to.
QCoro::Task<> releaseStatements(QueueSource queue, std::shared_ptr<PushStatements> statements)
{
    if (statements->size() == 0) {
        co_return;
    }
    try {
        co_await queue().read([statements](Database&) { statements->clear(); });
    } catch (const std::exception&) {
        // The queue is gone or closed: nothing runs on its connection any more.
    }
}

} // namespace

QCoro::Task<> SyncService::pushOutbox()
{
    const QueueSource queue = m_queue;
    auto statements = std::make_shared<PushStatements>();
    std::exception_ptr failure;
    try {
        co_await pushBatches(statements);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await releaseStatements(queue, statements);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> SyncService::pushBatches(std::shared_ptr<PushStatements> statements)
{
    QPointer<SyncService> self(this);
    const QUrl url = m_link->syncURL();
    const QString key = co_await m_link->requestKey();
    const PortraitSync::Endpoint endpoint {
        m_link->siblingURL(QStringLiteral("portrait.php")), key, m_link->transportPointer()
    };
    bool seedSent = false;
    int requests = 0;
    // Only a pull changes the caller's rights: the answer holds for every batch.
    const bool mayChangePortraits = co_await m_queue().read(
        [](Database& db) { return SyncExchange::callerIsAdmin(db) != std::optional<bool>(false); });
    if (!self) {
        co_return;
    }
    auto inputs = [this, mayChangePortraits]() {
        return BatchInputs { m_round.portraitUploadFailed + m_round.portraitMissing + m_round.portraitInstallFailed,
            m_round.portraitHeld,
            m_round.portraitTried,
            mayChangePortraits };
    };
    std::optional<NextBatch> next;
    for (;;) {
        if (!next) {
            const BatchInputs in = inputs();
            next = co_await m_queue().write(
                [in, statements](Database& db) { return nextBatch(db, statements.get(), in); });
            if (!self) {
                co_return;
            }
        }
        if (!next->batch) {
            // Queued portraits go first, then the batch is built with what they gave.
            const PortraitSync::UploadResult uploaded
                = co_await PortraitSync::uploadDue(m_queue, endpoint, m_round.portraitTried, next->due);
            if (!self) {
                co_return;
            }
            m_round.portraitTried = uploaded.tried;
            m_round.portraitUploadFailed.unite(uploaded.failed);
            m_round.portraitMissing.unite(uploaded.missing);
            const BatchInputs in = inputs();
            next->batch = co_await m_queue().write(
                [in, statements](Database& db) { return buildBatch(db, statements.get(), in); });
            if (!self) {
                co_return;
            }
        }
        const SyncExchange::PushBatch batch = std::move(*next->batch);
        next.reset();
        m_round.portraitHeld.unite(batch.heldKeys);
        const bool carriesSeed = batch.seed;
        if (batch.entries.isEmpty() && batch.heldKeys.isEmpty() && !(carriesSeed && !seedSent)) {
            break;
        }
        const bool lastRequest = requests == 999;
        // The database is idle while the request travels: the following batch is built
        // meanwhile, to be used if the reply changes nothing it depends on.
        std::optional<QCoro::Task<std::optional<EarlyBatch>>> building;
        if (!lastRequest && (!batch.entries.isEmpty() || !batch.heldKeys.isEmpty())) {
            building = m_queue().read([entries = batch.entries, in = inputs(), statements](
                                          Database& db) { return buildEarly(db, statements.get(), entries, in); });
        }
        QNetworkRequest request = SyncServerLink::makeRequest(url, key, 60000);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray replyBody = co_await m_link->send(request, QByteArrayLiteral("POST"), batch.body);
        std::optional<EarlyBatch> early;
        if (building) {
            try {
                early = co_await std::move(*building);
            } catch (...) {
                early.reset();
            }
        }
        if (!self) {
            co_return;
        }
        const QJsonObject reply = m_link->protocolTwoJSON(replyBody);
        const QJsonObject stats = reply.value(QLatin1String("stats")).toObject();
        m_round.pushQuarantined = saturatedAdd(m_round.pushQuarantined, statCount(stats, "quarantined"));
        m_round.pushRejected = saturatedAdd(m_round.pushRejected, statCount(stats, "rejected"));
        m_round.pushPortraitFailed = saturatedAdd(m_round.pushPortraitFailed, statCount(stats, "portrait_failed"));
        for (const QJsonValue& warning : reply.value(QLatin1String("warnings")).toArray()) {
            if (warning.isString()) {
                m_round.serverPortraitWarnings.append(warning.toString());
            }
        }
        const QSet<QString> failures = installFailures(reply);
        m_round.portraitInstallFailed.unite(failures);
        m_round.portraitHeld.unite(failures);
        ReplyToWrite toWrite {
            batch, replyBody, failures, mayChangePortraits, inputs(), lastRequest, std::move(early)
        };
        // Losing this commit to a power cut only sends the batch again: the next request
        // goes out while it reaches the disk.
        const AppliedReply applied
            = co_await m_queue().writeFlushedLater([toWrite = std::move(toWrite), statements](Database& db) {
                  return writeReply(db, statements.get(), toWrite);
              });
        if (!self) {
            co_return;
        }
        m_round.noteApplied(applied.result);
        const PortraitSync::UndoResult undone = co_await PortraitSync::undoRefused(m_queue, applied.refused);
        if (!self) {
            co_return;
        }
        m_round.portraitFilesChanged = m_round.portraitFilesChanged || undone.filesChanged;
        m_round.portraitUndoFailed.unite(undone.failed);
        seedSent = seedSent || carriesSeed;
        if ((applied.removed > 0 || !batch.heldKeys.isEmpty()) && requests != 999) {
            ++requests;
            if (applied.nextFailure) {
                std::rethrow_exception(applied.nextFailure);
            }
            next = applied.next;
            continue;
        }
        break;
    }
    co_await m_portraits->followServer();
    if (!self) {
        co_return;
    }
    const FinalCheck check = co_await m_queue().write([seedSent](Database& db) {
        FinalCheck out;
        out.total = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toLongLong();
        for (const Row& row : db.fetchAll(QStringLiteral("SELECT entity, record_id FROM sync_outbox WHERE entity IN "
                                                         "('students', 'teachers') AND op = 'upsert'"))) {
            out.persons.insert(personKey(row.at(0).toString(), row.at(1).toString()));
        }
        if (seedSent && out.persons.isEmpty()) {
            db.execute(QStringLiteral("DELETE FROM sync_state WHERE key = 'portraits_seed'"));
        }
        return out;
    });
    if (!self) {
        co_return;
    }
    qint64 held = 0;
    for (const QString& person : check.persons) {
        held += m_round.portraitHeld.contains(person) ? 1 : 0;
    }
    co_await m_portraits->notePortraitsWaiting();
    if (check.total - held >= 1) {
        throw SyncError::pushIncomplete();
    }
}

// ---- Pull -------------------------------------------------------------------------

QCoro::Task<bool> SyncService::pullChanges()
{
    QPointer<SyncService> self(this);
    struct Start
    {
        std::optional<qint64> cursor;
        bool full = false;
    };
    const Start start = co_await m_queue().read([](Database& db) {
        Start out;
        out.cursor = SyncExchange::cursor(db);
        out.full = SyncExchange::fullNext(db) || PortraitSync::reconcilePending(db);
        return out;
    });
    QUrl url = m_link->siblingURL(QStringLiteral("pull.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QString::number(protocolVersion));
    if (start.cursor) {
        query.addQueryItem(QStringLiteral("since"), QString::number(*start.cursor));
    }
    if (start.full) {
        query.addQueryItem(QStringLiteral("full"), QStringLiteral("1"));
    }
    url.setQuery(query);
    const QString key = co_await m_link->requestKey();
    const QByteArray body
        = co_await m_link->send(SyncServerLink::makeRequest(url, key, 60000), QByteArrayLiteral("GET"), {});
    if (!self) {
        co_return false;
    }
    const QJsonObject reply = m_link->protocolTwoJSON(body);
    const auto cursor = SyncValues::integral(reply.value(QLatin1String("cursor")));
    if (!cursor) {
        throw SyncError::invalidResponse();
    }
    const bool full = SyncValues::flag(reply.value(QLatin1String("full"))).value_or(false);
    const qint64 newCursor = *cursor;
    // The reply read above is handed over as it is: a snapshot is parsed only once.
    const SyncExchange::ApplyResult result = co_await m_queue().write([reply, newCursor, full](Database& db) {
        const ServerChanges changes = ServerChanges::member(reply, QStringLiteral("changes"));
        const QJsonValue callerValue = reply.value(QLatin1String("caller"));
        const std::optional<QJsonObject> caller
            = callerValue.isObject() ? std::optional<QJsonObject>(callerValue.toObject()) : std::nullopt;
        return SyncExchange::apply(db, changes, newCursor, full, caller, false, {});
    });
    if (!self) {
        co_return false;
    }
    m_round.noteApplied(result);
    co_await m_caller->remember();
    if (!self) {
        co_return false;
    }
    const bool seeded = SyncValues::flag(reply.value(QLatin1String("portraits_seeded"))).value_or(true);
    struct After
    {
        bool pending = false;
        bool admin = false;
    };
    const After after = co_await m_queue().read([](Database& db) {
        return After { PortraitSync::reconcilePending(db), SyncExchange::callerIsAdmin(db).value_or(false) };
    });
    if (!self) {
        co_return false;
    }
    if (after.pending && full) {
        QSet<QString> unknown;
        for (const QString& table : { QStringLiteral("students"), QStringLiteral("teachers") }) {
            for (const QString& id : result.skippedIds.value(table)) {
                unknown.insert(personKey(table, id));
            }
        }
        co_await PortraitSync::reconcile(m_queue, after.admin, seeded, unknown);
        if (!self) {
            co_return false;
        }
    }
    co_await m_portraits->followServer();
    co_await m_portraits->notePortraitsWaiting();
    co_return full&& after.pending;
}

QCoro::Task<JoinSnapshot> SyncService::fetchFullSnapshot()
{
    m_protocol->recompute();
    if (m_protocol->hold() && m_protocol->hold()->kind == SyncHold::Kind::appTooOld) {
        throw SyncError::held(m_protocol->hold()->message());
    }
    QUrl url = m_link->siblingURL(QStringLiteral("pull.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QString::number(protocolVersion));
    query.addQueryItem(QStringLiteral("full"), QStringLiteral("1"));
    url.setQuery(query);
    const QString key = co_await m_link->requestKey();
    const QByteArray body
        = co_await m_link->send(SyncServerLink::makeRequest(url, key, 120000), QByteArrayLiteral("GET"), {});
    const QJsonObject reply = m_link->protocolTwoJSON(body);
    if (SyncValues::flag(reply.value(QLatin1String("full"))) != std::optional<bool>(true)) {
        throw SyncError::invalidResponse();
    }
    co_return JoinSnapshot::fromJson(reply);
}
