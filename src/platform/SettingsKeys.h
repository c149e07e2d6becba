#pragma once

#include <QString>

// The settings keys that more than one part of the program reads or writes, each
// spelled here once. A key that one class alone uses is named beside that class
// (ActiveOptions::knownKey, DisplayNameSettings, UpdateFramework::feedSettingKey...).
namespace SettingsKeys {

// The synchronisation server's address (text); empty or absent: no server.
inline constexpr QLatin1StringView syncServerURL("sync.serverURL");
// The pane shown by the settings window (integer, the pane's raw value).
inline constexpr QLatin1StringView preferencesSelectedTab("preferences.selectedTab");
// Seconds without activity before the application locks itself.
inline constexpr QLatin1StringView autoLockTimeout("preferences.security.autoLockTimeout");
// The teacher who uses this computer when it is not synchronised (teacher id).
inline constexpr QLatin1StringView personalTeacherId("app.personalTeacherId");

} // namespace SettingsKeys
