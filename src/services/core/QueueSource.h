#pragma once

#include <functional>

#include "db/DatabaseQueue.h"

// Where a service finds the database queue, asked at each operation: the shared
// service's queue throws DatabaseError while the database is not open, so every
// access made then fails as a database error of that operation.
using QueueSource = std::function<DatabaseQueue&()>;

// The shared database service's queue.
QueueSource sharedQueue();
// A fixed queue (tests, tools).
QueueSource fixedQueue(DatabaseQueue& queue);
