/*
 * Runs AlertCenter on a small school database and checks when it computes, what it publishes and
 * how much it reads again. The fixture hands the centre a clock moved by hand, a fixed day and
 * counters on its dependencies, so that waits and reads can be asserted exactly. Tests write rows
 * in SQL, go through refresh, latest, latestShown or compute, then compare the alerts and the
 * badge with literals, with a fresh centre, or with the rules run on inputs built by hand. A
 * centre must be made before its delay is used, and the latest centre made owns the delay the
 * fixture points to.
 */
#include <random>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>

#include <QDate>
#include <QSignalSpy>

#include "db/DatabaseError.h"
#include "models/alerts/AlertSettings.h"
#include "models/alerts/CrossCourseAlerts.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/CrossAlertLookupLoad.h"
#include "services/core/StoreLoads.h"
#include "services/students/StudentsViewModel.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// A delay moved by hand: `advance` fires the pending call once its time has come.
class ManualDelay final : public RefreshDelay
{
public:
    // A second start replaces both the due time and the call, so in a burst of starts the last one
    // alone can fire.
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_due = m_now + delay;
        m_fire = std::move(fire);
    }
    // The due time stays as it was; it has no effect because advance looks at the call first.
    void cancel() override { m_fire = nullptr; }
    void advance(std::chrono::milliseconds by)
    {
        m_now += by;
        if (m_fire && m_now >= m_due) {
            // The call is taken out before it runs, so that a call which starts the delay again
            // keeps its new entry. The explicit null is needed because a moved std::function is
            // left in an unspecified state.
            std::function<void()> fire = std::move(m_fire);
            m_fire = nullptr;
            fire();
        }
    }
    // Lets a test tell that a refresh was asked for and has not started, without moving the clock.
    bool pending() const { return bool(m_fire); }

private:
    // Time since this delay was built, moved by advance alone; real time has no part in it.
    std::chrono::milliseconds m_now { 0 };
    std::chrono::milliseconds m_due { 0 };
    std::function<void()> m_fire;
};

using namespace std::chrono_literals;

// One current year with one period, one teacher linked to one course, and one enrolled student
// without marks. No teacher is chosen as the user of the computer until a test sets m_me, so a
// test that forgets it gets a badge of zero.
class AlertCenterTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        // The period is needed for alerts to exist at all: in a year without one the computation
        // returns an empty list whatever the marks.
        addPeriod(QStringLiteral("q1"), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
        m_teacher = addTeacher(QStringLiteral("Anne"), QStringLiteral("Prof"));
        m_course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        link(m_course, m_teacher, m_year, QStringLiteral("titulaire"));
        m_student = addStudent(QStringLiteral("Dubois"), QStringLiteral("Léa"), {});
        enrol(m_student, m_year, QStringLiteral("BAC1"));
    }

    // The teacher and the year are looked up at each call, so a test may change m_me, m_year or
    // m_yearKnown after the centre is made. The time is copied here, so m_now must be set before.
    std::unique_ptr<AlertCenter> makeCenter()
    {
        AlertCenter::Dependencies deps;
        std::shared_ptr<DatabaseQueue> queue = m_queue;
        int* reads = &m_queueUses;
        // Counts the times the centre asks for the queue, not the statements it runs. The shared
        // pointer is captured by value, which keeps the queue alive as long as this function.
        deps.queue = [queue, reads]() -> DatabaseQueue& {
            ++*reads;
            return *queue;
        };
        deps.settings = &m_settings;
        deps.teacherId = [this]() { return m_me; };
        deps.activeYearId = [this]() {
            // The hook is emptied before it runs: a hook that awaits a refresh makes the centre
            // ask for the year again, and would otherwise call itself without end.
            if (std::function<void()> once = std::exchange(m_onActiveYearAsked, nullptr)) {
                once();
            }
            // No value means the years are not read yet, which differs from a year without alerts.
            return m_yearKnown ? std::optional<QString>(m_year) : std::nullopt;
        };
        // A fixed day within the period, so rows dated later are the future on whatever day the
        // tests run.
        deps.today = []() { return QStringLiteral("2025-10-20"); };
        int* full = &m_fullReads;
        // The real search for the teacher's students, wrapped in a counter. Its count tells a
        // computation that read everything from one that read the written students again.
        deps.personalStudents = [full](Database& db,
                                    const QString& teacherId,
                                    const std::optional<QString>& yearId,
                                    const std::optional<QSet<QString>>& courseIds,
                                    const OptionFilter& filter) {
            ++*full; // asked once by every computation that reads all of its inputs
            return StudentsViewModel::personalStudentIds(db, teacherId, yearId, courseIds, filter);
        };
        if (m_now) {
            const QString now = *m_now;
            deps.now = [now]() { return now; };
        }
        auto delay = std::make_unique<ManualDelay>();
        // The plain pointer is taken before ownership moves to the centre. It follows the newest
        // centre, so a test that makes a second one no longer drives the first one's delay.
        m_delay = delay.get();
        deps.delay = std::move(delay);
        // This link is how the centre learns of a reload after an import, which passes through
        // none of the other dependencies.
        deps.loads = &m_loads;
        return std::make_unique<AlertCenter>(std::move(deps));
    }

    // Each call makes a session of its own, so two calls for one day give two marks, not two
    // records in one session.
    void absent(const QString& date, const QString& student)
    {
        const QString session = addSession(m_course, date, true, QStringLiteral("S"));
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, "
                            "'absent')"),
            { Uuid::generate(), session, student });
    }
    // With the default thresholds this is the shortest run that raises an absence series: one
    // alert, hence a badge of 1 in the tests that start from here.
    void threeAbsences(const QString& student)
    {
        absent(QStringLiteral("2025-10-01"), student);
        absent(QStringLiteral("2025-10-02"), student);
        absent(QStringLiteral("2025-10-03"), student);
    }

    // Given to the centre as the active year, but only while m_yearKnown holds.
    QString m_year;

    bool m_yearKnown = true; // false while the years are not read
    QString m_teacher;
    QString m_course;
    QString m_student;
    // The teacher of this computer; no value means that no profile is chosen.
    std::optional<QString> m_me;
    // The time given to recorded events. Left empty, the centre keeps the default of its
    // dependencies.
    std::optional<QString> m_now;
    // Counts the centres' requests alone: rows a test writes itself do not pass through the
    // counting function. Tests compare it with an earlier value.
    int m_queueUses = 0;
    // Shared by the centres of one test, fresh ones used for comparison included, so it must be
    // noted just before the call being measured.
    int m_fullReads = 0;
    // Not owned; valid while the newest centre lives.
    ManualDelay* m_delay = nullptr;
    StoreLoads m_loads;
    std::function<void()> m_onActiveYearAsked; // run once, the next time the active year is asked
};

} // namespace

TEST_F(AlertCenterTest, ABurstOfRequestsRunsOneComputationAfterTheLast)
{
    m_me = m_teacher;
    auto center = makeCenter();
    // Watches publications, which come later than the start of a computation counted by
    // generation.
    QSignalSpy revisions(center.get(), &AlertCenter::revisionChanged);
    // Fifty grade saves 0.1 s apart, then silence.
    for (int i = 0; i < 50; ++i) {
        center->setNeedsRefresh();
        m_delay->advance(100ms);
    }
    // Each request starts a wait of 300 ms again. The last one comes at 4900 ms and is due at
    // 5200; the loop stops at 5000, the next step reaches 5199 and the last millisecond fires it.
    EXPECT_EQ(center->generation(), 0);
    m_delay->advance(199ms);
    EXPECT_EQ(center->generation(), 0);
    m_delay->advance(1ms);
    EXPECT_EQ(center->generation(), 1);
    EXPECT_FALSE(m_delay->pending());
    // The generation rises as soon as the delay fires, but the result is published when the
    // reading ends, so this one has to be waited for.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return revisions.count() == 1; }));
}

TEST_F(AlertCenterTest, OnlyTheNewestComputationPublishes)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    auto center = makeCenter();
    QSignalSpy revisions(center.get(), &AlertCenter::revisionChanged);
    QSignalSpy badge(center.get(), &AlertCenter::badgeCountChanged);
    // A QCoro task starts when it is called, so this computation is under way before the second
    // refresh begins. Awaiting it last shows that it ends without publishing anything, whichever
    // finishes first.
    QCoro::Task<> older = center->refresh();
    TestSupport::await(center->refresh());
    TestSupport::await(std::move(older));
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_EQ(badge.count(), 1);
    EXPECT_EQ(center->badgeCount(), 1);
    EXPECT_TRUE(center->hasMe());
}

TEST_F(AlertCenterTest, AFailedComputationKeepsWhatWasPublished)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    ASSERT_EQ(center->badgeCount(), 1);
    // Without this table the events cannot be read, so the next computation fails as a whole.
    exec(QStringLiteral("DROP TABLE alert_events"));
    TestSupport::await(center->refresh());
    EXPECT_EQ(center->badgeCount(), 1);
    EXPECT_EQ(center->revision(), 1);
    EXPECT_TRUE(center->hasMe());
    // The two entry points treat the same failure differently: refresh absorbs it and leaves the
    // revision at 1, while compute passes the error to its caller.
    EXPECT_THROW(TestSupport::await(center->compute(m_me, m_year)), DatabaseError);
}

// The dashboard keeps the banner's place until the badge is first known: that moment is
// told once, with or without an alert, and after a failed computation too.
TEST_F(AlertCenterTest, TheFirstEndOfTheBadgesComputationIsToldOnce)
{
    m_me = m_teacher;
    // The cases run in order on one database. In the last one the three absences are still there,
    // yet the count is 0: the new centre's first computation fails and it has no earlier badge to
    // keep.
    const struct
    {
        const char* name;
        std::function<void()> prepare;
        int count;
    } cases[] = {
        { "sans alerte", []() {}, 0 },
        { "une alerte", [this]() { threeAbsences(m_student); }, 1 },
        { "en échec", [this]() { exec(QStringLiteral("DROP TABLE alert_events")); }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        auto center = makeCenter();
        QSignalSpy loaded(center.get(), &AlertCenter::badgeLoaded);
        // A badge of 0 is ambiguous before the first computation ends, which is why this flag
        // exists beside the count.
        EXPECT_FALSE(center->hasLoadedBadge());
        TestSupport::await(center->refresh());
        EXPECT_TRUE(center->hasLoadedBadge());
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_EQ(center->badgeCount(), c.count);
        // A second computation must not tell the moment again, even after a failed first one.
        TestSupport::await(center->refresh());
        EXPECT_EQ(loaded.count(), 1);
    }
}

// At an unlock the badge may be counted before the years are read: that count is not
// the active year's, so the dashboard keeps the banner's place until the year's arrives.
TEST_F(AlertCenterTest, ABadgeCountedBeforeTheActiveYearWasKnownIsNotTheYearsCount)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    auto center = makeCenter();
    QSignalSpy loaded(center.get(), &AlertCenter::badgeLoaded);
    // The absences exist, but without a known year the count is 0, and it still ends a first
    // loading.
    m_yearKnown = false;
    TestSupport::await(center->refresh());
    EXPECT_TRUE(center->hasLoadedBadge());
    EXPECT_EQ(center->badgeCount(), 0);
    m_yearKnown = true;
    // Nothing was computed since the line above it turned the year on. The answer changes because
    // the badge was counted for no year and the active one is now known.
    EXPECT_FALSE(center->hasLoadedBadge());
    TestSupport::await(center->refresh());
    EXPECT_TRUE(center->hasLoadedBadge());
    EXPECT_EQ(center->badgeCount(), 1);
    // One signal for the count made without a year, one for the active year's.
    EXPECT_EQ(loaded.count(), 2);
}

// The screen asks for the alerts the badge was just computed from: the last
// computation answers without a read until a refresh is asked for, an event is
// recorded or the computation would differ (thresholds here).
TEST_F(AlertCenterTest, TheLastComputationAnswersUntilTheDataMayHaveChanged)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    const int afterRefresh = m_queueUses;
    EXPECT_EQ(TestSupport::await(center->latest(m_me, m_year)).size(), 1);
    EXPECT_EQ(m_queueUses, afterRefresh + 1); // one look at the file's stamp

    absent(QStringLiteral("2025-10-07"), m_student);
    // The request arms the delay, and the clock is not moved here, so it is the call to latest
    // that has to compute the new alert: a run of three becomes a run of four.
    center->setNeedsRefresh();
    const QList<CrossAlert> after = TestSupport::await(center->latest(m_me, m_year));
    EXPECT_GT(m_queueUses, afterRefresh);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().count, 4);

    // Both questions below are answered from the kept computation, at the price of one use of the
    // queue each.
    const int afterRequest = m_queueUses;
    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_EQ(TestSupport::await(center->latest(m_me, m_year)), after);
    }
    EXPECT_EQ(m_queueUses, afterRequest + 2);
    // Nothing is written to the file here. Four absences no longer make a run when five are asked
    // for, so a check of the file alone would give back an outdated answer.
    m_settings.setInt(QString::fromLatin1(AlertSettings::seriesLength), 5);
    EXPECT_NE(TestSupport::await(center->latest(m_me, m_year)), after);
    EXPECT_GT(m_queueUses, afterRequest);

    // The former threshold returns, so that the alert passed to append below is again one the
    // computation raises.
    m_settings.setInt(QString::fromLatin1(AlertSettings::seriesLength), 3);
    TestSupport::await(center->latest(m_me, m_year));
    TestSupport::await(center->append(after.first(), QStringLiteral("resolved"), {}));
    const int afterEvent = m_queueUses;
    const QList<CrossAlert> resolved = TestSupport::await(center->latest(m_me, m_year));
    ASSERT_EQ(resolved.size(), 1);
    // A resolved alert stays in the list with its state; it is not removed.
    EXPECT_FALSE(resolved.first().isActive());
    EXPECT_EQ(m_queueUses, afterEvent + 1); // the refresh after the event computed it
}

// Whoever writes to the file, the kept computation stops answering: this program
// without asking for a refresh (an import, a period or unit written), or another
// program on the same file. The screen's next load computes the new alerts, and the
// badge, made from the same computation, follows them.
TEST_F(AlertCenterTest, TheKeptComputationFollowsEveryWriteToTheFile)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    ASSERT_EQ(center->badgeCount(), 1);
    // The two ways of writing put the same rows in the file, so a difference in outcome can come
    // only from who wrote them.
    struct Write
    {
        const char* path;
        std::function<void(const QString& date, const QString& student)> absent;
    };
    const QList<Write> writes {
        { "this program, announcing nothing",
            [&](const QString& date, const QString& student) { absent(date, student); } },
        { "another program on the same file",
            [&](const QString& date, const QString& student) {
                // The session is made on the other connection as well; made through this program,
                // it would already have been a reason to compute again.
                const QString session = Uuid::generate();
                execOnOtherConnection(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label, "
                                                     "is_exam, is_confirmed) VALUES ('%1', '%2', '%3', 'S', 0, 1)")
                                          .arg(session, m_course, date));
                execOnOtherConnection(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, "
                                                     "status) VALUES ('%1', '%2', '%3', 'absent')")
                                          .arg(Uuid::generate(), session, student));
            } },
    };
    // The badge expected so far; each way of writing brings one more student with an alert, so it
    // goes from 1 to 2, then 3.
    int badge = 1;
    for (const Write& write : writes) {
        SCOPED_TRACE(write.path);
        // The first eight characters of the path differ between the two cases and give each
        // student a distinct name.
        const QString student = addStudent(QString::fromLatin1(write.path).left(8), QStringLiteral("Hugo"), {});
        enrol(student, m_year, QStringLiteral("BAC1"));
        // Adding and enrolling the student wrote to the file. This call takes those writes in, so
        // that the next one can show a kept answer.
        const QList<CrossAlert> before = TestSupport::await(center->latest(m_me, m_year));
        const int afterKept = m_queueUses;
        // Nothing written since: the kept answer, after one look at the file.
        EXPECT_EQ(TestSupport::await(center->latest(m_me, m_year)), before);
        EXPECT_EQ(m_queueUses, afterKept + 1);
        for (const char* day : { "2025-10-13", "2025-10-14", "2025-10-15" }) {
            write.absent(QString::fromLatin1(day), student);
        }
        const QList<CrossAlert> after = TestSupport::await(center->latest(m_me, m_year));
        EXPECT_TRUE(std::any_of(
            after.begin(), after.end(), [&](const CrossAlert& alert) { return alert.studentId == student; }));
        // No refresh ran: the screen's question computed the alerts and updated the badge from the
        // same result.
        EXPECT_EQ(center->badgeCount(), ++badge);
        EXPECT_FALSE(m_delay->pending()); // nobody asked for a refresh
    }
}

// After writes through this program that touch only students' records, notes,
// grades or events, the computation reads those students again and keeps the others'
// inputs; what it gives is what a computation from scratch gives. Any other write,
// or another program's, has everything read again.
TEST_F(AlertCenterTest, AfterAWriteOnlyTheWrittenStudentsAreReadAgain)
{
    m_me = m_teacher;
    const QString other = addStudent(QStringLiteral("Martin"), QStringLiteral("Zoé"), {});
    enrol(other, m_year, QStringLiteral("BAC1"));
    QStringList evaluations;
    // Evaluations and empty sessions are made before the first computation. Made later, they would
    // be writes of another kind and would have everything read again.
    for (const char* day : { "2025-10-06", "2025-10-07" }) {
        evaluations.append(addEvaluation(m_course, QStringLiteral("Test"), QString::fromLatin1(day)));
    }
    threeAbsences(m_student);
    QStringList sessions;
    for (const char* day : { "2025-10-08", "2025-10-09", "2025-10-10" }) {
        sessions.append(addSession(m_course, QString::fromLatin1(day), true, QStringLiteral("S")));
    }
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    QList<CrossAlert> before = TestSupport::await(center->latest(m_me, m_year));
    // The writes build on one another and each is compared with the result of the one before, so
    // their order matters.
    struct Write
    {
        const char* what;
        std::function<void()> write;
        // True for a write that cannot be tied to a few students, or that came from another
        // program.
        bool readsAll;
    };
    const QList<Write> writes {
        { "absences of the other student",
            [&]() {
                for (const QString& session : sessions) {
                    exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES "
                                        "(?, ?, ?, 'absent')"),
                        { Uuid::generate(), session, other });
                }
            },
            false },
        { "a record moved from one student to the other",
            [&]() {
                // Both students have to be read again: the row now names the new one only, but the
                // former one has lost an absence.
                exec(QStringLiteral("UPDATE attendance_records SET student_id = ? WHERE rowid = (SELECT MIN(rowid) "
                                    "FROM attendance_records WHERE student_id = ?)"),
                    { other, m_student });
            },
            false },
        { "a record deleted",
            [&]() {
                // The deleted row can no longer say whose it was, so the student must be known
                // from the write itself.
                exec(QStringLiteral("DELETE FROM attendance_records WHERE rowid = (SELECT MAX(rowid) FROM "
                                    "attendance_records WHERE student_id = ?)"),
                    { other });
            },
            false },
        { "low grades",
            [&]() {
                for (const QString& evaluation : evaluations) {
                    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                                        "(?, ?, ?, 2, '2025-10-08T10:00:00Z')"),
                        { Uuid::generate(), evaluation, other });
                }
            },
            false },
        { "concerning notes",
            [&]() {
                // Four notes, because the default maximum is three and an alert needs more than
                // the maximum.
                for (int i = 0; i < 4; ++i) {
                    exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, created_at, type, "
                                        "is_private) VALUES (?, ?, 'n', ?, 'concerning', 0)"),
                        { Uuid::generate(), m_student, QStringLiteral("2025-10-1%1T08:00:00Z").arg(i) });
                }
            },
            false },
        { "a resolution",
            [&]() {
                // The list is captured by reference and holds the result of the previous write, so
                // this finds an alert still active at this step. An alert without a course is
                // recorded with a null course.
                const auto alert = std::find_if(before.cbegin(), before.cend(), [&](const CrossAlert& a) {
                    return a.studentId == m_student && a.isActive();
                });
                ASSERT_NE(alert, before.cend());
                exec(QStringLiteral("INSERT INTO alert_events (id, student_id, rule, course_id, action, teacher_id, "
                                    "at) VALUES (?, ?, ?, ?, 'resolved', ?, '2025-10-15T08:00:00Z')"),
                    { Uuid::generate(),
                        m_student,
                        AlertRules::rawValue(alert->rule),
                        alert->courseId ? QVariant(*alert->courseId) : QVariant(),
                        m_teacher });
            },
            false },
        { "an evaluation moved out of the year",
            [&]() {
                // The row written belongs to an evaluation, not to a student, yet it changes which
                // grades count for whoever has one in it.
                exec(
                    QStringLiteral("UPDATE evaluations SET date = '2024-10-07' WHERE id = ?"), { evaluations.first() });
            },
            true },
        { "a student archived",
            [&]() { exec(QStringLiteral("UPDATE students SET is_archived = 1 WHERE id = ?"), { other }); },
            true },
        { "another program's notes",
            [&]() {
                // A change of notes would be read by student if this program had made it; from
                // another connection the centre cannot tell which students it touched.
                execOnOtherConnection(
                    QStringLiteral("DELETE FROM student_notes WHERE student_id = '%1'").arg(m_student));
            },
            true },
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        write.write();
        // Noted at each turn, because the fresh centre at the end of the previous turn made a full
        // read of its own.
        const int full = m_fullReads;
        const QList<CrossAlert> after = TestSupport::await(center->latest(m_me, m_year));
        EXPECT_EQ(m_fullReads, full + (write.readsAll ? 1 : 0));
        // A write that left the alerts as they were would let a centre that read nothing pass the
        // comparison below.
        EXPECT_NE(after, before);
        // A new centre has nothing kept, so its answer is the computation from scratch.
        auto fresh = makeCenter();
        EXPECT_EQ(after, TestSupport::await(fresh->compute(m_me, m_year)));
        before = after;
    }
}

// After writes of students' records, notes, grades or events, the rules run over the
// written students of the teacher alone and the lookup of the rows reads only what it
// lacks; alerts and lookup are those of a computation and a read from scratch, whether
// the written student is the teacher's, has an alert of another rule, or follows none of
// the teacher's courses.
TEST_F(AlertCenterTest, AfterAWriteTheRulesAndTheLookupTakeOnlyTheWrittenStudentsAgain)
{
    // A teacher of their own for this test, so that the course prepared by the fixture is not one
    // of theirs.
    const QString mine = addTeacher(QStringLiteral("Marc"), QStringLiteral("Lenoir"));
    const QString colleague = addTeacher(QStringLiteral("Nina"), QStringLiteral("Voisin"));
    m_me = mine;
    // The unit gives the course its level. Students of BAC1 follow this course, and the one of
    // BAC2 follows only the colleague's, which sets that student outside.
    const QString course = addCourse(m_year,
        QStringLiteral("Chimie"),
        QStringLiteral("CHI"),
        addUnit(QStringLiteral("CHI1"), QStringLiteral("BAC1")));
    const QString elsewhere = addCourse(m_year,
        QStringLiteral("Droit"),
        QStringLiteral("DRO"),
        addUnit(QStringLiteral("DRO2"), QStringLiteral("BAC2")));
    link(course, mine, m_year, QStringLiteral("titulaire"));
    link(elsewhere, colleague, m_year, QStringLiteral("titulaire"));
    const QString low = addStudent(QStringLiteral("Bernard"), QStringLiteral("Ines"), {});
    const QString quiet = addStudent(QStringLiteral("Colin"), QStringLiteral("Jules"), {});
    const QString outside = addStudent(QStringLiteral("Durand"), QStringLiteral("Karim"), {});
    enrol(low, m_year, QStringLiteral("BAC1"));
    enrol(quiet, m_year, QStringLiteral("BAC1"));
    enrol(outside, m_year, QStringLiteral("BAC2"));
    // Unlike the fixture's absent, this takes the course, since the test needs absences in the
    // colleague's course too.
    const auto absences = [&](const QString& in, const QString& student, const QStringList& days) {
        for (const QString& day : days) {
            const QString session = addSession(in, day, true, QStringLiteral("S"));
            exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, "
                                "?, 'absent')"),
                { Uuid::generate(), session, student });
        }
    };
    const auto grade = [&](const QString& evaluation, const QString& student, double score) {
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, "
                            "?, '2025-10-08T10:00:00Z')"),
            { Uuid::generate(), evaluation, student, score });
    };
    const QString first = addEvaluation(course, QStringLiteral("Labo 1"), QStringLiteral("2025-10-06"));
    const QString second = addEvaluation(course, QStringLiteral("Labo 2"), QStringLiteral("2025-10-07"));
    // Three absences in a row for one student; low grades for another; a grade of the
    // first in the second one's evaluations; the student of another level alerts in the
    // colleague's course and has grades in the teacher's evaluations.
    absences(course,
        m_student,
        { QStringLiteral("2025-10-01"), QStringLiteral("2025-10-02"), QStringLiteral("2025-10-03") });
    // Two low grades are enough for an alert, the least number the thresholds ask for. The student
    // with a single good grade starts without one.
    grade(first, low, 3);
    grade(second, low, 4);
    grade(first, m_student, 15);
    grade(first, quiet, 14);
    absences(elsewhere,
        outside,
        { QStringLiteral("2025-10-01"), QStringLiteral("2025-10-02"), QStringLiteral("2025-10-03") });
    grade(first, outside, 2);
    grade(second, outside, 2);
    // Made now, without a record. The first write below then adds only a student's record;
    // creating the session at that point would force a full read.
    const QString later = addSession(elsewhere, QStringLiteral("2025-10-06"), true, QStringLiteral("S"));

    auto center = makeCenter();
    TestSupport::await(center->refresh());
    AlertCenter::Shown before = TestSupport::await(center->latestShown(m_me, m_year));
    // The absences of one student and the low grades of another. The student outside has enough
    // absences and low grades for alerts but must not appear.
    ASSERT_EQ(before.alerts.size(), 2);
    // The result points into the list it was given, so it is compared with the end of that same
    // list and lasts no longer than it.
    const auto alertOf = [](const AlertCenter::Shown& shown, const QString& student) {
        return std::find_if(shown.alerts.cbegin(), shown.alerts.cend(), [&](const CrossAlert& alert) {
            return alert.studentId == student;
        });
    };
    struct Write
    {
        const char* what;
        std::function<void()> write;
    };
    // Later entries rely on earlier ones: the resolution concerns an alert that the third entry
    // has lowered further, and the final checks read the state after the last one.
    const QList<Write> writes {
        { "absences of a student outside the teacher's courses",
            [&]() {
                exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, "
                                    "?, ?, 'absent')"),
                    { Uuid::generate(), later, outside });
            } },
        { "a grade of an evaluation of another student's alert",
            [&]() {
                // The evaluation also belongs to the other student's grades alert. A lookup kept
                // by evaluation alone, without the student, would mix the two scores.
                exec(QStringLiteral("UPDATE grades SET score = 16 WHERE student_id = ? AND evaluation_id = ?"),
                    { m_student, first });
            } },
        { "a grade of an alert's own evaluations",
            [&]() {
                // The alert already exists and stays; its average and the score in its lookup are
                // what must follow.
                exec(QStringLiteral("UPDATE grades SET score = 2 WHERE student_id = ? AND evaluation_id = ?"),
                    { low, first });
            } },
        { "low grades of a student without alert",
            [&]() {
                // From a single 14 to a 1 and a 2: this student enters the list, so rows the
                // lookup did not have must be added.
                exec(QStringLiteral("UPDATE grades SET score = 1 WHERE student_id = ?"), { quiet });
                grade(second, quiet, 2);
            } },
        { "a resolution by the teacher",
            [&]() {
                // No course is given: a grades alert spans the student's courses, so its event is
                // matched without one.
                exec(QStringLiteral("INSERT INTO alert_events (id, student_id, rule, action, teacher_id, at) VALUES "
                                    "(?, ?, 'grades', 'resolved', ?, '2025-10-15T08:00:00Z')"),
                    { Uuid::generate(), low, mine });
            } },
        { "an event and grades of the student outside",
            [&]() {
                // An event and grades are written together for a student the teacher does not
                // follow, so nothing may appear in the list.
                exec(QStringLiteral("INSERT INTO alert_events (id, student_id, rule, course_id, action, teacher_id, "
                                    "at) VALUES (?, ?, 'absence_series', ?, 'resolved', ?, '2025-10-15T08:00:00Z')"),
                    { Uuid::generate(), outside, elsewhere, colleague });
                exec(QStringLiteral("UPDATE grades SET score = 1 WHERE student_id = ?"), { outside });
            } },
        { "the records of an alert deleted",
            [&]() { exec(QStringLiteral("DELETE FROM attendance_records WHERE student_id = ?"), { m_student }); } },
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        write.write();
        const int full = m_fullReads;
        const AlertCenter::Shown after = TestSupport::await(center->latestShown(m_me, m_year));
        EXPECT_EQ(m_fullReads, full); // the written students alone were read again
        auto fresh = makeCenter();
        EXPECT_EQ(after.alerts, TestSupport::await(fresh->compute(m_me, m_year)));
        // The reference lookup is read in one go for the final alerts, straight from the queue. It
        // must be equal, so entries of alerts that are gone may not linger in the kept one.
        EXPECT_EQ(after.lookup, m_queue->readBlocking([alerts = after.alerts](Database& db) {
            return CrossAlertLookupLoad::read(db, alerts);
        }));
        EXPECT_EQ(alertOf(after, outside), after.alerts.cend());
        before = after;
    }
    // This student's records were all deleted, and the one grade left is a 16.
    EXPECT_EQ(alertOf(before, m_student), before.alerts.cend());
    ASSERT_NE(alertOf(before, quiet), before.alerts.cend());
    ASSERT_NE(alertOf(before, low), before.alerts.cend());
    // The resolution came after the last change to this student's grades, so the alert is still
    // listed but inactive.
    EXPECT_FALSE(alertOf(before, low)->isActive());
    EXPECT_EQ(before.lookup.teacherNames.value(mine).second, QStringLiteral("Lenoir"));
    // Scores are found by evaluation and student joined with a bar. The value is the 1 written
    // over the first 14.
    EXPECT_EQ(before.lookup.lookup.evaluations.value(first + QLatin1Char('|') + quiet).score, 1);
}

// The screen's computation read the file before a write; a refresh started after the
// write publishes its badge before the screen's computation ends: the older badge
// does not come back.
TEST_F(AlertCenterTest, AScreenComputationEndingAfterANewerRefreshLeavesItsBadge)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    ASSERT_EQ(center->badgeCount(), 1);
    // Each call brings one more student with a run of three, hence one more on the badge.
    const auto alertedStudent = [&](const QString& name) {
        const QString student = addStudent(name, QStringLiteral("Hugo"), {});
        enrol(student, m_year, QStringLiteral("BAC1"));
        for (const char* day : { "2025-10-13", "2025-10-14", "2025-10-15" }) {
            absent(QString::fromLatin1(day), student);
        }
    };
    alertedStudent(QStringLiteral("Martin"));
    // Once the screen's computation has read and computed, and before it decides on the
    // badge: another write, and the refresh that follows it publishes.
    m_onActiveYearAsked = [&]() {
        alertedStudent(QStringLiteral("Petit"));
        TestSupport::await(center->refresh());
        EXPECT_EQ(center->badgeCount(), 3);
    };
    // This result was read with two alerted students in the file; the third came in through the
    // hook.
    const QList<CrossAlert> screen = TestSupport::await(center->latest(m_me, m_year));
    // The fixture empties the hook when it runs it, so an empty one proves that the overlap took
    // place. Without this check the test could pass with no overlap at all.
    EXPECT_FALSE(m_onActiveYearAsked) << "the hook ran";
    EXPECT_EQ(CrossCourseAlerts::badgeCount(screen), 2) << "the screen shows what it read";
    EXPECT_EQ(center->badgeCount(), 3);

    // With nothing newer, the screen's computation gives the badge again.
    alertedStudent(QStringLiteral("Leroy"));
    // The rule is about age, not about who asked: the same call that left the badge alone above
    // now raises it from 3 to 4.
    TestSupport::await(center->latest(m_me, m_year));
    EXPECT_EQ(center->badgeCount(), 4);
}

// The alerts screen opened on another year, or for another teacher, shows that
// computation's alerts and leaves the badge with the active year's count of the teacher
// of this computer.
TEST_F(AlertCenterTest, TheScreenOnAnotherYearOrTeacherLeavesTheBadge)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    // Neither this year, which is given no period, nor the teacher below, who has no course, can
    // have alerts. An empty result taken for the badge would show as a fall from 1 to 0.
    const QString lastYear = addYear(QStringLiteral("2024-2025"), false);
    const QString other = addTeacher(QStringLiteral("Marc"), QStringLiteral("Autre"));
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    ASSERT_EQ(center->badgeCount(), 1);
    // Both spies are set after the first refresh, so they count only what the screen's questions
    // cause.
    QSignalSpy badge(center.get(), &AlertCenter::badgeCountChanged);
    QSignalSpy alerts(center.get(), &AlertCenter::badgeAlertsChanged);
    for (const auto& [name, me, year] : {
             std::tuple { "another year", m_teacher, lastYear },
             std::tuple { "another teacher", other, m_year },
         }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(TestSupport::await(center->latest(me, year)).isEmpty());
        EXPECT_EQ(center->badgeCount(), 1);
        EXPECT_EQ(center->badgeAlerts().size(), 1);
        EXPECT_TRUE(center->hasLoadedBadge());
    }
    EXPECT_EQ(badge.count(), 0);
    EXPECT_EQ(alerts.count(), 0);
}

// An import writes students, marks and grades through no store: the reload that
// follows it computes the badge again.
TEST_F(AlertCenterTest, AnImportGivesANewBadge)
{
    m_me = m_teacher;
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    ASSERT_EQ(center->badgeCount(), 0);
    // Written straight to the file, as an import does, so nothing has told the centre yet.
    threeAbsences(m_student);
    TestSupport::await(m_loads.reloadAfterImport());
    // The full wait of a requested refresh, as in the burst test; the manual clock has to pass it
    // before the computation can start.
    m_delay->advance(300ms);
    // The computation runs after the delay has fired, so its result is waited for and not checked
    // at once.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return center->badgeCount() == 1; }));
    // The alerts screen's signals are prepared too.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return center->preparedSignals() != nullptr; }));
}

TEST_F(AlertCenterTest, WithoutATeacherTheBadgeIsZeroAndNothingIsRead)
{
    threeAbsences(m_student);
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    EXPECT_EQ(center->badgeCount(), 0);
    EXPECT_FALSE(center->hasMe());
    // The absence of a teacher is published as a result of its own, so listeners still receive a
    // revision.
    EXPECT_EQ(center->revision(), 1);
    // The queue is not even asked for, although the file holds three absences that would raise an
    // alert.
    EXPECT_EQ(m_queueUses, 0);
    try {
        // The check on the teacher comes before the writing: the error carries a message for the
        // user, and the count at the end proves that no row was left behind.
        TestSupport::await(
            center->append(CrossAlert { QStringLiteral("x"), m_student }, QStringLiteral("resolved"), {}));
        // A fatal failure leaves the test by returning, so it does not pass through the handler
        // below.
        FAIL() << "recorded without a teacher";
    } catch (const AlertError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Choisissez votre profil enseignant dans Préférences."));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM alert_events")), 0);
}

TEST_F(AlertCenterTest, ResolveAndReopenRoundTripWithTheBadge)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    ASSERT_EQ(center->badgeAlerts().size(), 1);
    const CrossAlert alert = center->badgeAlerts().first();
    EXPECT_EQ(alert.rule, AlertRule::AbsenceSeries);

    // The first refresh already gave revision 1, and this list starts after it.
    QList<int> seen;
    QObject::connect(center.get(), &AlertCenter::revisionChanged, [&seen](int r) { seen.append(r); });
    TestSupport::await(center->append(alert, QStringLiteral("resolved"), QStringLiteral("vu en réunion")));
    // The first number lets views react as soon as the event is recorded, the second tells them
    // that the new alerts are there. The call ends after both, so the badge can be read directly.
    EXPECT_EQ(seen, QList<int>({ 2, 3 })) << "raised at once, then by the refresh";
    EXPECT_EQ(center->badgeCount(), 0);
    const QString eventId = strings(QStringLiteral("SELECT id FROM alert_events")).value(0);
    // In SQL a null in any part makes the joined text null, so this one comparison also proves
    // that each of the columns is filled.
    EXPECT_EQ(strings(QStringLiteral("SELECT rule || ':' || course_id || ':' || action || ':' || teacher_id || ':' || "
                                     "comment FROM alert_events")),
        QStringList({ QStringLiteral("absence_series:") + m_course + QStringLiteral(":resolved:") + m_teacher
            + QStringLiteral(":vu en réunion") }));
    EXPECT_EQ(outbox(QStringLiteral("alert_events"), eventId), 1) << "the event travels with the sync";

    // The resolved alert is still computed, with its resolution attached; the badge alone leaves
    // it out.
    const QList<CrossAlert> viewed = TestSupport::await(center->compute(m_me, m_year));
    ASSERT_EQ(viewed.size(), 1);
    EXPECT_FALSE(viewed[0].isActive());
    EXPECT_EQ(viewed[0].resolution->comment, QStringLiteral("vu en réunion"));

    // A comment that is not given is stored as null, which the query below tells from an empty
    // text.
    TestSupport::await(center->append(viewed[0], QStringLiteral("reopened"), std::nullopt));
    EXPECT_EQ(center->badgeCount(), 1);
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM alert_events WHERE action = 'reopened' AND comment IS NULL")), 1);
}

TEST_F(AlertCenterTest, AReopeningInTheSameSecondAsItsResolutionWins)
{
    m_me = m_teacher;
    // Set before the centre is made, as the time is copied there. The events of this test then all
    // carry the same second, so time cannot decide between them.
    m_now = QStringLiteral("2025-10-20T10:00:00Z");
    threeAbsences(m_student);
    auto center = makeCenter();
    TestSupport::await(center->refresh());
    ASSERT_EQ(center->badgeAlerts().size(), 1);
    const CrossAlert alert = center->badgeAlerts().first();
    // Whatever ids the two events draw, the later recording decides.
    for (int round = 0; round < 8; ++round) {
        TestSupport::await(center->append(alert, QStringLiteral("resolved"), std::nullopt));
        EXPECT_EQ(center->badgeCount(), 0) << round;
        TestSupport::await(center->append(alert, QStringLiteral("reopened"), std::nullopt));
        EXPECT_EQ(center->badgeCount(), 1) << round;
    }
}

// Two events of one second that arrived in the other order (a synchronisation) are
// read in the order of their ids, as on the computer that recorded them.
TEST_F(AlertCenterTest, EventsOfOneSecondFollowTheirIdsNotTheirArrival)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    const auto event = [&](const QString& id, const char* action) {
        exec(QStringLiteral("INSERT INTO alert_events (id, student_id, rule, course_id, action, teacher_id, at) "
                            "VALUES (?, ?, 'absence_series', ?, ?, ?, '2025-10-20T09:00:00Z')"),
            { id, m_student, m_course, QString::fromLatin1(action), m_teacher });
    };
    // The event with the higher id is inserted first. Read by arrival, the resolution would come
    // last and close the alert; read by id, the reopening comes last and the alert is active.
    event(QStringLiteral("0195f000-0000-7000-8000-000000000002"), "reopened");
    event(QStringLiteral("0195f000-0000-7000-8000-000000000001"), "resolved");
    auto center = makeCenter();
    const QList<CrossAlert> alerts = TestSupport::await(center->compute(m_me, m_year));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].isActive());
}

TEST_F(AlertCenterTest, WhatTheComputationReads)
{
    m_me = m_teacher;
    auto center = makeCenter();
    threeAbsences(m_student);
    // Sessions after today are ignored.
    const QString later = addStudent(QStringLiteral("Futur"), QStringLiteral("Tom"), {});
    enrol(later, m_year, QStringLiteral("BAC1"));
    absent(QStringLiteral("2025-10-19"), later);
    absent(QStringLiteral("2025-10-20"), later);
    // This one falls after the fixed day, so the student has at most two absences that count,
    // short of the three needed.
    absent(QStringLiteral("2025-10-21"), later);
    // Archived students never produce alerts.
    const QString archived = addStudent(QStringLiteral("Ancien"), QStringLiteral("Paul"), {}, true);
    enrol(archived, m_year, QStringLiteral("BAC1"));
    threeAbsences(archived);
    // Four concerning notes, one of them private to a colleague.
    const QString colleague = addTeacher(QStringLiteral("Bob"), QStringLiteral("Autre"));
    const auto addNote = [&](const QString& at, const QVariant& author, bool isPrivate) {
        exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, created_at, type, is_private, "
                            "author_teacher_id) VALUES (?, ?, 'n', ?, 'concerning', ?, ?)"),
            { Uuid::generate(), m_student, at, isPrivate ? 1 : 0, author });
    };
    // The teacher may read three of the four: their own private note, the colleague's public one
    // and the one without an author. Three is not more than the maximum of three, so no notes
    // alert is raised.
    addNote(QStringLiteral("2025-10-01T08:00:00Z"), m_teacher, true);
    addNote(QStringLiteral("2025-10-02T08:00:00Z"), colleague, false);
    addNote(QStringLiteral("2025-10-03T08:00:00Z"), QVariant(), false);
    addNote(QStringLiteral("2025-10-04T08:00:00Z"), colleague, true);
    // An unknown rule is skipped.
    exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
    exec(QStringLiteral("INSERT INTO alert_events (id, student_id, rule, action, at) VALUES (?, ?, 'other', "
                        "'resolved', '2025-10-05T00:00:00Z')"),
        { Uuid::generate(), m_student });

    QList<CrossAlert> alerts = TestSupport::await(center->compute(m_me, m_year));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].studentId, m_student);
    EXPECT_EQ(alerts[0].rule, AlertRule::AbsenceSeries);

    // The private colleague note becomes public: four notes, more than three.
    exec(QStringLiteral("UPDATE student_notes SET is_private = 0 WHERE author_teacher_id = ?"), { colleague });
    alerts = TestSupport::await(center->compute(m_me, m_year));
    ASSERT_EQ(alerts.size(), 2);
    // The newest note is one day later than the last absence.
    EXPECT_EQ(alerts[0].rule, AlertRule::Notes) << "its newest day comes first";
    // The note without an author counts as a colleague's, since it is not the teacher's own: two
    // from the colleague and that one make three.
    EXPECT_EQ(alerts[0].colleagueNotes, 3);
    EXPECT_EQ(alerts[0].count, 4);

    // A year without a period gives nothing at all.
    exec(QStringLiteral("DELETE FROM academic_periods"));
    EXPECT_TRUE(TestSupport::await(center->compute(m_me, m_year)).isEmpty());
}

// A day belongs to the earliest period that holds it; grades count by their
// evaluation's day, else the day they were entered, within the year and not after today.
TEST_F(AlertCenterTest, PeriodsAndGradesAsTheRulesReadThem)
{
    m_me = m_teacher;
    auto center = makeCenter();
    // This period overlaps the first half of September with q1 and begins earlier, so the days
    // that both hold belong to q0.
    addPeriod(QStringLiteral("q0"), m_year, QStringLiteral("2025-08-01"), QStringLiteral("2025-09-15"));
    const auto mark = [&](const char* date, const char* status) {
        const QString session = addSession(m_course, QString::fromLatin1(date), true, QStringLiteral("S"));
        exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
            { Uuid::generate(), session, m_student, QString::fromLatin1(status) });
    };
    // Two absences in q0, four in q1, the newest mark a presence: no series.
    for (const char* day : { "2025-09-02", "2025-09-04", "2025-10-01", "2025-10-03", "2025-10-06", "2025-10-08" }) {
        mark(day, "absent");
    }
    // The newest mark ends the run of six, so what remains is the rule on repeated absences within
    // one period.
    mark("2025-10-10", "present");
    // Makes an evaluation and the student's grade in it, under a readable id that the check on
    // evaluationIds can name. A null date leaves the evaluation undated.
    const auto grade = [&](const char* id, const QVariant& date, double max, double score, const char* enteredAt) {
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES (?, ?, "
                            "'E', 'formal', ?, ?)"),
            { QString::fromLatin1(id), m_course, date, max });
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, ?, "
                            "?)"),
            { Uuid::generate(), QString::fromLatin1(id), m_student, score, QString::fromLatin1(enteredAt) });
    };
    // Two grades are to count: 4 on the evaluation's day, the 5th, and 5 on the day it was
    // entered, the 6th. The later entry day of the first must not matter.
    grade("dated", QStringLiteral("2025-10-05"), 20, 4, "2025-10-07T09:00:00Z");
    grade("undated", QVariant(), 20, 5, "2025-10-06T10:00:00Z");
    // Full marks in the grades that must be ignored: a single one let in would give (4 + 5 + 20) /
    // 3, about 9.7, in place of 4.5.
    grade("after-today", QStringLiteral("2025-11-05"), 20, 20, "2025-10-07T09:00:00Z");
    grade("before-the-year", QStringLiteral("2025-06-01"), 20, 20, "2025-10-07T09:00:00Z");
    grade("undated-later", QVariant(), 20, 20, "2025-10-21T08:00:00Z");
    // A maximum of zero cannot be brought to a mark out of 20, and a negative one would turn the
    // sign, so neither grade may enter the average.
    grade("no-maximum", QStringLiteral("2025-10-09"), 0, 0, "2025-10-09T09:00:00Z");
    grade("negative-maximum", QStringLiteral("2025-10-09"), -20, 15, "2025-10-09T09:30:00Z");

    const QList<CrossAlert> alerts = TestSupport::await(center->compute(m_me, m_year));
    ASSERT_EQ(alerts.size(), 2);
    // The grades alert comes first although its last day is older than that of the absences, so
    // the day alone does not order the list.
    EXPECT_EQ(alerts[0].rule, AlertRule::Grades);
    EXPECT_EQ(alerts[0].count, 2);
    EXPECT_DOUBLE_EQ(alerts[0].average20.value_or(-1), 4.5);
    // Newest first by the day that counts: the 6th for the undated one, the 5th for the other,
    // though that one was entered on the 7th.
    EXPECT_EQ(alerts[0].evaluationIds, QStringList({ QStringLiteral("undated"), QStringLiteral("dated") }));
    EXPECT_EQ(alerts[0].lastDate, QStringLiteral("2025-10-06"));
    EXPECT_EQ(alerts[1].rule, AlertRule::AbsencesRepeated);
    // Counted over the whole year it would be six.
    EXPECT_EQ(alerts[1].count, 4) << "the two absences of q0 are not in q1";
    EXPECT_EQ(alerts[1].lastDate, QStringLiteral("2025-10-08"));
}

TEST_F(AlertCenterTest, TodaysTeamDecidesInTheCurrentYear)
{
    m_me = m_teacher;
    threeAbsences(m_student);
    // The link ends before the fixed day, though it still covered the first absence. The team of
    // today is what counts, so that absence gives the teacher nothing either.
    exec(QStringLiteral("UPDATE course_teachers SET end_date = '2025-10-01'"));
    auto center = makeCenter();
    EXPECT_TRUE(TestSupport::await(center->compute(m_me, m_year)).isEmpty());
}

TEST_F(AlertCenterTest, ThresholdsReadWithDefaultsAndWithinTheirRange)
{
    auto center = makeCenter();
    // Thresholds need no chosen teacher, and with no setting stored they equal a default-built
    // value.
    EXPECT_EQ(center->thresholds(), AlertThresholds());
    // Values outside a range are brought to its nearest end: 0 and -4 become 2, and 99 becomes 20.
    // A value of the wrong type is not converted; the default is taken instead.
    m_settings.setInt(QString::fromLatin1(AlertSettings::seriesLength), 0);
    m_settings.setInt(QString::fromLatin1(AlertSettings::weekCourses), -4);
    m_settings.setString(QString::fromLatin1(AlertSettings::notesMax), QStringLiteral("5"));
    m_settings.setInt(QString::fromLatin1(AlertSettings::gradesPercent), 70);
    m_settings.setInt(QString::fromLatin1(AlertSettings::repeatedMax), 99);
    m_settings.setInt(QString::fromLatin1(AlertSettings::gradesCount), 7);
    const AlertThresholds t = center->thresholds();
    EXPECT_EQ(t.seriesLength, 2);
    EXPECT_EQ(t.weekCourses, 2);
    EXPECT_EQ(t.notesMax, 3) << "a text is no integer";
    EXPECT_EQ(t.gradesPercent, 50.0) << "an integer is no real";
    EXPECT_EQ(t.repeatedMax, 20);
    EXPECT_EQ(t.gradesCount, 7);
    // Never set above, so it shows that the other settings leave it at its default.
    EXPECT_EQ(t.minGrades, 2);
}

// The marks of one day follow their sessions' ids: a presence before an absence that
// day leaves the absence in the run that follows, one after it ends the run there.
TEST_F(AlertCenterTest, TheMarksOfOneDayFollowTheirSessionsIds)
{
    m_me = m_teacher;
    auto center = makeCenter();
    struct Case
    {
        const char* present;
        const char* absent;
        bool series;
    };
    // With the absence last that day, the run is that one and the two days after it, three in all.
    // With the presence last, only the two later absences remain.
    for (const Case& c : { Case { "t-1", "t-2", true }, Case { "t-2", "t-1", false } }) {
        // Both cases use the same session ids, so those of the first must be gone before the
        // second inserts its own.
        exec(QStringLiteral("DELETE FROM attendance_sessions"));
        const auto mark = [&](const char* session, const char* date, const char* status) {
            exec(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, ?, 'S')"),
                { QString::fromLatin1(session), m_course, QString::fromLatin1(date) });
            exec(QStringLiteral(
                     "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
                { Uuid::generate(), QString::fromLatin1(session), m_student, QString::fromLatin1(status) });
        };
        mark("t-0", "2025-10-01", "absent");
        // The presence is inserted first in both cases, so the order of insertion cannot explain
        // the different results.
        mark(c.present, "2025-10-06", "present");
        mark(c.absent, "2025-10-06", "absent");
        mark("u-1", "2025-10-07", "absent");
        mark("u-2", "2025-10-08", "absent");
        const QList<CrossAlert> alerts = TestSupport::await(center->compute(m_me, m_year));
        const bool series = std::any_of(alerts.cbegin(), alerts.cend(), [](const CrossAlert& a) {
            // The count is checked too, so a run that wrongly reached back to the first absence,
            // across the presence, would not pass.
            return a.rule == AlertRule::AbsenceSeries && a.count == 3;
        });
        EXPECT_EQ(series, c.series) << "presence at " << c.present;
    }
}

// Of the records the computation keeps only what can change an alert, and of the
// grades each student's newest: over a varied year, with several sessions a day, the
// alerts are those of every record and every grade, whatever the thresholds.
TEST_F(AlertCenterTest, TheAlertsOfEveryRecordAndGrade)
{
    m_me = m_teacher;
    addPeriod(QStringLiteral("q0"), m_year, QStringLiteral("2025-08-01"), QStringLiteral("2025-09-15"));
    // The last two courses are not linked to the teacher. Their marks are expected to count all
    // the same, because the rules look at the teacher's students across their courses.
    const QStringList courses { m_course,
        addCourse(m_year, QStringLiteral("Chimie"), QStringLiteral("CHI")),
        addCourse(m_year, QStringLiteral("Latin"), QStringLiteral("LAT")) };
    QStringList students { m_student };
    for (int i = 0; i < 7; ++i) {
        students << addStudent(QStringLiteral("Élève%1").arg(i), QStringLiteral("Jo"), {});
        enrol(students.last(), m_year, QStringLiteral("BAC1"));
    }
    // A fixed seed, and a plain remainder in place of a standard distribution, whose results
    // differ between libraries: the generator gives the same numbers wherever the test runs.
    std::mt19937 random(36);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    // Day 49 is the fixed today. Sessions draw from 0 to 55, so a few of them fall in the future
    // and must be ignored.
    const auto day = [](int n) { return QDate(2025, 9, 1).addDays(n).toString(Qt::ISODate); };
    const QString today = QStringLiteral("2025-10-20");
    // Dates in year-month-day form sort as text, so plain comparisons are enough. The bounds are
    // the start of the earlier period and the end of the later one.
    const auto inYear = [&today](const QString& d) {
        return d >= QStringLiteral("2025-08-01") && d <= QStringLiteral("2026-01-31") && d <= today;
    };

    // Sessions in random courses and days, several on one day; marks of one day follow
    // their sessions' ids, the order the rules keep.
    struct Session
    {
        QString id;
        QString course;
        QString date;
    };
    QList<Session> sessions;
    for (int i = 0; i < 70; ++i) {
        // The random number in front makes the order of ids unrelated to days and creation; the
        // counter behind it keeps ids unique. The zero padding makes text order follow the number.
        const Session s {
            QStringLiteral("s%1-%2").arg(pick(1000), 3, 10, QLatin1Char('0')).arg(i), courses[pick(3)], day(pick(56))
        };
        exec(QStringLiteral("INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, ?, 'S')"),
            { s.id, s.course, s.date });
        sessions.append(s);
    }
    // Sorted before the marks are drawn, so that marks of one day enter the expected list in the
    // order of their sessions' ids.
    std::sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) { return a.id < b.id; });
    // Absent stands twice, which makes two marks in five absences on average and gives runs long
    // enough for the rules.
    const char* const statuses[] = { "absent", "absent", "present", "late", "excused" };
    QList<AttendanceMark> everyMark;
    for (const QString& student : std::as_const(students)) {
        for (const Session& s : std::as_const(sessions)) {
            // About one record in five is left out, so a missing mark is covered as well as a
            // presence.
            if (pick(5) == 0) {
                continue;
            }
            const QString status = QString::fromLatin1(statuses[pick(5)]);
            exec(QStringLiteral(
                     "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)"),
                { Uuid::generate(), s.id, student, status });
            // The row is written in any case, but only a day within the year and not after today
            // joins the expected marks. Days held by both periods go to the earlier one.
            if (inYear(s.date)) {
                everyMark.append(AttendanceMark { student,
                    s.course,
                    s.date <= QStringLiteral("2025-09-15") ? QStringLiteral("q0") : QStringLiteral("q1"),
                    s.date,
                    status });
            }
        }
    }

    // Evaluations dated or not, some outside the year or after today, one without a
    // maximum; grades entered at a few hours, so that some share their second.
    QList<GradeMark> everyGrade;
    for (int e = 0; e < 14; ++e) {
        const QString id = QStringLiteral("e%1").arg(e, 2, 10, QLatin1Char('0'));
        const QString course = courses[e % 3];
        std::optional<QString> date;
        // One evaluation lies before the year, and those with a number divisible by 4 have no
        // date. The others run from five days before September to the day after today.
        if (e == 1) {
            date = QStringLiteral("2025-06-01");
        } else if (e % 4 != 0) {
            date = day(pick(56) - 5);
        }
        // The grades of this evaluation are also given to the rules below, so leaving them out is
        // the rules' own work and not that of the expected list.
        const double max = e == 5 ? 0 : 20;
        exec(QStringLiteral("INSERT INTO evaluations (id, course_id, name, eval_type, date, max_score) VALUES (?, ?, "
                            "'E', 'formal', ?, ?)"),
            { id, course, date ? QVariant(*date) : QVariant(), max });
        for (const QString& student : std::as_const(students)) {
            if (pick(4) == 0) {
                continue;
            }
            const double score = pick(21);
            // Three possible hours over 56 days make grades entered at the same second likely,
            // which tests that ties are broken alike on both sides.
            const QString enteredAt = day(pick(56)) + QStringLiteral("T0%1:00:00Z").arg(pick(3));
            exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, "
                                "?, ?)"),
                { Uuid::generate(), id, student, score, enteredAt });
            // The first ten characters of the entry time are its day, which stands in for a
            // missing evaluation date.
            if (inYear(date ? *date : enteredAt.left(10))) {
                everyGrade.append(GradeMark { student, id, QStringLiteral("E"), course, date, enteredAt, score, max });
            }
        }
    }

    auto center = makeCenter();
    // Collects the rules that were raised, so the last check can prove that the random year was
    // not empty of cases.
    QSet<int> seen;
    // Each set moves the three limits to other values, because what may be left out of the reading
    // depends on them.
    for (const auto& [series, count, week] : { std::tuple(3, 3, 3), std::tuple(2, 5, 2), std::tuple(4, 2, 3) }) {
        m_settings.setInt(QString::fromLatin1(AlertSettings::seriesLength), series);
        m_settings.setInt(QString::fromLatin1(AlertSettings::gradesCount), count);
        m_settings.setInt(QString::fromLatin1(AlertSettings::weekCourses), week);
        // The rules run on everything, with the thresholds the centre itself read from the
        // settings; the two sides differ only in how much was read.
        const QList<CrossAlert> expected = CrossCourseAlerts::evaluate(
            QSet<QString>(students.cbegin(), students.cend()), everyMark, {}, everyGrade, {}, center->thresholds());
        EXPECT_EQ(TestSupport::await(center->compute(m_me, m_year)), expected)
            << "series " << series << ", grades " << count << ", courses " << week;
        for (const CrossAlert& alert : expected) {
            seen.insert(int(alert.rule));
        }
    }
    // Below the range the screen offers, a run of no absence would count: then the
    // newest mark of every course is read, not only of those with an absence.
    AlertThresholds unbounded;
    // Set directly on the value, since a 0 stored in the settings would be raised to 2. For the
    // same reason the inputs are gathered here without the centre.
    unbounded.seriesLength = 0;
    AlertInputs lean;
    m_queue->writeBlocking([&](Database& db) {
        lean = AlertInputs::gather(
            db, m_teacher, m_year, OptionFilter(), today, unbounded, &StudentsViewModel::personalStudentIds);
    });
    // The alerts are compared and not the inputs, which are expected to differ: the gathered ones
    // leave out what cannot change an alert.
    EXPECT_EQ(
        CrossCourseAlerts::evaluate(lean.students, lean.attendance, lean.notes, lean.grades, lean.events, unbounded),
        CrossCourseAlerts::evaluate(
            QSet<QString>(students.cbegin(), students.cend()), everyMark, {}, everyGrade, {}, unbounded));
    // No notes were written or passed to the rules, so that rule cannot appear here.
    EXPECT_EQ(seen,
        QSet<int>({ int(AlertRule::AbsenceSeries),
            int(AlertRule::AbsencesRepeated),
            int(AlertRule::Grades),
            int(AlertRule::AbsencesWeek) }))
        << "the year raises every rule but the notes'";
}
