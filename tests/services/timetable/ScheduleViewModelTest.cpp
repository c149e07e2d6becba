/*
 * Checks what the schedule view model exposes after it loads one course's slots. Rows go straight
 * into the database by SQL, load() makes the view model read them, and the assertions look at the
 * slot list, the periods, the exceptions, the local-only marks and the period labels. Because the
 * writes go round the view model, a change shows up only after another load(). The later tests
 * reuse this to see what survives a failed read and when slotsChanged is emitted.
 */
#include <gtest/gtest.h>

#include "services/timetable/ScheduleFixture.h"
#include "services/timetable/ScheduleViewModel.h"

class ScheduleViewModelTest : public ScheduleFixture
{
protected:
    void SetUp() override
    {
        ScheduleFixture::SetUp();
        m_course = addCourse(QStringLiteral("Dessin"), QStringLiteral("DES"));
    }
    // An empty course falls back to m_course, so only a slot meant for another course has to name
    // one. The end time is fixed at 23:00, which keeps it after each start time used here.
    QString addSlot(const QString& period, int day, const QString& start, const QString& course = {})
    {
        const QString id = Uuid::generate();
        exec(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                            "end_time, created_at) VALUES (?, ?, ?, ?, ?, '23:00', '2025-09-01')"),
            { id, course.isEmpty() ? m_course : course, period, day, start });
        return id;
    }
    void load() { TestSupport::await(m_schedule->loadSlots(m_course)); }

    QString m_course;
};

TEST_F(ScheduleViewModelTest, ACourseSlotsComeByDayAndTimeWithTheirPeriodsExceptionsAndMarks)
{
    const QString oldYear = QStringLiteral("22222222-2222-4222-8222-222222222222");
    exec(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES (?, '2024-2025', 0)"), { oldYear });
    // The old year was inserted by SQL, so the year list is read again before a label has to name
    // it.
    TestSupport::await(m_years->loadYears());
    const QString oldQ2
        = addPeriod(oldYear, QStringLiteral("Q2"), QStringLiteral("2025-02-01"), QStringLiteral("2025-06-30"));
    // The rows go in out of order on purpose: the Tuesday slot first, then Monday 14:00, then
    // Monday 08:00. An order taken from insertion would fail the check below.
    const QString tuesday = addSlot(m_q1, 2, QStringLiteral("08:00"));
    const QString mondayLate = addSlot(oldQ2, 1, QStringLiteral("14:00"));
    const QString mondayEarly = addSlot(m_q2, 1, QStringLiteral("08:00"));
    // This slot has the earliest time of all but belongs to another course, so it would come first
    // if the load did not filter by course.
    addSlot(m_q1, 1, QStringLiteral("07:00"), addCourse(QStringLiteral("Autre"), QStringLiteral("AUT")));
    // The later date is inserted first, so finding 2025-10-07 at index 0 shows that the exceptions
    // are sorted by date.
    for (const char* day : { "2025-12-02", "2025-10-07" }) {
        exec(QStringLiteral("INSERT INTO teaching_schedule_exceptions (id, slot_id, exception_date) VALUES (?, ?, ?)"),
            { Uuid::generate(), tuesday, QString::fromLatin1(day) });
    }
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('teaching_schedule_slots', ?)"),
        { mondayEarly });
    load();

    QStringList order;
    for (const ScheduleSlot& slot : m_schedule->slots()) {
        order.append(slot.id);
    }
    // The day counts before the time: Monday 14:00 comes ahead of Tuesday 08:00.
    EXPECT_EQ(order, (QStringList { mondayEarly, mondayLate, tuesday }));
    EXPECT_EQ(m_schedule->slotPeriods().size(), 3);
    ASSERT_EQ(m_schedule->exceptionsBySlotId().value(tuesday).size(), 2);
    EXPECT_EQ(m_schedule->exceptionsBySlotId().value(tuesday).at(0).exceptionDate, QStringLiteral("2025-10-07"));
    EXPECT_EQ(m_schedule->localOnlySlotIds(), (QSet<QString> { mondayEarly }));

    struct Case
    {
        QString slot;
        std::optional<QString> year;
        std::optional<ScheduleViewModel::PeriodLabel> expected;
    };
    const ScheduleSlot* early = &m_schedule->slots().at(0);
    const ScheduleSlot* late = &m_schedule->slots().at(1);
    // A copy of a real slot whose period id matches no loaded period, which must give no label at
    // all.
    ScheduleSlot unknown = *early;
    unknown.periodId = Uuid::generate();
    // The label depends on the year passed in. A period of that year reads as its bare name with
    // false, while one of another year gets its year appended and true. With no year given, even
    // the active year's period is written in full, as "Q2 2025-2026" with true.
    const std::pair<const ScheduleSlot*, Case> cases[] = {
        { early, { mondayEarly, m_year, ScheduleViewModel::PeriodLabel { QStringLiteral("Q2"), false } } },
        { late, { mondayLate, m_year, ScheduleViewModel::PeriodLabel { QStringLiteral("Q2 2024-2025"), true } } },
        { early,
            { mondayEarly, std::nullopt, ScheduleViewModel::PeriodLabel { QStringLiteral("Q2 2025-2026"), true } } },
        { &unknown, { QString(), m_year, std::nullopt } },
    };
    for (const auto& [slot, c] : cases) {
        EXPECT_EQ(m_schedule->periodLabel(*slot, c.year), c.expected) << c.slot.toStdString();
    }
}

// A first good load fills everything, then the second one fails. The slots are emptied rather than
// left stale, while the periods and the local-only marks keep the values of the first load.
TEST_F(ScheduleViewModelTest, AFailedReadLeavesNoSlotAndKeepsTheMarksAndPeriods)
{
    const QString slot = addSlot(m_q1, 1, QStringLiteral("08:00"));
    exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('teaching_schedule_slots', ?)"), { slot });
    load();
    ASSERT_EQ(m_schedule->slots().size(), 1);
    // With the table renamed, the query of the next load names a table that does not exist and
    // fails.
    exec(QStringLiteral("ALTER TABLE teaching_schedule_slots RENAME TO slots_away"));
    load();
    EXPECT_TRUE(m_schedule->slots().isEmpty());
    EXPECT_EQ(m_schedule->slotPeriods().keys(), QList<QString> { m_q1 });
    EXPECT_EQ(m_schedule->localOnlySlotIds(), QSet<QString> { slot });
}

TEST_F(ScheduleViewModelTest, AReloadThatReadsTheSameSlotsNotifiesNobody)
{
    const QString slot = addSlot(m_q1, 1, QStringLiteral("08:00"));
    load();
    int changes = 0;
    QObject::connect(m_schedule.get(), &ScheduleViewModel::slotsChanged, [&changes]() { ++changes; });
    load();
    EXPECT_EQ(changes, 0);
    // Each part of what the signal covers still announces its change.
    const QString updates[] = {
        QStringLiteral("UPDATE teaching_schedule_slots SET start_time = '09:00'"),
        QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('teaching_schedule_slots', '%1')").arg(slot),
        QStringLiteral("UPDATE academic_periods SET name = 'Premier' WHERE id = '%1'").arg(m_q1),
        QStringLiteral("INSERT INTO teaching_schedule_exceptions (id, slot_id, exception_date) VALUES ('%1', '%2', "
                       "'2025-10-06')")
            .arg(Uuid::generate(), slot),
    };
    // Every statement is followed by two loads: the first must emit exactly once, the second not
    // at all. The counter is never reset, so each pass compares with its value just before the
    // statement.
    for (const QString& sql : updates) {
        const int before = changes;
        exec(sql);
        load();
        EXPECT_EQ(changes, before + 1) << sql.toStdString();
        load();
        EXPECT_EQ(changes, before + 1) << sql.toStdString();
    }
}
