/*
 * Checks the French wording and the small decisions behind the main window: sidebar geometry, year
 * menu, sync button, dashboard figures, detail pane, export alerts and day change. Nearly all the
 * calls are plain functions fed with literal values, so no widget is built and no order between
 * tests matters. The exception is the export choice, an object whose change signal is counted.
 * Expected texts are compared whole wherever they are stable, so a changed space, accent or plural
 * in the wording fails here.
 */
#include <gtest/gtest.h>

#include "views/shell/DashboardTexts.h"
#include "views/shell/DetailTexts.h"
#include "views/shell/SidebarRules.h"
#include "views/shell/SyncButtonPresentation.h"
#include "views/shell/YearActions.h"

namespace {

// The expected values follow two ramps that meet at 124: centring falls as (124 - width) / 36 and
// label opacity rises as (width - 124) / 14. At 106 centring is 18 / 36 = 0.5, and at 131 opacity
// is 7 / 14 = 0.5.
TEST(SidebarRulesTest, WidthDecidesOpacityCentringAndCompactness)
{
    struct Case
    {
        double width;
        double opacity;
        double centring;
        bool compact;
    };
    // Width 0 stands apart from the ramps: it gives full labels and no compactness, where the
    // formula alone would hide the text. The pair 124 and 125 fixes the edge, 124 being the last
    // compact width.
    const Case cases[] = {
        { 0, 1, 0, false },
        { 88, 0, 1, true },
        { 106, 0, 0.5, true },
        { 124, 0, 0, true },
        { 125, 1.0 / 14, 0, false },
        { 131, 0.5, 0, false },
        { 138, 1, 0, false },
    };
    // The width is streamed into each failure because the rows share the same lines, which would
    // otherwise not tell which row failed.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SidebarRules::labelOpacity(c.width), c.opacity) << c.width;
        EXPECT_DOUBLE_EQ(SidebarRules::centring(c.width), c.centring) << c.width;
        EXPECT_EQ(SidebarRules::compact(c.width), c.compact) << c.width;
    }
}

TEST(SidebarRulesTest, HintsTooltipsAndShortcuts)
{
    // Plurals are written "(s)" in the alerts hint, whereas the attendance hint agrees separately
    // with the number of lists and the number of days.
    EXPECT_EQ(SidebarRules::alertsHint(3), QStringLiteral("3 alerte(s) active(s)"));
    EXPECT_EQ(SidebarRules::attendanceHint(1, 1), QStringLiteral("1 liste à confirmer depuis 1 jour ou plus"));
    EXPECT_EQ(SidebarRules::attendanceHint(2, 2), QStringLiteral("2 listes à confirmer depuis 2 jours ou plus"));
    // Without a number of days the hint falls back to 7, so the sentence keeps its full form.
    EXPECT_EQ(
        SidebarRules::attendanceHint(3, std::nullopt), QStringLiteral("3 listes à confirmer depuis 7 jours ou plus"));
    // The days are held between 1 and 60: 0 is raised to 1 and 90 is lowered to 60.
    EXPECT_EQ(SidebarRules::deadlineDays(0), 1);
    EXPECT_EQ(SidebarRules::deadlineDays(90), 60);

    // At compact widths the tooltip replaces the hidden label, so it carries the title, plus the
    // shortcut for a section that has one. Rooms has none and shows its bare title.
    EXPECT_EQ(SidebarRules::rowToolTip(SidebarItem::dashboard, 88, 0, {}), QStringLiteral("Tableau de bord (Ctrl+1)"));
    EXPECT_EQ(SidebarRules::rowToolTip(SidebarItem::rooms, 124, 0, {}), QStringLiteral("Locaux"));
    // Outside compact widths the label is readable, so the alerts row returns the hint passed in
    // when its number is 2, and an empty string when it is 0.
    EXPECT_EQ(SidebarRules::rowToolTip(SidebarItem::alerts, 0, 2, QStringLiteral("h")), QStringLiteral("h"));
    EXPECT_EQ(SidebarRules::rowToolTip(SidebarItem::alerts, 200, 0, QStringLiteral("h")), QString());

    // The shortcut appears from the threshold upwards, 200 included and 199 excluded. Width 0
    // passes for mySchedule despite lying below the threshold, while rooms shows nothing there
    // because it has no shortcut.
    EXPECT_TRUE(SidebarRules::showsShortcut(SidebarItem::mySchedule, 0, 200));
    EXPECT_FALSE(SidebarRules::showsShortcut(SidebarItem::grades, 199, 200));
    EXPECT_TRUE(SidebarRules::showsShortcut(SidebarItem::grades, 200, 200));
    EXPECT_FALSE(SidebarRules::showsShortcut(SidebarItem::rooms, 0, 200));
    EXPECT_EQ(SidebarItems::shortcutText(SidebarItem::mySchedule), QStringLiteral("Ctrl+0"));
}

// Builds a year from literals. The text goes through fromLatin1, so ids and labels given here must
// stay within Latin-1; an accent typed in a UTF-8 source would come out as two characters.
AcademicYear year(const char* id, const char* label, bool active = false)
{
    return { QString::fromLatin1(id), QString::fromLatin1(label), active };
}

// The message is put together from paragraphs in a fixed order: the impact, the note on courses,
// then the warning about the active year. The cases add or drop one paragraph at a time.
TEST(YearActionsTest, DeletionMessageWordsTheImpactAndAnUnknownOne)
{
    const AcademicYear past = year("p", "2023-2024");
    const AcademicYear active = year("a", "2024-2025", true);
    const QString courses = QStringLiteral(
        "\n\nLes cours ne sont pas concernés (ils sont intemporels jusqu'à nouvel ordre, et indépendants des années "
        "académiques).");
    // An unknown impact must not read like an empty year: no value asks the user to check first,
    // while an impact of zeros states that the year holds no data.
    EXPECT_EQ(YearActions::deletionMessage(std::nullopt, active),
        QStringLiteral("Impossible de déterminer ce que contient cette année. Vérifiez avant de supprimer.\n\nCette "
                       "année est active."));
    EXPECT_EQ(YearActions::deletionMessage(YearService::YearDeletionImpact {}, active),
        QStringLiteral("Cette année ne contient aucune donnée.\n\nCette année est active."));
    // The third argument is the year that would become active next; naming it extends the warning
    // in the same paragraph.
    EXPECT_EQ(YearActions::deletionMessage(YearService::YearDeletionImpact {}, active, past),
        QStringLiteral("Cette année ne contient aucune donnée.\n\nCette année est active. « 2023-2024 » deviendra "
                       "l'année active."));
    EXPECT_EQ(YearActions::deletionMessage(YearService::YearDeletionImpact {}, past),
        QStringLiteral("Cette année ne contient aucune donnée."));
    // A count of zero drops its bullet: { 1, 2, 0 } lists enrolments and jury sessions, { 1, 0, 2
    // } enrolments and jury marks. The note on courses follows a list of losses and is absent when
    // nothing would be deleted.
    EXPECT_EQ(YearActions::deletionMessage(YearService::YearDeletionImpact { 1, 2, 0 }, past),
        QStringLiteral("Ceci supprimera définitivement :\n• 1 inscription\n• 2 sessions de jury") + courses);
    EXPECT_EQ(YearActions::deletionMessage(YearService::YearDeletionImpact { 1, 0, 2 }, active),
        QStringLiteral("Ceci supprimera définitivement :\n• 1 inscription\n• 2 cotations de jury") + courses
            + QStringLiteral("\n\nCette année est active."));
    EXPECT_EQ(YearActions::deletionTitle(past), QStringLiteral("Supprimer « 2023-2024 » ?"));
}

TEST(YearActionsTest, MenuEntriesFollowTheYearsAndTheRights)
{
    using Kind = YearActions::MenuEntry::Kind;
    // With no years and the right to create one, the menu is that single entry, with no separator
    // left hanging beside it.
    YearActions::MenuInputs none;
    none.canCreateYear = true;
    const auto empty = YearActions::menu(none);
    // The size is asserted, not just expected, because first() on an empty list is invalid and the
    // test must stop before it.
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.first().kind, Kind::create);
    EXPECT_EQ(YearActions::label(std::nullopt), QStringLiteral("Aucune année"));

    YearActions::MenuInputs inputs;
    inputs.years = { year("n", "2025-2026"), year("a", "2024-2025", true), year("p", "2023-2024") };
    // The active year is also the year on screen here, so entry 1 carries both the "(active)"
    // suffix and the check mark.
    inputs.activeYear = inputs.years.at(1);
    inputs.yearOnScreen = inputs.years.at(1);
    inputs.canCreateYear = true;
    inputs.canPromote = true;
    inputs.canDeleteYearOnScreen = true;
    const auto entries = YearActions::menu(inputs);
    QStringList texts;
    for (const auto& entry : entries) {
        texts << (entry.kind == Kind::separator ? QStringLiteral("—") : entry.text);
    }
    // The three groups after the years are creation, promotion and deletion. Promotion leaves out
    // the active year and marks the one before it as earlier. The extra parentheses keep the
    // commas of the list from being read as macro arguments.
    EXPECT_EQ(texts,
        (QStringList { "2025-2026",
            "2024-2025 (active)",
            "2023-2024",
            "—",
            "Nouvelle année académique…",
            "—",
            "2025-2026",
            "2023-2024 — année antérieure",
            "—",
            "Supprimer « 2024-2025 »…" }));
    EXPECT_TRUE(entries.at(1).checked);
    EXPECT_EQ(entries.at(1).testId, QStringLiteral("nav.toolbar.year-item.a"));
    // Entry 7 is the promotion of 2023-2024, counted with the separators: three years, a
    // separator, creation, a separator, 2025-2026, then this one. Going back to an earlier year
    // carries the warning symbol.
    EXPECT_EQ(entries.at(7).symbol, QStringLiteral("exclamationmark.triangle"));

    // Viewing the active year is expressed by no id at all, so the active year needs no override;
    // another year gives its own id.
    EXPECT_FALSE(YearActions::viewingIdFor(QStringLiteral("a"), inputs.activeYear));
    EXPECT_EQ(YearActions::viewingIdFor(QStringLiteral("p"), inputs.activeYear), QStringLiteral("p"));
    EXPECT_EQ(YearActions::help(QStringLiteral("p"), inputs.activeYear),
        QStringLiteral("Année consultée : pas l'année active (2024-2025) — cliquez pour changer"));
}

TEST(SyncButtonTest, ModeHoldAndStateDecideTheButton)
{
    using namespace SyncButtonPresentation;
    // Default inputs mean offline: the first field is false, and this decides the button before
    // hold or state are looked at.
    Inputs offline;
    EXPECT_FALSE(enabled(offline));
    EXPECT_EQ(look(offline), Look::offline);
    EXPECT_EQ(
        help(offline), QStringLiteral("Hors ligne — rien ne quitte cet ordinateur (Préférences › Synchronisation)"));

    Inputs tooOld { true, Hold::appTooOld, State::idle, {}, {}, {} };
    EXPECT_FALSE(enabled(tooOld));
    EXPECT_EQ(look(tooOld), Look::symbolDefault);
    EXPECT_TRUE(help(tooOld).startsWith(QStringLiteral("Cette version de Quillbrook est trop ancienne")));

    // The two holds differ: an application that is too old disables the button, a server that is
    // behind leaves it usable.
    Inputs behind { true, Hold::serverBehind, State::idle, {}, {}, {} };
    EXPECT_TRUE(enabled(behind));
    Inputs pulling { true, Hold::none, State::pulling, {}, {}, {} };
    EXPECT_FALSE(enabled(pulling));
    EXPECT_EQ(help(pulling), QStringLiteral("Réception en cours…"));

    // The seconds are there to show that they are dropped: 21:26:07 is written 21:26.
    const QDateTime december(QDate(2026, 12, 17), QTime(21, 26, 7));
    Inputs synced { true, Hold::none, State::success, december, {}, {} };
    EXPECT_EQ(help(synced), QStringLiteral("Dernière synchronisation : 17 déc. 2026 21:26"));
    // The date is the present moment, so its line changes from run to run and is not compared.
    // What is fixed is the shape: one line for the date and one for each of the two warnings,
    // three in all.
    Inputs warned { true, Hold::none, State::success, QDateTime::currentDateTime(), {}, { "a", "b" } };
    EXPECT_EQ(look(warned), Look::symbolOrange);
    EXPECT_EQ(help(warned).split(QLatin1Char('\n')).size(), 3);
    // U+FE0E asks for the text form of the warning sign, which otherwise may be drawn as a colour
    // emoji.
    EXPECT_TRUE(help(warned).split(QLatin1Char('\n')).at(1).startsWith(QString(QChar(0x26A0)) + QChar(0xFE0E)));
    Inputs failed { true, Hold::none, State::failure, {}, QStringLiteral("réseau"), {} };
    EXPECT_EQ(look(failed), Look::symbolRed);
    EXPECT_EQ(help(failed), QStringLiteral("Erreur : réseau"));
}

TEST(DashboardTextsTest, CountsRatesAndTitles)
{
    // French keeps the singular for 0, so the plural starts at 2, and "en retard" does not vary.
    EXPECT_EQ(DashboardTexts::countLabel(0, AttendanceStatus::Present), QStringLiteral("0 présent"));
    EXPECT_EQ(DashboardTexts::countLabel(2, AttendanceStatus::Absent), QStringLiteral("2 absents"));
    EXPECT_EQ(DashboardTexts::countLabel(1, AttendanceStatus::Excused), QStringLiteral("1 excusé"));
    EXPECT_EQ(DashboardTexts::countLabel(2, AttendanceStatus::Late), QStringLiteral("2 en retard"));

    // The slices are given out of display order on purpose: the segments must come out as present,
    // late, absent, whatever the order of the input.
    const QList<AttendanceSlice> slices
        = { { AttendanceStatus::Absent, 2 }, { AttendanceStatus::Present, 10 }, { AttendanceStatus::Late, 1 } };
    const auto segments = DashboardTexts::attendanceSegments(slices);
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments.at(0).label, QStringLiteral("10 présents"));
    EXPECT_EQ(segments.at(1).colour, Colours::Named::Orange);
    EXPECT_EQ(segments.at(2).count, 2);
    EXPECT_EQ(DashboardTexts::attendanceTitle(slices), QStringLiteral("Taux de présence"));
    EXPECT_EQ(DashboardTexts::attendanceTitle({ { AttendanceStatus::Excused, 1 } }),
        QStringLiteral("Taux de présence (1 excusé)"));
    EXPECT_EQ(DashboardTexts::attendanceTitle({ { AttendanceStatus::Excused, 3 } }),
        QStringLiteral("Taux de présence (3 excusés)"));
    DashboardStats stats;
    stats.attendanceTotals = slices;
    // Lateness counts as presence in the rate: (10 + 1) / 13 is 84.6 %, rounded to 85. Without the
    // late one it would be 77.
    EXPECT_EQ(DashboardTexts::rateText(stats.presentRate()), QStringLiteral("85 %"));
    EXPECT_EQ(DashboardTexts::averageText(12.46), QStringLiteral("12.5 / 20"));
    EXPECT_FALSE(DashboardTexts::averageText(std::nullopt));
    EXPECT_EQ(DashboardTexts::alertsBanner(1).mid(2), QStringLiteral(" 1 alerte à traiter parmi vos étudiants"));
}

TEST(DashboardTextsTest, BarWidthsScaleAndWindow)
{
    // Two units are taken off for each gap before sharing: 104 less two gaps leaves 100, split
    // 1:1:2.
    EXPECT_EQ(DashboardTexts::segmentWidths({ 1, 1, 2 }, 104), (QList<double> { 25, 25, 50 }));
    EXPECT_EQ(DashboardTexts::segmentWidths({ 0 }, 100), (QList<double> { 3 }));
    // A total of zero must not lead to a division by zero; each segment then takes the least
    // width, 3.
    EXPECT_EQ(DashboardTexts::segmentWidths({ 0, 0 }, 100), (QList<double> { 3, 3 }));
    // The least width is applied after the sharing and is not taken from the neighbour: 102 less
    // one gap gives 1 and 99, and the 1 becomes 3 while 99 stays.
    EXPECT_EQ(DashboardTexts::segmentWidths({ 1, 99 }, 102), (QList<double> { 3, 99 }));

    EXPECT_EQ(DashboardTexts::scaleTop({ { {}, {}, {}, 12.5 }, { {}, {}, {}, 23.0 } }), 26);
    // A peak of 15.2 still gives a scale of 20, while a peak of 23 above gives 26, leaving room
    // over the highest bar.
    EXPECT_EQ(DashboardTexts::scaleTop({ { {}, {}, {}, 8.0 }, { {}, {}, {}, 15.2 } }), 20);

    const auto sameYear = DashboardTexts::windowLabel(QStringLiteral("2024-09-16"), QStringLiteral("2024-12-20"));
    const auto twoYears = DashboardTexts::windowLabel(QStringLiteral("2024-09-16"), QStringLiteral("2025-01-31"));
    ASSERT_TRUE(sameYear && twoYears);
    // A year common to both ends is written once; two different years are each written once.
    // Without an end date there is no label.
    EXPECT_EQ(sameYear->count(QStringLiteral("2024")), 1);
    EXPECT_EQ(twoYears->count(QStringLiteral("2024")), 1);
    EXPECT_EQ(twoYears->count(QStringLiteral("2025")), 1);
    EXPECT_FALSE(DashboardTexts::windowLabel(QStringLiteral("2024-09-16"), std::nullopt));
}

TEST(DetailTextsTest, SummariesPromptsAndEmptyStates)
{
    EXPECT_EQ(DetailTexts::summaryTitle(SidebarItem::students, 2), QStringLiteral("2 étudiants sélectionnés"));
    EXPECT_EQ(DetailTexts::summaryTitle(SidebarItem::courses, 3), QStringLiteral("3 cours sélectionnés"));
    EXPECT_EQ(DetailTexts::empty(SidebarItem::reminders).title, QStringLiteral("Sélectionnez un rapport"));
    EXPECT_EQ(DetailTexts::empty(SidebarItem::alerts).title, QStringLiteral("Aucune sélection"));
    for (SidebarItem item :
        { SidebarItem::attendance, SidebarItem::grades, SidebarItem::alerts, SidebarItem::reminders }) {
        EXPECT_TRUE(DetailTexts::searchPrompt(item).isEmpty());
    }
    EXPECT_EQ(DetailTexts::searchPrompt(SidebarItem::rooms), QStringLiteral("Rechercher un local, un équipement…"));
}

} // namespace

#include <QSignalSpy>

#include "views/shell/FixedExportAlert.h"
#include "views/shell/NavigationModel.h"
#include "views/shell/StudentExportChoice.h"

namespace {

TEST(FixedExportAlertTest, SavedNamesTheFileAndFailedShowsOnlyOk)
{
    // The message shows the last part of the path alone, and the second button exists because
    // there is a file to reveal.
    const auto saved = FixedExportAlert::request(
        { FixedExportResult::Kind::saved, QStringLiteral("/home/a/Exports/liste.csv"), {} });
    EXPECT_EQ(saved.title, QStringLiteral("Export enregistré"));
    EXPECT_EQ(saved.message, QStringLiteral("Enregistré sous « liste.csv »."));
    ASSERT_EQ(saved.buttons.size(), 2);
    EXPECT_EQ(saved.buttons.first().text, QStringLiteral("Afficher dans le gestionnaire de fichiers"));

    const auto failed
        = FixedExportAlert::request({ FixedExportResult::Kind::failed, {}, QStringLiteral("Disque plein") });
    EXPECT_EQ(failed.title, QStringLiteral("Échec de l'export"));
    EXPECT_EQ(failed.message, QStringLiteral("Disque plein"));
    ASSERT_EQ(failed.buttons.size(), 1);
    EXPECT_EQ(failed.buttons.first().text, QStringLiteral("OK"));
}

TEST(StudentExportChoiceTest, TheSamePaneTwiceNotifiesOnce)
{
    StudentExportChoice choice;
    // The spy must be connected before the first setPane, or that change would go uncounted.
    QSignalSpy panes(&choice, &StudentExportChoice::paneChanged);
    const StudentExportChoice::Pane pane { QStringLiteral("s"), 2, QStringLiteral("y"), QStringLiteral("2024-2025") };
    choice.setPane(pane);
    choice.setPane(pane);
    EXPECT_EQ(panes.count(), 1);
    // The key joins the student and the year ids with a bar. The bar stays when there is no year,
    // and neither the number nor the label of the pane enters the key.
    EXPECT_EQ(StudentExportChoice::key(pane), QStringLiteral("s|y"));
    EXPECT_EQ(StudentExportChoice::key({ QStringLiteral("s"), 0, std::nullopt, {} }), QStringLiteral("s|"));
}

TEST(CalendarDayTest, TheNextDayStartsAtTheNextLocalMidnight)
{
    const QDateTime lateEvening(QDate(2025, 3, 29), QTime(23, 59, 30)); // a change of hour follows in Europe
    // The result lies one second past midnight, so a time read from it belongs clearly to the new
    // day. It is a local date and time, not the start plus 24 hours.
    const QDateTime next = NavigationModel::nextLocalDay(lateEvening);
    EXPECT_EQ(next.date(), QDate(2025, 3, 30));
    EXPECT_EQ(next.time(), QTime(0, 0, 1));
    // Starting exactly at midnight moves on to the following day rather than returning the same
    // one, here across the end of the year.
    EXPECT_EQ(NavigationModel::nextLocalDay(QDateTime(QDate(2025, 12, 31), QTime(0, 0))).date(), QDate(2026, 1, 1));
}

} // namespace
