#pragma once

#include <optional>

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/classlists/ListImportLine.h"
#include "models/programme/AcademicYear.h"
#include "models/programme/ClassGroup.h"

// The rules of the class-list review: what the import would do with the reviewed
// lines, whether it may run, which year and group the list proposes, and how a new
// matching keeps the user's choices.
namespace ListImportReview {

// What the actionable lines would do, counted as the applied import counts
// (ListImportResult), and how many lines are already enrolled (included or not). A
// namesake confirmed as the same person is re-enrolled without an enrolment in the
// year, moved with one in another group, and already enrolled in the import's group;
// it takes the list's code when its stored one differs.
struct Counts
{
    int created = 0;
    int reenrolled = 0;
    int moved = 0;
    int codesReplaced = 0;
    int alreadyEnrolled = 0;

    bool operator==(const Counts& other) const = default;
};

Counts counts(const QList<ListImportLine>& lines);
// The included namesake lines still undecided.
int undecided(const QList<ListImportLine>& lines);
// A year and a group chosen, nothing undecided, something to do, no import running.
bool canImport(const QList<ListImportLine>& lines, bool hasYear, bool hasGroup, bool importing);

// "2 nouveaux étudiants · 1 réinscription · 1 code mis à jour · 3 déjà inscrit·es";
// "Rien à importer".
QString summary(const QList<ListImportLine>& lines);
// "1 ligne « Même nom, autre code » à décider"; empty below 1.
QString undecidedText(int count);
// "2 étudiants inscrits dans Quillbrook ne figurent pas (encore) sur cette liste."; empty below 1.
QString missingText(int count);
// The lines of a recognised list that were no student row, each quoted on a line of
// its own under "1 ligne laissée de côté (sans code d'étudiant de cette liste) :";
// empty when there is none.
QString leftOutText(const QStringList& leftOut);
// The printed row numbers the reading skipped: "Ligne 5 absente de la lecture :
// vérifiez la liste", "Lignes 5 et 9 absentes de la lecture : vérifiez la liste"; none
// when no number is missing.
std::optional<QString> missingRowsText(const QList<int>& numbers);
// One line per non-zero count of an applied import ("3 étudiants créés").
QStringList resultLines(const ListImportResult& result);

// "Liste « BAC1A - Graphisme »", else "Liste du secrétariat".
QString headline(const std::optional<QString>& heading);
// The warning over the settings: the year first, then the group; none once both are
// chosen. The list's year is said to be missing only when no year has its label.
std::optional<QString> warning(
    bool hasYear, const std::optional<QString>& yearLabel, const QList<AcademicYear>& years, bool hasGroup);

// The first year whose label is exactly the list's; none without a label.
std::optional<QString> yearFor(const std::optional<QString>& yearLabel, const QList<AcademicYear>& years);
// The group named by the heading among the offered ones: with a letter, the group of
// that level and letter; without, the level's only group. Nothing else is guessed.
std::optional<ClassGroup> suggestedGroup(
    std::optional<int> levelDigit, std::optional<QChar> letter, const QList<ClassGroup>& offered);
// The group after another year was chosen: the suggestion, else the current group
// when the year offers it, else none.
std::optional<ClassGroup> groupAfterYearChange(const std::optional<ClassGroup>& current,
    const std::optional<ClassGroup>& suggestion,
    const QList<ClassGroup>& offered);
// The group after another option was chosen: kept while it is offered, else the
// suggestion; an unset group stays unset.
std::optional<ClassGroup> groupAfterBranchChange(const std::optional<ClassGroup>& current,
    const std::optional<ClassGroup>& suggestion,
    const QList<ClassGroup>& offered);

// The lines of a new matching with the user's choices carried over from `current`
// (same id): inclusion and decision while the status is unchanged, and the typed
// names of a line that still creates a student.
QList<ListImportLine> merged(const QList<ListImportLine>& current, QList<ListImportLine> fresh);

} // namespace ListImportReview
