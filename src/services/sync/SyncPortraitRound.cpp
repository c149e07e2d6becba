/*
 * Fetches the server's portraits and notes what still waits for reconciliation, leaving both
 * outcomes in the shared round record. A failure to get the address or key ends the download
 * quietly, and a failed scope read counts as nothing waiting.
 */
#include "services/sync/SyncPortraitRound.h"

#include <QPointer>

#include "db/Database.h"
#include "services/sync/PortraitSync.h"
#include "services/sync/SyncRoundRecord.h"
#include "services/sync/SyncServerLink.h"

SyncPortraitRound::SyncPortraitRound(QueueSource queue, SyncServerLink& link, SyncRoundRecord& round, QObject* parent)
    : QObject(parent)
    , m_queue(std::move(queue))
    , m_link(link)
    , m_round(round)
{
}

QCoro::Task<> SyncPortraitRound::followServer()
{
    QPointer<SyncPortraitRound> self(this);
    if (m_link.mode() != SyncMode::Synchronised) {
        co_return;
    }
    PortraitSync::Endpoint endpoint;
    try {
        endpoint = {
            m_link.siblingURL(QStringLiteral("portrait.php")), co_await m_link.requestKey(), m_link.transportPointer()
        };
    } catch (const std::exception&) {
        co_return;
    }
    const PortraitSync::FollowResult result
        = co_await PortraitSync::follow(m_queue, endpoint, m_round.portraitDownloadFailed);
    // The object may be destroyed while the download is awaited, and m_round is reached through
    // it, so nothing is recorded then.
    if (!self) {
        co_return;
    }
    // Failures add up and are passed to the next follow call; the changed flag, once true, stays
    // true.
    m_round.portraitDownloadFailed.unite(result.failed);
    m_round.portraitFilesChanged = m_round.portraitFilesChanged || result.filesChanged;
}

QCoro::Task<> SyncPortraitRound::notePortraitsWaiting()
{
    QPointer<SyncPortraitRound> self(this);
    PortraitSync::ReconcileScope scope;
    try {
        scope = co_await m_queue().read([](Database& db) { return PortraitSync::reconcileScope(db); });
    } catch (...) {
        scope = {};
    }
    if (self) {
        m_round.portraitReconcileWaiting = scope;
    }
}
