/*
 * Wraps a database queue as a callable: the shared one is looked up at each call, the fixed one
 * must outlive its callable.
 */
#include "services/QueueSource.h"

#include "services/DatabaseService.h"

QueueSource sharedQueue()
{
    return []() -> DatabaseQueue& { return DatabaseService::shared().queue(); };
}

QueueSource fixedQueue(DatabaseQueue& queue)
{
    DatabaseQueue* q = &queue;
    return [q]() -> DatabaseQueue& { return *q; };
}
