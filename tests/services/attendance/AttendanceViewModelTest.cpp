/*
 * Exercises the attendance view model against the fixture's database: which sessions a load lists,
 * how session writes are applied or refused, and how overdue sessions are counted. A typical test
 * inserts rows through the fixture helpers, calls load() to fill the in-memory list, awaits one
 * operation, then compares that list, the SQL rows and the emitted signals. The order matters,
 * because a row changed by direct SQL after load() stays unknown to the list until the next load.
 * Rights are switched by setting m_synchronised and then calling refreshAccess(); the clock is
 * moved by setting m_now before a recount.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/attendance/AttendanceFixture.h"
#include "services/attendance/AttendanceViewModel.h"

namespace {

// Keeps the order of the sessions, so comparing the result with an expected list also checks the
// sorting.
QStringList datesOf(const QList<AttendanceSession>& sessions)
{
    QStringList out;
    for (const AttendanceSession& s : sessions) {
        out.append(s.date);
    }
    return out;
}

} // namespace

using AttendanceStoreTest = AttendanceFixture;

// ---------------------------------------------------------------- loading

TEST_F(AttendanceStoreTest, LoadKeepsTheViewedYearsSpanAndSessionsOutsideEveryPeriod)
{
    const QString other = addYear(QStringLiteral("2026-2027"), false);
    addPeriod(other, QStringLiteral("Q1"), QStringLiteral("2026-09-14"), QStringLiteral("2027-01-29"));
    // Only 2026-10-05 is missing from the first listing, because it falls in a period of the other
    // year. 2026-02-01 lies in the gap between two periods: the viewed year lists it through its
    // span, and any other year lists it because no period contains it.
    for (const char* day : { "2025-09-15", "2026-06-30", "2026-02-01", "2025-09-14", "2026-10-05", "2027-08-01" }) {
        addSession(QString::fromLatin1(day));
    }
    load();
    // Bounds included, the gap between the periods inside the span; days in no period
    // of any year are listed whatever year is viewed; newest first.
    EXPECT_EQ(datesOf(m_vm->sessions()),
        QStringList({ "2027-08-01", "2026-06-30", "2026-02-01", "2025-09-15", "2025-09-14" }));

    // From the other year's side, 2025-09-15 and 2026-06-30 drop out, since they belong to periods
    // of the first year, and 2026-10-05 comes in. The three days that no period contains stay in
    // both listings.
    m_years->setViewingYearId(other);
    TestSupport::await(m_vm->loadSessions());
    EXPECT_EQ(datesOf(m_vm->sessions()), QStringList({ "2027-08-01", "2026-10-05", "2026-02-01", "2025-09-14" }));

    // A year without periods has no span: only the sessions in no period are listed.
    m_years->setViewingYearId(addYear(QStringLiteral("2030-2031"), false));
    TestSupport::await(m_vm->loadSessions());
    EXPECT_EQ(datesOf(m_vm->sessions()), QStringList({ "2027-08-01", "2026-02-01", "2025-09-14" }));
    EXPECT_FALSE(m_vm->isLoading());
}

// The Zoologie session is inserted first, yet its group comes second, so the groups do not follow
// insertion order. Within a group the oldest session comes first, the reverse of sessions(), which
// lists the newest first.
TEST_F(AttendanceStoreTest, LoadGroupsSessionsUnderTheLoadedCoursesOnly)
{
    const QString zoo = addCourse(QStringLiteral("Zoologie"), m_unit);
    addSession(QStringLiteral("2025-10-02"), zoo);
    const QString first = addSession(QStringLiteral("2025-10-02"));
    const QString second = addSession(QStringLiteral("2025-10-02"));
    addSession(QStringLiteral("2025-09-20"));
    load();
    const QList<CourseSessions> groups = m_vm->sessionsByCourse();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].course.name, QStringLiteral("Algèbre"));
    EXPECT_EQ(datesOf(groups[0].sessions), QStringList({ "2025-09-20", "2025-10-02", "2025-10-02" }));
    EXPECT_EQ(groups[1].course.name, QStringLiteral("Zoologie"));
    Q_UNUSED(first);
    Q_UNUSED(second);
}

// Two sessions of the fixture's course must each get three 'present' records, one per fixture
// student, while the course without students gets none. The spy is attached before load() so that
// it sees the refresh request which the roster write causes.
TEST_F(AttendanceStoreTest, LoadGivesADefaultRosterToEditableSessionsWithoutRecords)
{
    const QString empty = addSession(QStringLiteral("2025-10-02"));
    // A unit of another level, where no student is enrolled, gives a session whose default roster
    // is empty.
    const QString lonely = addCourse(QStringLiteral("Sans étudiants"), addUnit(QStringLiteral("UE301"), "BAC3"));
    const QString none = addSession(QStringLiteral("2025-10-03"), lonely);
    const QString later = addSession(QStringLiteral("2025-10-09"));
    QSignalSpy alerts(m_vm.get(), &AttendanceViewModel::alertRefreshRequested);
    load();
    for (const QString& session : { empty, later }) {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE session_id = ? AND status = "
                                       "'present'"),
                      { session }),
            3);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE session_id = ?"), { none }), 0);
    EXPECT_EQ(alerts.count(), 1); // one write for every roster; the empty one asks for nothing
}

// One session whose roster cannot be written keeps the others from nothing: they get
// theirs, and the next load gives it its roster once the write works.
TEST_F(AttendanceStoreTest, ARosterThatFailsLeavesTheOtherSessionsTheirs)
{
    const QString refused = addSession(QStringLiteral("2025-10-02"));
    const QString other = addSession(QStringLiteral("2025-10-09"));
    // The session id is pasted into the SQL with arg() because SQLite does not accept bound
    // parameters inside a trigger body. RAISE(ABORT) undoes the failing insert, so the refused
    // session ends with no record at all and not with part of its roster.
    exec(QStringLiteral("CREATE TRIGGER refuse_one BEFORE INSERT ON attendance_records WHEN NEW.session_id = '%1' "
                        "BEGIN SELECT RAISE(ABORT, 'disque plein'); END")
             .arg(refused));
    load();
    const auto records = [this](const QString& session) {
        return count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE session_id = ?"), { session });
    };
    EXPECT_EQ(records(refused), 0);
    EXPECT_EQ(records(other), 3);
    exec(QStringLiteral("DROP TRIGGER refuse_one"));
    // The second load must fill only the gap: the refused session goes from 0 to 3 records, and
    // the other one stays at 3 because a session that already has records gets no second roster.
    load();
    EXPECT_EQ(records(refused), 3);
    EXPECT_EQ(records(other), 3);
}

// Only the sessions the load lists get their roster: a day with a time counts as its
// day, another year's session is left alone.
TEST_F(AttendanceStoreTest, LoadGivesARosterOnlyToTheSessionsItLists)
{
    const QString other = addYear(QStringLiteral("2026-2027"), false);
    addPeriod(other, QStringLiteral("Q1"), QStringLiteral("2026-09-14"), QStringLiteral("2027-01-29"));
    // Compared as plain text, "2026-06-30T14:00:00" sorts after "2026-06-30", so a period ending
    // on that day would seem to exclude it. The session has to be matched by its day part alone.
    const QString timed = addSession(QStringLiteral("2026-06-30T14:00:00"));
    const QString elsewhere = addSession(QStringLiteral("2026-10-05"));
    load();
    ASSERT_TRUE(loaded(timed));
    EXPECT_FALSE(loaded(elsewhere));
    const auto records = [this](const QString& session) {
        return count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE session_id = ?"), { session });
    };
    EXPECT_EQ(records(timed), 3);
    EXPECT_EQ(records(elsewhere), 0);
}

TEST_F(AttendanceStoreTest, LoadLeavesSessionsTheUserMayNotMarkWithoutRecords)
{
    const QString session = addSession(QStringLiteral("2025-10-02"));
    // Switching synchronisation on and refreshing the access withdraws the right to mark. The
    // session must still be listed; only its default roster is withheld, so reading does not
    // depend on the right to write.
    m_synchronised = true;
    refreshAccess();
    load();
    ASSERT_TRUE(loaded(session));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 0);
}

TEST_F(AttendanceStoreTest, AFailedReadLeavesEverythingEmptyAndNotLoading)
{
    addSession(QStringLiteral("2025-10-02"));
    load();
    ASSERT_EQ(m_vm->sessions().size(), 1);
    // Closing the database makes the next load fail. The session listed by the first load must
    // then disappear instead of staying as a stale entry, and the loading flag must be cleared on
    // the failure path too, or the view would wait for ever.
    m_database->close();
    load();
    EXPECT_TRUE(m_vm->sessions().isEmpty());
    EXPECT_TRUE(m_vm->courses().isEmpty());
    EXPECT_TRUE(m_vm->localOnlySessionIds().isEmpty());
    EXPECT_FALSE(m_vm->isLoading());
}

// ---------------------------------------------------------------- session writes

TEST_F(AttendanceStoreTest, CreatingWritesTheTrimmedSessionAndOnePresentRecordPerStudent)
{
    load();
    // Mixes a tab, a no-break space, plain spaces and a newline, so trimming has to cover Unicode
    // white space and not only ASCII blanks.
    const QString label = QStringLiteral("\t\u00A0 Rattrapage \n");
    const AttendanceSession created = TestSupport::await(m_vm->createSession(draft(QDate(2025, 10, 6), label)));
    EXPECT_EQ(created.date, QStringLiteral("2025-10-06"));
    EXPECT_EQ(created.label, QStringLiteral("Rattrapage"));
    EXPECT_FALSE(created.isConfirmed);
    // The comparison with its own lower-case form holds only if the new id contains no upper-case
    // letter.
    EXPECT_EQ(created.id, created.id.toLower());
    EXPECT_TRUE(loaded(created.id));
    // The reload's repair and the creation's own roster write meet on the unique key.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE session_id = ? AND status = "
                                   "'present'"),
                  { created.id }),
        3);
    // A single outbox row is expected for the new session, so creating it queues it for
    // synchronisation once, whatever the reload does afterwards.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entity = 'attendance_sessions' AND "
                                   "record_id = ?"),
                  { created.id }),
        1);
}

// Covers two refusals in turn: a draft without a course, tried while the user may still write, and
// then each kind of write once the right is gone. The errors differ, so the order of the two parts
// keeps the causes apart.
TEST_F(AttendanceStoreTest, WritesWithoutACourseOrWithoutTheRightWriteNothing)
{
    load();
    SessionDraft noCourse = draft(QDate(2025, 10, 6));
    noCourse.courseId.reset();
    const QString existing = addSession(QStringLiteral("2025-10-02"));
    // The session was inserted after load(), so a reload is needed before loaded() can return it.
    // It also writes the default 'present' roster while that is still allowed; the last check
    // counts the records with another status for that reason.
    TestSupport::await(m_vm->loadSessions());
    const AttendanceSession session = *loaded(existing);

    try {
        TestSupport::await(m_vm->createSession(noCourse));
        FAIL() << "created without a course";
    } catch (const AttendanceError& error) {
        EXPECT_EQ(error, AttendanceError::noCourseSelected());
        EXPECT_EQ(error.message(), QStringLiteral("Aucun cours sélectionné."));
    }
    EXPECT_THROW(TestSupport::await(m_vm->updateSession(session, noCourse)), AttendanceError);

    m_synchronised = true;
    refreshAccess();
    using Write = std::function<void()>;
    // Each entry wraps one write in a callable without a result, so that operations with different
    // return types can share the loop below. The name goes into the trace and tells which write
    // failed the check.
    const QList<std::pair<const char*, Write>> writes {
        { "create", [&]() { TestSupport::await(m_vm->createSession(draft(QDate(2025, 10, 6)))); } },
        { "create several",
            [&]() {
                TestSupport::await(m_vm->createSessions({ draft(QDate(2025, 10, 6)), draft(QDate(2025, 10, 13)) }));
            } },
        { "update", [&]() { TestSupport::await(m_vm->updateSession(session, draft(QDate(2025, 10, 7)))); } },
        { "confirm", [&]() { TestSupport::await(m_vm->confirmSession(session)); } },
        { "delete", [&]() { TestSupport::await(m_vm->deleteSession(session)); } },
        { "status",
            [&]() {
                TestSupport::await(m_vm->records().upsertRecord(existing, m_students[0], AttendanceStatus::Absent));
            } },
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        try {
            write();
            // ADD_FAILURE() records the problem and lets the loop go on, so one write that gets
            // through does not hide the results of the others.
            ADD_FAILURE() << "written without the right";
        } catch (const AttendanceError& error) {
            EXPECT_EQ(error, AttendanceError::refused());
        }
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_sessions")), 1);
    // The expected text is the date followed directly by the flag: "2025-10-02" and 0 give
    // "2025-10-020". It proves that neither the update nor the confirmation reached the row.
    EXPECT_EQ(value(QStringLiteral("SELECT date || is_confirmed FROM attendance_sessions")).toString(),
        QStringLiteral("2025-10-020"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE status <> 'present'")), 0);
}

TEST_F(AttendanceStoreTest, ALocalOnlySessionStaysWritableWhileSynchronised)
{
    const QString session = addSession(QStringLiteral("2025-10-02"));
    // The local mark is what makes the difference with the previous test: the same synchronised
    // state refuses a status there, but a session known only on this device keeps accepting them.
    // The mark is set before load() so that localOnlySessionIds() contains it.
    markLocal(QStringLiteral("attendance_sessions"), session);
    m_synchronised = true;
    refreshAccess();
    load();
    ASSERT_TRUE(m_vm->localOnlySessionIds().contains(session));
    TestSupport::await(m_vm->records().upsertRecord(session, m_students[1], AttendanceStatus::Late));
    EXPECT_EQ(statusOf(session, m_students[1]), QStringLiteral("late"));
}

TEST_F(AttendanceStoreTest, ConfirmingWritesOnlyTheFlag)
{
    const QString id = addSession(QStringLiteral("2025-09-20"));
    load();
    // A copy taken before the direct UPDATE, so it holds the old label and date. Writing the whole
    // session back from it would undo the pulled change, which is why the confirmation may touch
    // only the flag.
    const AttendanceSession before = *loaded(id);
    // A change pulled since the load, behind the store's back.
    exec(QStringLiteral("UPDATE attendance_sessions SET label = 'Corrigé', date = '2025-09-21' WHERE id = ?"), { id });
    QSignalSpy alerts(m_vm.get(), &AttendanceViewModel::alertRefreshRequested);
    // Despite its name, count() serves here to fetch one integer, the outbox sequence number of
    // this session, and not a number of rows.
    const auto outboxSeq = [this, id]() {
        return count(
            QStringLiteral("SELECT seq FROM sync_outbox WHERE entity = 'attendance_sessions' AND record_id = ?"),
            { id });
    };
    // Read after the direct UPDATE, so a higher value later can only come from confirmSession().
    const qint64 seqBefore = outboxSeq();

    TestSupport::await(m_vm->confirmSession(before));
    EXPECT_EQ(value(QStringLiteral("SELECT label || '|' || date || '|' || is_confirmed FROM attendance_sessions")),
        QStringLiteral("Corrigé|2025-09-21|1"));
    EXPECT_TRUE(loaded(id)->isConfirmed);
    EXPECT_EQ(loaded(id)->label, QStringLiteral("Séance")); // only the flag is patched in memory
    EXPECT_GT(outboxSeq(), seqBefore); // still recorded for synchronisation

    TestSupport::await(m_vm->unconfirmSession(*loaded(id)));
    EXPECT_EQ(value(QStringLiteral("SELECT label || '|' || date || '|' || is_confirmed FROM attendance_sessions")),
        QStringLiteral("Corrigé|2025-09-21|0"));
    EXPECT_FALSE(loaded(id)->isConfirmed);
    // Neither confirming nor withdrawing the confirmation asks for an alert refresh; the flag
    // alone changes no attendance.
    EXPECT_EQ(alerts.count(), 0);
}

TEST_F(AttendanceStoreTest, ConfirmingAGoneSessionFailsAndLeavesTheListAlone)
{
    const QString id = addSession(QStringLiteral("2025-09-20"));
    load();
    const AttendanceSession session = *loaded(id);
    // The row vanishes while the list still holds the session. An update that matches no row must
    // be reported as an error, and the flag in memory must stay false, so memory is changed only
    // after the database accepted the write.
    exec(QStringLiteral("DELETE FROM attendance_sessions WHERE id = ?"), { id });
    EXPECT_THROW(TestSupport::await(m_vm->confirmSession(session)), DatabaseError);
    EXPECT_FALSE(loaded(id)->isConfirmed);
}

TEST_F(AttendanceStoreTest, EditingKeepsTheConfirmationAndFailsOnAGoneRow)
{
    // The third argument stores the session as already confirmed. The edit brings a new date and
    // label only, so the 1 in "2025-09-22|TP|1" shows that the stored flag was left as it was.
    const QString id = addSession(QStringLiteral("2025-09-20"), {}, true);
    load();
    const AttendanceSession session = *loaded(id);
    QSignalSpy alerts(m_vm.get(), &AttendanceViewModel::alertRefreshRequested);
    TestSupport::await(m_vm->updateSession(session, draft(QDate(2025, 9, 22), QStringLiteral(" TP "))));
    EXPECT_EQ(value(QStringLiteral("SELECT date || '|' || label || '|' || is_confirmed FROM attendance_sessions")),
        QStringLiteral("2025-09-22|TP|1"));
    EXPECT_EQ(loaded(id)->date, QStringLiteral("2025-09-22"));
    EXPECT_EQ(alerts.count(), 1);

    exec(QStringLiteral("DELETE FROM attendance_sessions WHERE id = ?"), { id });
    EXPECT_THROW(TestSupport::await(m_vm->updateSession(session, draft(QDate(2025, 9, 23)))), DatabaseError);
    // Still 1: the failed edit must not ask for a second refresh.
    EXPECT_EQ(alerts.count(), 1);
}

TEST_F(AttendanceStoreTest, DeletingRemovesTheRecordsAndUnlinksEvaluations)
{
    const QString id = addSession(QStringLiteral("2025-09-20"));
    // The load gives the session its default roster, so the count of 0 after the deletion shows
    // that existing records were removed with it.
    load();
    const QString evaluation = Uuid::generate();
    exec(QStringLiteral("INSERT INTO evaluations (id, course_id, session_id, name, eval_type) VALUES (?, ?, ?, "
                        "'Interro', 'formal')"),
        { evaluation, m_course, id });
    TestSupport::await(m_vm->deleteSession(*loaded(id)));
    EXPECT_FALSE(loaded(id));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 0);
    EXPECT_TRUE(value(QStringLiteral("SELECT session_id FROM evaluations")).isNull());
}

// ---------------------------------------------------------------- records

// ---------------------------------------------------------------- overdue sessions

struct MidnightCase
{
    const char* zone;
    const char* instant; // UTC
    int expected; // sessions of 2025-03-03 (cut-off with 7 days on 2025-03-10) and 2025-03-04
};

// Runs the fixture under the time zone of the case. TZ belongs to the whole process, so the
// previous value is kept and put back; otherwise later tests would compute their local days in the
// wrong zone.
class AttendanceOverdueTest : public AttendanceFixture, public ::testing::WithParamInterface<MidnightCase>
{
protected:
    void SetUp() override
    {
        m_savedZone = qgetenv("TZ");
        qputenv("TZ", GetParam().zone);
        // tzset() makes the C library read TZ again. Zone and library must be ready before the
        // fixture is set up, so that everything built there sees the same local time.
        tzset();
        AttendanceFixture::SetUp();
    }
    void TearDown() override
    {
        AttendanceFixture::TearDown();
        // A null value means that TZ was not set at all, which differs from set but empty, so the
        // variable is removed instead of being given an empty value.
        if (m_savedZone.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", m_savedZone);
        }
        tzset();
    }
    QByteArray m_savedZone;
};

TEST_P(AttendanceOverdueTest, TheCutOffFollowsTheLocalDay)
{
    m_now = QDateTime::fromString(QString::fromLatin1(GetParam().instant), Qt::ISODate);
    addSession(QStringLiteral("2025-03-03"));
    addSession(QStringLiteral("2025-03-04"));
    addSession(QStringLiteral("2025-02-01"), {}, true); // confirmed: never counted
    // No load() comes first: the overdue count is computed on its own and does not need the
    // session list.
    TestSupport::await(m_vm->refreshOverdue());
    EXPECT_EQ(m_vm->overdueSessionCount(), GetParam().expected);
}

// A session is overdue when its date is at most the local day minus 7. In the first case the local
// time is 00:30 on 10 March, the limit is 3 March and one session counts. In the second it is
// 22:30 on 9 March, the limit is 2 March and none does. On 11 March the limit is 4 March and both
// count.
INSTANTIATE_TEST_SUITE_P(AroundMidnight,
    AttendanceOverdueTest,
    ::testing::Values(
        // Just after local midnight east of UTC: already 10 March here, 9 March in UTC.
        MidnightCase { "Europe/Brussels", "2025-03-09T23:30:00Z", 1 },
        // Late evening west of UTC: still 9 March here, 10 March in UTC.
        MidnightCase { "America/New_York", "2025-03-10T02:30:00Z", 0 },
        MidnightCase { "America/New_York", "2025-03-11T03:30:00Z", 1 },
        MidnightCase { "UTC", "2025-03-11T00:00:00Z", 2 }));

TEST_F(AttendanceStoreTest, OverdueCountsOnlyVisibleMarkableSessionsAndAnnouncesChanges)
{
    // With the default of 7 days the limit is 2025-10-13. The 2024 session passes it and counts,
    // the one of 2025-10-01 is hidden with its option, and the one of 2025-10-19 is too recent,
    // which leaves 1.
    m_now = QDateTime(QDate(2025, 10, 20), QTime(9, 0), Qt::LocalTime);
    const QString other = addCourse(QStringLiteral("Optionnel"), m_unit);
    exec(QStringLiteral("INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, 2, 'X')"),
        { other });
    const QString old = addSession(QStringLiteral("2024-05-02")); // another year: counted
    addSession(QStringLiteral("2025-10-01"), other);
    addSession(QStringLiteral("2025-10-19")); // within the deadline
    m_settings.setBool(ActiveOptions::activeKey(1), true); // option 2 hidden
    m_options->reloadFromDefaults();

    QSignalSpy changes(m_vm.get(), &AttendanceViewModel::overdueSessionCountChanged);
    TestSupport::await(m_vm->refreshOverdue());
    EXPECT_EQ(m_vm->overdueSessionCount(), 1);
    // The second recount finds the same number and must stay silent, hence a single change signal
    // for two refreshes.
    TestSupport::await(m_vm->refreshOverdue());
    EXPECT_EQ(changes.count(), 1);

    // One day moves the limit to 2025-10-19, so the session of that very day now counts as well.
    // The hidden course still does not.
    m_settings.setInt(AttendanceViewModel::confirmDeadlineDaysKey(), 1);
    TestSupport::await(m_vm->refreshOverdue());
    EXPECT_EQ(m_vm->overdueSessionCount(), 2);

    m_synchronised = true;
    refreshAccess();
    TestSupport::await(m_vm->refreshOverdue());
    EXPECT_EQ(m_vm->overdueSessionCount(), 0);
    // Once synchronised without rights, nothing can be confirmed and the count falls to 0. Marking
    // the old session as local makes it writable again, so it alone comes back.
    markLocal(QStringLiteral("attendance_sessions"), old);
    TestSupport::await(m_vm->refreshOverdue());
    EXPECT_EQ(m_vm->overdueSessionCount(), 1);
}

TEST_F(AttendanceStoreTest, ConfirmingRecountsTheOverdueSessions)
{
    const QString id = addSession(QStringLiteral("2025-09-01"));
    load();
    EXPECT_EQ(m_vm->overdueSessionCount(), 1);
    TestSupport::await(m_vm->confirmSession(*loaded(id)));
    // No refreshOverdue() is called after the confirmation, so confirmSession() has to bring the
    // count up to date itself.
    EXPECT_EQ(m_vm->overdueSessionCount(), 0);
}

TEST_F(AttendanceStoreTest, TheDeadlineSettingIsClampedAndTyped)
{
    struct Case
    {
        std::function<void(Settings&)> store;
        int expected;
    };
    const QString key = AttendanceViewModel::confirmDeadlineDaysKey();
    // The accepted range is 1 to 60 days: 0 and -3 become 1, and 61 becomes 60. With nothing
    // stored the value is 7, and a number stored as text is not converted, so "10" also gives 7.
    const QList<Case> cases {
        { [](Settings&) {}, 7 },
        { [key](Settings& s) { s.setInt(key, 0); }, 1 },
        { [key](Settings& s) { s.setInt(key, -3); }, 1 },
        { [key](Settings& s) { s.setInt(key, 61); }, 60 },
        { [key](Settings& s) { s.setInt(key, 14); }, 14 },
        { [key](Settings& s) { s.setString(key, QStringLiteral("10")); }, 7 },
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Each case starts from its own Settings object, so a value stored by one case cannot
        // reach the next.
        Settings settings;
        cases[i].store(settings);
        EXPECT_EQ(AttendanceViewModel::confirmDeadlineDays(settings), cases[i].expected);
    }
}
