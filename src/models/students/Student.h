#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "db/Record.h"
#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"

class OptionFilter;
class Settings;

enum class Gender {
    Male,
    Female,
    NonBinary,
    Other,
    PreferNotToSay,
};

template <> struct EnumTexts<Gender>
{
    static const QList<std::pair<Gender, QString>>& all();
};

// "Masculin", "Féminin", "Non-binaire", "Autre", "Préfère ne pas préciser".
QString label(Gender gender);

// One row of "students". The encoding leaves `class_group` out: inserting leaves it
// NULL, updating leaves it as it was; the student screens write it themselves.
struct Student
{
    QString id;
    QString internalCode;
    QString lastName;
    QString firstName;
    std::optional<QString> chosenFirstName;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> streetAddress;
    std::optional<QString> zipCode;
    std::optional<QString> city;
    std::optional<QString> country;
    std::optional<ClassGroup> classGroup;
    std::optional<Gender> gender;
    std::optional<QString> pronouns;
    std::optional<QString> photoPath;
    std::optional<QString> photoHash;
    std::optional<QString> photoLocalHash;
    std::optional<QString> notes;
    QString createdAt;
    bool isArchived = false;
    std::optional<Branch> branch;
    bool isErasmus = false;

    static const RecordSchema<Student>& schema();

    // The chosen first name trimmed of spaces and tabs when that leaves text, else
    // the registered first name.
    QString effectiveFirstName() const;
    // First character of the effective first name and of the last name, upper-cased.
    QString initials() const;
    // The display name of the effective first name and the last name.
    QString displayName(const Settings& settings) const;
    QString displayName() const;

    // A person's display name under "preferences.display.lastNameUppercase" and
    // "preferences.display.lastNameFirst" (both false when never written). Nothing
    // is trimmed; the separating space is always written.
    static QString formatDisplayName(const QString& firstName, const QString& lastName, const Settings& settings);
    static QString formatDisplayName(const QString& firstName, const QString& lastName);

    // The students enrolled in the year who follow the course: those of the course's
    // level (every level when it has none) not on an annual programme, and those on
    // an annual programme whose path lists the course. `classGroup` is the group of
    // that year's enrolment. Ordered by last name, then registered first name.
    static QList<Student> fetchEnrolled(
        const QString& courseId, const QString& yearId, const OptionFilter& options, bool filterArchived, Database& db);
};

// The two settings read by every display name of a person.
namespace DisplayNameSettings {
QString lastNameFirstKey(); // "preferences.display.lastNameFirst"
QString lastNameUppercaseKey(); // "preferences.display.lastNameUppercase"
// The two parts joined by one space in the given order, the last name upper-cased
// when asked.
QString compose(const QString& firstName, const QString& lastName, bool lastNameFirst, bool lastNameUppercase);
} // namespace DisplayNameSettings

// Class groups laid out in rows for the group filters: one row per level, a
// level with one bare group joining the previous such level's row.
QList<QList<ClassGroup>> rowsByLevel(const QList<ClassGroup>& groups);
