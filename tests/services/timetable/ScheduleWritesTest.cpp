/*
 * Drives slot and exception writes through the view model and checks both the stored rows and the
 * state it holds afterwards. A draft goes in through createSlot or updateSlot, the write is
 * awaited, and the slot list is then already up to date without a call to loadSlots. The revision
 * counter ties the tests together: slot writes that succeed raise it by one, while refused writes
 * and exception writes leave it alone. The edit right comes from m_access, whose answer changes
 * only once it is refreshed.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/DateTexts.h"
#include "services/timetable/ScheduleFixture.h"
#include "services/timetable/ScheduleViewModel.h"
#include "services/timetable/TimetableError.h"

// The slot and exception writes of the timetable store, on a small school.
class ScheduleWritesTest : public ScheduleFixture
{
protected:
    void SetUp() override
    {
        ScheduleFixture::SetUp();
        m_course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    }
    // Fills only what the tests vary. The course and the first period are set by the constructor,
    // and the class group and room stay as the draft type leaves them unless a test sets them.
    ScheduleSlotDraft draft(int day, QTime start, QTime end) const
    {
        ScheduleSlotDraft d(m_course, m_q1);
        d.dayOfWeek = day;
        d.startTime = start;
        d.endTime = end;
        return d;
    }
    ScheduleSlot create(const ScheduleSlotDraft& d) { return TestSupport::await(m_schedule->createSlot(d)); }
    // Synchronised, as a teacher outside the course's team: slot writes are refused.
    void loseTheRights()
    {
        // The flag alone changes nothing for m_access until the refresh has run, so the two lines
        // belong together in this order.
        m_synchronised = true;
        TestSupport::await(m_access->refresh());
    }

    QString m_course;
};

TEST_F(ScheduleWritesTest, ACreatedSlotIsStoredAsTimesOfDayAndReloadedWithTheCourse)
{
    QSignalSpy revisions(m_schedule.get(), &ScheduleViewModel::revisionChanged);
    // A one-digit hour and minute are chosen so that the zero padding of the stored text shows: 9
    // h 5 must become "09:05".
    ScheduleSlotDraft d = draft(2, QTime(9, 5), QTime(10, 45));
    d.classGroup = ClassGroup::bac1A();
    const ScheduleSlot created = create(d);

    EXPECT_TRUE(isLowerUuid(created.id));
    EXPECT_EQ(created.startTime, QStringLiteral("09:05"));
    EXPECT_EQ(created.endTime, QStringLiteral("10:45"));
    EXPECT_TRUE(DateTexts::parseIsoInstant(created.createdAt).has_value()) << created.createdAt.toStdString();
    EXPECT_TRUE(created.createdAt.endsWith(u'Z'));
    EXPECT_EQ(value(QStringLiteral("SELECT class_group FROM teaching_schedule_slots WHERE id = ?"), { created.id }),
        QStringLiteral("BAC1A"));
    // No room was set, so the column must hold NULL, which reads back as an invalid QVariant, and
    // not an empty string.
    EXPECT_EQ(
        value(QStringLiteral("SELECT room_id FROM teaching_schedule_slots WHERE id = ?"), { created.id }), QVariant());
    EXPECT_EQ(m_schedule->revision(), 1);
    EXPECT_EQ(revisions.count(), 1);
    ASSERT_EQ(m_schedule->slots().size(), 1);
    // The reloaded slot must equal the returned one in full, so createSlot cannot hand back a
    // value that differs from what was stored.
    EXPECT_EQ(m_schedule->slots().first(), created);
    EXPECT_EQ(m_schedule->slotPeriods().keys(), QList<QString> { m_q1 });
}

TEST_F(ScheduleWritesTest, AnUpdateKeepsTheSlotsCourseAndCreationAndFailsForAGoneSlot)
{
    const ScheduleSlot created = create(draft(1, QTime(8, 0), QTime(10, 0)));
    ScheduleSlotDraft changed = draft(4, QTime(13, 30), QTime(15, 0));
    // The draft names another course to show that updateSlot ignores it: the stored slot stays
    // with the course it was created for.
    changed.courseId = addCourse(QStringLiteral("Autre"), QStringLiteral("AUT"));
    changed.periodId = m_q2;
    changed.roomId = std::nullopt;
    TestSupport::await(m_schedule->updateSlot(created, changed));

    ASSERT_EQ(m_schedule->slots().size(), 1);
    const ScheduleSlot& stored = m_schedule->slots().first();
    EXPECT_EQ(stored.courseId, m_course);
    EXPECT_EQ(stored.createdAt, created.createdAt);
    EXPECT_EQ(stored.periodId, m_q2);
    EXPECT_EQ(stored.dayOfWeek, 4);
    EXPECT_EQ(stored.startTime, QStringLiteral("13:30"));
    EXPECT_EQ(stored.endTime, QStringLiteral("15:00"));
    EXPECT_EQ(m_schedule->revision(), 2);

    // Same slot under an id that no row has. The update must throw instead of silently changing
    // zero rows, and the revision stays at 2.
    ScheduleSlot gone = created;
    gone.id = Uuid::generate();
    EXPECT_THROW(TestSupport::await(m_schedule->updateSlot(gone, changed)), TimetableError);
    EXPECT_EQ(m_schedule->revision(), 2);
}

TEST_F(ScheduleWritesTest, DeletingASlotTakesItsExceptionsAndLeavesItsSessions)
{
    const ScheduleSlot slot = create(draft(1, QTime(8, 0), QTime(10, 0)));
    TestSupport::await(m_schedule->addException(slot.id, QDate(2025, 10, 13), std::nullopt));
    // A session of the same course, held on a Monday like the slot. It is a record of its own and
    // must outlive the slot.
    addSession(m_course, QStringLiteral("2025-10-06"), false, QString());
    ASSERT_EQ(m_schedule->exceptionsBySlotId().value(slot.id).size(), 1);

    TestSupport::await(m_schedule->deleteSlot(slot));
    EXPECT_TRUE(m_schedule->slots().isEmpty());
    // The count covers the whole table, so it also proves that the exception did not stay behind
    // as an orphan row.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_exceptions")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions")).toInt(), 1);
    EXPECT_EQ(m_schedule->revision(), 2);
    // The deleted slot's list stays until that slot id is loaded again.
    EXPECT_EQ(m_schedule->exceptionsBySlotId().value(slot.id).size(), 1);

    // A slot already gone is no error.
    TestSupport::await(m_schedule->deleteSlot(slot));
    // The second deletion removes no row but still counts as a successful write, so the revision
    // goes from 2 to 3.
    EXPECT_EQ(m_schedule->revision(), 3);
}

TEST_F(ScheduleWritesTest, ExceptionsKeepTheirDateAndTheirTrimmedReasonAndMayShareADay)
{
    const ScheduleSlot slot = create(draft(1, QTime(8, 0), QTime(10, 0)));
    // Trimming takes spaces and tabs off both ends but keeps line breaks: "\nGrève\n " loses only
    // its last space. A reason made of blanks alone is stored as NULL, the same as no reason. Two
    // cases share 2025-10-13, since a slot may have several exceptions on one day.
    const struct
    {
        QDate date;
        std::optional<QString> reason;
        std::optional<QString> stored;
    } cases[] = {
        { QDate(2025, 11, 10), QStringLiteral(" \tFérié\t "), QStringLiteral("Férié") },
        { QDate(2025, 10, 13), QStringLiteral("  \t "), std::nullopt },
        { QDate(2025, 10, 13), std::nullopt, std::nullopt },
        { QDate(2025, 12, 1), QStringLiteral("\nGrève\n "), QStringLiteral("\nGrève\n") },
    };
    for (const auto& c : cases) {
        const ScheduleException added = TestSupport::await(m_schedule->addException(slot.id, c.date, c.reason));
        EXPECT_TRUE(isLowerUuid(added.id));
        EXPECT_EQ(added.reason, c.stored);
        EXPECT_EQ(value(QStringLiteral("SELECT reason FROM teaching_schedule_exceptions WHERE id = ?"), { added.id }),
            c.stored ? QVariant(*c.stored) : QVariant());
    }
    const QList<ScheduleException> listed = m_schedule->exceptionsBySlotId().value(slot.id);
    QStringList dates;
    for (const ScheduleException& e : listed) {
        dates.append(e.exceptionDate);
    }
    // The dates were added as November, October, October, December and come back in ascending
    // order, with the repeated day kept twice.
    EXPECT_EQ(dates,
        (QStringList { QStringLiteral("2025-10-13"),
            QStringLiteral("2025-10-13"),
            QStringLiteral("2025-11-10"),
            QStringLiteral("2025-12-01") }));
    // The single step comes from creating the slot. Adding four exceptions does not move the
    // revision, nor does the deletion below.
    EXPECT_EQ(m_schedule->revision(), 1);

    // One of the two exceptions of 2025-10-13 goes. Three remain, so the deletion works by id and
    // not by date.
    TestSupport::await(m_schedule->deleteException(listed.first()));
    EXPECT_EQ(m_schedule->exceptionsBySlotId().value(slot.id).size(), 3);
    EXPECT_EQ(m_schedule->revision(), 1);
}

TEST_F(ScheduleWritesTest, WithoutTheEditRightNoExceptionOrDeletionIsWritten)
{
    // The slot and one exception are written while the right still exists, so that the refused
    // deletions below have real rows to leave in place.
    const ScheduleSlot slot = create(draft(1, QTime(8, 0), QTime(10, 0)));
    const ScheduleException kept = TestSupport::await(m_schedule->addException(slot.id, QDate(2025, 10, 6), {}));
    ASSERT_TRUE(m_schedule->canEditSlot(slot));
    loseTheRights();
    EXPECT_FALSE(m_schedule->canEditSlot(slot));

    EXPECT_EQ(messageOfThrown<TimetableError>(
                  [&] { TestSupport::await(m_schedule->addException(slot.id, QDate(2025, 10, 13), {})); }),
        QStringLiteral("Vous ne pouvez plus modifier l'horaire de ce cours."));
    // Each write has to check the right itself: the view model is called directly here, with no
    // interface in between that could have disabled the action.
    EXPECT_THROW(TestSupport::await(m_schedule->deleteException(kept)), TimetableError);
    EXPECT_THROW(TestSupport::await(m_schedule->deleteSlot(slot)), TimetableError);

    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_exceptions")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_slots")).toInt(), 1);
    EXPECT_EQ(m_schedule->revision(), 1);

    // A slot kept on this computer only stays editable.
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('teaching_schedule_slots', ?)"),
        { slot.id });
    // The mark was inserted by SQL, so the slots are loaded again for canEditSlot to see it. The
    // rights themselves have not changed since loseTheRights().
    TestSupport::await(m_schedule->loadSlots(m_course));
    EXPECT_TRUE(m_schedule->canEditSlot(slot));
    TestSupport::await(m_schedule->deleteSlot(slot));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_slots")).toInt(), 0);
}

TEST_F(ScheduleWritesTest, AnExceptionForAMissingSlotIsRefused)
{
    // The generated id matches no slot. The refusal must come before anything is stored, which the
    // empty table confirms.
    EXPECT_THROW(
        TestSupport::await(m_schedule->addException(Uuid::generate(), QDate(2025, 10, 6), {})), TimetableError);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM teaching_schedule_exceptions")).toInt(), 0);
}
