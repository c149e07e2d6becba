#pragma once

#include <optional>

#include <QString>

// One member of a course team as course rows and timetable blocks show it.
struct TeacherAvatar
{
    QString id;
    QString name; // display name, following the name-order settings
    QString initials; // first letters of the first and last names, upper-cased
    std::optional<QString> photoPath; // the stored photo column, relative to the application folder
    QString surname; // the last name, upper-cased when the setting asks for it

    friend bool operator==(const TeacherAvatar&, const TeacherAvatar&) = default;
};

size_t qHash(const TeacherAvatar& avatar, size_t seed = 0) noexcept;
