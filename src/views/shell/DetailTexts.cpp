/*
 * Chooses the French texts of the detail column, the selection summary and the search field from
 * the sidebar section alone. Each function is a switch over the section and keeps no state, so the
 * same arguments give the same words. A section without a case of its own falls to the default: a
 * general message for the empty state, an empty string for the summary and search functions.
 */
#include "views/shell/DetailTexts.h"

#include "models/common/NumberTexts.h"

namespace DetailTexts {

// No section at all is read as the dashboard. The dashboard has no case here, so both end at the
// general text after the switch.
EmptyText empty(std::optional<SidebarItem> section)
{
    switch (section.value_or(SidebarItem::dashboard)) {
    case SidebarItem::students:
        return { QStringLiteral("person.fill"),
            QStringLiteral("Aucun étudiant sélectionné"),
            QStringLiteral("Sélectionnez un étudiant dans la liste pour afficher ses détails.") };
    case SidebarItem::teachers:
        return { QStringLiteral("person.text.rectangle.fill"),
            QStringLiteral("Aucun enseignant sélectionné"),
            QStringLiteral("Sélectionnez un enseignant dans la liste pour afficher ses détails.") };
    case SidebarItem::teachingUnits:
        return { QStringLiteral("books.vertical.fill"),
            QStringLiteral("Aucune UE sélectionnée"),
            QStringLiteral("Sélectionnez une unité d'enseignement dans la liste pour afficher ses détails.") };
    case SidebarItem::courses:
        return { QStringLiteral("book.closed.fill"),
            QStringLiteral("Aucun cours sélectionné"),
            QStringLiteral("Sélectionnez un cours dans la liste pour afficher ses détails.") };
    case SidebarItem::rooms:
        return { QStringLiteral("building.2.fill"),
            QStringLiteral("Aucun local sélectionné"),
            QStringLiteral("Sélectionnez un local ou un équipement dans la liste.") };
    case SidebarItem::attendance:
        return { QStringLiteral("checkmark.square.fill"),
            QStringLiteral("Aucune séance sélectionnée"),
            QStringLiteral("Sélectionnez une séance dans la liste pour gérer les présences.") };
    case SidebarItem::grades:
        return { QStringLiteral("chart.bar.fill"),
            QStringLiteral("Aucune évaluation sélectionnée"),
            QStringLiteral("Sélectionnez une évaluation dans la liste pour consulter les notes.") };
    // The wording here speaks of reports, and the title is itself the instruction, where the other
    // sections say that nothing is selected.
    case SidebarItem::reminders:
        return { QStringLiteral("chart.bar.doc.horizontal"),
            QStringLiteral("Sélectionnez un rapport"),
            QStringLiteral("Choisissez un rapport dans la liste pour afficher les résultats.") };
    // Leaves the switch for the general text below, so a section added to SidebarItem without a
    // case still gets a complete icon, title and subtitle.
    default:
        break;
    }
    return { QStringLiteral("arrow.left"),
        QStringLiteral("Aucune sélection"),
        QStringLiteral("Sélectionnez un élément dans la liste pour afficher ses détails.") };
}

QString summaryTitle(SidebarItem section, int count)
{
    // French keeps the singular for 0 as well as 1, so the plural starts at 2: a count of 1 gives
    // "1 étudiant sélectionné", a count of 3 "3 étudiants sélectionnés".
    const bool one = count < 2;
    QString words;
    switch (section) {
    case SidebarItem::students:
        words = one ? QStringLiteral("étudiant sélectionné") : QStringLiteral("étudiants sélectionnés");
        break;
    case SidebarItem::courses:
        // "cours" is spelled alike in both numbers; only the participle takes the plural s.
        words = one ? QStringLiteral("cours sélectionné") : QStringLiteral("cours sélectionnés");
        break;
    case SidebarItem::teachers:
        words = one ? QStringLiteral("enseignant sélectionné") : QStringLiteral("enseignants sélectionnés");
        break;
    default:
        // Returns before the number is written, so that a section without summaries gives a truly
        // empty string and not a bare count such as "3 ".
        return {};
    }
    return NumberTexts::integer(count) + QLatin1Char(' ') + words;
}

// These words are fixed identifiers, not texts to translate. The sections are the same three that
// summaryTitle accepts; a section added to one needs its case in the other, or a summary would
// have a title without a module.
QString summaryModule(SidebarItem section)
{
    switch (section) {
    case SidebarItem::students:
        return QStringLiteral("students");
    case SidebarItem::courses:
        return QStringLiteral("courses");
    case SidebarItem::teachers:
        return QStringLiteral("teachers");
    default:
        return {};
    }
}

// Fewer sections have a prompt than have an empty state of their own: attendance, grades and
// reminders reach the default and give an empty string, as does no section, read as the dashboard.
QString searchPrompt(std::optional<SidebarItem> section)
{
    switch (section.value_or(SidebarItem::dashboard)) {
    case SidebarItem::students:
        return QStringLiteral("Rechercher un étudiant…");
    case SidebarItem::teachers:
        return QStringLiteral("Rechercher un enseignant…");
    case SidebarItem::teachingUnits:
        return QStringLiteral("Rechercher une UE…");
    case SidebarItem::courses:
        return QStringLiteral("Rechercher un cours…");
    case SidebarItem::rooms:
        return QStringLiteral("Rechercher un local, un équipement…");
    default:
        return {};
    }
}

} // namespace DetailTexts
