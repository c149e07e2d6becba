/*
 * Checks how attendance records are written and read for one session: single statuses through
 * upsertRecord(), whole default rosters through insertDefaultPresent() and insertCreatedRoster(),
 * and the student list behind them. Both kinds of write meet on the pair of session and student,
 * where a chosen status must win over a default whichever comes first. Only a status write raises
 * the revision and emits its signals; a default roster leaves the revision alone. Most checks read
 * the table by SQL, so they do not rely on the store's own view of the data.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "services/attendance/AttendanceFixture.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/attendance/SessionRecordsStore.h"

using SessionRecordsStoreTest = AttendanceFixture;

TEST_F(SessionRecordsStoreTest, DefaultPresentAndAStatusMeetOnTheKeyInEitherOrder)
{
    const QString session = addSession(QStringLiteral("2025-09-20"));
    // Nothing loaded: the store reads the session's course from its row.
    const QString& lea = m_students[0];

    // A status first, the default roster after: the status stays.
    TestSupport::await(m_vm->records().upsertRecord(session, lea, AttendanceStatus::Absent));
    // The roster names all three students, including the one already marked absent. The insert
    // must skip the taken key without failing, so the other two still get their record and the
    // total is 3.
    TestSupport::await(m_vm->records().insertDefaultPresent(session, m_students));
    EXPECT_EQ(statusOf(session, lea), QStringLiteral("absent"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 3);

    // The default roster first, a status after: one record, its id and comment kept.
    exec(QStringLiteral("UPDATE attendance_records SET comment = 'malade' WHERE student_id = ?"), { m_students[1] });
    // The id is kept to show that the later status updates the existing row. Deleting and
    // inserting again would also leave one record, but with a new id and without the comment.
    const QString idBefore
        = value(QStringLiteral("SELECT id FROM attendance_records WHERE student_id = ?"), { m_students[1] }).toString();
    QSignalSpy revisions(&m_vm->records(), &SessionRecordsStore::recordsRevisionChanged);
    TestSupport::await(m_vm->records().upsertRecord(session, m_students[1], AttendanceStatus::Excused));
    EXPECT_EQ(value(QStringLiteral("SELECT id || '|' || status || '|' || comment FROM attendance_records WHERE "
                                   "student_id = ?"),
                  { m_students[1] }),
        idBefore + QStringLiteral("|excused|malade"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 3);
    EXPECT_EQ(revisions.count(), 1);
    // Each of the two status writes adds 1 and the default roster in between adds nothing. The spy
    // counted a single signal because it was attached after the first status.
    EXPECT_EQ(m_vm->records().recordsRevision(), 2);
    EXPECT_EQ(TestSupport::await(m_vm->records().recordsForSession(session)).size(), 3);
    // An unknown session gives an empty list and not an error.
    EXPECT_TRUE(TestSupport::await(m_vm->records().recordsForSession(QStringLiteral("nothing"))).isEmpty());
}

TEST_F(SessionRecordsStoreTest, TwoStatusWritesIssuedTogetherLeaveOneRecordWithTheLastStatus)
{
    const QString session = addSession(QStringLiteral("2025-09-20"));
    load();
    // Removes the roster that load() wrote, so both status writes start without a record and
    // compete to create it.
    exec(QStringLiteral("DELETE FROM attendance_records"));
    QStringList written;
    QObject::connect(&m_vm->records(),
        &SessionRecordsStore::recordWritten,
        [&](const QString& sessionId, const QString& studentId, AttendanceStatus status) {
            written.append(sessionId + '|' + studentId + '|' + enumText(status));
        });
    // A QCoro task starts running when it is called, so both writes are under way before the first
    // one is awaited. They must not produce two rows or fail on the unique key, and the one issued
    // last must decide the status.
    QCoro::Task<> first = m_vm->records().upsertRecord(session, m_students[0], AttendanceStatus::Absent);
    QCoro::Task<> second = m_vm->records().upsertRecord(session, m_students[0], AttendanceStatus::Late);
    TestSupport::await(std::move(first));
    TestSupport::await(std::move(second));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 1);
    EXPECT_EQ(statusOf(session, m_students[0]), QStringLiteral("late"));
    EXPECT_EQ(m_vm->records().recordsRevision(), 2);
    // Each write is announced with what it wrote, in the order of the commits.
    const QString prefix = session + '|' + m_students[0] + '|';
    EXPECT_EQ(written, QStringList({ prefix + QStringLiteral("absent"), prefix + QStringLiteral("late") }));
}

// No load() runs here, so the table starts without a roster and the count of 0 below proves that
// none of the attempts left a row.
TEST_F(SessionRecordsStoreTest, AFailingStatusWriteIsReportedAndChangesNothing)
{
    const QString session = addSession(QStringLiteral("2025-09-20"));
    QSignalSpy alerts(m_vm.get(), &AttendanceViewModel::alertRefreshRequested);
    QSignalSpy revisions(&m_vm->records(), &SessionRecordsStore::recordsRevisionChanged);
    int written = 0;
    QObject::connect(&m_vm->records(), &SessionRecordsStore::recordWritten, [&]() { ++written; });
    // A student who no longer exists fails the foreign key; a gone session fails too.
    EXPECT_THROW(
        TestSupport::await(m_vm->records().upsertRecord(session, QStringLiteral("gone"), AttendanceStatus::Late)),
        DatabaseError);
    EXPECT_THROW(
        TestSupport::await(m_vm->records().upsertRecord(QStringLiteral("gone"), m_students[0], AttendanceStatus::Late)),
        DatabaseError);
    // A default roster naming a gone student is rolled back as a whole, silently.
    TestSupport::await(m_vm->records().insertDefaultPresent(session, { m_students[0], QStringLiteral("gone") }));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 0);
    m_database->close();
    // The expected type is wider here: with the database closed, the test only requires that the
    // call fails with some standard exception.
    EXPECT_THROW(TestSupport::await(m_vm->records().upsertRecord(session, m_students[0], AttendanceStatus::Late)),
        std::exception);
    EXPECT_EQ(alerts.count(), 0);
    EXPECT_EQ(revisions.count(), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(m_vm->records().recordsRevision(), 0);
}

TEST_F(SessionRecordsStoreTest, TheRosterComesFromTheYearOfTheSessionsDayElseTheViewedYear)
{
    const QString archived = addStudent(QStringLiteral("Zed"), QStringLiteral("Ali"), QStringLiteral("BAC1A"));
    exec(QStringLiteral("UPDATE students SET is_archived = 1 WHERE id = ?"), { archived });
    // This session is not inserted in the table. Its course and date are enough to find the
    // students.
    AttendanceSession inYear;
    inYear.courseId = m_course;
    inYear.date = QStringLiteral("2025-10-01");
    const auto names = [](const QList<Student>& students) {
        QStringList out;
        for (const Student& s : students) {
            out.append(s.lastName);
        }
        return out;
    };
    // Only the three current students are returned, in order of last name; the archived one is
    // left out although the class is the same.
    EXPECT_EQ(names(TestSupport::await(m_vm->records().studentsForSession(inYear, OptionFilter::unfiltered()))),
        QStringList({ "Dubois", "Martin", "Petit" }));
    AttendanceSession outside = inYear;
    // No academic year contains this day, so the viewed year supplies the students. Once every
    // year is inactive and the years are reloaded, there is nothing to fall back on and the list
    // is empty.
    outside.date = QStringLiteral("2030-01-01");
    EXPECT_EQ(TestSupport::await(m_vm->records().studentsForSession(outside, OptionFilter::unfiltered())).size(), 3);
    exec(QStringLiteral("UPDATE academic_years SET is_active = 0"));
    TestSupport::await(m_years->loadYears());
    EXPECT_TRUE(TestSupport::await(m_vm->records().studentsForSession(outside, OptionFilter::unfiltered())).isEmpty());
}

TEST_F(SessionRecordsStoreTest, ADefaultRosterLargerThanOneStatementGivesEveryStudentOneRecord)
{
    const QString session = addSession(QStringLiteral("2025-09-20"));
    QStringList roster = m_students;
    // Together with the three fixture students this makes a roster of 453. Index 250 is then the
    // student created with i = 247.
    for (int i = 0; i < 450; ++i) {
        roster.append(addStudent(QStringLiteral("Élève%1").arg(i), QStringLiteral("Test"), QStringLiteral("BAC1A")));
    }
    // One status already taken, in the middle of the second batch of rows.
    TestSupport::await(m_vm->records().upsertRecord(session, roster.at(250), AttendanceStatus::Late));
    TestSupport::await(m_vm->records().insertDefaultPresent(session, roster));
    // Three counts that must all be 453: as many rows as students, no student twice, and an id of
    // its own for each row, across the limits of the batches. With one 'late' kept, 452 rows are
    // 'present'.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), roster.size());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT student_id) FROM attendance_records")), roster.size());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT id) FROM attendance_records")), roster.size());
    EXPECT_EQ(statusOf(session, roster.at(250)), QStringLiteral("late"));
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE status = 'present'")), roster.size() - 1);
}

TEST_F(SessionRecordsStoreTest, ANewSessionsRosterAsksNoMarkingRight)
{
    const QString session = addSession(QStringLiteral("2025-09-20"));
    // Synchronised with no known caller: no status may be written.
    m_synchronised = true;
    refreshAccess();
    // Without the right to mark, the ordinary default roster writes nothing and raises no error.
    TestSupport::await(m_vm->records().insertDefaultPresent(session, m_students));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records")), 0);
    // The creation was allowed: its default roster follows, existing records left alone.
    exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, 'late')"),
        { Uuid::generate(), session, m_students[0] });
    // insertCreatedRoster() skips the check of the marking right that stopped the call above. It
    // still respects existing rows: one of the three students is already 'late', so two 'present'
    // records are added.
    TestSupport::await(m_vm->records().insertCreatedRoster(session, m_students));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attendance_records WHERE status = 'present'")), 2);
    EXPECT_EQ(statusOf(session, m_students[0]), QStringLiteral("late"));
}
