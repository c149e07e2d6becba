/*
 * Drives the dialogs that create, edit and delete weekly slots, record their exceptions and
 * generate sessions, on a database prepared by the base fixture. SetUp stores one teacher linked
 * to one course and gathers the view models in m_context, which each dialog receives. Writes are
 * asynchronous: a test either awaits the task itself, or presses a button and uses waitUntil until
 * the dialog shows the outcome, and then looks at what was stored. Some tests withdraw the user's
 * rights halfway, and answers to message boxes are queued before the request that asks for them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include "services/courses/CoursesFixture.h"
#include "services/rooms/RoomsViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "services/timetable/SessionWriter.h"
#include "views/timetable/GenerateSessionsSheet.h"
#include "views/timetable/ScheduleSlotDeletion.h"
#include "views/timetable/ScheduleSlotDetailView.h"
#include "views/timetable/ScheduleSlotFormView.h"
#include "views/widgets/DateField.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/MessageBoxes.h"

using TestSupport::waitUntil;

namespace {

// Counts its calls and fails the next one when asked, as a store whose write broke.
class FakeWriter : public SessionWriter
{
public:
    // Stores nothing and reports one session created for each draft, so the result can be compared
    // with the total shown in the preview.
    QCoro::Task<int> createSessions(QList<SessionDraft> drafts) override
    {
        // Counted before the failure, so a call that throws is counted too.
        ++calls;
        if (failNext) {
            // Cleared before the throw, so the next attempt succeeds.
            failNext = false;
            // Thrown inside a coroutine, the exception is kept in the task and reaches the caller
            // when it awaits the result. The sheet shows this text as its error.
            throw std::runtime_error("disque plein");
        }
        co_return int(drafts.size());
    }
    int calls = 0;
    bool failNext = false;
};

} // namespace

// Keeps what the dialog tests share: one course in BAC1, its teacher, and the context handed to
// the dialogs.
class SlotSheetsTest : public CoursesFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because the database, years and access given to the view model
        // below are its own.
        CoursesFixture::SetUp();
        m_schedule = std::make_unique<ScheduleViewModel>(*m_database, m_years.get(), m_access.get());
        m_teacher = addTeacher(QStringLiteral("Ana"), QStringLiteral("Zorn"));
        m_personalTeacher = m_teacher;
        m_unit = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"));
        m_course = addCourse(QStringLiteral("Analyse"), QStringLiteral("MATH101"), m_unit);
        link(m_course, m_teacher);
        // Loaded after the teacher, course and link are stored, so that the view model finds them.
        load();
        TestSupport::await(m_vm->loadPeriods());
        m_context.schedule = m_schedule.get();
        m_context.courses = m_vm.get();
        m_context.access = m_access.get();
        m_context.years = m_years.get();
        m_context.settings = &m_settings;
        // Read at each call, not copied here, so a later change of m_personalTeacher is seen by
        // the dialogs.
        m_context.personalTeacherId = [this]() { return m_personalTeacher; };
    }
    void TearDown() override
    {
        // The view model was built on the base fixture's objects, so it is destroyed before they
        // are.
        m_schedule.reset();
        CoursesFixture::TearDown();
    }
    // Counts in the table itself, so the result doesn't depend on which slots the view model has
    // loaded.
    int slotCount() { return value(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_slots")).toInt(); }
    ScheduleSlot storedSlot()
    {
        // Loads the course's slots again, so the caller sees what was written and not what a form
        // held. If the list is empty the check fails, but value(0) still returns a default slot
        // and the test goes on.
        TestSupport::await(m_schedule->loadSlots(m_course));
        EXPECT_EQ(m_schedule->slots().size(), 1);
        return m_schedule->slots().value(0);
    }
    // The draft's defaults make this Monday 08:00–10:00 in the first period; the titles expected
    // below rely on it.
    ScheduleSlot makeSlot() { return TestSupport::await(m_schedule->createSlot(ScheduleSlotDraft(m_course, m_q1))); }
    // Withdraws the right to change the timetable. The refresh is awaited, so the refusal is in
    // force on return. Call it after the slots a test needs have been made.
    void refuseEverything()
    {
        m_synchronised = true;
        TestSupport::await(m_access->refresh());
    }

    std::unique_ptr<ScheduleViewModel> m_schedule;
    // Holds plain pointers and owns none of the stores. Dialogs are locals of the tests, so they
    // are gone before TearDown releases the schedule.
    TimetableContext m_context;
    QString m_teacher;
    QString m_unit;
    QString m_course;
    MessageBoxes::ScopedAnswers m_answers;
};

TEST_F(SlotSheetsTest, AFormOpenedFromTheGridTakesThePrefillAndSavesTimesOfDay)
{
    SlotPrefill prefill;
    prefill.periodId = m_q2;
    prefill.dayOfWeek = 3;
    // 17:30 is 1050 minutes; with a duration of 30 the form must end at 18:00.
    prefill.startMinutes = 17 * 60 + 30;
    prefill.durationMinutes = 30;
    ScheduleSlotFormView form(m_context, ScheduleSlotFormView::Create { std::nullopt, prefill });
    form.show();
    auto* course = form.findChild<QComboBox*>(QStringLiteral("schedule.slot-form.course"));
    auto* save = form.findChild<QPushButton*>(QStringLiteral("schedule.slot-form.save"));
    ASSERT_TRUE(course && save);
    EXPECT_EQ(course->currentText(), QStringLiteral("— Choisir —"));
    // The prefill brings a period, a day and times but no course, and a slot can't be saved
    // without one.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(form.findChild<QTimeEdit*>(QStringLiteral("schedule.slot-form.start"))->time(), QTime(17, 30));
    EXPECT_EQ(form.findChild<QTimeEdit*>(QStringLiteral("schedule.slot-form.end"))->time(), QTime(18, 0));
    EXPECT_EQ(form.draft().periodId, m_q2);
    EXPECT_EQ(form.draft().dayOfWeek, 3);
    // BAC1 without stored counts: groups A and B.
    course->setCurrentIndex(course->findData(m_course));
    auto* group = form.findChild<QComboBox*>(QStringLiteral("schedule.slot-form.group"));
    ASSERT_TRUE(group);
    // One entry comes before the two groups, which is why group A is at index 1.
    EXPECT_EQ(group->count(), 3);
    EXPECT_EQ(group->itemText(1), QStringLiteral("Groupe A"));
    EXPECT_TRUE(save->isEnabled());
    // End not after start: the message, and no save.
    form.findChild<QTimeEdit*>(QStringLiteral("schedule.slot-form.end"))->setTime(QTime(17, 30));
    EXPECT_FALSE(form.findChild<QLabel*>(QStringLiteral("schedule.slot-form.time-error"))->isHidden());
    EXPECT_FALSE(save->isEnabled());
    // One minute after the start is enough: the rule is strictly later, with no minimum length.
    form.findChild<QTimeEdit*>(QStringLiteral("schedule.slot-form.end"))->setTime(QTime(17, 31));
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("schedule.slot-form.time-error"))->isHidden());
    save->click();
    // The click returns before the write is finished, so this must be checked at once, before
    // waitUntil lets events run.
    EXPECT_FALSE(save->isEnabled()); // while the write runs
    ASSERT_TRUE(waitUntil([&]() { return form.result() == QDialog::Accepted; }));
    const ScheduleSlot slot = storedSlot();
    EXPECT_EQ(slot.startTime, QStringLiteral("17:30"));
    EXPECT_EQ(slot.endTime, QStringLiteral("17:31"));
    EXPECT_EQ(slot.dayOfWeek, 3);
    EXPECT_EQ(slot.periodId, m_q2);
}

TEST_F(SlotSheetsTest, AFormFromTheCoursePageStartsOnTheFirstPeriodAndARightLostMeanwhileWritesNothing)
{
    ScheduleSlotFormView form(m_context, ScheduleSlotFormView::Create { m_course, std::nullopt });
    // A form opened for a given course has no course picker at all, so looking for one finds
    // nothing.
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("schedule.slot-form.course")), nullptr);
    EXPECT_EQ(form.draft().periodId, m_q1);
    EXPECT_EQ(form.draft().startTime, QTime(8, 0));
    EXPECT_EQ(form.draft().endTime, QTime(10, 0));
    // The form could be saved when it was opened; the refusal below therefore comes from asking
    // about the right again at the moment of saving.
    EXPECT_TRUE(form.canSave());
    refuseEverything();
    // Called directly, since the error must be set by the time save returns.
    form.save();
    EXPECT_EQ(
        form.error(), QStringLiteral("Vous ne pouvez plus modifier l'horaire de ce cours — rien n'a été enregistré."));
    EXPECT_FALSE(form.isSaving());
    // Nothing signals a write that doesn't happen, so a stray one is given time to land before
    // counting.
    QTest::qWait(50);
    EXPECT_EQ(slotCount(), 0);
}

TEST_F(SlotSheetsTest, EditingKeepsTheSlotAndADeletionIsConfirmedWithItsExceptionCount)
{
    const ScheduleSlot slot = makeSlot();
    // Gives the slot one exception, so the last check can show that it is deleted along with the
    // slot.
    TestSupport::await(m_schedule->addException(slot.id, QDate(2025, 10, 6), std::nullopt));
    EXPECT_EQ(ScheduleSlotDeletion::title(slot), QStringLiteral("Supprimer le créneau « Lundi 08:00–10:00 » ?"));
    ScheduleSlot odd = slot;
    // A day outside the week gives "?" in the title instead of failing.
    odd.dayOfWeek = 9;
    EXPECT_EQ(ScheduleSlotDeletion::title(odd), QStringLiteral("Supprimer le créneau « ? 08:00–10:00 » ?"));
    EXPECT_EQ(ScheduleSlotDeletion::message(0), QStringLiteral("Les séances déjà générées sont conservées."));
    // The verb and participle agree with the number, "sera supprimée" for one and "seront
    // supprimées" for three; with zero the first sentence is dropped.
    EXPECT_EQ(ScheduleSlotDeletion::message(1),
        QStringLiteral("1 exception sera supprimée avec lui. Les séances déjà générées sont conservées."));
    EXPECT_EQ(ScheduleSlotDeletion::message(3),
        QStringLiteral("3 exceptions seront supprimées avec lui. Les séances déjà générées sont conservées."));

    // Declared before the deletion object that receives its address, so it is destroyed after it.
    QWidget host;
    ScheduleSlotDeletion deletion(m_context, &host);
    int deleted = 0;
    QObject::connect(&deletion, &ScheduleSlotDeletion::deleted, [&deleted]() { ++deleted; });
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    deletion.request(slot);
    // Both conditions are needed: an answer that has been used doesn't yet mean that the request
    // is finished.
    ASSERT_TRUE(waitUntil([&]() { return MessageBoxes::pendingAnswers() == 0 && !deletion.pending(); }));
    EXPECT_EQ(slotCount(), 1);
    MessageBoxes::pushNextAnswer(QMessageBox::DestructiveRole);
    deletion.request(slot);
    // The signal is awaited, not the end of the dialog, because the deletion itself runs after the
    // confirmation.
    ASSERT_TRUE(waitUntil([&]() { return deleted == 1; }));
    EXPECT_EQ(slotCount(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_exceptions")).toInt(), 0);
}

TEST_F(SlotSheetsTest, ARefusedDeletionOpensNoDialogAndOnlyTheNewestRequestIsAsked)
{
    const ScheduleSlot a = makeSlot();
    ScheduleSlotDraft other(m_course, m_q1);
    other.dayOfWeek = 2;
    const ScheduleSlot b = TestSupport::await(m_schedule->createSlot(other));
    QWidget host;
    ScheduleSlotDeletion deletion(m_context, &host);
    // One answer for two requests: if both opened a dialog, the second would find none waiting.
    MessageBoxes::pushNextAnswer(QMessageBox::RejectRole);
    deletion.request(a);
    deletion.request(b);
    ASSERT_TRUE(waitUntil([&]() { return MessageBoxes::pendingAnswers() == 0; }));
    QTest::qWait(50);
    EXPECT_FALSE(deletion.confirming());
    // A was dropped before its dialog: one answer was used, for B.
    EXPECT_EQ(slotCount(), 2);
    refuseEverything();
    deletion.request(a);
    // Without the right the request ends at once. The wait that follows shows that no dialog turns
    // up later either.
    EXPECT_FALSE(deletion.pending());
    QTest::qWait(50);
    EXPECT_EQ(MessageBoxes::current(&host), nullptr);
}

// A day that does not exist is refused in the field: "Ajouter" is off and no exception
// is written; the day typed again is the one added.
TEST_F(SlotSheetsTest, ARefusedExceptionDateKeepsAjouterOffAndStoresNothing)
{
    const ScheduleSlot slot = makeSlot();
    TestSupport::await(m_schedule->loadSlots(m_course));
    ScheduleSlotDetailView view(m_context, slot, QStringLiteral("Q1"), true);
    view.show();
    auto* date = view.findChild<DateField*>(QStringLiteral("schedule.exception-form.date"));
    auto* save = view.findChild<QPushButton*>(QStringLiteral("schedule.exception-form.save"));
    ASSERT_TRUE(date && save);
    // November has 30 days, so this text has the right form but names no real date.
    QTest::keyClicks(date, QStringLiteral("31/11/2025"));
    // Return ends the typing, and the field then judges the text.
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("schedule.exception-form.date.refused"))->isVisible());
    // Qt ignores a click on a disabled button, so this stands for a user who presses it anyway.
    save->click();
    QTest::qWait(50);
    EXPECT_FALSE(view.isAdding());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_exceptions")), 0);

    // Dashes and a two-digit year are accepted too: this is read as 30 November 2025 and stored as
    // 2025-11-30.
    QTest::keyClicks(date, QStringLiteral("30-11-25"));
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_TRUE(save->isEnabled());
    save->click();
    ASSERT_TRUE(waitUntil([&]() { return !view.isAdding() && view.exceptions().size() == 1; }));
    EXPECT_EQ(view.exceptions().at(0).exceptionDate, QStringLiteral("2025-11-30"));
}

TEST_F(SlotSheetsTest, AddingAnExceptionCannotBePressedTwiceButTheSameDateMayBeAddedAgain)
{
    const ScheduleSlot slot = makeSlot();
    TestSupport::await(m_schedule->loadSlots(m_course));
    ScheduleSlotDetailView view(m_context, slot, QStringLiteral("Q1"), true);
    view.show();
    EXPECT_EQ(view.titleText(), QStringLiteral("Lundi  08:00–10:00"));
    EXPECT_TRUE(view.isAddFormShown());
    EXPECT_NE(view.findChild<QLabel*>(QStringLiteral("schedule.detail.exceptions-empty")), nullptr);
    auto* date = view.findChild<QDateEdit*>(QStringLiteral("schedule.exception-form.date"));
    auto* reason = view.findChild<QLineEdit*>(QStringLiteral("schedule.exception-form.reason"));
    auto* save = view.findChild<QPushButton*>(QStringLiteral("schedule.exception-form.save"));
    ASSERT_TRUE(date && reason && save);
    date->setDate(QDate(2025, 11, 3));
    // A reason made of white space counts as none: the stored exception has no reason, not an
    // empty one.
    reason->setText(QStringLiteral("  \t "));
    QTest::keyClick(reason, Qt::Key_Return); // saves nothing
    EXPECT_FALSE(view.isAdding());
    save->click();
    EXPECT_TRUE(view.isAdding());
    EXPECT_FALSE(save->isEnabled());
    save->click(); // ignored while the first insert runs
    ASSERT_TRUE(waitUntil([&]() { return !view.isAdding() && view.exceptions().size() == 1; }));
    EXPECT_FALSE(view.isAddFormShown());
    EXPECT_FALSE(view.exceptions().at(0).reason);
    // A second insert from the extra click would arrive after the first, so it is given time
    // before the size is checked again.
    QTest::qWait(50);
    EXPECT_EQ(view.exceptions().size(), 1);
    // The same date again, on purpose.
    view.findChild<QPushButton*>(QStringLiteral("schedule.detail.add-exception"))->click();
    date->setDate(QDate(2025, 11, 3));
    save->click();
    // Two exceptions on one day are allowed; what the disabled button prevents is a double press,
    // not a repeated date.
    ASSERT_TRUE(waitUntil([&]() { return view.exceptions().size() == 2; }));
    EXPECT_EQ(view.exceptions().at(1).exceptionDate, QStringLiteral("2025-11-03"));
}

// After "Ajouter" pressed from the keyboard, the keyboard goes to the new exception, never
// to the slot's delete button, also once the list is made again; its reason, typed ahead,
// is its own.
TEST_F(SlotSheetsTest, AfterAddingAnExceptionTheKeyboardIsOnTheNewException)
{
    const ScheduleSlot slot = makeSlot();
    TestSupport::await(m_schedule->loadSlots(m_course));
    ScheduleSlotDetailView view(m_context, slot, QStringLiteral("Q1"), true);
    view.show();
    // Qt gives the keyboard focus to widgets of the active window, so without this focusWidget()
    // could be null.
    QApplication::setActiveWindow(&view);
    auto* date = view.findChild<QDateEdit*>(QStringLiteral("schedule.exception-form.date"));
    auto* save = view.findChild<QPushButton*>(QStringLiteral("schedule.exception-form.save"));
    ASSERT_TRUE(date && save);
    date->setDate(QDate(2025, 11, 3));
    // Pressing the button disables it, and Qt moves the focus away from a disabled widget. The
    // view therefore has to place the focus itself, or it could land on the delete button.
    save->setFocus();
    QTest::keyClick(save, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&]() { return !view.isAdding() && view.exceptions().size() == 1; }));
    // Leaves time for the list to be made again after the addition; the focus must survive that as
    // well.
    QTest::qWait(50);
    // Each row is named after its exception's identifier, so the test can tell which one has the
    // focus.
    const QString row = QStringLiteral("schedule.exception.") + view.exceptions().at(0).id;
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->objectName(), row);
    EXPECT_NE(focus->objectName(), QStringLiteral("schedule.detail.delete"));

    // Once there, the keyboard goes where the user takes it: later changes of the list,
    // from this screen or another, leave it there.
    auto* close = view.findChild<QPushButton*>(QStringLiteral("schedule.detail.close"));
    ASSERT_TRUE(close);
    close->setFocus(Qt::TabFocusReason);
    // Goes through the view model and not the view's form, as a change made on another screen
    // would.
    TestSupport::await(m_schedule->addException(slot.id, QDate(2025, 11, 10), QStringLiteral("Congé")));
    ASSERT_TRUE(waitUntil([&]() { return view.exceptions().size() == 2; }));
    // Index 1 is the exception of 10 November just added, which leaves the first one in place.
    TestSupport::await(m_schedule->deleteException(view.exceptions().at(1)));
    ASSERT_TRUE(waitUntil([&]() { return view.exceptions().size() == 1; }));
    QTest::qWait(50);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("schedule.detail.close"));
}

TEST_F(SlotSheetsTest, WithoutTheRightTheDetailOffersOnlyClosing)
{
    const ScheduleSlot slot = makeSlot();
    // Comes after the slot is made and before the view is built, so the view starts without the
    // right. Its last argument asks for the open form, and the missing right overrides it.
    refuseEverything();
    ScheduleSlotDetailView view(m_context, slot, QStringLiteral("Q1"), true);
    EXPECT_FALSE(view.isAddFormShown());
    // The view is never shown, so isVisible would be false for any button; isHidden tells whether
    // this one was hidden on purpose.
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("schedule.detail.delete"))->isHidden());
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("schedule.detail.edit"))->isHidden());
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("schedule.detail.add-exception"))->isHidden());
}

TEST_F(SlotSheetsTest, AFailedGenerationComputesThePreviewAgainBeforeGenerateCanBePressed)
{
    TestSupport::await(m_schedule->createSlot(ScheduleSlotDraft(m_course, m_q1)));
    TestSupport::await(m_schedule->loadSlots(m_course));
    const AcademicPeriod q1 = m_vm->periods().at(0);
    Course course;
    course.id = m_course;
    course.name = QStringLiteral("Analyse");
    // Shared with the sheet, so the test can still read the number of calls.
    auto writer = std::make_shared<FakeWriter>();
    writer->failNext = true;
    int generatedCalls = 0;
    GenerateSessionsSheet sheet(m_context, writer, course, q1, m_schedule->slots(), [&]() { ++generatedCalls; });
    sheet.show();
    ASSERT_TRUE(waitUntil([&]() { return !sheet.isLoading(); }));
    // Kept from before the failure: as nothing was created, the second attempt must produce the
    // same number.
    const int total = sheet.totalToCreate();
    EXPECT_GT(total, 10);
    auto* confirm = sheet.findChild<QPushButton*>(QStringLiteral("schedule.generate.confirm"));
    ASSERT_TRUE(confirm && confirm->isEnabled());
    confirm->click();
    // The fake throws without waiting for anything, so the sheet may already have moved on from
    // generating to refreshing.
    EXPECT_TRUE(sheet.isGenerating() || sheet.isRefreshing());
    EXPECT_FALSE(confirm->isEnabled());
    ASSERT_TRUE(waitUntil([&]() { return sheet.error().has_value(); }));
    EXPECT_EQ(*sheet.error(), QStringLiteral("disque plein"));
    // The error appears while the new preview is still being computed. A failed write may have
    // created some sessions, so the old preview can't be used for another attempt.
    EXPECT_FALSE(confirm->isEnabled()); // until the preview is computed again
    ASSERT_TRUE(waitUntil([&]() { return !sheet.isRefreshing(); }));
    EXPECT_TRUE(confirm->isEnabled());
    // The callback reports success; the failed attempt must not trigger it.
    EXPECT_EQ(generatedCalls, 0);
    confirm->click();
    ASSERT_TRUE(waitUntil([&]() { return sheet.generated().has_value(); }));
    EXPECT_EQ(*sheet.generated(), total);
    EXPECT_EQ(generatedCalls, 1);
    // One failed call and one successful one: the sheet doesn't try again by itself.
    EXPECT_EQ(writer->calls, 2);
    EXPECT_TRUE(confirm->isHidden());
    EXPECT_EQ(
        sheet.findChild<QPushButton*>(QStringLiteral("schedule.generate.cancel"))->text(), QStringLiteral("Fermer"));
}

TEST_F(SlotSheetsTest, ARefusedGenerationSaysSoAndStaysUsable)
{
    TestSupport::await(m_schedule->createSlot(ScheduleSlotDraft(m_course, m_q1)));
    TestSupport::await(m_schedule->loadSlots(m_course));
    Course course;
    course.id = m_course;
    auto writer = std::make_shared<FakeWriter>();
    GenerateSessionsSheet sheet(m_context, writer, course, m_vm->periods().at(0), m_schedule->slots());
    ASSERT_TRUE(waitUntil([&]() { return !sheet.isLoading(); }));
    refuseEverything();
    // The right is checked before the writer is reached, so the error is there on return and the
    // writer has no calls.
    sheet.generate();
    EXPECT_EQ(
        sheet.error(), QStringLiteral("Vous ne pouvez plus créer de séances pour ce cours — rien n'a été généré."));
    // Unlike a failed write, a refusal changes nothing in the store, so the preview still holds
    // and the button stays available.
    EXPECT_TRUE(sheet.canGenerate());
    EXPECT_EQ(writer->calls, 0);

    EXPECT_EQ(GenerateSessionsSheet::totalText(0), QStringLiteral("0 séance"));
    EXPECT_EQ(GenerateSessionsSheet::totalText(1), QStringLiteral("1 séance"));
    EXPECT_EQ(GenerateSessionsSheet::totalText(2), QStringLiteral("2 séances"));
    EXPECT_EQ(GenerateSessionsSheet::resultText(0), QStringLiteral("0 séance créée"));
    EXPECT_EQ(GenerateSessionsSheet::resultText(2), QStringLiteral("2 séances créées"));
    EXPECT_EQ(GenerateSessionsSheet::existingText(1), QStringLiteral("1 déjà existante"));
    EXPECT_EQ(GenerateSessionsSheet::existingText(3), QStringLiteral("3 déjà existantes"));
    EXPECT_EQ(GenerateSessionsSheet::exceptionText(2), QStringLiteral("2 exceptions"));
    // With none already existing there is no text at all, unlike the total, which does say "0
    // séance".
    EXPECT_TRUE(GenerateSessionsSheet::existingText(0).isEmpty());
}

TEST_F(SlotSheetsTest, TheFormIsTitledAndItsPickersFollowTheStoresWhileItIsOpen)
{
    RoomsViewModel rooms(*m_database, nullptr, fixedQueue(*m_queue), m_loads);
    TestSupport::await(rooms.load());
    // Set before the form is built with the context, and declared earlier than the form, so the
    // store outlives it.
    m_context.roomStore = &rooms;
    ScheduleSlotFormView form(m_context, ScheduleSlotFormView::Create { std::nullopt, std::nullopt });
    form.show();
    auto* title = form.findChild<QLabel*>(QStringLiteral("schedule.slot-form.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Nouveau créneau"));
    auto* room = form.findChild<QWidget*>(QStringLiteral("schedule.slot-form.room"));
    ASSERT_NE(room, nullptr);
    EXPECT_NE(room->findChild<QComboBox*>(QStringLiteral("rooms.picker")), nullptr);

    auto* course = form.findChild<QComboBox*>(QStringLiteral("schedule.slot-form.course"));
    auto* period = form.findChild<QComboBox*>(QStringLiteral("schedule.slot-form.period"));
    ASSERT_TRUE(course && period);
    // Taken before the period is added, so the check doesn't depend on how many the fixture
    // stores.
    const int periods = period->count();
    const QString added = addCourse(QStringLiteral("Algèbre"), QStringLiteral("MATH102"), m_unit);
    link(added, m_teacher);
    // Reloads the store while the form stays open; the picker must take up the new course without
    // being built again.
    load();
    EXPECT_TRUE(waitUntil([&]() { return course->findData(added) >= 0; }));
    addPeriod(m_year, QStringLiteral("Q1"), QStringLiteral("2026-07-01"), QStringLiteral("2026-08-31"));
    TestSupport::await(m_vm->loadPeriods());
    EXPECT_TRUE(waitUntil([&]() { return period->count() == periods + 1; }));

    const ScheduleSlot slot = makeSlot();
    // The same form opened on an existing slot differs in its title, which depends on Create or
    // Edit.
    ScheduleSlotFormView editing(m_context, ScheduleSlotFormView::Edit { slot });
    EXPECT_EQ(editing.findChild<QLabel*>(QStringLiteral("schedule.slot-form.title"))->text(),
        QStringLiteral("Modifier le créneau"));
}
