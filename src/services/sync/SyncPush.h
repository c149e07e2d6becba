#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include <QObject>

#include "services/core/QueueSource.h"

class PushStatements;
class SyncPortraitRound;
class SyncServerLink;
struct SyncRoundRecord;

// The push of a round: the outbox goes to the server in batches, each reply's write
// clears what the server took and applies its corrections, and the portraits queued
// with the batches go first. What the server refused or held adds to the round's record.
class SyncPush : public QObject
{
    Q_OBJECT

public:
    SyncPush(QueueSource queue,
        SyncServerLink& link,
        SyncRoundRecord& round,
        SyncPortraitRound& portraits,
        QObject* parent = nullptr);

    // Sends the whole outbox; SyncError::pushIncomplete when entries other than held
    // portraits are left.
    QCoro::Task<> pushOutbox();

private:
    QCoro::Task<> pushBatches(std::shared_ptr<PushStatements> statements);

    QueueSource m_queue;
    SyncServerLink& m_link;
    SyncRoundRecord& m_round;
    SyncPortraitRound& m_portraits;
};
