#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"

class Settings;

// One row of "teachers". A teacher is inactive from `inactiveSince` when it is
// neither absent nor empty.
struct Teacher
{
    QString id;
    QString firstName;
    QString lastName;
    std::optional<QString> email;
    std::optional<QString> photo;
    std::optional<QString> photoHash;
    std::optional<QString> photoLocalHash;
    std::optional<QString> inactiveSince;

    static const RecordSchema<Teacher>& schema();

    // The ids of the inactive teachers, read with this statement.
    static QString inactiveIdsSql();

    bool isInactive() const;
    // First character of the first name and of the last name, upper-cased.
    QString initials() const;

    // A teacher's display name: `lastNameFirst` sets the order when given, else the
    // setting "preferences.display.lastNameFirst" does; the setting
    // "preferences.display.lastNameUppercase" upper-cases the last name.
    static QString formatDisplayName(
        const QString& firstName, const QString& lastName, std::optional<bool> lastNameFirst, const Settings& settings);
    static QString formatDisplayName(
        const QString& firstName, const QString& lastName, std::optional<bool> lastNameFirst = std::nullopt);
};
