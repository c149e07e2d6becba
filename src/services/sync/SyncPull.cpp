#include "services/sync/SyncPull.h"

#include <memory>

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include "db/Database.h"
#include "platform/AppError.h"
#include "platform/PrivateFiles.h"
#include "services/sync/PortraitSync.h"
#include "services/sync/PullReplyFile.h"
#include "services/sync/SyncCaller.h"
#include "services/sync/SyncError.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncPortraitRound.h"
#include "services/sync/SyncProtocolHold.h"
#include "services/sync/SyncRoundRecord.h"
#include "services/sync/SyncServerLink.h"
#include "services/sync/SyncValues.h"

namespace {

const QString kReplyPattern = QStringLiteral("pull-XXXXXX.json");

// When this run began: reply files older than that belong to no pull of this run.
const QDateTime kRunStarted = QDateTime::currentDateTimeUtc();

// The file a pull's reply is written to as it arrives, in the work folder beside the
// database, readable by this user only; removed when the pull is done with it. Replies
// an earlier run left behind (hundreds of megabytes for a full snapshot) go first.
std::unique_ptr<QTemporaryFile> replyFile(const QString& databasePath)
{
    const QString folder = QDir(QFileInfo(databasePath).absolutePath()).filePath(QStringLiteral("sync-work"));
    SyncPull::removeLeftoverReplies(folder, kRunStarted);
    auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(kReplyPattern));
    if (!PrivateFiles::makeFolder(folder) || !file->open()) {
        throw AppError(QStringLiteral("Impossible de créer le fichier de la réponse du serveur dans « %1 »")
                           .arg(QDir::toNativeSeparators(folder)));
    }
    return file;
}

// A full snapshot's file read once through (its members and where its tables are), or
// why not. The file stays: the snapshot reads its rows from there.
struct SnapshotRead
{
    std::shared_ptr<const PullReplyFile> reply;
    std::exception_ptr failure;
};

SnapshotRead readSnapshot(const QString& path)
{
    SnapshotRead out;
    try {
        // The last copy of the snapshot removes the file.
        out.reply = std::shared_ptr<const PullReplyFile>(new PullReplyFile(path), [path](const PullReplyFile* reply) {
            delete reply;
            QFile::remove(path);
        });
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

} // namespace

int SyncPull::removeLeftoverReplies(const QString& folder, const QDateTime& before)
{
    int removed = 0;
    const QDir dir(folder);
    const QFileInfoList files
        = dir.entryInfoList({ QStringLiteral("pull-*.json") }, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (file.lastModified() < before && QFile::remove(file.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}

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
    // The reply goes to a file as it arrives and is read from it as a stream, whatever
    // its size; the file is removed once applied.
    const std::unique_ptr<QTemporaryFile> file = replyFile(m_queue().path());
    co_await m_link.send(SyncServerLink::makeRequest(url, key, 60000), QByteArrayLiteral("GET"), {}, file.get());
    if (!self) {
        co_return false;
    }
    struct Written
    {
        bool isObject = false;
        QJsonObject head;
        std::optional<SyncExchange::ApplyResult> result; // none: nothing applied
    };
    // The reply is read and, when it is one of this protocol with a cursor, applied, in
    // one write: the main thread only ever holds the few members read beside the changes.
    const Written written = co_await m_queue().write([path = file->fileName()](Database& db) {
        const PullReplyFile reply(path);
        Written out;
        out.isObject = reply.isObject();
        out.head = reply.head();
        const auto protocol = SyncValues::integral(out.head.value(QLatin1String("protocol")));
        const auto cursor = SyncValues::integral(out.head.value(QLatin1String("cursor")));
        if (!out.isObject || protocol != std::optional<qint64>(SyncProtocolHold::protocolVersion) || !cursor) {
            return out;
        }
        const bool full = SyncValues::flag(out.head.value(QLatin1String("full"))).value_or(false);
        const QJsonValue callerValue = out.head.value(QLatin1String("caller"));
        const std::optional<QJsonObject> caller
            = callerValue.isObject() ? std::optional<QJsonObject>(callerValue.toObject()) : std::nullopt;
        out.result = reply.apply(db, *cursor, full, caller);
        return out;
    });
    if (!self) {
        co_return false;
    }
    if (!written.isObject) {
        throw SyncError::invalidResponse();
    }
    m_link.acceptProtocol(written.head);
    const QJsonObject& reply = written.head;
    if (!written.result) {
        throw SyncError::invalidResponse(); // no cursor
    }
    const bool full = SyncValues::flag(reply.value(QLatin1String("full"))).value_or(false);
    const SyncExchange::ApplyResult& result = *written.result;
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
    const std::unique_ptr<QTemporaryFile> file = replyFile(m_queue().path());
    co_await m_link.send(SyncServerLink::makeRequest(url, key, 120000), QByteArrayLiteral("GET"), {}, file.get());
    file->close();
    // Read off the main thread, so that the window stays responsive.
    QFuture<SnapshotRead> reading = QtConcurrent::run(readSnapshot, file->fileName());
    SnapshotRead read = co_await reading;
    if (read.failure) {
        std::rethrow_exception(read.failure);
    }
    file->setAutoRemove(false); // the snapshot's reader owns the file now
    if (!read.reply->isObject()) {
        throw SyncError::invalidResponse();
    }
    const QJsonObject& head = read.reply->head();
    m_link.acceptProtocol(head);
    if (SyncValues::flag(head.value(QLatin1String("full"))) != std::optional<bool>(true)) {
        throw SyncError::invalidResponse();
    }
    co_return JoinSnapshot::fromFile(head, std::move(read.reply));
}
