#pragma once

#include <optional>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "services/sync/PortraitSyncState.h"
#include "services/sync/SyncReport.h"

namespace SyncExchange {
struct ApplyResult;
}

// What a synchronisation round gathers as it goes: the report of the changes it
// applied and the counters behind its warnings. Cleared when a round starts; the push,
// the pull and the portrait traffic of the round add to it.
struct SyncRoundRecord
{
    SyncReport report;
    qint64 pushQuarantined = 0;
    qint64 pushRejected = 0;
    qint64 pushPortraitFailed = 0;
    QHash<QString, qint64> importSkips; // table -> rows rolled back
    QSet<QString> portraitTried;
    QSet<QString> portraitUploadFailed;
    QSet<QString> portraitMissing;
    QSet<QString> portraitHeld;
    QSet<QString> portraitDownloadFailed;
    QSet<QString> portraitInstallFailed;
    QSet<QString> portraitUndoFailed;
    bool portraitFilesChanged = false;
    PortraitSync::ReconcileScope portraitReconcileWaiting;
    QStringList serverPortraitWarnings;
    QStringList applyNotices; // rows refused, hashes left out, local changes lost

    void clear() { *this = SyncRoundRecord(); }
    // Adds what a write of server changes applied and skipped.
    void noteApplied(const SyncExchange::ApplyResult& result);

    // The warnings of the round, as French lines.
    QStringList warnings() const;
    std::optional<QString> quarantineSummary() const;
    std::optional<QString> rejectedSummary() const;
    std::optional<QString> importSkipSummary() const;
    std::optional<QString> portraitSummary() const;
};
