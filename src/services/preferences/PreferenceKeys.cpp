/*
 * Defines the known preferences, with their type, default and limits, and reads stored settings
 * against that table. `boolValue`, `intValue` and `textValue` look the name up with `find`, pass
 * the key to `read` and keep only the value, so a missing or unusable setting yields a usable one.
 * Code that must tell a default from a stored value calls `read` and looks at the state.
 */
#include "services/preferences/PreferenceKeys.h"

#include <algorithm>

namespace PreferenceKeys {

namespace {

Key boolKey(const char* name, bool fallback)
{
    return Key { QString::fromLatin1(name), Type::Bool, fallback, {}, std::nullopt, std::nullopt };
}

// An empty `choices` means that any text is accepted; otherwise the fallback should be one of
// them, since `read` returns it unchecked.
Key textKey(const char* name, const QString& fallback, const QStringList& choices = {})
{
    return Key { QString::fromLatin1(name), Type::Text, fallback, choices, std::nullopt, std::nullopt };
}

// A bound left out is not enforced: `autoLockTimeout` has neither, while `backupMaxCopies` is held
// to 1 to 20.
Key intKey(const char* name, int fallback, std::optional<int> minimum = {}, std::optional<int> maximum = {})
{
    return Key { QString::fromLatin1(name), Type::Int, fallback, {}, minimum, maximum };
}

} // namespace

const QList<Key>& all()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. A
    // preference not listed here is unknown to `find`, and the typed readers then return false, 0
    // or an empty string.
    static const QList<Key> keys = {
        textKey(colorScheme,
            QStringLiteral("system"),
            { QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark") }),
        boolKey(courseIconShowsType, false),
        boolKey(showTeacherInCourseList, false),
        textKey(startupView,
            QStringLiteral("dashboard"),
            { QStringLiteral("dashboard"),
                QStringLiteral("students"),
                QStringLiteral("teachers"),
                QStringLiteral("teachingUnits"),
                QStringLiteral("courses"),
                QStringLiteral("mySchedule"),
                QStringLiteral("rooms"),
                QStringLiteral("attendance"),
                QStringLiteral("grades"),
                QStringLiteral("alerts"),
                QStringLiteral("reminders") }),
        boolKey(lastNameFirst, false),
        boolKey(lastNameUppercase, false),
        boolKey(coursesPersonalOnly, false),
        boolKey(monochromeIcons, false),
        textKey(personalTeacherId, QString()),
        textKey(institutionName, QString()),
        textKey(logoPath, QString()),
        textKey(backupSchedule,
            QStringLiteral("never"),
            { QStringLiteral("never"), QStringLiteral("daily"), QStringLiteral("weekly"), QStringLiteral("monthly") }),
        intKey(backupMaxCopies, 5, 1, 20),
        boolKey(attendanceFullExport, true),
        boolKey(attendanceIncludePresent, false),
        boolKey(attendanceIncludeAbsent, false),
        boolKey(attendanceIncludeLate, false),
        boolKey(attendanceIncludeExcused, false),
        boolKey(exportUseFixedLocation, false),
        intKey(selectedTab, 0, 0, 5),
        textKey(syncServerURL, QString()),
        boolKey(syncEnabled, false),
        boolKey(syncAllowSelfSignedCert, false),
        intKey(autoLockTimeout, 900),
        intKey(confirmDeadlineDays, 7, 1, 60),
    };
    return keys;
}

std::optional<Key> find(const QString& name)
{
    for (const Key& key : all()) {
        if (key.name == name) {
            return key;
        }
    }
    return std::nullopt;
}

Reading read(const Settings& settings, const Key& key)
{
    // Tested first so that a setting never stored is reported as Absent, and one stored in an
    // unusable form as Malformed, though both may give the default.
    if (!settings.contains(key.name)) {
        return { State::Absent, key.defaultValue };
    }
    switch (key.type) {
    case Type::Bool:
        if (const std::optional<bool> stored = settings.boolValue(key.name)) {
            return { State::Valid, *stored };
        }
        break;
    case Type::Int:
        if (const std::optional<qint64> stored = settings.intValue(key.name)) {
            // Bounds are applied in 64 bits, before narrowing to int: 5000000000 stored for
            // `backupMaxCopies` becomes 20 instead of wrapping round.
            qint64 held = *stored;
            if (key.minimum) {
                held = std::max<qint64>(held, *key.minimum);
            }
            if (key.maximum) {
                held = std::min<qint64>(held, *key.maximum);
            }
            // With limits of 1 to 60, a stored 90 for `confirmDeadlineDays` gives Malformed with
            // 60, and 0 gives Malformed with 1. A stored 9 for `selectedTab` gives its default 0,
            // not the bound 5.
            if (held != *stored) {
                // An out-of-range number outside the pane's own bounds: the selected
                // pane shows the institution pane, the other readers use the bound.
                const QVariant value = key.name == QLatin1String(selectedTab) ? key.defaultValue : QVariant(int(held));
                return { State::Malformed, value };
            }
            return { State::Valid, int(held) };
        }
        break;
    case Type::Text:
        if (const std::optional<QString> stored = settings.stringValue(key.name)) {
            // The comparison is case-sensitive: "Dark" for `colorScheme` is Malformed and reads as
            // "system".
            if (!key.choices.isEmpty() && !key.choices.contains(*stored)) {
                return { State::Malformed, key.defaultValue };
            }
            return { State::Valid, *stored };
        }
        break;
    }
    // Reached when the stored value could not be read as the key's type; the breaks above all lead
    // here.
    return { State::Malformed, key.defaultValue };
}

namespace {

// Drops the state and keeps the value. An unknown name gives an invalid QVariant, which the
// conversions below turn into false, 0 or an empty string.
QVariant effective(const Settings& settings, const char* name)
{
    const std::optional<Key> key = find(QString::fromLatin1(name));
    if (!key) {
        return {};
    }
    return read(settings, *key).value;
}

} // namespace

bool boolValue(const Settings& settings, const char* name)
{
    return effective(settings, name).toBool();
}

int intValue(const Settings& settings, const char* name)
{
    return effective(settings, name).toInt();
}

QString textValue(const Settings& settings, const char* name)
{
    return effective(settings, name).toString();
}

// The raw group is appended unchanged, so different spellings of a group give different keys. Such
// keys are not entries of `all()`, so the readers above do not cover them.
QString groupColourKey(const QString& classGroupRaw)
{
    return QString::fromLatin1(groupColourPrefix) + classGroupRaw;
}

} // namespace PreferenceKeys
