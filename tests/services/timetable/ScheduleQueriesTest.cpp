/*
 * Checks what ScheduleViewModel reads back from stored timetable slots, in three forms.
 * loadSchedule() fills the week grid for chosen teachers, loadPeriodSlots() fills a period's slots
 * with the data that group timetables need, and the static teacherGridSlots() returns a year's
 * slots by teacher without going through the store's state. The first two publish into gridSlots()
 * and periodSlots(), so a test awaits the load and then reads the list. The tests compare slot
 * ids, which addSlot() returns, to check both the selection and the order.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/timetable/ScheduleFixture.h"
#include "services/timetable/ScheduleViewModel.h"

// The week-grid and group-timetable queries of the timetable store.
class ScheduleQueriesTest : public ScheduleFixture
{
protected:
    void SetUp() override
    {
        ScheduleFixture::SetUp();
        m_me = addTeacher(QStringLiteral("Anne"), QStringLiteral("Moi"));
        m_colleague = addTeacher(QStringLiteral("Paul"), QStringLiteral("Autre"));
        // Rooms need a building, so both share this one. Their names, "Salle r1" and "Salle r2",
        // tell in the checks which room was chosen.
        exec(QStringLiteral("INSERT INTO buildings (id, code, name, created_at) VALUES ('b', 'B', 'Bâtiment', 'x')"));
        for (const char* room : { "r1", "r2" }) {
            exec(QStringLiteral(
                     "INSERT INTO rooms (id, building_id, code, name, created_at) VALUES (?, 'b', ?, ?, 'x')"),
                { QString::fromLatin1(room),
                    QString::fromLatin1(room),
                    QStringLiteral("Salle ") + QString::fromLatin1(room) });
        }
    }
    // Inserts a slot and returns its id. Without a group or room the empty QVariant is bound as
    // NULL, and without a period the slot goes into m_q1.
    QString addSlot(const QString& course,
        int day,
        const QString& start,
        const QString& end,
        const QVariant& group = {},
        const QVariant& room = {},
        const QString& period = {})
    {
        const QString id = Uuid::generate();
        exec(
            QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, start_time, "
                           "end_time, created_at, class_group, room_id) VALUES (?, ?, ?, ?, ?, ?, '2025-09-01', ?, ?)"),
            { id, course, period.isEmpty() ? m_q1 : period, day, start, end, group, room });
        return id;
    }
    QStringList ids(const QList<GridSlot>& slots)
    {
        QStringList out;
        for (const GridSlot& g : slots) {
            out.append(g.slot.id);
        }
        return out;
    }
    // Finds a slot in the last loaded list, or gives nullptr if the load left it out. The pointer
    // leads into that list, so it must not be kept across another load.
    const PeriodSlot* periodSlot(const QString& id)
    {
        for (const PeriodSlot& p : m_schedule->periodSlots()) {
            if (p.id() == id) {
                return &p;
            }
        }
        return nullptr;
    }

    QString m_me;
    QString m_colleague;
};

TEST_F(ScheduleQueriesTest, TheWeekGridListsTheShownTeachersSlotsWithColoursRoomsAndOwnership)
{
    const QString mine = addCourse(QStringLiteral("Analyse"), QStringLiteral("MATH"));
    const QString theirs = addCourse(QStringLiteral("Physique"), QStringLiteral("PHY"));
    const QString nobodys = addCourse(QStringLiteral("Chimie"), QStringLiteral("CHI"));
    const QString lastYear = addCourse(QStringLiteral("Histoire"), QStringLiteral("HIS"));
    // The course gets a colour and a room of its own; the other courses keep neither, to show what
    // the grid falls back on.
    exec(QStringLiteral("UPDATE courses SET color = '#FF0000', room_id = 'r2' WHERE id = ?"), { mine });
    link(mine, m_me);
    link(theirs, m_colleague);
    const QString oldYear = addYear(QStringLiteral("2024-2025"), false);
    // The same teacher, but linked for another school year, which must not bring the course into
    // this year's grid.
    link(lastYear, m_me, QStringLiteral("titulaire"), {}, {}, oldYear);

    // This slot names room r1, which wins over the course's r2. The next one names none and takes
    // the course's.
    const QString ownRoom
        = addSlot(mine, 2, QStringLiteral("08:00"), QStringLiteral("10:00"), {}, QStringLiteral("r1"));
    const QString courseRoom = addSlot(mine, 1, QStringLiteral("10:00"), QStringLiteral("12:00"));
    const QString colleague = addSlot(theirs, 1, QStringLiteral("08:00"), QStringLiteral("09:00"));
    // These three stay out of the grid: a course without a teacher, a course linked in the old
    // year, and a slot in the other period.
    addSlot(nobodys, 1, QStringLiteral("08:00"), QStringLiteral("09:00"));
    addSlot(lastYear, 1, QStringLiteral("08:00"), QStringLiteral("09:00"));
    addSlot(mine, 3, QStringLiteral("08:00"), QStringLiteral("09:00"), {}, {}, m_q2);

    TestSupport::await(m_schedule->loadSchedule({ m_me, m_colleague }, m_me, m_q1, OptionFilter::unfiltered()));
    const QList<GridSlot>& grid = m_schedule->gridSlots();
    // Sorted by day and then by start: Monday 08:00, Monday 10:00, Tuesday 08:00, although the
    // Tuesday slot was inserted first.
    ASSERT_EQ(ids(grid), (QStringList { colleague, courseRoom, ownRoom }));
    EXPECT_FALSE(grid.at(0).isMine);
    // The course has no colour set, so the grid supplies a default. It has no room either, and
    // that stays empty.
    EXPECT_EQ(grid.at(0).courseColor, QStringLiteral("#007AFF"));
    EXPECT_EQ(grid.at(0).roomName, std::nullopt);
    EXPECT_EQ(grid.at(0).courseCode, QStringLiteral("PHY"));
    EXPECT_EQ(grid.at(0).courseName, QStringLiteral("Physique"));
    EXPECT_TRUE(grid.at(1).isMine);
    EXPECT_EQ(grid.at(1).courseColor, QStringLiteral("#FF0000"));
    EXPECT_EQ(grid.at(1).roomName, QStringLiteral("Salle r2"));
    EXPECT_EQ(grid.at(2).roomName, QStringLiteral("Salle r1"));

    TestSupport::await(m_schedule->loadSchedule({ m_me }, m_me, m_q1, OptionFilter::unfiltered()));
    EXPECT_EQ(ids(m_schedule->gridSlots()), (QStringList { courseRoom, ownRoom }));
    // An empty choice of teachers gives an empty grid, not the slots of everybody.
    TestSupport::await(m_schedule->loadSchedule({}, m_me, m_q1, OptionFilter::unfiltered()));
    EXPECT_TRUE(m_schedule->gridSlots().isEmpty());

    // The options shown on this computer keep only the courses offered to them.
    offer(theirs, 3);
    offer(mine, 1);
    // Both teachers are asked for, but the course offered to option 1 is dropped and the one
    // offered to option 3 stays.
    TestSupport::await(m_schedule->loadSchedule({ m_me, m_colleague }, m_me, m_q1, OptionFilter({ 3 })));
    EXPECT_EQ(ids(m_schedule->gridSlots()), (QStringList { colleague }));
}

// The period read and the slots are told apart: another period with an equal list
// tells only the period, an equal list of the same period tells nobody.
TEST_F(ScheduleQueriesTest, TheWeekGridTellsItsPeriodApartFromItsSlots)
{
    const QString course = addCourse(QStringLiteral("Analyse"), QStringLiteral("MATH"));
    link(course, m_me);
    // A first load on m_q1 before the spies exist, so that the steps below count from a known
    // period.
    TestSupport::await(m_schedule->loadSchedule({ m_me }, m_me, m_q1, OptionFilter::unfiltered()));
    QSignalSpy slotsSpy(m_schedule.get(), &ScheduleViewModel::gridSlotsChanged);
    QSignalSpy periodSpy(m_schedule.get(), &ScheduleViewModel::gridPeriodIdChanged);
    const struct
    {
        const char* step;
        QString period;
        bool addSlot;
        int slots;
        int periods;
    } steps[] = {
        { "another period, both empty", m_q2, false, 0, 1 },
        { "the same period, the same list", m_q2, false, 0, 1 },
        { "a slot added", m_q2, true, 1, 1 },
    };
    for (const auto& step : steps) {
        if (step.addSlot) {
            addSlot(course, 1, QStringLiteral("08:00"), QStringLiteral("10:00"), {}, {}, m_q2);
        }
        TestSupport::await(m_schedule->loadSchedule({ m_me }, m_me, step.period, OptionFilter::unfiltered()));
        EXPECT_EQ(slotsSpy.count(), step.slots) << step.step;
        EXPECT_EQ(periodSpy.count(), step.periods) << step.step;
        EXPECT_EQ(m_schedule->gridPeriodId(), std::optional<QString>(step.period)) << step.step;
    }
}

TEST_F(ScheduleQueriesTest, OnlyTheNewestOfOverlappingLoadsPublishes)
{
    const QString course = addCourse(QStringLiteral("Analyse"), QStringLiteral("MATH"));
    link(course, m_me);
    // The two slots share course, day and time and differ in their period, so the id that remains
    // tells which load was published.
    const QString q1 = addSlot(course, 1, QStringLiteral("08:00"), QStringLiteral("10:00"));
    addSlot(course, 1, QStringLiteral("08:00"), QStringLiteral("10:00"), {}, {}, m_q2);

    // A QCoro task starts running when it is created, so this load is already under way when the
    // newer one begins. It is awaited last, and what it read must then be thrown away.
    QCoro::Task<> older = m_schedule->loadSchedule({ m_me }, m_me, m_q2, OptionFilter::unfiltered());
    TestSupport::await(m_schedule->loadSchedule({ m_me }, m_me, m_q1, OptionFilter::unfiltered()));
    TestSupport::await(std::move(older));
    EXPECT_EQ(ids(m_schedule->gridSlots()), (QStringList { q1 }));

    // The same overlap for the other list, which needs its own protection against an older load.
    QCoro::Task<> olderPeriod = m_schedule->loadPeriodSlots(m_q2);
    TestSupport::await(m_schedule->loadPeriodSlots(m_q1));
    TestSupport::await(std::move(olderPeriod));
    ASSERT_EQ(m_schedule->periodSlots().size(), 1);
    EXPECT_EQ(m_schedule->periodSlots().first().id(), q1);
}

TEST_F(ScheduleQueriesTest, PeriodSlotsCarryTheLevelOptionsAndGroupLetterOfTheirCourse)
{
    // The first unit has level BAC1 and option 2, the second level BAC2 and no option.
    const QString bac1Unit = addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1"), 2);
    const QString bac2Unit = addUnit(QStringLiteral("UE2"), QStringLiteral("BAC2"));
    const QString linked = addCourse(QStringLiteral("Graphisme"), QStringLiteral("GR"), bac1Unit);
    // The course's own options 1 and 3 take the place of its unit's option 2; they are not added
    // to it. The next course has none and falls back on the unit's.
    offer(linked, 1);
    offer(linked, 3);
    const QString unitOnly = addCourse(QStringLiteral("Photo"), QStringLiteral("PH"), bac1Unit);
    const QString neither = addCourse(QStringLiteral("Vidéo"), QStringLiteral("VI"), bac2Unit);
    const QString noUnit = addCourse(QStringLiteral("Libre"), QStringLiteral("LI"));
    exec(QStringLiteral("UPDATE courses SET room_id = 'r2' WHERE id = ?"), { unitOnly });

    // The group "BAC1A" is the course's level followed by a letter, so the letter A is kept as the
    // subgroup.
    const QString a = addSlot(linked, 1, QStringLiteral("08:30"), QStringLiteral("10:00"), QStringLiteral("BAC1A"));
    const QString b = addSlot(unitOnly, 2, QStringLiteral("08:00"), QStringLiteral("10:00"), QStringLiteral("BAC2A"));
    const QString c = addSlot(neither, 3, QStringLiteral("08:00"), QStringLiteral("10:00"));
    // The group reads well, but a course without a unit has no level to compare it with, so no
    // subgroup comes out.
    const QString d = addSlot(noUnit, 4, QStringLiteral("08:00"), QStringLiteral("10:00"), QStringLiteral("BAC1A"));
    // The end is not written as hours and minutes with a colon, so it cannot be turned into a
    // number and the slot is left out of the period's list.
    const QString bad = addSlot(linked, 5, QStringLiteral("08:00"), QStringLiteral("10h00"));
    link(linked, m_me);

    TestSupport::await(m_schedule->loadPeriodSlots(m_q1));
    ASSERT_EQ(m_schedule->periodSlots().size(), 4);
    ASSERT_TRUE(periodSlot(a) && periodSlot(b) && periodSlot(c) && periodSlot(d));
    // Sorted in a copy, because the order in which the options are read is not part of what is
    // tested.
    QList<int> options = periodSlot(a)->entry.options;
    std::sort(options.begin(), options.end());
    EXPECT_EQ(options, (QList<int> { 1, 3 }));
    // Times are minutes since midnight: 08:30 is 8 × 60 + 30 = 510 and 10:00 is 600.
    EXPECT_EQ(periodSlot(a)->entry,
        (GroupTimetable::Entry { a, 1, periodSlot(a)->entry.options, QStringLiteral("A"), 1, 510, 600 }));
    // The course is linked to m_me, yet this list is read for no teacher in particular and marks
    // nothing as owned.
    EXPECT_FALSE(periodSlot(a)->grid.isMine);
    EXPECT_EQ(periodSlot(b)->entry.options, (QList<int> { 2 }));
    EXPECT_EQ(periodSlot(b)->entry.subgroup, std::nullopt); // a group of another level
    EXPECT_EQ(periodSlot(b)->grid.roomName, QStringLiteral("Salle r2"));
    EXPECT_EQ(periodSlot(c)->entry.level, 2);
    EXPECT_TRUE(periodSlot(c)->entry.options.isEmpty());
    EXPECT_EQ(periodSlot(d)->entry.level, std::nullopt);
    EXPECT_EQ(periodSlot(d)->entry.subgroup, std::nullopt);
    EXPECT_EQ(periodSlot(bad), nullptr);

    // The week grid still shows the slot whose end does not read.
    TestSupport::await(m_schedule->loadSchedule({ m_me }, m_me, m_q1, OptionFilter::unfiltered()));
    EXPECT_EQ(ids(m_schedule->gridSlots()), (QStringList { a, bad }));
}

TEST_F(ScheduleQueriesTest, EachTeachersSlotsOfTheYearComeByPeriodDayAndTime)
{
    const QString shared = addCourse(QStringLiteral("Analyse"), QStringLiteral("MATH"));
    const QString own = addCourse(QStringLiteral("Algèbre"), QStringLiteral("ALG"));
    link(shared, m_me);
    link(shared, m_colleague);
    link(own, m_me);
    // Inserted in a mixed order. The period counts before the day, so this Monday comes last, and
    // the day counts before the time, so Monday 10:00 precedes Tuesday 08:00.
    const QString q2Monday = addSlot(own, 1, QStringLiteral("08:00"), QStringLiteral("09:00"), {}, {}, m_q2);
    const QString q1Tuesday = addSlot(shared, 2, QStringLiteral("08:00"), QStringLiteral("09:00"));
    const QString q1Monday = addSlot(own, 1, QStringLiteral("10:00"), QStringLiteral("11:00"));

    // Runs on the database handed over by the queue's read, so nothing is published and no signal
    // is involved.
    const auto read = m_queue->readBlocking([&](Database& db) {
        return ScheduleViewModel::teacherGridSlots(
            db, { m_me, m_colleague, Uuid::generate() }, m_year, OptionFilter::unfiltered());
    });
    // The third id belongs to no teacher and gets no entry, not even an empty one.
    EXPECT_EQ(read.size(), 2);
    QStringList mine;
    for (const ScheduleViewModel::TeacherSlot& s : read.value(m_me)) {
        mine.append(s.grid.slot.id);
        // Ownership is seen from the teacher whose list it is, not from one user of the store.
        EXPECT_TRUE(s.grid.isMine);
        EXPECT_EQ(s.period.id, s.grid.slot.periodId);
    }
    EXPECT_EQ(mine, (QStringList { q1Monday, q1Tuesday, q2Monday }));
    // The shared course's slot appears under both of its teachers.
    ASSERT_EQ(read.value(m_colleague).size(), 1);
    EXPECT_EQ(read.value(m_colleague).first().grid.slot.id, q1Tuesday);

    const auto none = m_queue->readBlocking(
        [&](Database& db) { return ScheduleViewModel::teacherGridSlots(db, {}, m_year, OptionFilter::unfiltered()); });
    EXPECT_TRUE(none.isEmpty());
}
