#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "models/programme/ClassGroup.h"
#include "models/students/Student.h"
#include "models/students/StudentEnrollment.h"

// One row of a class list as the review shows it: what the import would do with it,
// the stored student it designates and the user's choices.
struct ListImportLine
{
    enum class Kind {
        // No stored student matches: applying creates one.
        New,
        // The code matches a student without an enrolment in the year: applying enrols.
        Returning,
        // The code matches a student enrolled in the year in the import's group.
        AlreadyEnrolled,
        // The code matches a student enrolled in the year in another group (`group`).
        OtherGroup,
        // No stored code equals the row's, but a stored student has the same names, or
        // the row's code designates an archived student or several only once folded.
        SameName,
        // The row carries a parse error (`message`).
        Error,
    };

    struct Status
    {
        Kind kind = Kind::New;
        // OtherGroup: the student's group this year; none when missing or not a group.
        std::optional<ClassGroup> group;
        // Error: the parser's message.
        QString message;

        static Status make(Kind kind) { return Status { kind, std::nullopt, {} }; }
        static Status otherGroup(std::optional<ClassGroup> group) { return Status { Kind::OtherGroup, group, {} }; }
        static Status error(QString message) { return Status { Kind::Error, std::nullopt, std::move(message) }; }

        // Same kind; for OtherGroup the same group (two missing groups are equal), for
        // Error the same message.
        bool operator==(const Status& other) const;
        bool operator!=(const Status& other) const { return !(*this == other); }
    };

    enum class Decision {
        Undecided,
        SamePerson,
        OtherPerson,
    };

    // The row's position in the parsed list, from 0.
    int id = 0;
    // The row's index.
    int number = 0;
    // What a created student, or a namesake confirmed as the same person, is given (as
    // read, or as corrected in the review).
    QString code;
    QString lastName;
    QString firstName;
    Status status;
    // The stored student the row designates (by code or by names).
    std::optional<Student> existing;
    // "BAC 1A — 2023-2024", or "sans promotion — 2023-2024"; none without an enrolment.
    std::optional<QString> lastEnrolment;
    EnrollmentOutcome lastOutcome = EnrollmentOutcome::Pending;
    QStringList notes;
    // The stored student's enrolment in the year: whether there is one, and whether it
    // is in the import's group (both without a group counting as the same).
    bool enrolledThisYear = false;
    bool inImportGroup = false;
    bool included = true;
    Decision decision = Decision::Undecided;

    // Included, not an error, not already enrolled, and not a namesake still undecided.
    bool isActionable() const;
    // Applying it creates a student: a new row, or a namesake decided as another person.
    bool createsStudent() const;
};

// The counts of an applied import.
struct ListImportResult
{
    // Students created, each with the year's enrolment.
    int created = 0;
    // Stored students without an enrolment in the year who were given one.
    int reenrolled = 0;
    // Stored students enrolled in the year whose enrolment was set to the import's group.
    int moved = 0;
    // Stored codes replaced by the list's (namesakes confirmed as the same person).
    int codesReplaced = 0;

    bool operator==(const ListImportResult& other) const = default;
};

// What the matching answers: one line per row, in row order, and the number of
// students enrolled in the year in the import's group (and option) whom no line
// designates.
struct ListImportMatch
{
    QList<ListImportLine> lines;
    int missing = 0;
};
