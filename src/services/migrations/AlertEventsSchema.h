#pragma once

#include <QStringList>

// "v49": the alert events rebuilt with the fifth rule 'absences_week'.
namespace AlertEventsSchema {

// The rule texts allowed by the rebuilt table, in order.
const QStringList& rules();

// Rebuild of `alert_events` (copy, drop, rename, index) and its three outbox
// triggers watching `pushedColumns`.
QStringList v49Statements(const QStringList& pushedColumns);

} // namespace AlertEventsSchema
