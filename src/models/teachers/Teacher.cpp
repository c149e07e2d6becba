/*
 * Maps a teacher to its table row, decides whether the teacher is inactive, and builds the
 * initials and the display name. The name's order and capitals come from the settings, unless the
 * caller gives the order.
 */
#include "models/teachers/Teacher.h"

#include "models/common/TextRules.h"
#include "models/students/Student.h"
#include "platform/Settings.h"

const RecordSchema<Teacher>& Teacher::schema()
{
    static const RecordSchema<Teacher> s { QStringLiteral("teachers"),
        {
            column("id", &Teacher::id),
            column("first_name", &Teacher::firstName),
            column("last_name", &Teacher::lastName),
            column("email", &Teacher::email),
            column("photo", &Teacher::photo),
            column("photo_hash", &Teacher::photoHash),
            column("photo_local_hash", &Teacher::photoLocalHash),
            column("inactive_since", &Teacher::inactiveSince),
        } };
    return s;
}

// The same rule as isInactive(), written in SQL: neither NULL nor empty. The two have to change
// together.
QString Teacher::inactiveIdsSql()
{
    return QStringLiteral("SELECT id FROM teachers WHERE inactive_since IS NOT NULL AND inactive_since <> ''");
}

bool Teacher::isInactive() const
{
    return inactiveSince && !inactiveSince->isEmpty();
}

QString Teacher::initials() const
{
    // First name comes first whatever the display order: "anne" and "dubois" give "AD".
    return TextRules::upper(TextRules::firstGrapheme(firstName) + TextRules::firstGrapheme(lastName));
}

QString Teacher::formatDisplayName(
    const QString& firstName, const QString& lastName, std::optional<bool> lastNameFirst, const Settings& settings)
{
    // The argument of value_or is evaluated in any case, so the order setting is read even when
    // `lastNameFirst` is given; the given value still wins.
    return DisplayNameSettings::compose(firstName,
        lastName,
        lastNameFirst.value_or(settings.boolValue(DisplayNameSettings::lastNameFirstKey(), false)),
        settings.boolValue(DisplayNameSettings::lastNameUppercaseKey(), false));
}

QString Teacher::formatDisplayName(const QString& firstName, const QString& lastName, std::optional<bool> lastNameFirst)
{
    // Passing the settings explicitly selects the overload above instead of calling this one
    // again.
    return formatDisplayName(firstName, lastName, lastNameFirst, Settings::shared());
}
