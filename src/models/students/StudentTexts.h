#pragma once

#include <optional>

#include <QString>

#include "models/programme/StudyLevel.h"
#include "models/students/ExistingStudentMatch.h"
#include "models/students/Student.h"

// The French texts of the students area that follow a student's gender or a count:
// masculine for male, feminine for female, the inclusive form otherwise.
namespace StudentTexts {

// Picks one of the three forms by gender.
QString byGender(const std::optional<Gender>& gender, const QString& male, const QString& female, const QString& other);

// "Nouvel étudiant", or "Modifier l'étudiant" / "l'étudiante" / "l'étudiant·e".
QString formTitle(bool creating, const std::optional<Gender>& gender);

// "1 étudiant" / "3 étudiants".
QString studentCount(int count);

// The notice of the students a bulk action left out; none below 1.
std::optional<QString> skippedNotice(const QString& yearLabel, int count);
// The report of a change of option that cleared `count` groups; none for 0.
std::optional<QString> groupsClearedReport(int count);
// The sentence of what a deletion also removes.
QString deletionImpact(qint64 attendance, qint64 grades);
// The title of the delete confirmation.
QString deleteTitle(const std::optional<QString>& singleName, int count);
// The line of the group submenu when no chosen student is enrolled in the year.
QString noTargetText(const std::optional<Student>& single, bool anyNotArchived, const QString& yearLabel);

// The help of the annual-path mark of a row.
QString pathHelp(const std::optional<Gender>& gender);
// "Redouble le BAC 2".
QString repeatHelp(StudyLevel level);

// The existing-student banner: title, identity line, detail sentence.
QString bannerTitle(bool creating, const std::optional<Gender>& gender);
QString bannerIdentity(const ExistingStudentMatch& match);
QString bannerDetail(const ExistingStudentMatch& match, const QString& viewedYearLabel);

} // namespace StudentTexts
