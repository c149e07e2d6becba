#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>

#include "models/classlists/ListImportLine.h"
#include "models/classlists/SecretariatList.h"
#include "models/programme/Branch.h"
#include "models/programme/BranchInfo.h"
#include "models/programme/ClassGroup.h"
#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"

// The relation of a parsed class list to the stored students, without a database:
// the store reads a snapshot in one read and hands it here.
namespace ClassListMatching {

// A student's enrolment whose year label sorts last.
struct LatestEnrolment
{
    QString yearLabel;
    std::optional<QString> group;
    QString outcome;
};

struct Snapshot
{
    // Every stored student, archived ones included, in the order read.
    QList<Student> students;
    // Student id to the group text of its enrolment in the target year.
    QHash<QString, std::optional<QString>> groupsThisYear;
    // Student id to its enrolment with the last year label.
    QHash<QString, LatestEnrolment> latest;
};

// What the import is for.
struct Target
{
    std::optional<ClassGroup> classGroup;
    std::optional<Branch> branch;
    // The options shown on this computer (empty: all).
    OptionFilter shown;
    // The display name of a student from its effective first name and last name.
    std::function<QString(const QString& firstName, const QString& lastName)> displayName;
};

// One line per row in row order, and the students of the import's group this year
// whom no line designates. A stored code equal to the row's wins; the folded code
// (SecretariatList::foldedCode) matches only when none does, and a folded match that
// designates an archived student or several students is a namesake to decide.
ListImportMatch match(const QList<SecretariatList::Row>& rows, const Snapshot& snapshot, const Target& target);

// "BAC 1A — 2023-2024", "sans promotion — 2023-2024".
QString lastEnrolmentText(const LatestEnrolment& enrolment);

// The option whose label begins the heading name (name keys compared), the longest
// label winning, the earliest of `offered` on a tie; none without a heading name.
std::optional<Branch> branchMatchingHeading(
    const std::optional<QString>& headingName, const QList<BranchInfo>& offered);

// The notes of the matching.
QString codeNote(const QString& storedCode); // "Code dans Quillbrook : " + code
QString nameNote(const QString& displayName); // "Nom dans Quillbrook : " + name
QString enrolledThisYearNote(); // "Déjà inscrit·e cette année"
QString archivedNote(const std::optional<Gender>& gender); // "Archivée", "Archivé", "Archivé·e"
QString codeToCheckNote(); // "Code à vérifier : il n'a pas la forme des autres codes de la liste"
// "Code à vérifier : lu « GR26O2 », lu comme les autres codes de la liste"
QString codeReadToShapeNote(const QString& asRead);
QString hiddenOptionNote(); // "Option masquée (Options actives) : n'apparaîtra pas dans la liste"

} // namespace ClassListMatching
