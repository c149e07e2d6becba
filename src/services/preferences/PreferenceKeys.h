#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/Settings.h"
#include "platform/SettingsKeys.h"

// Every setting of the settings window, named once: its key, the kind it is stored
// as, its default and the values it may take. Readers go through `read`, which
// tells an absent key from a malformed one and gives the value to use either way.
namespace PreferenceKeys {

inline constexpr const char* colorScheme = "preferences.colorScheme";
inline constexpr const char* courseIconShowsType = "preferences.courseIconShowsType";
inline constexpr const char* showTeacherInCourseList = "preferences.showTeacherInCourseList";
inline constexpr const char* startupView = "preferences.startupView";
inline constexpr const char* lastNameFirst = "preferences.display.lastNameFirst";
inline constexpr const char* lastNameUppercase = "preferences.display.lastNameUppercase";
inline constexpr const char* coursesPersonalOnly = "preferences.display.coursesPersonalOnly";
inline constexpr const char* monochromeIcons = "preferences.display.monochromeIcons";
inline constexpr const char* personalTeacherId = SettingsKeys::personalTeacherId.data();
inline constexpr const char* institutionName = "preferences.institution.name";
inline constexpr const char* logoPath = "preferences.export.logoPath";
inline constexpr const char* backupSchedule = "preferences.backup.schedule";
inline constexpr const char* backupMaxCopies = "preferences.backup.maxCopies";
inline constexpr const char* attendanceFullExport = "preferences.attendance.export.fullExport";
inline constexpr const char* attendanceIncludePresent = "preferences.attendance.export.includePresent";
inline constexpr const char* attendanceIncludeAbsent = "preferences.attendance.export.includeAbsent";
inline constexpr const char* attendanceIncludeLate = "preferences.attendance.export.includeLate";
inline constexpr const char* attendanceIncludeExcused = "preferences.attendance.export.includeExcused";
inline constexpr const char* exportUseFixedLocation = "preferences.export.useFixedLocation";
inline constexpr const char* selectedTab = SettingsKeys::preferencesSelectedTab.data();
inline constexpr const char* syncServerURL = SettingsKeys::syncServerURL.data();
inline constexpr const char* syncEnabled = "sync.enabled";
inline constexpr const char* syncAllowSelfSignedCert = "sync.allowSelfSignedCert";
inline constexpr const char* autoLockTimeout = SettingsKeys::autoLockTimeout.data();
inline constexpr const char* confirmDeadlineDays = "attendance.confirmDeadlineDays";
// Keys written by actions rather than bound to one control.
inline constexpr const char* backupDestination = "preferences.backup.destinationBookmark";
inline constexpr const char* exportDestination = "preferences.export.destinationBookmark";
// The folder of the last export saved through the save dialog, where the next starts.
inline constexpr const char* exportLastFolder = "preferences.export.lastFolder";
inline constexpr const char* groupColourPrefix = "preferences.color.";

enum class Type {
    Bool,
    Int,
    Text,
};

// One setting of the window.
struct Key
{
    QString name;
    Type type = Type::Text;
    QVariant defaultValue;
    // Texts the setting may hold; empty means any text.
    QStringList choices;
    // Bounds of an integer; values outside are held to them.
    std::optional<int> minimum;
    std::optional<int> maximum;
};

enum class State {
    Absent, // never written: the default
    Malformed, // stored with another kind, a text outside the choices or an integer out of bounds
    Valid,
};

struct Reading
{
    State state = State::Absent;
    // The value to use: the default when absent, when of another kind or outside the
    // choices; an integer out of bounds held to its nearest bound.
    QVariant value;
};

// Every bound setting, in the order of the window's panes.
const QList<Key>& all();
// The entry of a key; none for a key of no pane.
std::optional<Key> find(const QString& name);
Reading read(const Settings& settings, const Key& key);

// The effective value of a key of the table (its default for an unknown key).
bool boolValue(const Settings& settings, const char* name);
int intValue(const Settings& settings, const char* name);
QString textValue(const Settings& settings, const char* name);

// The colour setting of a class group: "preferences.color." + its raw text.
QString groupColourKey(const QString& classGroupRaw);

} // namespace PreferenceKeys
