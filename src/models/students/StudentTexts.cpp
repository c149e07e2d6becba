/*
 * Builds the French sentences of the students area from a gender, a count or a found match. The
 * texts that agree with a student's gender go through byGender, which picks one of three complete
 * forms, so no ending is assembled from pieces. The texts that follow a count choose singular or
 * plural themselves. Nothing is kept between calls.
 */
#include "models/students/StudentTexts.h"

#include <QStringList>

#include "models/common/NumberTexts.h"
#include "models/students/StudentEnrollment.h"

namespace StudentTexts {

// An absent gender equals neither value, so it falls through to `other` together with a gender
// that is neither male nor female.
QString byGender(const std::optional<Gender>& gender, const QString& male, const QString& female, const QString& other)
{
    if (gender == Gender::Male) {
        return male;
    }
    if (gender == Gender::Female) {
        return female;
    }
    return other;
}

QString formTitle(bool creating, const std::optional<Gender>& gender)
{
    if (creating) {
        return QStringLiteral("Nouvel étudiant");
    }
    return byGender(gender,
        QStringLiteral("Modifier l'étudiant"),
        QStringLiteral("Modifier l'étudiante"),
        QStringLiteral("Modifier l'étudiant·e"));
}

QString studentCount(int count)
{
    // Zero takes the singular, as French does: 0 and 1 give "étudiant", 2 gives "étudiants".
    return NumberTexts::integer(count) + (count < 2 ? QStringLiteral(" étudiant") : QStringLiteral(" étudiants"));
}

std::optional<QString> skippedNotice(const QString& yearLabel, int count)
{
    if (count < 1) {
        return std::nullopt;
    }
    // The singular is a sentence of its own because the noun, "ignoré", "inscrit" and "archivé"
    // change together.
    if (count == 1) {
        return QStringLiteral("1 étudiant ignoré : non inscrit en ") + yearLabel + QStringLiteral(", ou archivé.");
    }
    return NumberTexts::integer(count) + QStringLiteral(" étudiants ignorés : non inscrits en ") + yearLabel
        + QStringLiteral(", ou archivés.");
}

std::optional<QString> groupsClearedReport(int count)
{
    // Zero and negative counts give no report, so a caller can pass its count unchecked and test
    // the result.
    if (count <= 0) {
        return std::nullopt;
    }
    if (count == 1) {
        return QStringLiteral(
            "1 groupe effacé : il ne correspond plus à la nouvelle option. À redéfinir dans « Groupe ».");
    }
    return NumberTexts::integer(count)
        + QStringLiteral(
            " groupes effacés : ils ne correspondent plus à la nouvelle option. À redéfinir dans « Groupe ».");
}

// Zero counts are left out of the list. With 2 attendances and 1 grade the text is "Supprime aussi
// 2 présences enregistrées et 1 note. Cette action est irréversible."; with both at zero the last
// sentence stands alone.
QString deletionImpact(qint64 attendance, qint64 grades)
{
    QStringList items;
    if (attendance > 0) {
        items << QString::number(attendance) + QLatin1Char(' ')
                + (attendance == 1 ? QStringLiteral("présence enregistrée") : QStringLiteral("présences enregistrées"));
    }
    if (grades > 0) {
        items << QString::number(grades) + QLatin1Char(' ')
                + (grades == 1 ? QStringLiteral("note") : QStringLiteral("notes"));
    }
    const QString irreversible = QStringLiteral("Cette action est irréversible.");
    if (items.isEmpty()) {
        return irreversible;
    }
    QString list = items.last();
    // The last item is joined with " et " and those before it with commas. With two items the part
    // before is a single text, so no comma appears; a third kind of item would bring one in.
    if (items.size() > 1) {
        list = QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" et ")
            + items.last();
    }
    return QStringLiteral("Supprime aussi ") + list + QStringLiteral(". ") + irreversible;
}

// A given name wins and `count` is then ignored; without one the title states the number.
QString deleteTitle(const std::optional<QString>& singleName, int count)
{
    if (singleName) {
        return QStringLiteral("Supprimer « ") + *singleName + QStringLiteral(" » ?");
    }
    return QStringLiteral("Supprimer ") + NumberTexts::integer(count) + QLatin1Char(' ')
        + (count < 2 ? QStringLiteral("étudiant") : QStringLiteral("étudiants")) + QStringLiteral(" ?");
}

// With a single student, `anyNotArchived` plays no part. Without one, the archived text is given
// when that flag is false, and the year's text as soon as one chosen student is not archived.
QString noTargetText(const std::optional<Student>& single, bool anyNotArchived, const QString& yearLabel)
{
    if (single) {
        // Tested before the enrolment text, so an archived student is told to be reactivated
        // whether or not the year matters too.
        if (single->isArchived) {
            return byGender(single->gender,
                       QStringLiteral("Étudiant archivé"),
                       QStringLiteral("Étudiante archivée"),
                       QStringLiteral("Étudiant·e archivé·e"))
                + QStringLiteral(" \u2014 à réactiver d'abord");
        }
        return byGender(single->gender,
                   QStringLiteral("Non inscrit"),
                   QStringLiteral("Non inscrite"),
                   QStringLiteral("Non inscrit·e"))
            + QStringLiteral(" en ") + yearLabel;
    }
    if (anyNotArchived) {
        return QStringLiteral("Aucun étudiant de la sélection inscrit en ") + yearLabel;
    }
    return QStringLiteral("Étudiants archivés \u2014 à réactiver d'abord");
}

QString pathHelp(const std::optional<Gender>& gender)
{
    return QStringLiteral("Parcours annuel (PAE) \u2014 ")
        + byGender(gender,
            QStringLiteral("cet étudiant"),
            QStringLiteral("cette étudiante"),
            QStringLiteral("cet·te étudiant·e"))
        + QStringLiteral(" suit un programme individuel");
}

QString repeatHelp(StudyLevel level)
{
    return QStringLiteral("Redouble le BAC ") + QString::number(StudyLevels::digit(level));
}

QString bannerTitle(bool creating, const std::optional<Gender>& gender)
{
    if (creating) {
        // On creation the whole record seems to exist already; on a change the text speaks of the
        // code alone.
        return byGender(gender,
            QStringLiteral("Cet étudiant semble déjà exister"),
            QStringLiteral("Cette étudiante semble déjà exister"),
            QStringLiteral("Cet·te étudiant·e semble déjà exister"));
    }
    return byGender(gender,
        QStringLiteral("Ce code est déjà celui d'un autre étudiant"),
        QStringLiteral("Ce code est déjà celui d'une autre étudiante"),
        QStringLiteral("Ce code est déjà celui d'un·e autre étudiant·e"));
}

QString bannerIdentity(const ExistingStudentMatch& match)
{
    QString line = Student::formatDisplayName(match.student.effectiveFirstName(), match.student.lastName)
        + QStringLiteral(" · ") + match.student.internalCode;
    // The year decides the ending: without it the group is not looked at and the line ends in
    // "aucune inscription". With a year but no group, "sans promotion" takes the group's place.
    if (match.lastYearLabel) {
        line += QStringLiteral(" · ")
            + (match.lastGroup ? match.lastGroup->shortName() : QStringLiteral("sans promotion"))
            + QStringLiteral(" \u2014 ") + *match.lastYearLabel;
    } else {
        line += QStringLiteral(" · aucune inscription");
    }
    return line;
}

// Joins up to three parts with spaces: the reason, the enrolment in the viewed year, the archived
// state. A male student matched by code and enrolled in 2024-2025 gives "Même code de l'école.
// Déjà inscrit en 2024-2025."
QString bannerDetail(const ExistingStudentMatch& match, const QString& viewedYearLabel)
{
    QStringList parts;
    parts << (match.reason == ExistingStudentMatch::Reason::Code ? QStringLiteral("Même code de l'école.")
                                                                 : QStringLiteral("Même nom, autre code."));
    const auto gender = match.student.gender;
    if (match.enrolledInViewedYear) {
        QString enrolled = byGender(gender,
                               QStringLiteral("Déjà inscrit en "),
                               QStringLiteral("Déjà inscrite en "),
                               QStringLiteral("Déjà inscrit·e en "))
            + viewedYearLabel + QLatin1Char('.');
        // Looked at only for a student enrolled in the viewed year, so the hint about the hidden
        // option follows the enrolment sentence within the same part.
        if (match.hiddenByActiveOptions) {
            enrolled += QStringLiteral(" Son option est masquée (Préférences › Options actives).");
        }
        parts << enrolled;
    }
    if (match.student.isArchived) {
        parts << byGender(
            gender, QStringLiteral("Archivé."), QStringLiteral("Archivée."), QStringLiteral("Archivé·e."));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace StudentTexts
