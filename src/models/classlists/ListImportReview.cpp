/*
 * Turns the reviewed lines and the chosen year and group into counts, French texts and yes-or-no
 * answers, keeping no state between calls. The per-line tests of ListImportLine feed counts() and
 * undecided(), which in turn feed summary() and canImport(). The year and group functions propose
 * a choice from the heading and settle what remains of it when the settings change. After a new
 * matching, merged() puts the user's choices back on the fresh lines, so counts and texts must
 * then be asked for again.
 */
#include "models/classlists/ListImportReview.h"

#include <QHash>

#include "models/programme/AcademicYear.h"
#include "models/programme/StudyLevel.h"

namespace ListImportReview {

namespace {

using Kind = ListImportLine::Kind;
using Decision = ListImportLine::Decision;

QString counted(int count, const QString& one, const QString& many)
{
    // Only 1 takes the singular, so 0 would read as a plural; the callers here return early or
    // skip the part when the count is below 1.
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

bool offers(const QList<ClassGroup>& offered, const ClassGroup& group)
{
    for (const ClassGroup& g : offered) {
        if (g.rawValue() == group.rawValue()) {
            return true;
        }
    }
    return false;
}

} // namespace

Counts counts(const QList<ListImportLine>& lines)
{
    Counts c;
    for (const ListImportLine& line : lines) {
        // Counted before the actionable test, because a line with this status is never actionable
        // and would be skipped below.
        if (line.status.kind == Kind::AlreadyEnrolled) {
            ++c.alreadyEnrolled;
        }
        if (!line.isActionable()) {
            continue;
        }
        // This comes first so that a namesake decided as another person counts as created; the
        // namesakes left for the last branch are the same person.
        if (line.createsStudent()) {
            ++c.created;
        } else if (line.status.kind == Kind::Returning) {
            ++c.reenrolled;
        } else if (line.status.kind == Kind::OtherGroup) {
            ++c.moved;
        } else if (line.status.kind == Kind::SameName && line.decision == Decision::SamePerson) {
            // The code is counted besides the enrolment, so one line can add to two counts: a
            // confirmed namesake with a new code and no enrolment this year gives one
            // codesReplaced and one reenrolled.
            if (line.existing && line.code != line.existing->internalCode) {
                ++c.codesReplaced;
            }
            // The import's group is tested before the year's enrolment, since a student in that
            // group is enrolled this year too and would otherwise count as moved.
            if (line.inImportGroup) {
                ++c.alreadyEnrolled;
            } else if (line.enrolledThisYear) {
                ++c.moved;
            } else {
                ++c.reenrolled;
            }
        }
    }
    return c;
}

int undecided(const QList<ListImportLine>& lines)
{
    int count = 0;
    for (const ListImportLine& line : lines) {
        // An excluded namesake does not count, so leaving the row out is another way to unblock
        // canImport().
        if (line.included && line.status.kind == Kind::SameName && line.decision == Decision::Undecided) {
            ++count;
        }
    }
    return count;
}

bool canImport(const QList<ListImportLine>& lines, bool hasYear, bool hasGroup, bool importing)
{
    if (!hasYear || !hasGroup || importing || undecided(lines) > 0) {
        return false;
    }
    // One actionable line is enough; a list whose rows are all excluded, in error or already
    // enrolled cannot be imported.
    for (const ListImportLine& line : lines) {
        if (line.isActionable()) {
            return true;
        }
    }
    return false;
}

QString summary(const QList<ListImportLine>& lines)
{
    const Counts c = counts(lines);
    QStringList parts;
    if (c.created > 0) {
        parts << counted(c.created, QStringLiteral("nouvel étudiant"), QStringLiteral("nouveaux étudiants"));
    }
    if (c.reenrolled > 0) {
        parts << counted(c.reenrolled, QStringLiteral("réinscription"), QStringLiteral("réinscriptions"));
    }
    if (c.moved > 0) {
        parts << counted(
            c.moved, QStringLiteral("changement de promotion"), QStringLiteral("changements de promotion"));
    }
    if (c.codesReplaced > 0) {
        parts << counted(c.codesReplaced, QStringLiteral("code mis à jour"), QStringLiteral("codes mis à jour"));
    }
    if (c.alreadyEnrolled > 0) {
        parts << counted(c.alreadyEnrolled, QStringLiteral("déjà inscrit·e"), QStringLiteral("déjà inscrit·es"));
    }
    // The fallback appears only when all five counts are zero: a list of three students already
    // enrolled reads "3 déjà inscrit·es", though nothing would be applied.
    return parts.isEmpty() ? QStringLiteral("Rien à importer") : parts.join(QStringLiteral(" · "));
}

QString undecidedText(int count)
{
    if (count < 1) {
        return {};
    }
    return counted(count, QStringLiteral("ligne"), QStringLiteral("lignes"))
        + QStringLiteral(" « Même nom, autre code » à décider");
}

QString missingText(int count)
{
    if (count < 1) {
        return {};
    }
    return counted(count,
               QStringLiteral("étudiant inscrit dans Quillbrook ne figure"),
               QStringLiteral("étudiants inscrits dans Quillbrook ne figurent"))
        + QStringLiteral(" pas (encore) sur cette liste.");
}

QString leftOutText(const QStringList& leftOut)
{
    if (leftOut.isEmpty()) {
        return {};
    }
    QString text
        = counted(
              int(leftOut.size()), QStringLiteral("ligne laissée de côté"), QStringLiteral("lignes laissées de côté"))
        + QStringLiteral(" (sans code d'étudiant de cette liste) :");
    for (const QString& line : leftOut) {
        text += QStringLiteral("\n« ") + line + QStringLiteral(" »");
    }
    return text;
}

std::optional<QString> missingRowsText(const QList<int>& numbers)
{
    if (numbers.isEmpty()) {
        return std::nullopt;
    }
    if (numbers.size() == 1) {
        return QStringLiteral("Ligne %1 absente de la lecture : vérifiez la liste").arg(numbers.constFirst());
    }
    QStringList named;
    // At least two numbers remain here, so the part before "et" is never empty: 5, 7 and 9 give
    // "5, 7" and then "9".
    for (const int n : numbers.mid(0, numbers.size() - 1)) {
        named.append(QString::number(n));
    }
    return QStringLiteral("Lignes %1 et %2 absentes de la lecture : vérifiez la liste")
        .arg(named.join(QStringLiteral(", ")))
        .arg(numbers.constLast());
}

QStringList resultLines(const ListImportResult& result)
{
    QStringList lines;
    if (result.created > 0) {
        lines << counted(result.created, QStringLiteral("étudiant créé"), QStringLiteral("étudiants créés"));
    }
    if (result.reenrolled > 0) {
        lines << counted(
            result.reenrolled, QStringLiteral("étudiant réinscrit"), QStringLiteral("étudiants réinscrits"));
    }
    if (result.moved > 0) {
        lines << counted(
            result.moved, QStringLiteral("changement de promotion"), QStringLiteral("changements de promotion"));
    }
    if (result.codesReplaced > 0) {
        lines << counted(result.codesReplaced, QStringLiteral("code mis à jour"), QStringLiteral("codes mis à jour"));
    }
    return lines;
}

QString headline(const std::optional<QString>& heading)
{
    if (heading) {
        return QStringLiteral("Liste « ") + *heading + QStringLiteral(" »");
    }
    return QStringLiteral("Liste du secrétariat");
}

std::optional<QString> warning(
    bool hasYear, const std::optional<QString>& yearLabel, const QList<AcademicYear>& years, bool hasGroup)
{
    // A label that does match a year falls through to the general request below, since the year
    // exists and only has to be chosen.
    if (!hasYear && yearLabel && !yearFor(yearLabel, years)) {
        return QStringLiteral("L'année ") + *yearLabel
            + QStringLiteral(" n'existe pas encore dans Quillbrook : créez-la ou choisissez-en une.");
    }
    if (!hasYear) {
        return QStringLiteral("Choisissez l'année de cette liste.");
    }
    if (!hasGroup) {
        return QStringLiteral("Choisissez le groupe de cette liste.");
    }
    return std::nullopt;
}

std::optional<QString> yearFor(const std::optional<QString>& yearLabel, const QList<AcademicYear>& years)
{
    if (!yearLabel) {
        return std::nullopt;
    }
    // Both sides are compared in canonical form, so the stored label need not be written as the
    // list writes it; among equal labels the first year in the list's order wins.
    const QString wanted = AcademicYear::canonicalLabel(*yearLabel);
    for (const AcademicYear& year : years) {
        if (AcademicYear::canonicalLabel(year.label) == wanted) {
            return year.id;
        }
    }
    return std::nullopt;
}

std::optional<ClassGroup> suggestedGroup(
    std::optional<int> levelDigit, std::optional<QChar> letter, const QList<ClassGroup>& offered)
{
    // This range keeps the index below between 0 and 2: digit 1 reads the first level, digit 3 the
    // third.
    if (!levelDigit || *levelDigit < 1 || *levelDigit > 3) {
        return std::nullopt;
    }
    const StudyLevel level = StudyLevels::all().at(*levelDigit - 1);
    QList<ClassGroup> candidates;
    for (const ClassGroup& group : offered) {
        if (group.isWellFormed() && group.level() == level) {
            candidates.append(group);
        }
    }
    // A letter that matches no candidate gives none, even when the level has a single group: the
    // heading named another one, and falling back would enrol students in the wrong group.
    if (letter) {
        const QString raw = StudyLevels::rawText(level) + *letter;
        for (const ClassGroup& group : candidates) {
            if (group.rawValue() == raw) {
                return group;
            }
        }
        return std::nullopt;
    }
    // Without a letter, two groups of the same level are ambiguous and the choice stays with the
    // user.
    if (candidates.size() == 1) {
        return candidates.first();
    }
    return std::nullopt;
}

std::optional<ClassGroup> groupAfterYearChange(const std::optional<ClassGroup>& current,
    const std::optional<ClassGroup>& suggestion,
    const QList<ClassGroup>& offered)
{
    // The suggestion is returned without being looked up in the offered groups, so it must have
    // been computed from the same list, as suggestedGroup() does.
    if (suggestion) {
        return suggestion;
    }
    if (current && offers(offered, *current)) {
        return current;
    }
    return std::nullopt;
}

std::optional<ClassGroup> groupAfterBranchChange(const std::optional<ClassGroup>& current,
    const std::optional<ClassGroup>& suggestion,
    const QList<ClassGroup>& offered)
{
    // Unlike after a year change, a current group still offered wins over the suggestion.
    if (!current || offers(offered, *current)) {
        return current;
    }
    return suggestion;
}

QList<ListImportLine> merged(const QList<ListImportLine>& current, QList<ListImportLine> fresh)
{
    // The map points into `current`, which must stay unchanged while it is used; `fresh` is a copy
    // of its own and is edited in place. Should an id occur twice, the later line wins.
    QHash<int, const ListImportLine*> byId;
    for (const ListImportLine& line : current) {
        byId.insert(line.id, &line);
    }
    for (ListImportLine& line : fresh) {
        const ListImportLine* before = byId.value(line.id);
        if (!before) {
            continue;
        }
        // Equality covers the group and the message too: a student found in another group than
        // before gets the fresh inclusion and decision. The decision must be restored before the
        // createsStudent() test below, because a namesake creates a student only once it is
        // decided as another person.
        if (line.status == before->status) {
            line.included = before->included;
            line.decision = before->decision;
        }
        // Names typed for a student about to be created survive the new matching.
        if (line.createsStudent()) {
            line.lastName = before->lastName;
            line.firstName = before->firstName;
        }
    }
    return fresh;
}

} // namespace ListImportReview
