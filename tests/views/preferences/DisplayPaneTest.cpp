/*
 * Checks the pane that sets how things are displayed: class group colours, check boxes, theme and
 * startup view. Controls and the settings store are tested in both directions: using a control
 * must write its key, and writing the key must update the control without reopening the pane. The
 * list of coloured groups comes from elsewhere, namely five fixed groups plus those implied by
 * group counts and enrolments. Enrolments are read asynchronously, so tests that depend on them
 * await loadEnrolledGroups() before looking at the list.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "views/preferences/DisplayPane.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/style/Colours.h"

namespace {

// Offers two views of the same groups: what the pane says it colours, and the buttons it really
// built. The texts differ, "BAC 1A" in the first and "BAC1A" in the second, so the tests compare
// the number of buttons and not the two lists.
class DisplayPaneTest : public PreferencesFixture
{
protected:
    static QStringList cellIds(DisplayPane& pane)
    {
        QStringList ids;
        for (const ClassGroup& group : pane.colorGroups()) {
            ids.append(group.shortName());
        }
        return ids;
    }
    static QStringList wellIds(DisplayPane& pane)
    {
        QStringList ids;
        for (QPushButton* well : pane.findChildren<QPushButton*>()) {
            // The pane may hold other push buttons, so the object name's prefix selects the colour
            // wells and mid() leaves the group's identifier after it.
            if (well->objectName().startsWith(QStringLiteral("prefs.display.group-color."))) {
                ids.append(well->objectName().mid(QStringLiteral("prefs.display.group-color.").size()));
            }
        }
        return ids;
    }
};

TEST_F(DisplayPaneTest, AFreshSchoolColoursTheFiveFixedGroupsInTheirBuiltInColours)
{
    DisplayPane pane(services());
    pane.show();
    TestSupport::await(pane.loadEnrolledGroups());
    EXPECT_EQ(cellIds(pane),
        (QStringList { QStringLiteral("BAC 1"),
            QStringLiteral("BAC 1A"),
            QStringLiteral("BAC 1B"),
            QStringLiteral("BAC 2"),
            QStringLiteral("BAC 3") }));
    EXPECT_EQ(wellIds(pane).size(), 5);
    auto* well = find<QPushButton>(pane, QStringLiteral("prefs.display.group-color.BAC1A"));
    ASSERT_NE(well, nullptr);
    // The built-in colour depends on the palette, so the expected value is computed with the
    // pane's own.
    EXPECT_EQ(
        well->property("colour").value<QColor>(), Colours::defaultBadgeColor(QStringLiteral("BAC1A"), pane.palette()));
    EXPECT_EQ(well->toolTip(), QStringLiteral("Couleur du groupe BAC 1A"));
}

TEST_F(DisplayPaneTest, GroupCountsOfAnyYearAndEnrolledGroupsAddTheirGroups)
{
    const QString year = addYear(QStringLiteral("2024-2025"), false);
    addYear(QStringLiteral("2025-2026"), true);
    exec(QStringLiteral("UPDATE branches SET archived_at = '2025-01-01' WHERE number = 6"));
    // A count of 3 stands for groups A, B and C, hence BAC 2A, 2B and 2C below. It belongs to the
    // archived option 6 and to 2024-2025, not to the year added last, and still counts.
    setGroupCount(year, 6, QStringLiteral("BAC2"), 3);
    const QString student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 1);
    enrol(student, year, QStringLiteral("BAC3D"));
    const QString other = addStudent(QStringLiteral("Roux"), QStringLiteral("Ana"), 1);
    // "BAC1 bis" adds no entry to the expected list, whereas "BAC3D" adds BAC 3D. The total is
    // five fixed groups, three from the count and one from the enrolment: 9.
    enrol(other, year, QStringLiteral("BAC1 bis"));
    TestSupport::await(m_branches->load());

    DisplayPane pane(services());
    TestSupport::await(pane.loadEnrolledGroups());
    TestSupport::await(m_years->loadYears()); // the pane follows the year service
    EXPECT_EQ(cellIds(pane),
        (QStringList { QStringLiteral("BAC 1"),
            QStringLiteral("BAC 1A"),
            QStringLiteral("BAC 1B"),
            QStringLiteral("BAC 2"),
            QStringLiteral("BAC 2A"),
            QStringLiteral("BAC 2B"),
            QStringLiteral("BAC 2C"),
            QStringLiteral("BAC 3"),
            QStringLiteral("BAC 3D") }));
    EXPECT_EQ(wellIds(pane).size(), 9);
}

TEST_F(DisplayPaneTest, APickedColourIsStoredAsUpperCaseHexAndTheWellReadsItBack)
{
    DisplayPane pane(services());
    pane.setGroupColour(ClassGroup::bac2(), QColor(255, 0, 0));
    // The key ends with the group's identifier without a space, the same text that ends the well's
    // object name.
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.color.BAC2")), QStringLiteral("#FF0000"));
    EXPECT_EQ(
        find<QPushButton>(pane, QStringLiteral("prefs.display.group-color.BAC2"))->property("colour").value<QColor>(),
        QColor(255, 0, 0));
    // A stored text that is not six digits gives the built-in colour; one without "#" is read.
    m_settings.setString(QStringLiteral("preferences.color.BAC3"), QStringLiteral("#FF00"));
    // Both values are written straight to the store, so the wells must follow it by themselves.
    // "#FF00" has four digits and is ignored; "00FF00" is complete and gives pure green.
    m_settings.setString(QStringLiteral("preferences.color.BAC1"), QStringLiteral("00FF00"));
    EXPECT_EQ(
        find<QPushButton>(pane, QStringLiteral("prefs.display.group-color.BAC3"))->property("colour").value<QColor>(),
        Colours::defaultBadgeColor(QStringLiteral("BAC3"), pane.palette()));
    EXPECT_EQ(
        find<QPushButton>(pane, QStringLiteral("prefs.display.group-color.BAC1"))->property("colour").value<QColor>(),
        QColor(0, 255, 0));
}

TEST_F(DisplayPaneTest, EveryControlWritesItsSettingAndFollowsTheStore)
{
    DisplayPane pane(services());
    pane.show();
    const struct
    {
        const char* id;
        const char* key;
    } toggles[] = {
        { "prefs.display.monochrome-icons", "preferences.display.monochromeIcons" },
        { "prefs.display.icon-shows-type", "preferences.courseIconShowsType" },
        { "prefs.display.show-teacher", "preferences.showTeacherInCourseList" },
        { "prefs.display.last-name-first", "preferences.display.lastNameFirst" },
        { "prefs.display.last-name-uppercase", "preferences.display.lastNameUppercase" },
        { "prefs.display.courses-personal-only", "preferences.display.coursesPersonalOnly" },
    };
    // Each box starts unticked, is ticked by a click that must reach the store, then is unticked
    // by the store alone.
    for (const auto& t : toggles) {
        auto* toggle = find<QCheckBox>(pane, QString::fromLatin1(t.id));
        ASSERT_NE(toggle, nullptr) << t.id;
        EXPECT_FALSE(toggle->isChecked()) << t.id;
        EXPECT_TRUE(toggle->isEnabled()) << t.id;
        // A check box reacts only over its indicator and label, so the click aims near the left
        // edge; the middle of a wide box could miss both.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(8, toggle->height() / 2));
        EXPECT_EQ(m_settings.boolValue(QString::fromLatin1(t.key)), true) << t.id;
        m_settings.setBool(QString::fromLatin1(t.key), false);
        EXPECT_FALSE(toggle->isChecked()) << t.id;
    }

    auto* dark = find<QRadioButton>(pane, QStringLiteral("prefs.display.theme.dark"));
    // With nothing stored, the system theme is the one marked.
    EXPECT_TRUE(find<QRadioButton>(pane, QStringLiteral("prefs.display.theme.system"))->isChecked());
    QTest::mouseClick(dark, Qt::LeftButton);
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.colorScheme")), QStringLiteral("dark"));
    EXPECT_FALSE(find<QRadioButton>(pane, QStringLiteral("prefs.display.theme.system"))->isChecked());
    m_settings.setString(QStringLiteral("preferences.colorScheme"), QStringLiteral("sepia"));
    // An unknown value must leave no theme marked. Qt refuses to uncheck the checked button of an
    // exclusive set, so a plain setChecked(false) on it is not enough to reach this state.
    for (const char* raw : { "system", "light", "dark" }) {
        EXPECT_FALSE(
            find<QRadioButton>(pane, QStringLiteral("prefs.display.theme.") + QLatin1String(raw))->isChecked());
    }

    auto* startup = find<QComboBox>(pane, QStringLiteral("prefs.display.startup-view"));
    EXPECT_EQ(startup->count(), 11);
    EXPECT_EQ(startup->currentText(), QStringLiteral("Tableau de bord"));
    const int reports = startup->findText(QStringLiteral("Rapports"));
    startup->setCurrentIndex(reports);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the test emits it by hand.
    Q_EMIT startup->activated(reports);
    // The stored word differs from the label: "Rapports" is saved as "reminders". Changing the
    // stored word would orphan the choices already saved.
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.startupView")), QStringLiteral("reminders"));
}

TEST_F(DisplayPaneTest, TheCourseIconCaptionListsTheThreeTypesInOrder)
{
    // The function is static, so no pane is built. The line break after the colon is part of the
    // expected text.
    EXPECT_EQ(DisplayPane::courseIconCaption(),
        QStringLiteral("Remplace le code du cours par les initiales du type dans l'icône :\nAT (Atelier artistique), "
                       "TC (Cours technique), TH (Cours théorique)."));
}

// The theme is chosen from the keyboard as with the pointer: Tab reaches the chosen
// theme, the arrows move to the next one and choose it.
TEST_F(DisplayPaneTest, TheArrowsChooseTheTheme)
{
    DisplayPane pane(services());
    pane.show();
    // Without an active window QApplication::focusWidget() would be null, and the key clicks below
    // would have no target.
    QApplication::setActiveWindow(&pane);
    const auto scheme
        = [this]() { return m_settings.stringValue(QStringLiteral("preferences.colorScheme")).value_or(QString()); };
    auto* system = find<QRadioButton>(pane, QStringLiteral("prefs.display.theme.system"));
    system->setFocus();
    // Keys go to whichever widget has the focus, not to a fixed button. The second press therefore
    // gives "dark" only if the first also moved the focus to the light theme.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(scheme(), QStringLiteral("light"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(scheme(), QStringLiteral("dark"));
    EXPECT_EQ(QApplication::focusWidget(), find<QRadioButton>(pane, QStringLiteral("prefs.display.theme.dark")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(scheme(), QStringLiteral("light"));
    // A stored value that names no theme still marks none, and the arrows choose again.
    m_settings.setString(QStringLiteral("preferences.colorScheme"), QStringLiteral("sepia"));
    for (const char* raw : { "system", "light", "dark" }) {
        EXPECT_FALSE(
            find<QRadioButton>(pane, QStringLiteral("prefs.display.theme.") + QLatin1String(raw))->isChecked());
    }
    // A valid value written after "sepia" must restore normal behaviour: from the system theme,
    // Right leads to "light" as at the start.
    m_settings.setString(QStringLiteral("preferences.colorScheme"), QStringLiteral("system"));
    system->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(scheme(), QStringLiteral("light"));
}

} // namespace
