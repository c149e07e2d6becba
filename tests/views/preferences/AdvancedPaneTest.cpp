/*
 * Exercises the advanced preferences pane against the fixture's database, settings and lock.
 * Maintenance actions follow one path: a count is loaded, countsChanged is emitted, and the row
 * switches between its check, delete and none controls. Tests either click the buttons and wait on
 * a signal spy, or await the pane's own tasks directly. Results are then read back with SQL or
 * from the settings, so what the pane shows is compared with what was really stored.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include "db/DatabaseError.h"
#include "services/preferences/PreferencesStore.h"
#include "views/preferences/AdvancedPane.h"
#include "views/preferences/PreferencesFixture.h"

namespace {

class AdvancedPaneTest : public PreferencesFixture
{
protected:
    // The control the maintenance row shows now.
    static QString shownControl(AdvancedPane& pane, const QString& anyControlId)
    {
        // The controls of a row are pages of one QStackedWidget, so the id of any of them leads to
        // the stack through its parent. The result is an empty string when the control is not
        // found or its parent is not a stack.
        QWidget* control = pane.findChild<QWidget*>(anyControlId);
        auto* stack = qobject_cast<QStackedWidget*>(control ? control->parentWidget() : nullptr);
        return stack && stack->currentWidget() ? stack->currentWidget()->objectName() : QString();
    }

    static bool waitForCount(QSignalSpy& spy, int count)
    {
        // Passes at once if the signals have already arrived, so the spy must be created before
        // the action that emits them.
        return TestSupport::waitUntil([&]() { return spy.count() >= count; });
    }

    static QueueSource failingQueue()
    {
        // The throw happens when the store asks for its queue, not when the store is built, so the
        // error appears inside each operation.
        return []() -> DatabaseQueue& { throw DatabaseError(QStringLiteral("La base de données n'est pas ouverte.")); };
    }
};

TEST_F(AdvancedPaneTest, TheDeadlineStepperNamesItsDaysAndStaysWithinItsBounds)
{
    EXPECT_EQ(AdvancedPane::deadlineLabel(1), QStringLiteral("Rappeler les listes non confirmées après 1 jour"));
    EXPECT_EQ(AdvancedPane::deadlineLabel(2), QStringLiteral("Rappeler les listes non confirmées après 2 jours"));
    m_settings.setInt(QStringLiteral("attendance.confirmDeadlineDays"), 0); // held to 1
    AdvancedPane pane(services());
    auto* stepper = find<QSpinBox>(pane, QStringLiteral("prefs.advanced.confirm-deadline"));
    auto* label = find<QLabel>(pane, QStringLiteral("prefs.advanced.confirm-deadline.label"));
    EXPECT_EQ(stepper->value(), 1);
    EXPECT_TRUE(label->text().endsWith(QStringLiteral(" 1 jour")));
    // Already at the lower bound, so the step changes nothing.
    stepper->stepDown();
    EXPECT_EQ(stepper->value(), 1);
    // QSpinBox brings 61 back to its maximum of 60, and the label and the stored setting must both
    // follow the corrected value.
    stepper->setValue(61);
    EXPECT_EQ(stepper->value(), 60);
    EXPECT_TRUE(label->text().endsWith(QStringLiteral(" 60 jours")));
    EXPECT_EQ(m_settings.intValue(QStringLiteral("attendance.confirmDeadlineDays")), 60);
}

TEST_F(AdvancedPaneTest, OrphanedStudentsAreCountedThenDeletedAndEnrolledOnesStay)
{
    const QString year = addYear(QStringLiteral("2025-2026"), true);
    const QString kept = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), 1);
    enrol(kept, year, QStringLiteral("BAC1A"));
    // These three get no enrolment, which is what makes them orphans; the student enrolled above
    // must survive the deletion.
    for (const char* name : { "Martin", "Petit", "Roux" }) {
        addStudent(QString::fromLatin1(name), QStringLiteral("Ana"), 1);
    }
    AdvancedPane pane(services());
    QSignalSpy counted(&pane, &AdvancedPane::countsChanged);
    // Nothing has been counted yet, so the row offers the check rather than a number.
    EXPECT_EQ(shownControl(pane, QStringLiteral("prefs.advanced.orphans-check")),
        QStringLiteral("prefs.advanced.orphans-check"));
    QTest::mouseClick(find<QPushButton>(pane, QStringLiteral("prefs.advanced.orphans-check")), Qt::LeftButton);
    ASSERT_TRUE(waitForCount(counted, 1));
    EXPECT_EQ(pane.orphanedStudentCount(), 3);
    EXPECT_EQ(find<QPushButton>(pane, QStringLiteral("prefs.advanced.orphans-delete"))->text(),
        QStringLiteral("3 à supprimer…"));

    // "Annuler" changes nothing, then the confirmation deletes the three.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    // The answer is queued before the click because the click is what brings up the confirmation
    // that uses it.
    QTest::mouseClick(find<QPushButton>(pane, QStringLiteral("prefs.advanced.orphans-delete")), Qt::LeftButton);
    TestSupport::waitUntil([]() { return MessageBoxes::pendingAnswers() == 0; });
    // A used answer only proves that the question was asked. The short wait gives a deletion
    // started by mistake time to show in the count below.
    QTest::qWait(20);
    // The enrolled student and the three orphans are all still there.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 4);
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    QTest::mouseClick(find<QPushButton>(pane, QStringLiteral("prefs.advanced.orphans-delete")), Qt::LeftButton);
    // The spy still holds the signal from the count, so the deletion is done when the second one
    // arrives.
    ASSERT_TRUE(waitForCount(counted, 2));
    EXPECT_EQ(pane.orphanedStudentCount(), 0);
    EXPECT_EQ(shownControl(pane, QStringLiteral("prefs.advanced.orphans-check")),
        QStringLiteral("prefs.advanced.orphans-none"));
    EXPECT_EQ(strings(QStringLiteral("SELECT id FROM students")), QStringList { kept });
}

TEST_F(AdvancedPaneTest, DeleteMarkersOfEveryEntityArePurgedWithAFullPullRequested)
{
    // Two delete markers in different entities and one pending upsert: only the first two count as
    // markers, and the upsert must outlive the purge.
    exec(QStringLiteral(
        "INSERT OR REPLACE INTO sync_outbox (entity, record_id, op, seq) VALUES "
        "('students', 'a', 'delete', 1), ('courses', 'b', 'delete', 2), ('teachers', 'c', 'upsert', 3)"));
    AdvancedPane pane(services());
    QSignalSpy counted(&pane, &AdvancedPane::countsChanged);
    TestSupport::await(pane.loadTombstoneCount());
    EXPECT_EQ(pane.tombstoneCount(), 2);
    EXPECT_EQ(
        find<QPushButton>(pane, QStringLiteral("prefs.sync.tombstones-purge"))->text(), QStringLiteral("2 à purger…"));
    TestSupport::await(pane.clearTombstones());
    EXPECT_EQ(pane.tombstoneCount(), 0);
    // The row left is the teacher's upsert.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox")), 1);
    // The purge also sets this flag, which asks for a full pull.
    EXPECT_EQ(
        value(QStringLiteral("SELECT value FROM sync_state WHERE key = 'full_next'")).toString(), QStringLiteral("1"));
    EXPECT_EQ(shownControl(pane, QStringLiteral("prefs.sync.tombstones-check")),
        QStringLiteral("prefs.sync.tombstones-none"));
}

TEST_F(AdvancedPaneTest, FailuresLeaveTheCountsUncountedAndReachTheWindowsAlert)
{
    PreferencesServices s = services();
    // Declared before the pane, so it is destroyed after it and the pointer in the services stays
    // valid for the pane's whole life.
    PreferencesStore failing(failingQueue());
    s.store = &failing;
    AdvancedPane pane(s);
    QSignalSpy failed(&pane, &AdvancedPane::actionFailed);
    TestSupport::await(pane.loadOrphanedStudentCount());
    EXPECT_FALSE(pane.orphanedStudentCount());
    TestSupport::await(pane.deleteOrphanedStudents());
    // One signal after two failed operations: the failed count stayed silent and only the deletion
    // raised an alert.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
        QStringLiteral("Étudiants non supprimés : La base de données n'est pas ouverte."));
    // The second alert has its own prefix, so the user can tell which action failed.
    TestSupport::await(pane.clearTombstones());
    ASSERT_EQ(failed.count(), 2);
    EXPECT_TRUE(failed.at(1).at(0).toString().startsWith(QStringLiteral("Marqueurs non supprimés : ")));
    EXPECT_FALSE(pane.tombstoneCount());
}

TEST_F(AdvancedPaneTest, WhileTheServerHasNotNamedTheCallerOrphansAreLockedAndNotDeleted)
{
    addStudent(QStringLiteral("Martin"), QStringLiteral("Ana"), 1);
    // Puts the access rules in a state where something is locked, which the next assertion
    // confirms before the pane is built.
    synchronise(std::nullopt, false);
    ASSERT_TRUE(m_access->locksAnything());
    AdvancedPane pane(services());
    EXPECT_EQ(shownControl(pane, QStringLiteral("prefs.advanced.orphans-check")),
        QStringLiteral("prefs.advanced.orphans-locked"));
    // Called directly, since the locked row shows no delete button. The deletion itself must
    // refuse, not just the interface.
    TestSupport::await(pane.deleteOrphanedStudents());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 1);
}

TEST_F(AdvancedPaneTest, TheAutoLockChoiceIsStoredAndGivenToTheLockWhileLocked)
{
    AdvancedPane pane(services());
    auto* picker = find<QComboBox>(pane, QStringLiteral("prefs.advanced.auto-lock"));
    EXPECT_EQ(picker->currentText(), QStringLiteral("15 minutes"));
    picker->setCurrentIndex(picker->findText(QStringLiteral("1 minute")));
    // The picker offers minutes but the lock takes seconds, so 1 minute arrives as 60.
    EXPECT_EQ(m_auth->inactivityTimeout(), 60.0);
    // The new delay reached the lock although the session was not unlocked.
    EXPECT_NE(m_auth->authState(), AuthState::unlocked);
    picker->setCurrentIndex(picker->findText(QStringLiteral("Jamais")));
    // "Jamais" is stored as 0, and the lock receives the same 0 as its delay.
    EXPECT_EQ(m_settings.intValue(QStringLiteral("preferences.security.autoLockTimeout")), 0);
    EXPECT_EQ(m_auth->inactivityTimeout(), 0.0);
}

} // namespace
