/*
 * Drives list and shell widgets through their public calls and simulated clicks, then reads back
 * geometry, tooltips, signal counts and children found by object name. Widgets that follow a
 * preference share a Settings object with their test, which changes it directly to see them react.
 * Some widgets are also handed to render(), which writes pictures beside the test program for a
 * person to look at, since nothing compares them with a reference. Wording is matched exactly in
 * French, so changing a displayed text can fail a test here.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/Settings.h"
#include "support/TestSupport.h"
#include "views/lists/CollapsibleGroupHeader.h"
#include "views/lists/FilterChip.h"
#include "views/lists/MonthCalendar.h"
#include "views/lists/SelectionSummary.h"
#include "views/shell/HistoricalYearBanner.h"
#include "views/style/Colours.h"
#include "views/widgets/EmptyState.h"
#include "views/widgets/FloatingActionButton.h"
#include "views/widgets/FlowLayout.h"
#include "views/widgets/LoadingState.h"
#include "views/widgets/MyCoursesSwitch.h"
#include "views/widgets/SegmentedPicker.h"

namespace {

// Shows the widget and handles pending events first, so layout and polish are done before the
// grab. A test fails here only when the PNG cannot be written; a wrong-looking picture still
// passes. A second call with the same name replaces the earlier file.
void render(QWidget& widget, const QString& name)
{
    widget.show();
    QCoreApplication::processEvents();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
    QDir().mkpath(dir);
    EXPECT_TRUE(widget.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// The box comes back without a parent, so the caller must give it an owner; the tests do that by
// adding it to a flow installed on a container.
QWidget* fixedBox(int w, int h)
{
    auto* box = new QWidget;
    box->setFixedSize(w, h);
    return box;
}

} // namespace

TEST(FlowLayoutWidgets, WrapsAtTheContainerWidthAndCentresInTheLine)
{
    QWidget container;
    auto* flow = new FlowLayout(8, 8, &container);
    QWidget* a = fixedBox(40, 20);
    QWidget* b = fixedBox(40, 10);
    QWidget* c = fixedBox(40, 20);
    flow->addWidget(a);
    flow->addWidget(b);
    flow->addWidget(c);
    // Three 40-wide boxes and two gaps of 8 need exactly 136, so all fit on one line and the third
    // starts at 96.
    flow->setGeometry(QRect(0, 0, 136, 100));
    EXPECT_EQ(c->geometry(), QRect(96, 0, 40, 20));
    EXPECT_EQ(b->geometry().top(), 5); // centred in a 20-high line
    // One pixel less pushes the third box to a second line, at 20 for the first line plus the gap
    // of 8. The total height is then 28 + 20 = 48.
    flow->setGeometry(QRect(0, 0, 135, 100));
    EXPECT_EQ(c->geometry(), QRect(0, 28, 40, 20));
    EXPECT_EQ(flow->heightForWidth(135), 48);
    // The preferred size is that of the unwrapped single line, whatever geometry was set last.
    EXPECT_EQ(flow->sizeHint(), QSize(136, 20));
}

// A long name in a pill keeps one line while it has room; in a narrower flow it is
// narrowed to the line and wraps, the flow growing by the lines it takes.
TEST(FlowLayoutWidgets, NarrowsAWrappedLabelToTheLine)
{
    QWidget container;
    auto* flow = new FlowLayout(8, 4, &container);
    auto* name = new FlowLabel;
    name->setText(QStringLiteral("Analyse mathématique approfondie et applications"));
    name->setStyleSheet(QStringLiteral("QLabel { border-radius: 9px; padding: 3px 8px; background: white; }"));
    QWidget* box = fixedBox(40, 10);
    flow->addWidget(name);
    flow->addWidget(box);
    container.show();
    QCoreApplication::processEvents();
    // Measured after the container is shown, so the style sheet's padding is already part of the
    // hint.
    const QSize line = name->sizeHint();
    EXPECT_EQ(line.height(), name->heightForWidth(line.width() * 2)); // one line
    EXPECT_EQ(flow->sizeHint().width(), line.width() + 8 + 40);

    // Half the one-line width cannot hold the text, which forces the label to wrap. The minimum
    // width must be below this, or a parent layout could never make the flow so narrow.
    const int narrow = line.width() / 2;
    EXPECT_LT(flow->minimumSize().width(), narrow);
    flow->setGeometry(QRect(0, 0, narrow, flow->heightForWidth(narrow)));
    EXPECT_EQ(name->width(), narrow);
    EXPECT_EQ(name->height(), name->heightForWidth(narrow));
    EXPECT_GT(name->height(), line.height());
    // The label takes the full line, so the box drops below it by the vertical gap of 4, and the
    // flow's height adds the box's own 10.
    EXPECT_EQ(box->geometry().top(), name->height() + 4);
    EXPECT_EQ(flow->heightForWidth(narrow), name->height() + 4 + 10);
}

TEST(GroupHeader, TogglesUnlessSearchingAndWordsItsTooltip)
{
    // The last two arguments are the folded and searching states, the same pair that setState()
    // takes after the count text.
    CollapsibleGroupHeader header(
        QStringLiteral("units.list.group.BAC1"), QStringLiteral("BAC1"), QStringLiteral("1 unité"), true, false);
    QSignalSpy toggles(&header, &CollapsibleGroupHeader::toggleRequested);
    EXPECT_EQ(header.toolTip(), QStringLiteral("Afficher BAC1"));
    QTest::mouseClick(&header, Qt::LeftButton);
    EXPECT_EQ(toggles.count(), 1);
    // The click only emits a request; the test plays the owner and passes the new unfolded state
    // back, which turns the tooltip from "Afficher" to "Replier".
    header.setState(QStringLiteral("1 unité"), false, false);
    EXPECT_EQ(header.toolTip(), QStringLiteral("Replier BAC1"));
    // While searching, the header offers no tooltip and ignores clicks, so the count below stays
    // at 1.
    header.setState(QStringLiteral("1 unité"), false, true);
    EXPECT_TRUE(header.toolTip().isEmpty());
    QTest::mouseClick(&header, Qt::LeftButton);
    EXPECT_EQ(toggles.count(), 1);
}

// A folded group's count stands clear of the header's right edge.
TEST(GroupHeader, TheCountKeepsOffTheRightEdge)
{
    CollapsibleGroupHeader header(
        QStringLiteral("courses.list.group.BAC1"), QStringLiteral("BAC 1"), QStringLiteral("68 cours"), true, false);
    header.resize(240, header.sizeHint().height());
    const QImage shown = header.grab().toImage();
    // The background is sampled on the top row at mid-width, which must therefore be free of text
    // for the comparison to work.
    const QColor ground = shown.pixelColor(shown.width() / 2, 0);
    // Stays -1 when the right half is blank, so the first check below fails instead of the margin
    // check passing on nothing. Columns are scanned left to right, so the last hit is the
    // rightmost one. In a 240-pixel image the ink must end after 120 and before 232.
    int inkRight = -1;
    for (int x = shown.width() / 2; x < shown.width(); ++x) {
        for (int y = 0; y < shown.height(); ++y) {
            if (shown.pixelColor(x, y) != ground) {
                inkRight = x;
            }
        }
    }
    EXPECT_GT(inkRight, shown.width() / 2) << "no count drawn";
    EXPECT_LT(inkRight, shown.width() - 8);
}

TEST(SegmentedPickerWidget, ShowsOnlyValidSelectionsAndReportsPicks)
{
    SegmentedPicker picker(
        QStringLiteral("schedule.slot-form.day"), { "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi" });
    picker.resize(500, 30);
    picker.show();
    QSignalSpy picks(&picker, &SegmentedPicker::selectionChanged);
    for (int i = 0; i < picker.count(); ++i) {
        EXPECT_FALSE(picker.segment(i)->isChecked());
    }
    // Valid indexes run from 0 to 4. An index outside them is kept and returned as it is, but
    // checks no segment.
    picker.setSelection(7);
    for (int i = 0; i < picker.count(); ++i) {
        EXPECT_FALSE(picker.segment(i)->isChecked());
    }
    EXPECT_EQ(picker.selection(), 7);
    QTest::mouseClick(picker.segment(2), Qt::LeftButton);
    EXPECT_EQ(picker.selection(), 2);
    // The spy was attached before setSelection(7), so a count of 1 proves that only the user's
    // click is reported, not a selection set by code.
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(picker.segment(2)->isChecked());
    // Segments share the width equally, although "Lundi" is shorter than "Vendredi".
    EXPECT_EQ(picker.segment(0)->width(), picker.segment(4)->width());
}

TEST(MyCoursesSwitchWidget, HiddenWithoutTeacherAndWritesTheSetting)
{
    // Declared before the parent so that it is destroyed after the switch, which was built with a
    // reference to it.
    Settings settings;
    QWidget parent;
    auto* column = new QVBoxLayout(&parent);
    auto* toggle = new MyCoursesSwitch(settings);
    column->addWidget(toggle);
    // isVisible() is true only when the ancestors are shown too, so without this the later
    // visibility check could not succeed.
    parent.show();
    EXPECT_FALSE(toggle->isVisible());
    toggle->setTeacherKnown(true);
    EXPECT_TRUE(toggle->isVisible());
    auto* picker = toggle->findChild<SegmentedPicker*>("students.my-courses-switch");
    ASSERT_NE(picker, nullptr);
    // Segment 0 stands for false and segment 1 for true; this expects the setting to be off when
    // the test starts.
    EXPECT_EQ(picker->selection(), 0);
    QTest::mouseClick(picker->segment(1), Qt::LeftButton);
    EXPECT_EQ(settings.boolValue(MyCoursesSwitch::settingsKey()), true);
    // A change made elsewhere moves the picker back without a click, so the binding works in both
    // directions.
    settings.setBool(MyCoursesSwitch::settingsKey(), false);
    EXPECT_EQ(picker->selection(), 0);
    toggle->setTeacherKnown(false);
    EXPECT_FALSE(toggle->isVisible());
}

TEST(Banner, HeadingFollowsTheLabelsOrderAndTheButtonReturns)
{
    // The first label is the displayed year and the second the active one. Only an earlier year
    // counts as historical; a later or equal one gets the neutral heading.
    EXPECT_EQ(HistoricalYearBanner::headingWord("2023-2024", "2024-2025"), QStringLiteral("Vue historique"));
    EXPECT_EQ(HistoricalYearBanner::headingWord("2025-2026", "2024-2025"), QStringLiteral("Autre année"));
    EXPECT_EQ(HistoricalYearBanner::headingWord("2024-2025", "2024-2025"), QStringLiteral("Autre année"));
    EXPECT_EQ(HistoricalYearBanner::detail("2023-2024", "2024-2025"),
        QStringLiteral(" — l'année active est 2024-2025. Tout ce qui est affiché concerne 2023-2024."));
    HistoricalYearBanner banner("2023-2024", "2024-2025");
    QSignalSpy returns(&banner, &HistoricalYearBanner::returnRequested);
    auto* button = banner.findChild<QAbstractButton*>("nav.historical-banner.return");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Revenir à 2024-2025"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(returns.count(), 1);
}

TEST(EmptyStateWidget, ShowsAButtonOnlyWithTitleAndAction)
{
    int runs = 0;
    EmptyState both(
        "person.text.rectangle.fill", "Aucun enseignant", "Ajoutez…", "Ajouter un enseignant", [&]() { ++runs; });
    auto* button = both.findChild<QPushButton*>("nav.empty-state.action");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(runs, 1);
    // The spoken name joins title and message with a full stop and a space, leaving the button's
    // label out.
    EXPECT_EQ(both.accessibleName(), QStringLiteral("Aucun enseignant. Ajoutez…"));

    // A button title without a callback gives no button, and neither does a callback with an empty
    // title.
    EmptyState titleOnly("trash", "Introuvable", "Plus là.", "Ajouter");
    EXPECT_EQ(titleOnly.actionButton(), nullptr);
    EmptyState actionOnly("trash", "Introuvable", "Plus là.", QString(), [&]() { ++runs; });
    EXPECT_EQ(actionOnly.actionButton(), nullptr);
}

TEST(FloatingButton, FollowsTheMonochromePreferenceAtOnce)
{
    Settings settings;
    const QColor indigo = Colours::named(Colours::Named::Indigo);
    FloatingActionButton fab("students.list.add", indigo, "Ajouter un étudiant", "plus", 16, settings);
    EXPECT_EQ(fab.toolTip(), QStringLiteral("Ajouter un étudiant"));
    EXPECT_EQ(fab.fillColour(), indigo);
    // The same button object must change its fill as soon as the setting is written. Turning the
    // setting off again restores the colour and leaves the preference off for later tests.
    settings.setBool(Colours::monochromeIconsKey(), true);
    EXPECT_NE(fab.fillColour(), indigo);
    settings.setBool(Colours::monochromeIconsKey(), false);
    EXPECT_EQ(fab.fillColour(), indigo);
}

// Reached by Tab, the button shows where the keyboard is.
TEST(FloatingButton, ShowsARingWhileItHasTheKeyboard)
{
    Settings settings;
    FloatingActionButton fab(
        "students.list.add", Colours::named(Colours::Named::Indigo), "Ajouter", "plus", 16, settings);
    // A lower bound rather than an exact count, so the ring's drawing can vary a little between
    // styles.
    EXPECT_GT(TestSupport::focusRingPixels(fab), 60);
}

TEST(SelectionSummaryWidget, PlacesRowsAndBothActionGroups)
{
    // Captured by reference in the builder below, so it has to be declared before the summary.
    QList<BulkMenuPart> asked;
    SelectionSummary summary("courses",
        "3 cours sélectionnés",
        { { QStringLiteral("MATH101"), "Analyse" },
            { std::nullopt, "Sans code" },
            { QStringLiteral("BIO2"), "Analyse" } },
        [&](BulkMenuPart part, QWidget* parent) {
            // Recording each call shows that the summary asks once for each part, the record
            // actions first, and does so within its constructor.
            asked.append(part);
            if (part == BulkMenuPart::Record) {
                // The buttons take the parent they are handed, which owns them and lets
                // findChildren() count them under the right group.
                return QList<QWidget*> { new QPushButton("Archiver", parent), new QPushButton("Supprimer", parent) };
            }
            QList<QWidget*> edits;
            for (const char* label : { "Modifier", "Dupliquer", "Changer le niveau", "Rattacher au serveur…" }) {
                edits.append(new QPushButton(QString::fromUtf8(label), parent));
            }
            return edits;
        });
    EXPECT_EQ(asked, (QList<BulkMenuPart> { BulkMenuPart::Record, BulkMenuPart::Edits }));
    EXPECT_EQ(summary.objectName(), QStringLiteral("courses.bulk.pane"));
    auto* titleActions = summary.findChild<QWidget*>("courses.bulk.title-actions");
    ASSERT_NE(titleActions, nullptr);
    EXPECT_EQ(titleActions->findChildren<QPushButton*>().size(), 2);
    auto* edits = summary.findChild<QWidget*>("courses.bulk.edits");
    ASSERT_NE(edits, nullptr);
    EXPECT_EQ(edits->findChildren<QPushButton*>().size(), 4);
    EXPECT_EQ(summary.model()->rowCount(), 3); // equal names stay two rows
    // Row 1 has no code, so its first cell spans the whole row; row 0 has one and keeps its
    // separate columns.
    EXPECT_TRUE(summary.rowsView()->isFirstColumnSpanned(1, {}));
    EXPECT_FALSE(summary.rowsView()->isFirstColumnSpanned(0, {}));
    summary.resize(520, 420);
    render(summary, QStringLiteral("selection-summary"));
}

TEST(Renders, SavesAPictureOfEachComponent)
{
    Settings settings;
    {
        QWidget panel;
        auto* flow = new FlowLayout(8, 8, &panel);
        flow->setContentsMargins(12, 12, 12, 12);
        int i = 0;
        for (const char* label :
            { "Toutes", "BAC1", "BAC2", "BAC3", "Transition, y compris redoublants", "Archivés" }) {
            // The counter selects every other chip, starting with "Toutes", so both looks appear
            // in one picture.
            flow->addWidget(new FilterChip(i++ % 2 == 0, QString::fromUtf8(label), QColor("#34C759"), {}));
        }
        // The height is asked of the flow for the same 300 pixels, since it depends on where the
        // chips wrap.
        panel.resize(300, flow->heightForWidth(300));
        render(panel, QStringLiteral("filter-chips-flow"));
    }
    {
        QWidget panel;
        auto* column = new QVBoxLayout(&panel);
        // The three headers show the folded, unfolded and searching states in turn.
        column->addWidget(new CollapsibleGroupHeader("g1", "BAC1 A", "12 étudiants", true, false));
        column->addWidget(new CollapsibleGroupHeader("g2", "BAC2 B", "1 étudiant", false, false));
        column->addWidget(new CollapsibleGroupHeader("g3", "BAC3", "3 étudiants", false, true));
        panel.resize(320, 110);
        render(panel, QStringLiteral("group-headers"));
    }
    {
        // The empty callback is still needed: without one the action button would be missing from
        // the picture.
        EmptyState empty("person.text.rectangle.fill",
            "Aucun enseignant",
            "Ajoutez votre premier enseignant pour commencer.",
            "Ajouter un enseignant",
            []() {});
        empty.resize(420, 320);
        render(empty, QStringLiteral("empty-state"));
        LoadingState loading(QStringLiteral("Initialisation de la base de données…"));
        loading.resize(420, 240);
        render(loading, QStringLiteral("loading-state"));
    }
    {
        QWidget panel;
        auto* column = new QVBoxLayout(&panel);
        // The row has no parent yet; adding it to the column below moves its buttons into the
        // panel.
        auto* row = new QHBoxLayout;
        row->addWidget(
            new FloatingActionButton("a", Colours::named(Colours::Named::Indigo), "x", "plus", 16, settings));
        row->addWidget(
            new FloatingActionButton("b", Colours::named(Colours::Named::Orange), "x", "plus", 16, settings));
        column->addLayout(row);
        auto* picker = new SegmentedPicker("day", { "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi" });
        picker->setSelection(2);
        column->addWidget(picker);
        auto* mine = new MyCoursesSwitch(settings);
        // The switch stays hidden until a teacher is known, and would be absent from the picture.
        mine->setTeacherKnown(true);
        column->addWidget(mine);
        column->addWidget(new HistoricalYearBanner("2023-2024", "2024-2025"));
        panel.resize(760, 260);
        render(panel, QStringLiteral("controls"));
    }
    {
        // The marked days carry two, one and five colours, so the picture covers both short and
        // long sets of marks. The two single dates passed after them also fall on marked days.
        MonthCalendar calendar("attendance.list",
            "2025-03",
            { { "2025-03-04", { Qt::red, Qt::blue } },
                { "2025-03-12", { Qt::red } },
                { "2025-03-20", { Qt::red, Qt::blue, Qt::green, Qt::magenta, Qt::cyan } } },
            "2025-03-12",
            QString("2025-03-04"),
            [](const QString& day) { return day; });
        calendar.resize(320, 260);
        render(calendar, QStringLiteral("month-calendar"));
    }
}
