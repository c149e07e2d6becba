// Any bytes as the reply to a pull: written to a file as the pull writes it, read from it
// as a stream and applied to a small school as the pull applies it; the file stays sound
// (integrity and foreign keys) whatever arrives, and the application is rolled back before
// the next input. Where the Qt reader takes the same bytes as one object, both readers
// give the same change set.
#include <cstdint>
#include <cstdlib>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "FuzzSchool.h"
#include "db/Database.h"
#include "platform/AppError.h"
#include "services/sync/PullReplyFile.h"
#include "services/sync/ServerChanges.h"
#include "services/sync/SyncExchange.h"
#include "services/sync/SyncValues.h"

namespace {

bool holdsLongInteger(const QByteArray& bytes)
{
    // 16 digits and more reach past 2^53, the integers a double holds exactly.
    static const QRegularExpression digits(QStringLiteral("[0-9]{16,}"));
    return digits.match(QString::fromUtf8(bytes)).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static char name[] = "fuzz_pull_reply";
    FuzzSchool::ensureApplication(name);
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reply.json"));
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::abort();
        }
    }
    std::unique_ptr<PullReplyFile> reply;
    try {
        reply = std::make_unique<PullReplyFile>(path);
    } catch (const AppError&) {
        return 0;
    }
    if (!reply->isObject()) {
        return 0;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // The streaming reader keeps integers as written (exactly within 64 bits, as their text
    // beyond, so that a refusal quotes them); Qt's reader turns those past 2^53 into
    // doubles: the two readings differ there by design.
    if (doc.isObject() && !holdsLongInteger(bytes)) {
        const ServerChanges expected = ServerChanges::member(doc.object(), QStringLiteral("changes"));
        const ServerChanges streamed = reply->changes();
        if (streamed.rows != expected.rows || streamed.deleted != expected.deleted || streamed.pivots != expected.pivots
            || streamed.unreadable != expected.unreadable) {
            std::abort();
        }
    }
    const QJsonObject& head = reply->head();
    const std::optional<qint64> cursor = SyncValues::integral(head.value(QLatin1String("cursor")));
    const bool full = SyncValues::flag(head.value(QLatin1String("full"))).value_or(false);
    const QJsonValue callerValue = head.value(QLatin1String("caller"));
    const std::optional<QJsonObject> caller
        = callerValue.isObject() ? std::optional<QJsonObject>(callerValue.toObject()) : std::nullopt;
    try {
        FuzzSchool::small().writeBlocking([&reply, cursor, full, caller](Database& db) {
            reply->apply(db, cursor, full, caller);
            if (!FuzzSchool::sound(db)
                || db.fetchValue(QStringLiteral("SELECT value FROM sync_state WHERE key = 'applying_pull'")).toString()
                    != QLatin1String("0")) {
                std::abort();
            }
            throw FuzzSchool::RolledBack {};
        });
    } catch (const FuzzSchool::RolledBack&) {
    }
    return 0;
}
