// Joins a school database to the server copy read from a file, the way the join sheet
// does (the snapshot's rows read from the reply's file, one read to plan, one write to
// apply), for the test that ends it at any moment.
// Usage: join-kill-child <database> <full pull reply as JSON>
#include <cstdio>

#include <memory>

#include <QCoreApplication>

#include "db/DatabaseQueue.h"
#include "services/core/DatabaseService.h"
#include "services/join/JoinService.h"
#include "services/sync/PullReplyFile.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        return 2;
    }
    try {
        auto reply = std::make_shared<const PullReplyFile>(args.at(1));
        const JoinSnapshot snapshot = JoinSnapshot::fromFile(reply->head(), reply);
        auto queue = DatabaseQueue::openBlocking(args.at(0), DatabaseService::prepareConnection);
        const auto prepared = queue->readBlocking([&snapshot](Database& db) {
            const JoinPlan plan = JoinPlanner::plan(JoinService::records(db, std::nullopt),
                JoinService::records(snapshot),
                JoinService::myCourseIds(snapshot, QStringLiteral("2025-10-15")));
            return std::make_pair(plan, JoinService::summary(plan, db, snapshot, std::nullopt));
        });
        std::printf("prepared\n");
        std::fflush(stdout);
        queue->writeBlocking([&](Database& db) {
            const auto& [plan, summary] = prepared;
            JoinService::apply(
                plan, snapshot, QStringLiteral("https://ecole.example/api/sync.php"), std::nullopt, db, summary);
        });
        queue->close();
        std::printf("joined\n");
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
