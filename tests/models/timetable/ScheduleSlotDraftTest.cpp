#include <gtest/gtest.h>

#include "models/timetable/ScheduleSlotDraft.h"

namespace {

ScheduleSlot slot(const char* start, const char* end)
{
    ScheduleSlot s;
    s.id = QStringLiteral("s");
    s.courseId = QStringLiteral("c");
    s.periodId = QStringLiteral("p");
    s.dayOfWeek = 3;
    s.startTime = QString::fromLatin1(start);
    s.endTime = QString::fromLatin1(end);
    s.classGroup = ClassGroup::bac1A();
    s.roomId = QStringLiteral("r");
    return s;
}

} // namespace

TEST(ScheduleSlotDraftTest, ANewDraftIsMondayFromEightToTenAndNeedsACourseAndAPeriod)
{
    const ScheduleSlotDraft draft(QStringLiteral("c"), QStringLiteral("p"));
    EXPECT_EQ(draft.dayOfWeek, 1);
    EXPECT_EQ(draft.startText(), QStringLiteral("08:00"));
    EXPECT_EQ(draft.endText(), QStringLiteral("10:00"));
    EXPECT_FALSE(draft.classGroup);
    EXPECT_FALSE(draft.roomId);
    EXPECT_TRUE(draft.isValid());

    EXPECT_FALSE(ScheduleSlotDraft(QString(), QStringLiteral("p")).isValid());
    EXPECT_FALSE(ScheduleSlotDraft(QStringLiteral("c"), QString()).isValid());
    ScheduleSlotDraft empty = draft;
    empty.endTime = empty.startTime;
    EXPECT_FALSE(empty.isValid());
}

TEST(ScheduleSlotDraftTest, ASlotsTimesComeBackAsTheyWereStored)
{
    const ScheduleSlotDraft draft = ScheduleSlotDraft::fromSlot(slot("08:00", "10:00"));
    EXPECT_TRUE(draft.isValid());
    EXPECT_EQ(draft.startText(), QStringLiteral("08:00"));
    EXPECT_EQ(draft.endText(), QStringLiteral("10:00"));
    EXPECT_EQ(draft.dayOfWeek, 3);
    EXPECT_EQ(draft.classGroup, ClassGroup::bac1A());
    EXPECT_EQ(draft.roomId, QStringLiteral("r"));

    // A stored text that is not "HH:mm" becomes the current time.
    const QTime before = QTime::currentTime();
    const ScheduleSlotDraft odd = ScheduleSlotDraft::fromSlot(slot("8h30", "10:00"));
    EXPECT_LE(std::abs(odd.startTime.secsTo(before)), 61);
}

TEST(ScheduleSlotDraftTest, APrefillSetsTimesOfDayFromItsMinutes)
{
    // Hours and minutes, not the start of a day plus a duration: the day on which the
    // form is opened, a change of the clocks included, moves nothing.
    ScheduleSlotDraft draft(QStringLiteral("c"), QStringLiteral("p"));
    SlotPrefill prefill;
    prefill.periodId = QStringLiteral("q2");
    prefill.dayOfWeek = 4;
    prefill.startMinutes = 600;
    prefill.durationMinutes = 90;
    draft.apply(prefill);
    EXPECT_EQ(draft.startTime, QTime(10, 0));
    EXPECT_EQ(draft.endTime, QTime(11, 30));
    EXPECT_EQ(draft.startText(), QStringLiteral("10:00"));
    EXPECT_EQ(draft.endText(), QStringLiteral("11:30"));
    EXPECT_EQ(draft.periodId, QStringLiteral("q2"));
    EXPECT_EQ(draft.dayOfWeek, 4);
    EXPECT_EQ(draft.courseId, QStringLiteral("c"));

    // Without a start the times stay, whatever the duration.
    ScheduleSlotDraft kept(QStringLiteral("c"), QStringLiteral("p"));
    SlotPrefill durationOnly;
    durationOnly.durationMinutes = 30;
    kept.apply(durationOnly);
    EXPECT_EQ(kept.startText(), QStringLiteral("08:00"));
    EXPECT_EQ(kept.endText(), QStringLiteral("10:00"));
    EXPECT_EQ(kept.periodId, QStringLiteral("p"));

    // The last half hour of the day ends at the day's last minute, not at 00:00.
    SlotPrefill late;
    late.startMinutes = 23 * 60 + 30;
    late.durationMinutes = 60;
    kept.apply(late);
    EXPECT_EQ(kept.startText(), QStringLiteral("23:30"));
    EXPECT_EQ(kept.endText(), QStringLiteral("23:59"));
    EXPECT_TRUE(kept.isValid());
}

TEST(ScheduleSlotDraftTest, EveryPrefillIsANewRequest)
{
    EXPECT_NE(SlotPrefill().id, SlotPrefill().id);
}
