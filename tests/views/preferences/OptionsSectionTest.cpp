/*
 * Exercises the OptionsSection of the settings window: showing and hiding options, archiving,
 * deleting, and what is left of this to a teacher in synchronised mode. Hiding goes through a
 * confirmation whose answer is queued beforehand, and the result is read from m_options; archiving
 * and deleting are awaited, with refusals caught from the actionFailed signal. The tests share the
 * current branch catalogue, which the helpers read afresh at each call. An empty set of shown
 * options means that no choice has been stored, and every toggle is then on.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "db/DatabaseError.h"
#include "services/preferences/PreferencesStore.h"
#include "views/preferences/OptionsSection.h"
#include "views/preferences/PreferencesFixture.h"

namespace {

class OptionsSectionTest : public PreferencesFixture
{
protected:
    // Returns the catalogue's present entry, not one kept from earlier, so a test sees an archive
    // or a restore by calling it again.
    BranchInfo option(int number) { return BranchCatalog::current().info(number); }

    QCheckBox* toggle(OptionsSection& section, int number)
    {
        // Toggles are named after the option's id, not its number, so the number is first looked
        // up in the catalogue. The result is null if the section has no such toggle.
        return section.findChild<QCheckBox*>(QStringLiteral("prefs.options.shown.") + option(number).id);
    }

    // Switches a toggle off and answers the deactivation dialog with `role`.
    void switchOff(OptionsSection& section, int number, QMessageBox::ButtonRole role)
    {
        // The answer must be queued before the click, since the click is what opens the dialog.
        MessageBoxes::pushNextAnswer(role);
        QCheckBox* box = toggle(section, number);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        // Hiding goes on after the click returns, so the helper waits for the end of the request
        // whichever answer was given.
        ASSERT_TRUE(TestSupport::waitUntil([&]() { return !section.deactivationInFlight(); }));
        QCoreApplication::processEvents();
    }

    QSet<int> shown()
    {
        // Empty until a choice is stored, and so not a sign that everything is hidden: the toggles
        // are then all checked. Hiding option 3 out of six turns the empty set into 1, 2, 4, 5, 6.
        QSet<int> numbers;
        for (const Branch& branch : m_options->branches()) {
            numbers.insert(branch.number);
        }
        return numbers;
    }
};

TEST_F(OptionsSectionTest, RowsFollowTheCatalogueOrderWithArchivedOptionsInPlace)
{
    exec(QStringLiteral("UPDATE branches SET archived_at = '2024-01-01', color = 'bleu' WHERE number = 2"));
    TestSupport::await(m_branches->load());
    OptionsSection section(services());
    QStringList rows;
    // findChildren follows the order of the object tree, so this compares the order in which the
    // rows were added to their parent, not their positions on screen.
    for (QWidget* row : section.findChildren<QWidget*>()) {
        if (row->objectName().startsWith(QStringLiteral("prefs.options.row."))) {
            // Cutting off the prefix leaves the option's id, which is what the expected list
            // holds.
            rows.append(row->objectName().mid(QStringLiteral("prefs.options.row.").size()));
        }
    }
    QStringList expected;
    for (const BranchInfo& info : BranchCatalog::current().sorted()) {
        expected.append(info.id);
    }
    EXPECT_EQ(rows, expected);
    EXPECT_NE(section.findChild<QLabel*>(QStringLiteral("prefs.options.archived.") + option(2).id), nullptr);
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("prefs.options.archived.") + option(1).id), nullptr);
    // Option 2 has the text 'bleu' as its colour, which is no hexadecimal value, and its dot is
    // the grey 142, 142, 147.
    EXPECT_EQ(section.findChild<QLabel*>(QStringLiteral("prefs.options.dot.") + option(2).id)
                  ->property("colour")
                  .value<QColor>(),
        QColor(0x8E, 0x8E, 0x93));
    for (const BranchInfo& info : BranchCatalog::current().sorted()) {
        EXPECT_TRUE(toggle(section, info.number)->isChecked());
    }
    EXPECT_NE(section.findChild<QPushButton*>(QStringLiteral("prefs.options.add")), nullptr);
}

TEST_F(OptionsSectionTest, HidingAnOptionAsksFirstAndConfirmingListsTheOthers)
{
    OptionsSection section(services());
    section.show();
    // A refusal must leave no trace: no choice is stored, so the set stays empty, and the toggle
    // goes back to checked.
    switchOff(section, 3, QMessageBox::RejectRole);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(toggle(section, 3)->isChecked());

    switchOff(section, 3, QMessageBox::DestructiveRole);
    EXPECT_EQ(shown(), (QSet<int> { 1, 2, 4, 5, 6 }));
    EXPECT_EQ(m_settings.boolValue(QStringLiteral("preferences.branch.3.active")), false);
    EXPECT_FALSE(toggle(section, 3)->isChecked());

    // Showing again takes no confirmation.
    QCheckBox* box = toggle(section, 3);
    // No answer is queued and nothing is awaited here: the option is back among the shown ones
    // when the click returns.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    EXPECT_TRUE(shown().contains(3));
}

TEST_F(OptionsSectionTest, TheLastShownOptionCannotBeHidden)
{
    for (int n : { 2, 3, 4, 5, 6 }) {
        m_options->setActive(Branch { n }, false);
    }
    // With 2 to 6 hidden, option 1 is the last one shown. Its toggle is disabled, while those of
    // the hidden options stay enabled so that they can be brought back.
    m_options->setActive(Branch { 1 }, true);
    OptionsSection section(services());
    EXPECT_FALSE(toggle(section, 1)->isEnabled());
    EXPECT_EQ(toggle(section, 1)->toolTip(), QStringLiteral("Au moins une option reste affichée"));
    EXPECT_TRUE(toggle(section, 2)->isEnabled());
    // Goes round the disabled toggle to check that the request itself refuses. No answer is
    // queued, as no dialog is expected.
    TestSupport::await(section.requestDeactivation(Branch { 1 }));
    EXPECT_FALSE(section.deactivationInFlight());
    EXPECT_EQ(shown(), QSet<int> { 1 });
}

TEST_F(OptionsSectionTest, DeactivationMessagesStateTheCountsOrTheFailure)
{
    EXPECT_EQ(OptionsSection::deactivationMessage(std::nullopt),
        QStringLiteral("Impossible de calculer ce qui sera masqué. Aucune donnée n'est supprimée."));
    // The middle count is zero and is left out of the sentence, while the other two are joined by
    // "et", with the plural for 2 and the singular for 1.
    EXPECT_EQ(OptionsSection::deactivationMessage(OptionImpact { 2, 0, 1 }),
        QStringLiteral("2 étudiants et 1 enseignant ne seront plus affichés. Aucune donnée n'est supprimée."));
    // A failed count still opens the dialog, and confirming still hides.
    PreferencesServices s = services();
    // Throws as soon as the store asks for its queue, which makes the count fail. It is declared
    // before the section so that it outlives it, the services holding only a pointer.
    PreferencesStore failing([]() -> DatabaseQueue& { throw DatabaseError(QStringLiteral("fermée")); });
    s.store = &failing;
    OptionsSection section(s);
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    TestSupport::await(section.requestDeactivation(Branch { 4 }));
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return !section.deactivationInFlight(); }));
    EXPECT_FALSE(shown().contains(4));
    // An empty set would also lack option 4, so this makes sure that a choice was really stored.
    EXPECT_FALSE(shown().isEmpty());
}

TEST_F(OptionsSectionTest, OnlyOptionsNothingRefersToCanBeDeleted)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    // The one enrolment is in option 2, which is therefore the only option expected to be in use.
    enrol(addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 2), year, QStringLiteral("BAC1A"));
    OptionsSection section(services());
    // No value means not loaded yet, which differs from a loaded but empty set.
    EXPECT_FALSE(section.optionsInUse());
    QSignalSpy failed(&section, &OptionsSection::actionFailed);
    TestSupport::await(section.loadOptionsInUse());
    ASSERT_TRUE(section.optionsInUse());
    EXPECT_EQ(*section.optionsInUse(), QSet<int> { 2 });

    // Came into use meanwhile: refused by the service, said in the alert.
    TestSupport::await(section.deleteOption(option(2)));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
        QStringLiteral("Option non supprimée : Cette option est utilisée : elle ne peut pas être supprimée. "
                       "Archivez-la plutôt."));
    // Nothing refers to option 6, so it goes, and five of the six options remain.
    TestSupport::await(section.deleteOption(option(6)));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM branches")), 5);

    TestSupport::await(section.setArchived(option(5), true));
    EXPECT_TRUE(option(5).isArchived());
    TestSupport::await(section.setArchived(option(5), false));
    EXPECT_FALSE(option(5).isArchived());
}

TEST_F(OptionsSectionTest, ATeacherInSynchronisedModeOnlyShowsAndHides)
{
    const QString teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Roux"));
    synchronise(teacher, false);
    OptionsSection section(services());
    EXPECT_EQ(section.findChild<QPushButton*>(QStringLiteral("prefs.options.add")), nullptr);
    EXPECT_NE(section.findChild<QWidget*>(QStringLiteral("prefs.options.locked")), nullptr);
    EXPECT_EQ(section.findChild<QPushButton*>(QStringLiteral("prefs.options.edit.") + option(1).id), nullptr);
    EXPECT_TRUE(toggle(section, 1)->isEnabled());
    QSignalSpy failed(&section, &OptionsSection::actionFailed);
    // The edit button is absent for a teacher, yet the action is called directly: the refusal has
    // to come from the action as well, with its reason in the signal.
    TestSupport::await(section.setArchived(option(1), true));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
        QStringLiteral("Option non archivée : Les options sont définies par l'administrateur de l'établissement."));
}

// A press on the information button while its text is open, delivered as the window
// system does to the open popup: the text closes and does not show again.
TEST_F(OptionsSectionTest, PressingTheInformationButtonWhileItsTextIsOpenOnlyClosesIt)
{
    OptionsSection section(services());
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    auto* info = section.findChild<QToolButton*>(QStringLiteral("prefs.options.info"));
    auto* text = section.findChild<QFrame*>(QStringLiteral("prefs.options.info-text"));
    ASSERT_TRUE(info && text);
    // One screen position is kept and converted for whichever window receives the event, so both
    // presses fall on the same spot although the popup has its own coordinates.
    const QPoint at = info->mapToGlobal(info->rect().center());
    // Sent to the window and not to the button, so that Qt finds the target itself as it does for
    // a real click.
    QTest::mouseClick(section.windowHandle(), Qt::LeftButton, {}, section.mapFromGlobal(at));
    ASSERT_TRUE(text->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(text));
    // The press that closes it is not handed on to the button where the window system
    // grabs the pointer for a popup (X11); the test platform has no grab.
    EXPECT_TRUE(text->testAttribute(Qt::WA_NoMouseReplay));
    // The press goes to the popup and the release to the window beneath it, as the popup has
    // closed in between.
    QTest::mousePress(text->windowHandle(), Qt::LeftButton, {}, text->mapFromGlobal(at));
    QTest::mouseRelease(section.windowHandle(), Qt::LeftButton, {}, section.mapFromGlobal(at));
    // Leaves time for a late reopening to show; checked at once, the text could still be closed
    // and reopen afterwards.
    QTest::qWait(20);
    EXPECT_FALSE(text->isVisible());
}

} // namespace
