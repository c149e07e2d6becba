#pragma once

#include <functional>

#include <QString>

class Database;

// Many rows of one synchronised row table inserted together, queued in `sync_outbox`
// by one statement instead of by the table's insert trigger once per row. The outbox
// ends exactly as the trigger would leave it: one "upsert" entry per inserted row, in
// the order the rows were inserted, with the sequence numbers the trigger would have
// given them, and `outbox_seq` raised by as many.
namespace OutboxBatch {

// Runs `insert`, which only inserts rows into `table` on `db` (inside the caller's
// transaction), and queues the rows it inserted. When the table's insert trigger would
// not queue them (a pull is being applied, or the table has no such trigger) `insert`
// runs alone. Throws the database error; the caller's transaction is then to be rolled
// back, as after any failed write.
void insertQueued(Database& db, const QString& table, const std::function<void()>& insert);

} // namespace OutboxBatch
