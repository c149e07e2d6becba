#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "services/core/QueueSource.h"
#include "services/sync/JoinSnapshot.h"
#include "services/sync/ServerChanges.h"

class SyncCaller;
class SyncPortraitRound;
class SyncProtocolHold;
class SyncServerLink;
struct SyncRoundRecord;

// The pull of a round: the server's changes since the cursor are applied, the caller
// the server reports is taken, and after a full pull the portraits are reconciled with
// the server's. What it applied and skipped adds to the round's record.
class SyncPull : public QObject
{
    Q_OBJECT

public:
    SyncPull(QueueSource queue,
        SyncServerLink& link,
        SyncProtocolHold& protocol,
        SyncRoundRecord& round,
        SyncCaller& caller,
        SyncPortraitRound& portraits,
        QObject* parent = nullptr);

    // True when a full pull left portraits to reconcile: the round then pushes again.
    QCoro::Task<bool> pullChanges();
    // The server's whole data set for the join; writes nothing.
    QCoro::Task<JoinSnapshot> fetchFullSnapshot();
    // Removes the reply files of `folder` last written before `before`: those a run that
    // ended without cleaning up (a crash, a power cut) left behind. Returns how many.
    static int removeLeftoverReplies(const QString& folder, const QDateTime& before);

private:
    QueueSource m_queue;
    SyncServerLink& m_link;
    SyncProtocolHold& m_protocol;
    SyncRoundRecord& m_round;
    SyncCaller& m_caller;
    SyncPortraitRound& m_portraits;
};
