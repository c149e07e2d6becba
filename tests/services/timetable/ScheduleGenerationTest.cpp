/*
 * Checks how a weekly timetable slot becomes attendance sessions. ScheduleViewModel::occurrences()
 * lists the dates of a weekday, previewGeneration() removes from them the exceptions and the days
 * that already have a session, and generateSessions() hands the remaining dates as drafts to a
 * SessionWriter. The fixture uses the real AttendanceSessionWriter over the attendance store, so
 * the results can be counted in the tables; one test swaps in a writer that fails. Most counts
 * start from the fixture's period, 2025-09-15 to 2025-12-19, which holds 14 Mondays.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/attendance/AttendanceFixture.h"
#include "services/timetable/ScheduleViewModel.h"
#include "views/timetable/AttendanceSessionWriter.h"

namespace {

QStringList texts(std::initializer_list<const char*> dates)
{
    QStringList out;
    for (const char* d : dates) {
        out.append(QString::fromLatin1(d));
    }
    return out;
}

// A writer that fails, to see the store's flag come down.
class FailingWriter : public SessionWriter
{
public:
    QCoro::Task<int> createSessions(QList<SessionDraft> drafts) override
    {
        // Kept before the throw, so that the test can still look at the drafts after the failure.
        received = drafts;
        throw std::runtime_error("refusé");
        // Not reached, but it makes this function a coroutine: the exception is then stored in the
        // task and rethrown to the one who awaits it, instead of leaving the call itself.
        co_return 0;
    }
    QList<SessionDraft> received;
};

} // namespace

// Generating a period's attendance sessions from a course's weekly slots.
class ScheduleGenerationTest : public AttendanceFixture
{
protected:
    void SetUp() override
    {
        AttendanceFixture::SetUp();
        m_schedule = std::make_unique<ScheduleViewModel>(*m_database, m_years.get(), m_access.get());
        m_writer = std::make_unique<AttendanceSessionWriter>(*m_vm);
        m_period.id = Uuid::generate();
        m_period.yearId = m_year;
        // A Monday, and the end below is a Friday, so a Monday slot meets the start date itself.
        m_period.startDate = QStringLiteral("2025-09-15");
        m_period.endDate = QStringLiteral("2025-12-19");
    }
    void TearDown() override
    {
        // The writer refers to the attendance store and the schedule to the database, so both go
        // before the base fixture takes those down.
        m_writer.reset();
        m_schedule.reset();
        AttendanceFixture::TearDown();
    }
    // Builds a slot in memory without storing it, which is enough for tests that need no
    // exceptions from the database. Days count from Monday as 1 to Sunday as 7.
    ScheduleSlot slot(int day)
    {
        ScheduleSlot s;
        s.id = Uuid::generate();
        s.courseId = m_course;
        s.periodId = m_period.id;
        s.dayOfWeek = day;
        s.startTime = QStringLiteral("08:00");
        s.endTime = QStringLiteral("10:00");
        return s;
    }
    // A slot stored in the database, with its exceptions, loaded as the sheet has it.
    ScheduleSlot storedSlot(int day, std::initializer_list<const char*> exceptions = {})
    {
        // The period row is inserted on the first call and skipped on later ones, so a test can
        // store several slots in the same period.
        exec(QStringLiteral(
                 "INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date) "
                 "SELECT ?, ?, 'Q1', 'Q1', ?, ? WHERE NOT EXISTS (SELECT 1 FROM academic_periods WHERE id = ?)"),
            { m_period.id, m_year, m_period.startDate, m_period.endDate, m_period.id });
        const ScheduleSlot s = slot(day);
        exec(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                            "end_time, created_at) VALUES (?, ?, ?, ?, '08:00', '10:00', '2025-09-01T00:00:00Z')"),
            { s.id, s.courseId, s.periodId, s.dayOfWeek });
        // Each exception gets an id of its own, so the same date can be stored twice for a slot.
        for (const char* date : exceptions) {
            exec(QStringLiteral(
                     "INSERT INTO teaching_schedule_exceptions (id, slot_id, exception_date) VALUES (?, ?, ?)"),
                { Uuid::generate(), s.id, QString::fromLatin1(date) });
        }
        // The store has to reload the course's slots here, or a later preview would not know the
        // new slot's exceptions.
        TestSupport::await(m_schedule->loadSlots(m_course));
        return s;
    }
    QList<SlotGenerationPreview> preview(const QList<ScheduleSlot>& slots)
    {
        return TestSupport::await(m_schedule->previewGeneration(slots, m_period, m_course));
    }
    int generate(const QList<SlotGenerationPreview>& previews)
    {
        return TestSupport::await(m_schedule->generateSessions(previews, *m_writer));
    }
    qint64 sessions() { return count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions")); }

    std::unique_ptr<ScheduleViewModel> m_schedule;
    std::unique_ptr<AttendanceSessionWriter> m_writer;
    AcademicPeriod m_period;
};

TEST_F(ScheduleGenerationTest, WeeklyDatesRunFromTheFirstMatchingDayToTheEndIncluded)
{
    const QDate monday(2024, 9, 16);
    const QDate friday(2024, 12, 20);
    const QStringList mondays = ScheduleViewModel::occurrences(1, monday, friday);
    // From 16 September to 16 December there are 13 weeks, which makes 14 Mondays with the first
    // one counted. The Fridays below end on the last day of the range, which is included.
    ASSERT_EQ(mondays.size(), 14);
    EXPECT_EQ(mondays.first(), QStringLiteral("2024-09-16"));
    EXPECT_EQ(mondays.last(), QStringLiteral("2024-12-16"));
    const QStringList fridays = ScheduleViewModel::occurrences(5, monday, friday);
    ASSERT_EQ(fridays.size(), 14);
    EXPECT_EQ(fridays.first(), QStringLiteral("2024-09-20"));
    EXPECT_EQ(fridays.last(), QStringLiteral("2024-12-20"));

    // 18 September 2024 is a Wednesday, so the first Monday is the 23rd; the one after the 30th
    // would be 7 October, past the end.
    EXPECT_EQ(ScheduleViewModel::occurrences(1, QDate(2024, 9, 18), QDate(2024, 10, 1)),
        texts({ "2024-09-23", "2024-09-30" }));
    EXPECT_EQ(ScheduleViewModel::occurrences(7, monday, QDate(2024, 9, 30)), texts({ "2024-09-22", "2024-09-29" }));
    // From a Thursday to the next Tuesday there is no Wednesday, and a range whose end comes
    // before its start is empty too.
    EXPECT_TRUE(ScheduleViewModel::occurrences(3, QDate(2024, 9, 19), QDate(2024, 9, 24)).isEmpty());
    EXPECT_TRUE(ScheduleViewModel::occurrences(1, friday, monday).isEmpty());

    // Across both changes of the clocks (27 October 2024, 30 March 2025): one local date
    // a week, every one a Sunday.
    const QStringList sundays = ScheduleViewModel::occurrences(7, QDate(2024, 10, 1), QDate(2025, 4, 30));
    // The first is 6 October and the last 27 April, 29 weeks later.
    ASSERT_EQ(sundays.size(), 30);
    for (const QString& text : sundays) {
        EXPECT_EQ(QDate::fromString(text, Qt::ISODate).dayOfWeek(), 7) << text.toStdString();
    }
    EXPECT_TRUE(sundays.contains(QStringLiteral("2024-10-27")));
    EXPECT_TRUE(sundays.contains(QStringLiteral("2025-03-30")));
}

TEST_F(ScheduleGenerationTest, ThePreviewLeavesOutExceptionsAndDaysThatAlreadyHaveASession)
{
    // One exception falls on a Monday of the period, the other lies after its end and is stored
    // twice.
    const ScheduleSlot monday = storedSlot(1, { "2025-10-13", "2026-03-02", "2026-03-02" });
    const ScheduleSlot mondayAgain = storedSlot(1);
    addSession(QStringLiteral("2025-09-22"));
    addSession(QStringLiteral("2025-10-13")); // an exception day with a session

    const QList<SlotGenerationPreview> previews = preview({ monday, mondayAgain });
    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews.at(0).slot, monday);
    // Of the 14 Mondays, 22 September and 13 October have a session, which leaves 12. The 13th is
    // an exception as well but is taken off just once.
    EXPECT_EQ(previews.at(0).datesToCreate.size(), 12);
    EXPECT_FALSE(previews.at(0).datesToCreate.contains(QStringLiteral("2025-10-13")));
    EXPECT_FALSE(previews.at(0).datesToCreate.contains(QStringLiteral("2025-09-22")));
    EXPECT_EQ(previews.at(0).datesToCreate.first(), QStringLiteral("2025-09-15"));
    EXPECT_EQ(previews.at(0).alreadyExisting, 2);
    // Two is the number of different dates in the three exception rows.
    EXPECT_EQ(previews.at(0).exceptionCount, 2);
    // The second slot has no exceptions and still loses the same two days: sessions are looked up
    // for the course, whichever slot they came from.
    EXPECT_EQ(previews.at(1).datesToCreate.size(), 12);
    EXPECT_EQ(previews.at(1).alreadyExisting, 2);
    EXPECT_EQ(previews.at(1).exceptionCount, 0);

    // Two slots on the same day give two sessions on each of its dates.
    EXPECT_EQ(generate(previews), 24);
    EXPECT_EQ(sessions(), 26);
    // Both slots create a session on 15 September, while 13 October keeps just the one added by
    // hand.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions WHERE date = '2025-09-15'")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions WHERE date = '2025-10-13'")), 1);
    // Every generated session starts with its three students present.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records r JOIN attendance_sessions s ON "
                                   "s.id = r.session_id WHERE s.label = '' AND r.status = 'present'")),
        24 * 3);

    // A new preview finds every date taken.
    for (const SlotGenerationPreview& p : preview({ monday })) {
        EXPECT_TRUE(p.datesToCreate.isEmpty());
        EXPECT_EQ(p.alreadyExisting, 14);
    }
}

TEST_F(ScheduleGenerationTest, AnUnreadablePeriodGivesNoPreviewAndEmptyPreviewsCreateNothing)
{
    const ScheduleSlot monday = slot(1);
    // The start must read as an ISO date: a month without its leading zero or a day-first date
    // gives an empty preview and no error.
    for (const char* start : { "", "2025-9-15", "15/09/2025" }) {
        m_period.startDate = QString::fromLatin1(start);
        EXPECT_TRUE(preview({ monday }).isEmpty()) << start;
    }
    SlotGenerationPreview nothing;
    nothing.slot = monday;
    EXPECT_EQ(generate({ nothing, nothing }), 0);
    EXPECT_EQ(sessions(), 0);
}

TEST_F(ScheduleGenerationTest, AGenerationThatFailsMidwayCreatesNoneAndTheNewPreviewPlansThemAll)
{
    const ScheduleSlot monday = storedSlot(1);
    const QList<SlotGenerationPreview> planned = preview({ monday });
    ASSERT_EQ(planned.first().datesToCreate.size(), 14);

    // The tenth session cannot be written.
    exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON attendance_sessions WHEN NEW.date = "
                        "'2025-11-17' BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
    QSignalSpy generating(m_schedule.get(), &ScheduleViewModel::isGeneratingChanged);
    EXPECT_ANY_THROW(generate(planned));
    EXPECT_FALSE(m_schedule->isGenerating());
    // One change when the flag goes up and one when it comes down, although the writer threw in
    // between.
    EXPECT_EQ(generating.count(), 2);
    EXPECT_EQ(sessions(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 0);

    exec(QStringLiteral("DROP TRIGGER refuse_one"));
    const QList<SlotGenerationPreview> again = preview({ monday });
    // The failed run left no session behind that would count as existing, so the new preview
    // equals the first.
    EXPECT_EQ(again, planned);
    EXPECT_EQ(generate(again), 14);
    EXPECT_EQ(sessions(), 14);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT date) FROM attendance_sessions")), 14);
}

TEST_F(ScheduleGenerationTest, TheFlagComesDownWhenTheWriterFails)
{
    SlotGenerationPreview p;
    p.slot = slot(1);
    // The text in the middle is no date. It is skipped, so the writer receives two drafts and the
    // one at index 1 is 22 September.
    p.datesToCreate = texts({ "2025-09-15", "not a day", "2025-09-22" });
    FailingWriter failing;
    EXPECT_THROW(TestSupport::await(m_schedule->generateSessions({ p }, failing)), std::runtime_error);
    EXPECT_FALSE(m_schedule->isGenerating());
    ASSERT_EQ(failing.received.size(), 2);
    EXPECT_EQ(failing.received.at(1).date, QDate(2025, 9, 22));
    EXPECT_EQ(failing.received.at(1).courseId, m_course);
    EXPECT_TRUE(failing.received.at(1).label.isEmpty());
    EXPECT_FALSE(failing.received.at(1).isExam);
}

TEST_F(ScheduleGenerationTest, AnExceptionOnAFreeDayOfThePeriodKeepsThatDayOutOfItsSlotsSessions)
{
    const ScheduleSlot skipping = storedSlot(1, { "2025-11-03" });
    const ScheduleSlot other = storedSlot(1);
    const QList<SlotGenerationPreview> previews = preview({ skipping, other });
    ASSERT_EQ(previews.size(), 2);
    EXPECT_FALSE(previews.at(0).datesToCreate.contains(QStringLiteral("2025-11-03")));
    // 14 Mondays less the exception. No session exists yet, so nothing is counted as already
    // there.
    EXPECT_EQ(previews.at(0).datesToCreate.size(), 13);
    EXPECT_EQ(previews.at(0).exceptionCount, 1);
    EXPECT_EQ(previews.at(0).alreadyExisting, 0);
    // The exception belongs to its slot: the other one on the same weekday keeps that day.
    EXPECT_TRUE(previews.at(1).datesToCreate.contains(QStringLiteral("2025-11-03")));

    // Generates for the first slot alone, since the other one would rightly create a session on 3
    // November. The Monday before shows that the neighbouring weeks are kept.
    EXPECT_EQ(generate({ previews.at(0) }), 13);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions WHERE date = '2025-11-03'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions WHERE date = '2025-10-27'")), 1);
}
