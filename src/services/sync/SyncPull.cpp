#include "services/sync/SyncPull.h"

#include <QPointer>
#include <QUrlQuery>

#include "db/Database.h"
#include "services/sync/PortraitSync.h"
#include "services/sync/SyncCaller.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncPortraitRound.h"
#include "services/sync/SyncProtocolHold.h"
#include "services/sync/SyncRoundRecord.h"
#include "services/sync/SyncServerLink.h"
#include "services/sync/SyncValues.h"

SyncPull::SyncPull(QueueSource queue,
    SyncServerLink& link,
    SyncProtocolHold& protocol,
    SyncRoundRecord& round,
    SyncCaller& caller,
    SyncPortraitRound& portraits,
    QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_link(link)
    , m_protocol(protocol)
    , m_round(round)
    , m_caller(caller)
    , m_portraits(portraits)
{
}

QCoro::Task<bool> SyncPull::pullChanges()
{
    QPointer<SyncPull> self(this);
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
    QUrl url = m_link.siblingURL(QStringLiteral("pull.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QString::number(SyncProtocolHold::protocolVersion));
    if (start.cursor) {
        query.addQueryItem(QStringLiteral("since"), QString::number(*start.cursor));
    }
    if (start.full) {
        query.addQueryItem(QStringLiteral("full"), QStringLiteral("1"));
    }
    url.setQuery(query);
    const QString key = co_await m_link.requestKey();
    const QByteArray body
        = co_await m_link.send(SyncServerLink::makeRequest(url, key, 60000), QByteArrayLiteral("GET"), {});
    if (!self) {
        co_return false;
    }
    const QJsonObject reply = m_link.protocolTwoJSON(body);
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
    co_await m_caller.remember();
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
                unknown.insert(SyncValues::personKey(table, id));
            }
        }
        co_await PortraitSync::reconcile(m_queue, after.admin, seeded, unknown);
        if (!self) {
            co_return false;
        }
    }
    co_await m_portraits.followServer();
    co_await m_portraits.notePortraitsWaiting();
    co_return full&& after.pending;
}

QCoro::Task<JoinSnapshot> SyncPull::fetchFullSnapshot()
{
    m_protocol.recompute();
    if (m_protocol.hold() && m_protocol.hold()->kind == SyncHold::Kind::appTooOld) {
        throw SyncError::held(m_protocol.hold()->message());
    }
    QUrl url = m_link.siblingURL(QStringLiteral("pull.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QString::number(SyncProtocolHold::protocolVersion));
    query.addQueryItem(QStringLiteral("full"), QStringLiteral("1"));
    url.setQuery(query);
    const QString key = co_await m_link.requestKey();
    const QByteArray body
        = co_await m_link.send(SyncServerLink::makeRequest(url, key, 120000), QByteArrayLiteral("GET"), {});
    const QJsonObject reply = m_link.protocolTwoJSON(body);
    if (SyncValues::flag(reply.value(QLatin1String("full"))) != std::optional<bool>(true)) {
        throw SyncError::invalidResponse();
    }
    co_return JoinSnapshot::fromJson(reply);
}
