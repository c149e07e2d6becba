/*
 * Runs the join and link flows on the database queue and leaves their rules to JoinService. A
 * preparation or preview takes the local day if it needs one, does its work inside one queued read
 * and returns a value that the caller later hands to a write. The queued lambdas capture their
 * arguments by value and never the store, so they don't depend on its members while they wait.
 * Copying documents is no part of a write: attachmentCopy() returns a function for the caller to
 * run.
 */
#include "services/join/JoinStore.h"

#include "db/Database.h"
#include "services/access/CourseTeamStore.h"
#include "services/core/ApplicationFolder.h"
#include "services/join/JoinService.h"
#include "services/sync/LocalOnly.h"

namespace {

// An ambiguous plan skips the summary, which then stays default-built. The nullopt passed as scope
// stands for the whole computer, not a selection.
JoinPreparation prepareIn(
    Database& db, const JoinSnapshot& snapshot, const std::optional<QString>& me, const QString& today)
{
    const QList<JoinRecord> local = JoinService::records(db, me);
    const QList<JoinRecord> server = JoinService::records(snapshot);
    const QSet<QString> mine = JoinService::myCourseIds(snapshot, today);
    JoinPreparation out;
    out.plan = JoinPlanner::plan(local, server, mine);
    if (out.plan.ambiguous.isEmpty()) {
        out.summary = JoinService::summary(out.plan, db, snapshot, std::nullopt);
    }
    return out;
}

} // namespace

// Each function is tested before it is moved from, and an empty one is replaced by a default, so
// later calls to both members need no check.
JoinStore::JoinStore(
    QueueSource queue, std::function<QString()> today, std::function<QString()> attachmentsRoot, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_today(today ? std::move(today) : std::function<QString()>(&CourseTeamStore::today))
    , m_attachmentsRoot(attachmentsRoot ? std::move(attachmentsRoot) : std::function<QString()>([] {
        return ApplicationFolder::fileFor(QStringLiteral("attachments"));
    }))
{
}

QCoro::Task<JoinPreparation> JoinStore::prepare(JoinSnapshot snapshot, std::optional<QString> me)
{
    const QString today = m_today();
    co_return co_await m_queue().read(
        [snapshot, me, today](Database& db) { return prepareIn(db, snapshot, me, today); });
}

QCoro::Task<> JoinStore::join(JoinPreparation preparation, JoinSnapshot snapshot, QString serverURL)
{
    co_await m_queue().write([preparation, snapshot, serverURL](Database& db) {
        JoinService::apply(preparation.plan, snapshot, serverURL, std::nullopt, db, preparation.summary);
    });
}

QCoro::Task<JoinService::LinkPreview> JoinStore::linkPreview(
    JoinSnapshot snapshot, QSet<QString> selection, std::optional<QString> me)
{
    const QString today = m_today();
    co_return co_await m_queue().read([snapshot, selection, me, today](Database& db) {
        return JoinService::linkPreview(db, snapshot, selection, me, today);
    });
}

QCoro::Task<JoinService::LinkPreview> JoinStore::courseWorkPreview(JoinSnapshot snapshot, QString courseId)
{
    const QString today = m_today();
    co_return co_await m_queue().read([snapshot, courseId, today](Database& db) {
        return JoinService::courseWorkPreview(db, snapshot, courseId, today);
    });
}

QCoro::Task<> JoinStore::link(JoinService::LinkPreview preview, JoinSnapshot snapshot, QString serverURL)
{
    co_await m_queue().write([preview, snapshot, serverURL](Database& db) {
        // With courseWork set, the plan, scope and snapshot are not used. Otherwise the records go
        // through the same apply as a full join, limited by the preview's scope.
        if (preview.courseWork) {
            JoinService::applyCourseWork(*preview.courseWork, db);
        } else {
            JoinService::apply(preview.plan, snapshot, serverURL, preview.scope, db, preview.summary);
        }
    });
}

QCoro::Task<int> JoinStore::keptWorkCount(QString courseId)
{
    co_return co_await m_queue().read([courseId](Database& db) {
        if (!LocalOnly::hasMarks(db)) {
            return 0;
        }
        int count = 0;
        // The ids come in one list per key, so the lists' sizes are added up: lists of 2 and 3 ids
        // give 5.
        const QMap<QString, QStringList> work = JoinService::markedCourseWork(db, courseId);
        for (const QStringList& ids : work) {
            count += int(ids.size());
        }
        return count;
    });
}

JoinStore::AttachmentCopy JoinStore::attachmentCopy() const
{
    // The function is captured, not its result: the folder is asked for each time a copy runs.
    return [root = m_attachmentsRoot](const JoinPlan& plan, const std::optional<QSet<QString>>& scope) {
        JoinService::copyAttachments(JoinService::attachmentMoves(plan, scope), root());
    };
}
