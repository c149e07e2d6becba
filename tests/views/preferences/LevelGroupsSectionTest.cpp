/*
 * Drives a LevelGroupsSection over a test database to check how it shows and changes the number of
 * groups of an option and level in a school year. Two years are stored and loaded first, the
 * second one active; a test then builds the section from the fixture's services, changes a count
 * through it and reads the outcome from the widgets, the notice and the year service. Where a test
 * writes a count straight to the database, it calls m_years->loadYears() afterwards so that the
 * service takes it in.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>

#include "views/preferences/LevelGroupsSection.h"
#include "views/preferences/PreferencesFixture.h"

namespace {

class LevelGroupsSectionTest : public PreferencesFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it creates m_years, and loadYears() last so that the
        // service knows both years before a section is built.
        PreferencesFixture::SetUp();
        m_old = addYear(QStringLiteral("2024-2025"), false);
        m_year = addYear(QStringLiteral("2025-2026"), true);
        TestSupport::await(m_years->loadYears());
    }

    static QString cellId(int branch, int digit)
    {
        // Branch 6 with digit 2 gives prefs.groups.6:BAC2. The spin box of an editable cell and
        // the label of a read-only one share this name, so a lookup by type tells which of them is
        // there.
        return QStringLiteral("prefs.groups.%1:BAC%2").arg(branch).arg(digit);
    }

    void change(LevelGroupsSection& section, int count, int branch, StudyLevel level)
    {
        // Once the change is awaited, events posted meanwhile are delivered too, so the caller can
        // look at the widgets straight away.
        TestSupport::await(section.setLevelGroupCount(count, branch, level));
        QCoreApplication::processEvents();
    }

    QString m_old;
    QString m_year;
};

TEST_F(LevelGroupsSectionTest, StartsOnTheViewedYearAndAChoiceClearsTheNotice)
{
    EXPECT_EQ(LevelGroupsSection::countText(1), QStringLiteral("Non divisé"));
    EXPECT_EQ(LevelGroupsSection::countText(2), QStringLiteral("2 groupes"));
    // Set before the section is built, because the section takes its starting year from the viewed
    // one and not from the active one.
    m_years->setViewingYearId(m_old);
    LevelGroupsSection section(services());
    section.show();
    EXPECT_EQ(section.yearId(), m_old);
    auto* picker = section.findChild<QComboBox*>(QStringLiteral("prefs.groups.year"));
    EXPECT_EQ(picker->itemText(0), QStringLiteral("2025-2026 (active)"));
    EXPECT_EQ(picker->currentData().toString(), m_old);

    // Calling the section directly gets past the spin box, whose maximum of 8 would not let 9
    // through, and so reaches the refusal.
    change(section, 9, 1, StudyLevel::Bac1);
    EXPECT_EQ(section.notice(),
        QStringLiteral("Nombre de groupes non enregistré : Le nombre de groupes doit être compris entre 1 et 8."));
    // Index 0 is the active year while the picker stands on m_old, so this is a real change of
    // index and the picker signals it.
    picker->setCurrentIndex(0);
    EXPECT_EQ(section.yearId(), m_year);
    EXPECT_FALSE(section.notice());
}

TEST_F(LevelGroupsSectionTest, LoweringACountNamesWhatStaysInTheRemovedGroups)
{
    setGroupCount(m_year, 1, QStringLiteral("BAC1"), 3);
    TestSupport::await(m_years->loadYears());
    // With three groups the letters run A, B, C, so BAC1C is the third group and the one that
    // disappears when the count goes from 3 to 2.
    enrol(addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 1), m_year, QStringLiteral("BAC1C"));
    LevelGroupsSection section(services());
    section.show();
    auto* stepper = section.findChild<QSpinBox*>(cellId(1, 1));
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->value(), 3);
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 8);

    change(section, 2, 1, StudyLevel::Bac1);
    EXPECT_EQ(m_years->groupCount(m_year, 1, StudyLevel::Bac1), 2);
    const QString label = BranchCatalog::current().info(1).label;
    EXPECT_EQ(
        section.notice(), label + QStringLiteral(" · BAC 1 : 1 étudiant reste dans des groupes supprimés (BAC 1C)"));
    // Looked up again instead of reusing stepper, so the check does not depend on the section
    // keeping the same spin box after a change.
    EXPECT_EQ(section.findChild<QSpinBox*>(cellId(1, 1))->value(), 2);
    // The notice shows its text beside a drawn information symbol, not a character.
    auto* shown = section.findChild<QLabel*>(QStringLiteral("prefs.groups.notice"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), *section.notice());
    const QList<QLabel*> row = shown->parentWidget()->findChildren<QLabel*>();
    ASSERT_EQ(row.size(), 2);
    EXPECT_FALSE(row.first()->pixmap().isNull());

    // The same number writes nothing and keeps the notice; raising clears it.
    change(section, 2, 1, StudyLevel::Bac1);
    EXPECT_TRUE(section.notice());
    change(section, 4, 1, StudyLevel::Bac1);
    EXPECT_FALSE(section.notice());
    EXPECT_FALSE(shown->isVisible());
    // The row written at the start is updated in place: going from 3 to 2 and then to 4 still
    // leaves one row for the year.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM year_level_groups WHERE year_id = ?"), { m_year }), 1);
}

TEST_F(LevelGroupsSectionTest, AnArchivedOptionIsListedOnlyWithItsOwnNumbers)
{
    exec(QStringLiteral("UPDATE branches SET archived_at = '2024-01-01' WHERE number = 6"));
    TestSupport::await(m_branches->load());
    LevelGroupsSection section(services());
    section.show();
    // Asks the section for its rows at each call, so the same lambda serves before and after the
    // count is added.
    auto listed = [&]() {
        QList<int> numbers;
        for (const BranchInfo& info : section.rows()) {
            numbers.append(info.number);
        }
        return numbers;
    };
    EXPECT_FALSE(listed().contains(6));
    EXPECT_EQ(section.findChild<QSpinBox*>(cellId(6, 2)), nullptr);
    setGroupCount(m_year, 6, QStringLiteral("BAC2"), 3);
    TestSupport::await(m_years->loadYears());
    EXPECT_TRUE(listed().contains(6));
    // The list of rows is right as soon as the years are loaded, but the spin box may appear a
    // little later, hence the wait.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return section.findChild<QSpinBox*>(cellId(6, 2)) != nullptr; }));
}

TEST_F(LevelGroupsSectionTest, ATeacherInSynchronisedModeReadsTheNumbersOnly)
{
    synchronise(addTeacher(QStringLiteral("Ana"), QStringLiteral("Roux")), false);
    LevelGroupsSection section(services());
    section.show();
    EXPECT_FALSE(section.editable());
    EXPECT_EQ(section.findChild<QSpinBox*>(cellId(1, 1)), nullptr);
    EXPECT_EQ(section.findChild<QLabel*>(cellId(1, 1))->text(), QStringLiteral("2 groupes"));
    EXPECT_EQ(section.findChild<QLabel*>(cellId(1, 2))->text(), QStringLiteral("Non divisé"));
    EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("prefs.groups.locked"))->isHidden());
}

} // namespace
