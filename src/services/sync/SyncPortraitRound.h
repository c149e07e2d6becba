#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>

#include "services/core/QueueSource.h"

class SyncServerLink;
struct SyncRoundRecord;

// The portrait steps that end a round's push and its pull: the portraits the server
// holds are fetched, and what still waits for the reconciliation is noted. Both add
// to the round's record.
class SyncPortraitRound : public QObject
{
    Q_OBJECT

public:
    SyncPortraitRound(QueueSource queue, SyncServerLink& link, SyncRoundRecord& round, QObject* parent = nullptr);

    // Downloads the portraits whose server hash this computer does not hold; nothing
    // when offline or without an address or key.
    QCoro::Task<> followServer();
    // Notes the portraits the next round will reconcile with the server's.
    QCoro::Task<> notePortraitsWaiting();

private:
    QueueSource m_queue;
    SyncServerLink& m_link;
    SyncRoundRecord& m_round;
};
