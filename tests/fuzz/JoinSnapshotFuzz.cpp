// Any bytes as the server's full snapshot of a join: written to a file and read from it
// as a stream, as the join reads it (its rows left in the file), keyed, planned against a
// small school, summarised and applied; the file stays sound (integrity and foreign keys)
// whatever arrives, and the join is rolled back before the next input. The same snapshot
// with its rows read into memory gives the same records, plan and summary.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include "FuzzSchool.h"
#include "db/Database.h"
#include "models/join/JoinError.h"
#include "platform/AppError.h"
#include "services/join/JoinService.h"
#include "services/sync/PullReplyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static char name[] = "fuzz_join_snapshot";
    FuzzSchool::ensureApplication(name);

    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("snapshot.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
            std::abort();
        }
    }
    JoinSnapshot snapshot;
    JoinSnapshot inMemory;
    try {
        const auto reply = std::make_shared<const PullReplyFile>(path);
        if (!reply->isObject()) {
            return 0;
        }
        snapshot = JoinSnapshot::fromFile(reply->head(), reply);
        inMemory = JoinSnapshot::fromJson(reply->head());
        inMemory.changes = reply->changes();
    } catch (const JoinError&) {
        return 0;
    } catch (const AppError&) {
        return 0;
    }
    try {
        FuzzSchool::small().writeBlocking([snapshot, inMemory](Database& db) {
            const QList<JoinRecord> local = JoinService::records(db, QStringLiteral("t1"));
            const QList<JoinRecord> server = JoinService::records(snapshot);
            const QSet<QString> mine = JoinService::myCourseIds(snapshot, QStringLiteral("2025-10-15"));
            if (server != JoinService::records(inMemory)
                || mine != JoinService::myCourseIds(inMemory, QStringLiteral("2025-10-15"))) {
                std::abort();
            }
            const JoinPlan plan = JoinPlanner::plan(local, server, mine);
            if (plan.ambiguous.isEmpty()) {
                const JoinSummary summary = JoinService::summary(plan, db, snapshot, std::nullopt);
                if (summary != JoinService::summary(plan, db, inMemory, std::nullopt)) {
                    std::abort();
                }
                try {
                    JoinService::apply(
                        plan, snapshot, QStringLiteral("https://x/api/sync.php"), std::nullopt, db, summary);
                } catch (const std::exception&) {
                    // A refused join is rolled back with the rest below.
                }
                JoinService::linkPreview(db,
                    snapshot,
                    { QStringLiteral("students:s1"), QStringLiteral("courses:c1") },
                    std::nullopt,
                    QStringLiteral("2025-10-15"));
                JoinService::courseWorkPreview(db, snapshot, QStringLiteral("c1"), QStringLiteral("2025-10-15"));
            }
            if (!FuzzSchool::sound(db)) {
                std::abort();
            }
            throw FuzzSchool::RolledBack {};
        });
    } catch (const FuzzSchool::RolledBack&) {
    } catch (const std::exception&) {
        // A database error of a malformed row ends that input's join; nothing stays.
    }
    return 0;
}
