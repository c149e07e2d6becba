#pragma once

#include <optional>

#include "services/sync/SyncReportReach.h"
#include "views/shell/NavEntry.h"

struct AppEnvironment;

// Which records the main window can open now: those in the lists its stores have
// loaded (the year on screen, the options shown on this computer). No database read.
namespace OpenableRecords {

bool canOpen(const AppEnvironment& environment, const ReportTarget& target);
// Whether the window's stores hold the record of an entry.
bool holds(const AppEnvironment& environment, NavEntry::Kind kind, const QString& id);
NavEntry entry(const ReportTarget& target);

} // namespace OpenableRecords
