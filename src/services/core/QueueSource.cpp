/*
 * Builds two queue sources: one asks the shared service at every call, one holds a pointer.
 */
#include "services/core/QueueSource.h"

#include "services/core/DatabaseService.h"

QueueSource sharedQueue()
{
    return []() -> DatabaseQueue& { return DatabaseService::shared().queue(); };
}

QueueSource fixedQueue(DatabaseQueue& queue)
{
    DatabaseQueue* q = &queue;
    return [q]() -> DatabaseQueue& { return *q; };
}
