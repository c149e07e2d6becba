#include "services/sync/SyncPush.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "db/Database.h"
#include "services/sync/PortraitSync.h"
#include "services/sync/PushStatements.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncPortraitRound.h"
#include "services/sync/SyncRoundRecord.h"
#include "services/sync/SyncServerLink.h"
#include "services/sync/SyncValues.h"

namespace {

// A push sends at most 1,000 requests: this is the number of the last, counted from 0.
constexpr int kLastRequest = 999;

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

// What a batch needs from the service, fixed when its build is asked.
struct BatchInputs
{
    QSet<QString> skip;
    QSet<QString> carried;
    QSet<QString> tried; // portraitTried
    bool mayChangePortraits = false; // set by nextBatch, from the database

    bool operator==(const BatchInputs&) const = default;
};

// The next batch, built; or the queued portraits to upload before it can be.
struct NextBatch
{
    std::optional<SyncExchange::PushBatch> batch;
    QList<PortraitSync::Person> due;
    bool mayChangePortraits = false; // as read for this batch
};

SyncExchange::PushBatch buildBatch(Database& db,
    PushStatements* statements,
    const BatchInputs& in,
    const QList<SyncExchange::OutboxEntry>& travelling = {})
{
    int limit = 100;
    bool seed = false;
    if (in.mayChangePortraits) {
        seed = PortraitSync::seedPending(db);
    } else if (SyncExchange::hasQueuedDeletion(db, statements)) {
        // Without portrait rights a deletion waits for nothing: all goes at once.
        limit = SyncExchange::unlimited;
    }
    return SyncExchange::buildPush(db, limit, in.skip, in.carried, seed, statements, travelling);
}

// Inside a write: the batch, unless portraits wait for their upload first (which needs
// the network, so the batch is built in a write of its own after it).
NextBatch nextBatch(
    Database& db, PushStatements* statements, BatchInputs in, const QList<SyncExchange::OutboxEntry>& travelling = {})
{
    NextBatch out;
    // Each batch reads whether the caller may change portraits (unknown: it may).
    in.mayChangePortraits = SyncExchange::callerIsAdmin(db) != std::optional<bool>(false);
    out.mayChangePortraits = in.mayChangePortraits;
    if (in.mayChangePortraits) {
        out.due = PortraitSync::dueUploads(db, in.tried, statements);
        if (!out.due.isEmpty()) {
            return out;
        }
    }
    out.batch = buildBatch(db, statements, in, travelling);
    return out;
}

// The following batch, built while the request is on its way, from the outbox less the
// entries of the batch that travels (as the reply's write will clear them), in a
// transaction rolled back. It is the batch that the reply's write would build when
// nothing was written in between and that write changes nothing but that clearing: the
// connection's stamp and change count tell both, and a reply without corrections leaves
// the rest as it was. Otherwise the write builds the batch itself. Either way the batch
// leaves only once the reply's write is done, so the sent entries are cleared once.
struct EarlyBatch
{
    NextBatch next;
    BatchInputs inputs;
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
    // Queued portraits the early build saw may be among those cleared: only a built
    // batch stands for the write's own.
    return early.next.batch && early.after == write.before
        && write.changesAfterClearing - write.before.changes == write.removed
        && write.changesBeforeApplying == write.changesAfterClearing && write.noCorrections
        && early.inputs == following;
}

std::optional<EarlyBatch> buildEarly(
    Database& db, PushStatements* statements, const QList<SyncExchange::OutboxEntry>& travelling, const BatchInputs& in)
{
    std::optional<EarlyBatch> out;
    db.beginTransaction();
    try {
        EarlyBatch early;
        early.inputs = in;
        const qint64 before = db.totalChanges();
        early.next = nextBatch(db, statements, in, travelling);
        // A build that writes (it drops the entries of records kept here) is left to
        // the reply's write.
        if (db.totalChanges() == before) {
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
    // Corrections missing, or of another shape than a map, are an empty change set.
    const QJsonValue sent = parseObject(reply.body).value(QLatin1String("corrections"));
    const ServerChanges corrections = sent.isObject() ? ServerChanges::fromJson(sent.toObject()) : ServerChanges();
    written.noCorrections = corrections.isEmpty() && corrections.unreadable.isEmpty();
    QHash<QString, std::optional<QString>> accepted = batch.sentHashes;
    for (const QString& failed : reply.failures) {
        accepted.remove(failed);
    }
    PortraitSync::noteAccepted(db, accepted, corrections);
    PortraitSync::requeue(db, reply.failures);
    out.refused = PortraitSync::refusedNewPortraits(db, corrections, reply.mayChangePortraits);
    written.changesBeforeApplying = db.totalChanges();
    // A reply without corrections has nothing to apply: the apply would only raise and
    // lower its guard, and give an empty result.
    if (!written.noCorrections) {
        out.result = SyncExchange::apply(db, corrections, std::nullopt, false, std::nullopt, true, batch.sentKeys);
    }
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

SyncPush::SyncPush(
    QueueSource queue, SyncServerLink& link, SyncRoundRecord& round, SyncPortraitRound& portraits, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_link(link)
    , m_round(round)
    , m_portraits(portraits)
{
}

QCoro::Task<> SyncPush::pushOutbox()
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

QCoro::Task<> SyncPush::pushBatches(std::shared_ptr<PushStatements> statements)
{
    QPointer<SyncPush> self(this);
    const QUrl url = m_link.syncURL();
    const QString key = co_await m_link.requestKey();
    const PortraitSync::Endpoint endpoint {
        m_link.siblingURL(QStringLiteral("portrait.php")), key, m_link.transportPointer()
    };
    bool seedSent = false;
    int requests = 0;
    // The portrait right is read by each batch as it is built (nextBatch).
    auto inputs = [this]() {
        return BatchInputs { m_round.portraitUploadFailed + m_round.portraitMissing + m_round.portraitInstallFailed,
            m_round.portraitHeld,
            m_round.portraitTried,
            false };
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
            BatchInputs in = inputs();
            in.mayChangePortraits = next->mayChangePortraits;
            next->batch = co_await m_queue().write(
                [in, statements](Database& db) { return buildBatch(db, statements.get(), in); });
            if (!self) {
                co_return;
            }
        }
        const SyncExchange::PushBatch batch = std::move(*next->batch);
        const bool batchMayChangePortraits = next->mayChangePortraits;
        next.reset();
        m_round.portraitHeld.unite(batch.heldKeys);
        const bool carriesSeed = batch.seed;
        if (batch.entries.isEmpty() && batch.heldKeys.isEmpty() && !(carriesSeed && !seedSent)) {
            break;
        }
        const bool lastRequest = requests == kLastRequest;
        QNetworkRequest request = SyncServerLink::makeRequest(url, key, 60000);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // The request goes out as the task is made; what follows runs while it travels.
        QCoro::Task<QByteArray> sending = m_link.send(request, QByteArrayLiteral("POST"), batch.body);
        // The database is idle while the request travels: the following batch is built
        // meanwhile, to be used if the reply changes nothing it depends on.
        std::optional<QCoro::Task<std::optional<EarlyBatch>>> building;
        if (!lastRequest && (!batch.entries.isEmpty() || !batch.heldKeys.isEmpty())) {
            building = m_queue().read([entries = batch.entries, in = inputs(), statements](
                                          Database& db) { return buildEarly(db, statements.get(), entries, in); });
        }
        std::exception_ptr sendFailure;
        QByteArray replyBody;
        try {
            replyBody = co_await std::move(sending);
        } catch (...) {
            sendFailure = std::current_exception();
        }
        std::optional<EarlyBatch> early;
        if (building) {
            try {
                early = co_await std::move(*building);
            } catch (...) {
                early.reset();
            }
        }
        if (sendFailure) {
            std::rethrow_exception(sendFailure);
        }
        if (!self) {
            co_return;
        }
        const QJsonObject reply = m_link.protocolTwoJSON(replyBody);
        const QJsonObject stats = reply.value(QLatin1String("stats")).toObject();
        m_round.pushQuarantined = saturatedAdd(m_round.pushQuarantined, statCount(stats, "quarantined"));
        m_round.pushRejected = saturatedAdd(m_round.pushRejected, statCount(stats, "rejected"));
        m_round.pushPortraitFailed = saturatedAdd(m_round.pushPortraitFailed, statCount(stats, "portrait_failed"));
        for (const QJsonValue& warning : reply.value(QLatin1String("warnings")).toArray()) {
            if (warning.isString()) {
                m_round.serverPortraitWarnings.append(warning.toString());
            }
        }
        const QSet<QString> failures = SyncValues::installFailures(reply.value(QLatin1String("portrait_failed")));
        m_round.portraitInstallFailed.unite(failures);
        m_round.portraitHeld.unite(failures);
        ReplyToWrite toWrite {
            batch, replyBody, failures, batchMayChangePortraits, inputs(), lastRequest, std::move(early)
        };
        // The next batch leaves once this write is done: a write that fails ends the push
        // with this batch's entries still in the outbox and nothing more sent. Losing its
        // commit to a power cut only sends the batch again: the next request goes out
        // while it reaches the disk.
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
        if ((applied.removed > 0 || !batch.heldKeys.isEmpty()) && requests != kLastRequest) {
            ++requests;
            if (applied.nextFailure) {
                std::rethrow_exception(applied.nextFailure);
            }
            next = applied.next;
            continue;
        }
        break;
    }
    co_await m_portraits.followServer();
    if (!self) {
        co_return;
    }
    const FinalCheck check = co_await m_queue().write([seedSent](Database& db) {
        FinalCheck out;
        out.total = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")).toLongLong();
        for (const Row& row : db.fetchAll(QStringLiteral("SELECT entity, record_id FROM sync_outbox WHERE entity IN "
                                                         "('students', 'teachers') AND op = 'upsert'"))) {
            out.persons.insert(SyncValues::personKey(row.at(0).toString(), row.at(1).toString()));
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
    co_await m_portraits.notePortraitsWaiting();
    if (check.total - held >= 1) {
        throw SyncError::pushIncomplete();
    }
}
