#pragma once

#include <qcoro/qcorotask.h>

#include <QList>

#include "models/attendance/SessionDraft.h"

// Where a generation writes its attendance sessions: the attendance store, adapted
// by whoever starts the generation.
class SessionWriter
{
public:
    virtual ~SessionWriter() = default;

    // Creates one session per draft, in order, all in one transaction: either every
    // session is written or none is. Returns how many were written; throws the
    // attendance store's error.
    virtual QCoro::Task<int> createSessions(QList<SessionDraft> drafts) = 0;
};
