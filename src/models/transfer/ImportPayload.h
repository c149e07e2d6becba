#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// What an import brings in, read from a preset document or from a CSV file: the
// catalogue records and, for a preset, a few settings. Texts are kept as they were
// read; nothing is compared with the database or the enumerations here.

struct ImportTeachingUnit
{
    QString code;
    QString name;
    std::optional<QString> studyLevel;
    std::optional<qint64> branch;

    bool operator==(const ImportTeachingUnit&) const = default;
};

struct ImportTeacher
{
    QString firstName;
    QString lastName;
    std::optional<QString> email;

    bool operator==(const ImportTeacher&) const = default;
};

struct ImportCourseBranch
{
    qint64 branchId = 0;
    QString branchCode;

    bool operator==(const ImportCourseBranch&) const = default;
};

struct ImportCourse
{
    QString code;
    QString name;
    QString type;
    QString color;
    std::optional<QString> teachingUnitCode;
    std::optional<qint64> ects;
    std::optional<qint64> totalHours;
    std::optional<QString> language;
    std::optional<QString> description;
    std::optional<QString> prerequisites;
    std::optional<QString> sheetUrl;
    // E-mail addresses of the team.
    QStringList teachers;
    QList<ImportCourseBranch> branches;

    bool operator==(const ImportCourse&) const = default;
};

struct ImportStudent
{
    QString internalCode;
    QString lastName;
    QString firstName;
    std::optional<QString> chosenFirstName;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> gender;
    std::optional<QString> classGroup;
    std::optional<qint64> branch;
    // The label of the year of the enrolment.
    std::optional<QString> academicYear;
    std::optional<QString> streetAddress;
    std::optional<QString> zipCode;
    std::optional<QString> city;
    std::optional<QString> country;
    std::optional<QString> notes;

    bool operator==(const ImportStudent&) const = default;
};

// The settings a preset carries. Map keys are option numbers written in decimal
// (or class-group codes for the colours), kept as read.
struct ImportPreferences
{
    std::optional<QList<qint64>> activeBranches;
    std::optional<QMap<QString, bool>> bac1Split;
    std::optional<QMap<QString, QMap<QString, qint64>>> levelGroups;
    std::optional<QMap<QString, QString>> colors;
    std::optional<QString> startupView;

    bool operator==(const ImportPreferences&) const = default;
};

struct ImportPayload
{
    QList<ImportTeachingUnit> teachingUnits;
    QList<ImportTeacher> teachers;
    QList<ImportCourse> courses;
    QList<ImportStudent> students;
    std::optional<ImportPreferences> preferences;

    bool operator==(const ImportPayload&) const = default;
};
