#pragma once

#include <QString>
#include <QStringList>

// The SQL text of the triggers that record every local change of a synchronised
// table in `sync_outbox`. Pure text building: nothing here touches a database.
namespace SyncOutboxTriggers {

// The guard: triggers act only while `applying_pull` is '0'.
QString guard();

// Two statements that raise `outbox_seq` and queue (table, recordExpression, operation)
// with the new value. `recordExpression` is SQL ("NEW.id", "OLD.\"course_id\"", "?").
QString enqueue(const QString& table, const QString& recordExpression, const QString& operation);

// Insert, update and delete triggers of a row table; the update trigger fires only
// when one of `pushedColumns` changed.
QStringList rowTable(const QString& table, const QStringList& pushedColumns);

// Insert, update and delete triggers of a link table, queueing the parent's id.
QStringList pivotTable(const QString& table, const QString& parent);

// The statements of `statements` that create the update trigger of `table`
// (those beginning with "CREATE TRIGGER sync_outbox_<table>_upd ").
QStringList updateTriggerOnly(const QString& table, const QStringList& statements);

} // namespace SyncOutboxTriggers
