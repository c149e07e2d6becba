#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "services/sync/SyncService.h"

class Settings;

// Pieces of the key of what the edit rights read: the main window asks for a refresh
// only when the key changes.
namespace EditAccessKey {

// The alert settings that count in the key.
const QStringList& alertKeys();
// Their values as text, in the order of `alertKeys`.
QStringList alertTexts(const Settings& settings);
// The active options, sorted: "[1,3]".
QString optionsText(const QSet<int>& options);
// The sync service's state: its phase, with the end of a successful round or the
// message of a failed one ("success 2025-01-01T10:00:00Z", "failure …").
QString stateText(const SyncService::State& state);

} // namespace EditAccessKey
