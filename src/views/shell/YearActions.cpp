/*
 * Computes the entries of the academic year menu and the French texts around choosing, deleting
 * and duplicating a year, from the values passed in alone. menu() decides which entries exist and
 * gives each its kind and, where it concerns a year, that year's id, so that a caller can act
 * without reading the text. An empty viewing id stands for "follow the active year", a convention
 * that menu(), help() and viewingIdFor() share.
 */
#include "views/shell/YearActions.h"

#include <algorithm>

#include "models/common/NumberTexts.h"
#include "views/widgets/TestId.h"

namespace YearActions {

namespace {

MenuEntry separator()
{
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::separator;
    return entry;
}

} // namespace

QList<MenuEntry> menu(const MenuInputs& inputs)
{
    QList<MenuEntry> entries;
    // The viewed year takes precedence over the active one. With neither, `current` is empty and
    // no entry is checked.
    const std::optional<QString> current = inputs.viewingYearId
        ? inputs.viewingYearId
        : (inputs.activeYear ? std::optional<QString>(inputs.activeYear->id) : std::nullopt);
    for (const AcademicYear& year : inputs.years) {
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::year;
        entry.text = year.label + (year.isActive ? QStringLiteral(" (active)") : QString());
        entry.yearId = year.id;
        entry.checked = current && *current == year.id;
        entry.symbol = entry.checked ? QStringLiteral("checkmark") : QString();
        entry.testId = TestId::id({ QStringLiteral("nav.toolbar.year-item"), year.id });
        entries.append(entry);
    }
    // Without years there is nothing to separate, and the menu can start with the creation entry.
    if (!inputs.years.isEmpty()) {
        entries.append(separator());
    }
    if (inputs.canCreateYear) {
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::create;
        entry.text = QStringLiteral("Nouvelle année académique…");
        entry.symbol = QStringLiteral("plus");
        entry.testId = QStringLiteral("nav.toolbar.year-create");
        entries.append(entry);
    }
    // A promotion goes from the year on screen to another one, so it takes at least two years.
    if (inputs.yearOnScreen && inputs.years.size() >= 2 && inputs.canPromote) {
        entries.append(separator());
        QList<AcademicYear> targets;
        for (const AcademicYear& year : inputs.years) {
            if (year.id != inputs.yearOnScreen->id) {
                targets.append(year);
            }
        }
        // The swapped operands sort the labels in descending order, and equal labels keep the
        // order of the input. "2025-2026" thus comes before "2023-2024". `targets` is a copy, so
        // the list of years itself is not reordered.
        std::stable_sort(targets.begin(), targets.end(), [](const AcademicYear& a, const AcademicYear& b) {
            return b.label < a.label;
        });
        for (const AcademicYear& year : targets) {
            MenuEntry entry;
            entry.kind = MenuEntry::Kind::promote;
            // Earlier is judged by comparing the labels as text, not by dates, which fits labels
            // that begin with a four-digit year. With "2024-2025" on screen, "2023-2024" gets the
            // warning and "2025-2026" does not.
            const bool earlier = year.label < inputs.yearOnScreen->label;
            entry.text = year.label + (earlier ? QStringLiteral(" — année antérieure") : QString());
            entry.symbol = earlier ? QStringLiteral("exclamationmark.triangle") : QString();
            entry.yearId = year.id;
            entry.testId = TestId::id({ QStringLiteral("nav.toolbar.year-promote-target"), year.id });
            entries.append(entry);
        }
    }
    if (inputs.yearOnScreen && inputs.canDeleteYearOnScreen) {
        entries.append(separator());
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::remove;
        entry.text = QStringLiteral("Supprimer « ") + inputs.yearOnScreen->label + QStringLiteral(" »…");
        entry.symbol = QStringLiteral("trash");
        entry.testId = QStringLiteral("nav.toolbar.year-delete");
        // The id of the year on screen, which can differ from both the checked entry and the
        // active year.
        entry.yearId = inputs.yearOnScreen->id;
        entry.destructive = true;
        entries.append(entry);
    }
    return entries;
}

QString label(const std::optional<AcademicYear>& yearOnScreen)
{
    return yearOnScreen ? yearOnScreen->label : QStringLiteral("Aucune année");
}

QString help(const std::optional<QString>& viewingYearId, const std::optional<AcademicYear>& activeYear)
{
    // A viewing id is taken to mean a year other than the active one, without comparing the two:
    // viewingIdFor() gives none for the active year. The dash stands in when no year is active.
    if (viewingYearId) {
        return QStringLiteral("Année consultée : pas l'année active (")
            + (activeYear ? activeYear->label : QStringLiteral("—")) + QStringLiteral(") — cliquez pour changer");
    }
    return QStringLiteral("Année académique — cliquez pour changer ou créer");
}

std::optional<QString> viewingIdFor(const QString& chosen, const std::optional<AcademicYear>& activeYear)
{
    // Choosing the active year clears the viewing id instead of storing it. The menu's checkmark
    // then follows the active year if another one takes over later, whereas a stored id would stay
    // on the old one.
    if (activeYear && activeYear->id == chosen) {
        return std::nullopt;
    }
    return chosen;
}

QString deletionMessage(const std::optional<YearService::YearDeletionImpact>& impact,
    const std::optional<AcademicYear>& year,
    const std::optional<AcademicYear>& successor)
{
    QString message;
    // A missing impact means that the contents are unknown, which must not read like an empty
    // year: the text asks for a check before deleting.
    if (!impact) {
        message = QStringLiteral("Impossible de déterminer ce que contient cette année. Vérifiez avant de supprimer.");
    } else if (impact->isEmpty()) {
        message = QStringLiteral("Cette année ne contient aucune donnée.");
    } else {
        QStringList lines;
        // Adds one bullet for each kind of data present: a count of 0 adds nothing, 1 takes the
        // singular, 2 or more the plural. The order of the calls below is the order of the
        // bullets.
        const auto line = [&](int count, const QString& singular, const QString& plural) {
            if (count > 0) {
                lines << QStringLiteral("• ") + NumberTexts::integer(count) + QLatin1Char(' ')
                        + (count == 1 ? singular : plural);
            }
        };
        line(impact->enrollments, QStringLiteral("inscription"), QStringLiteral("inscriptions"));
        line(impact->jurySessions, QStringLiteral("session de jury"), QStringLiteral("sessions de jury"));
        line(impact->juryGrades, QStringLiteral("cotation de jury"), QStringLiteral("cotations de jury"));
        line(impact->teamLinks,
            QStringLiteral("membre d'une équipe de cours"),
            QStringLiteral("membres d'équipes de cours"));
        line(impact->pathCourses, QStringLiteral("cours de PAE"), QStringLiteral("cours de PAE"));
        line(impact->periods, QStringLiteral("période"), QStringLiteral("périodes"));
        line(impact->scheduleSlots, QStringLiteral("créneau d'horaire"), QStringLiteral("créneaux d'horaire"));
        line(impact->scheduleExceptions, QStringLiteral("exception d'horaire"), QStringLiteral("exceptions d'horaire"));
        line(impact->teachingUnits, QStringLiteral("unité d'enseignement"), QStringLiteral("unités d'enseignement"));
        line(impact->unitPrerequisites, QStringLiteral("prérequis d'une unité"), QStringLiteral("prérequis d'unités"));
        line(impact->groupCounts,
            QStringLiteral("nombre de groupes d'un niveau"),
            QStringLiteral("nombres de groupes de niveaux"));
        line(impact->optionSettings, QStringLiteral("réglage d'option"), QStringLiteral("réglages d'options"));
        message = QStringLiteral("Ceci supprimera définitivement :\n") + lines.join(QLatin1Char('\n'))
            + QStringLiteral("\n\nLes cours ne sont pas concernés (ils sont intemporels jusqu'à nouvel ordre, et "
                             "indépendants des années académiques).");
    }
    // Added after any of the three texts above, even for an empty year, since deleting the active
    // year also changes which one is active. The successor is named only here; for an inactive
    // year it is ignored.
    if (year && year->isActive) {
        message += QStringLiteral("\n\nCette année est active.");
        if (successor) {
            message += QStringLiteral(" « ") + successor->label + QStringLiteral(" » deviendra l'année active.");
        }
    }
    return message;
}

QString deletionTitle(const std::optional<AcademicYear>& year)
{
    // Without a year the quotation marks stay, with nothing between them.
    return QStringLiteral("Supprimer « ") + (year ? year->label : QString()) + QStringLiteral(" » ?");
}

QString duplicateMessage(const AcademicYear& year)
{
    return QStringLiteral("L'année « ") + year.label + QStringLiteral(" » existe déjà. Voulez-vous la sélectionner ?");
}

QString duplicateSelectText(const AcademicYear& year)
{
    return QStringLiteral("Sélectionner « ") + year.label + QStringLiteral(" »");
}

} // namespace YearActions
