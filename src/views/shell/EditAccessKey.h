#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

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

} // namespace EditAccessKey
