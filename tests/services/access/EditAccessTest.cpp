/*
 * Checks what the caller may edit and which labels, names and notices go with each course. The
 * fixture lays out one school year with a course per team situation and writes the caller into
 * sync_state; a refresh then reads the database, settings and inputs into a snapshot, and the
 * questions about rights are answered from it. A test therefore has to await a refresh after
 * changing data, and until the first one everything is locked. The later tests are about the
 * refresh itself: changes of year, overlapping runs, failures, a database that is not open, and
 * the signals sent.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/access/EditAccess.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

using Strip = EditRights::Strip;

// The fixed day handed to the service. The link dates below are set right next to it, so the tests
// do not depend on the real date.
const QString today = QStringLiteral("2025-10-01");
// Stands for a missing strip, so that presence and text can be compared as one string.
const QString noStrip = QStringLiteral("<none>");

// A current year (today is 2025-10-01) with teachers A (Ada Lovelace), B (Blaise
// Pascal) and the inactive I (Ivy Stone), and one course per situation of a team.
class EditAccessTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the rows below are added through its helpers.
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        addPeriod(QStringLiteral("p1"), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-06-30"));
        m_teachers["A"] = addTeacher(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
        m_teachers["B"] = addTeacher(QStringLiteral("Blaise"), QStringLiteral("Pascal"));
        // Inactive since 2025-09-15, which lies before today.
        m_teachers["I"] = addTeacher(QStringLiteral("Ivy"), QStringLiteral("Stone"), QStringLiteral("2025-09-15"));
        // Creates a course and files its id under the key. The result can go straight into link(),
        // or be ignored as for "noTeam".
        const auto course = [this](const char* key) {
            m_courses[key] = addCourse(m_year, QString::fromLatin1(key), QString::fromLatin1(key));
            return m_courses[key];
        };
        const QString titulaire = QStringLiteral("titulaire");
        const QString suppleant = QStringLiteral("suppleant");
        link(course("mine"), m_teachers["B"], m_year, titulaire);
        link(m_courses["mine"], m_teachers["A"], m_year, titulaire);
        link(course("other"), m_teachers["B"], m_year, titulaire);
        link(course("endedYesterday"), m_teachers["B"], m_year, titulaire);
        // The end day still belongs to a link, so ending on 2025-09-30 is the latest end that is
        // over on 2025-10-01. B stays in the team as its only current writer.
        link(m_courses["endedYesterday"],
            m_teachers["A"],
            m_year,
            suppleant,
            QStringLiteral("2025-09-01"),
            QStringLiteral("2025-09-30"));
        // The earliest start that is still in the future. A is alone here, so today the course has
        // nobody who may write.
        link(course("startsTomorrow"), m_teachers["A"], m_year, suppleant, QStringLiteral("2025-10-02"));
        link(course("inactiveTeam"), m_teachers["I"], m_year, titulaire);
        course("noTeam");
        link(course("local"), m_teachers["B"], m_year, titulaire);
        // A row in local_only marks the course as not shared; the tests expect it to stay editable
        // for every caller.
        exec(
            QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('courses', ?)"), { m_courses["local"] });
        m_localStudent = addStudent(QStringLiteral("Local"), QStringLiteral("Léa"), QVariant());
        m_sharedStudent = addStudent(QStringLiteral("Shared"), QStringLiteral("Tom"), QVariant());
        // The two students are created alike; this row is the difference that the tests on shared
        // records look at.
        exec(QStringLiteral("INSERT INTO local_only (entity, record_id) VALUES ('students', ?)"), { m_localStudent });
        m_labelsYear = m_year;
    }

    // The mode is copied when the inputs are made, but the year is read from the fixture at each
    // call. A test can thus change m_labelsYear and see the effect at the next refresh of the same
    // service.
    EditAccess::Inputs inputs(bool synchronised)
    {
        return { [synchronised]() { return synchronised; }, [this]() { return m_labelsYear; }, []() { return today; } };
    }
    // No value means no row, which stands for something the server never sent. The old row is
    // always deleted first.
    void state(const char* key, const std::optional<QString>& value)
    {
        exec(QStringLiteral("DELETE FROM sync_state WHERE key = ?"), { QString::fromLatin1(key) });
        if (value) {
            exec(QStringLiteral("INSERT INTO sync_state (key, value) VALUES (?, ?)"),
                { QString::fromLatin1(key), *value });
        }
    }
    // The caller as the server described it: teacher key ("A", "B", "I") or none.
    void caller(const std::optional<QString>& admin,
        const std::optional<QString>& permissions,
        const char* teacher,
        bool pending = false)
    {
        // All four rows are rewritten on each call, so nothing of an earlier caller remains; a
        // null teacher removes the teacher row.
        state("caller_is_admin", admin);
        state("caller_permissions", permissions);
        state("caller_teacher_id", teacher ? std::optional<QString>(m_teachers.value(teacher)) : std::nullopt);
        state("caller_pending", pending ? std::optional<QString>(QStringLiteral("1")) : std::nullopt);
    }
    // Returns a service whose first refresh has ended. Call caller() before it, since later
    // changes are not seen without another refresh.
    std::unique_ptr<EditAccess> refreshed(bool synchronised)
    {
        auto access = std::make_unique<EditAccess>(fixedQueue(*m_queue), m_settings, inputs(synchronised));
        TestSupport::await(access->refresh());
        return access;
    }
    static QString shown(const std::optional<Strip>& strip) { return strip ? EditRights::stripText(*strip) : noStrip; }

    QString m_year;
    // The year on screen, which decides the labels. Rights go by the current year, whatever is
    // shown here.
    std::optional<QString> m_labelsYear;
    QHash<QString, QString> m_teachers;
    QHash<QString, QString> m_courses;
    QString m_localStudent;
    QString m_sharedStudent;
};

// The caller, the course and the row asked about, followed by the expected right and strip. Where
// a text is optional, nullopt leaves the row out of sync_state.
struct ActivityCase
{
    const char* name;
    bool synchronised;
    std::optional<QString> admin; // caller_is_admin
    bool pending;
    std::optional<QString> permissions; // caller_permissions
    const char* teacher; // caller_teacher_id
    const char* table;
    const char* course;
    // The row itself is local although its course may be shared; that is enough to make it
    // editable.
    bool rowLocalOnly;
    bool canEdit;
    QString strip; // its text, or "<none>"
};

class EditAccessActivityTest : public EditAccessTest, public ::testing::WithParamInterface<ActivityCase>
{
};

TEST_P(EditAccessActivityTest, DecidesTheActivityAndItsStrip)
{
    const ActivityCase& c = GetParam();
    caller(c.admin, c.permissions, c.teacher, c.pending);
    const auto access = refreshed(c.synchronised);
    const QString course = m_courses.value(c.course);
    EXPECT_EQ(access->canEditActivity(c.table, course, c.rowLocalOnly), c.canEdit);
    // Asked with the same arguments as the right above, so the two answers can be compared.
    EXPECT_EQ(shown(access->strip(c.table, course, c.rowLocalOnly)), c.strip);
    // An administrator may edit a course of others and still gets a strip saying so, which is why
    // the rule below leaves administrators out.
    if (!access->context().isAdmin) {
        // For a caller who is no administrator, the strip shows exactly when the edit is refused.
        EXPECT_EQ(c.strip == noStrip, c.canEdit);
    }
}

// Ada is named first although Blaise was linked first, so the order does not come from insertion.
// The texts name those who may write today: "endedYesterday" lists Blaise alone, while
// "startsTomorrow" and "inactiveTeam" count as having no teacher.
const QString both = QStringLiteral("Cours de Ada Lovelace et Blaise Pascal — consultation seulement");
const QString onlyB = QStringLiteral("Cours de Blaise Pascal — consultation seulement");
const QString without = QStringLiteral("Cours sans enseignant — consultation seulement");

// Permissions arrive as text. "2" opens attendance but not evaluations, "4" does not open
// attendance, and "0" still leaves the timetable open. A missing right is named in the strip;
// permissions never sent, or malformed like "6 " with its trailing space, lock the row and show
// the team instead. Pending locks even an administrator, except on a local course or row. An
// administrator flag that was never sent does not count as one. Offline nothing is locked.
INSTANTIATE_TEST_SUITE_P(Cases,
    EditAccessActivityTest,
    ::testing::Values(
        ActivityCase {
            "offlineWhateverTheState", false, "0", true, std::nullopt, "A", "grades", "other", false, true, noStrip },
        ActivityCase {
            "pendingLocksEvenAnAdministrator", true, "1", true, "all", "A", "grades", "mine", false, false, both },
        ActivityCase { "pendingOnALocalCourse", true, "1", true, "all", "A", "grades", "local", false, true, noStrip },
        ActivityCase { "pendingOnALocalRow", true, "0", true, "all", "A", "grades", "other", true, true, noStrip },
        ActivityCase {
            "adminFlagNeverSent", true, std::nullopt, false, "all", "A", "grades", "mine", false, false, both },
        ActivityCase { "adminOnACourseOfOthers",
            true,
            "1",
            false,
            std::nullopt,
            "A",
            "grades",
            "other",
            false,
            true,
            "Cours de Blaise Pascal — vous pouvez le modifier en tant qu'administrateur" },
        ActivityCase {
            "adminOnTheirOwnCourse", true, "1", false, std::nullopt, "A", "grades", "mine", false, true, noStrip },
        ActivityCase { "adminOnACourseWithoutWriters",
            true,
            "1",
            false,
            std::nullopt,
            "A",
            "grades",
            "noTeam",
            false,
            true,
            noStrip },
        ActivityCase { "allPermissions", true, "0", false, "all", "A", "evaluations", "mine", false, true, noStrip },
        ActivityCase { "attendanceBitOnAttendance",
            true,
            "0",
            false,
            "2",
            "A",
            "attendance_records",
            "mine",
            false,
            true,
            noStrip },
        ActivityCase { "attendanceBitOnEvaluations",
            true,
            "0",
            false,
            "2",
            "A",
            "evaluations",
            "mine",
            false,
            false,
            "Votre compte n'a pas le droit de modifier les évaluations" },
        ActivityCase { "evaluationBitOnAttendance",
            true,
            "0",
            false,
            "4",
            "A",
            "attendance_records",
            "mine",
            false,
            false,
            "Votre compte n'a pas le droit de modifier les présences" },
        ActivityCase { "noBitsOnTimetable",
            true,
            "0",
            false,
            "0",
            "A",
            "teaching_schedule_exceptions",
            "mine",
            false,
            true,
            noStrip },
        ActivityCase { "noBitsOnGrades",
            true,
            "0",
            false,
            "0",
            "A",
            "grades",
            "mine",
            false,
            false,
            "Votre compte n'a pas le droit de modifier les évaluations" },
        ActivityCase {
            "permissionsNeverSent", true, "0", false, std::nullopt, "A", "grades", "mine", false, false, both },
        ActivityCase { "permissionsMalformed", true, "0", false, "6 ", "A", "grades", "mine", false, false, both },
        ActivityCase { "noCallerTeacher", true, "0", false, "all", nullptr, "grades", "mine", false, false, both },
        ActivityCase { "courseOfAnother", true, "0", false, "all", "A", "grades", "other", false, false, onlyB },
        ActivityCase {
            "linkEndedYesterday", true, "0", false, "all", "A", "grades", "endedYesterday", false, false, onlyB },
        ActivityCase {
            "linkStartsTomorrow", true, "0", false, "all", "A", "grades", "startsTomorrow", false, false, without },
        ActivityCase { "inactiveTeacherIsNoWriter",
            true,
            "0",
            false,
            "all",
            "I",
            "grades",
            "inactiveTeam",
            false,
            false,
            without },
        ActivityCase {
            "sharedTableIsNoActivity", true, "0", false, "all", "A", "students", "mine", false, false, both },
        ActivityCase {
            "teacherOnALocalCourse", true, "0", false, std::nullopt, "A", "grades", "local", false, true, noStrip }),
    [](const auto& info) { return std::string(info.param.name); });

// The caller is A with permission "2" throughout; mode, administrator flag and pending differ. A
// plain teacher may change a local student but neither a shared one nor add a new one, while a
// pending administrator is held to the same local exception.
TEST_F(EditAccessTest, SharedRecordsAndCreation)
{
    const struct
    {
        const char* name;
        bool synchronised;
        std::optional<QString> admin;
        bool pending;
        bool newStudent;
        bool localStudent;
        bool sharedStudent;
        // Asked with no courses at all: allowed offline and for an administrator, refused for a
        // teacher, who needs a course to write in.
        bool createGradeAmongNone;
        // One suitable course in the list is enough. A may not write in "other" but may in "mine",
        // and "2" covers attendance, so the teacher gets true.
        bool createAttendanceAmongOtherThenMine;
        bool locksAnything;
    } cases[] = {
        { "offline", false, "0", false, true, true, true, true, true, false },
        { "pending", true, "1", true, false, true, false, false, false, true },
        { "teacher", true, "0", false, false, true, false, false, true, true },
        { "administrator", true, "1", false, true, true, true, true, true, false },
    };
    for (const auto& c : cases) {
        caller(c.admin, QStringLiteral("2"), "A", c.pending);
        const auto access = refreshed(c.synchronised);
        const QString students = QStringLiteral("students");
        // Without a record id the question is about a new student.
        EXPECT_EQ(access->canEditShared(students), c.newStudent) << c.name;
        EXPECT_EQ(access->canEditShared(students, m_localStudent), c.localStudent) << c.name;
        EXPECT_EQ(access->canEditShared(students, m_sharedStudent), c.sharedStudent) << c.name;
        EXPECT_EQ(access->canCreateActivity(QStringLiteral("grades"), {}), c.createGradeAmongNone) << c.name;
        EXPECT_EQ(
            access->canCreateActivity(QStringLiteral("attendance_sessions"), { m_courses["other"], m_courses["mine"] }),
            c.createAttendanceAmongOtherThenMine)
            << c.name;
        EXPECT_EQ(access->locksAnything(), c.locksAnything) << c.name;
    }
}

TEST_F(EditAccessTest, LabelsFollowTheViewedYear)
{
    caller("0", QStringLiteral("all"), "A");
    auto access = refreshed(true);
    // A link makes the course A's for the labels whatever its dates, so the ended and the future
    // one are both included. The rights are stricter and ask for a link that is valid today.
    EXPECT_EQ(access->myCourseIds(),
        (QSet<QString> { m_courses["mine"], m_courses["endedYesterday"], m_courses["startsTomorrow"] }));
    EXPECT_EQ(access->endedCourseIds(), QSet<QString> { m_courses["endedYesterday"] });
    EXPECT_EQ(access->localOnlyCourseIds(), QSet<QString> { m_courses["local"] });
    // Team order: titulaires first (by id), then substitutes.
    EXPECT_EQ(
        access->teacherNames(m_courses["endedYesterday"], m_year), (QStringList { "Blaise Pascal", "Ada Lovelace" }));
    // Without a year there is no team to look up, so names and courses are empty even for a course
    // that has a team.
    EXPECT_TRUE(access->teacherNames(m_courses["mine"], std::nullopt).isEmpty());
    EXPECT_TRUE(access->myCourseIds(std::nullopt).isEmpty());

    const QString older = addYear(QStringLiteral("2024-2025"), false);
    addPeriod(QStringLiteral("p0"), older, QStringLiteral("2024-09-01"), QStringLiteral("2025-06-30"));
    const QString oldCourse = addCourse(older, QStringLiteral("Ancien"), QStringLiteral("ANC"));
    link(oldCourse, m_teachers["A"], older, QStringLiteral("titulaire"));
    m_labelsYear = older;
    access = refreshed(true);
    EXPECT_EQ(access->myCourseIds(), QSet<QString> { oldCourse });
    // The older year is over, but this link has no end day of its own, so the course is not
    // labelled as ended.
    EXPECT_TRUE(access->endedCourseIds().isEmpty());
    // Rights still follow the current year.
    EXPECT_TRUE(access->canEditActivity(QStringLiteral("grades"), m_courses["mine"]));
}

// One service through changes of the year on screen: each refresh shows the labels of
// the year then on screen, and a write or a setting changed in between is read.
TEST_F(EditAccessTest, RefreshesForAnotherYearFollowItsLabelsAndLaterChanges)
{
    caller("0", QStringLiteral("all"), "A");
    const QString older = addYear(QStringLiteral("2024-2025"), false);
    addPeriod(QStringLiteral("p0"), older, QStringLiteral("2024-09-01"), QStringLiteral("2025-06-30"));
    const QString oldCourse = addCourse(older, QStringLiteral("Ancien"), QStringLiteral("ANC"));
    link(oldCourse, m_teachers["A"], older, QStringLiteral("titulaire"));
    // One object is kept for the whole test, because the point is what it carries over from one
    // refresh to the next.
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(access.refresh());
    const QSet<QString> current { m_courses["mine"], m_courses["endedYesterday"], m_courses["startsTomorrow"] };
    ASSERT_EQ(access.myCourseIds(), current);
    // Attached after the first refresh, so the counts below start from zero.
    QSignalSpy snapshots(&access, &EditAccess::snapshotChanged);

    m_labelsYear = older;
    TestSupport::await(access.refresh());
    EXPECT_EQ(access.myCourseIds(), QSet<QString> { oldCourse });
    EXPECT_TRUE(access.endedCourseIds().isEmpty());
    EXPECT_EQ(access.teacherNames(oldCourse, older), QStringList { "Ada Lovelace" });
    // One refresh that changes the labels sends one signal.
    EXPECT_EQ(snapshots.count(), 1);
    // Going back must restore the labels of the first year, although nothing was written in
    // between.
    m_labelsYear = m_year;
    TestSupport::await(access.refresh());
    EXPECT_EQ(access.myCourseIds(), current);
    EXPECT_EQ(access.endedCourseIds(), QSet<QString> { m_courses["endedYesterday"] });
    EXPECT_EQ(snapshots.count(), 2);

    // A team written meanwhile: in the rights, the names and the labels.
    link(m_courses["noTeam"], m_teachers["A"], m_year, QStringLiteral("titulaire"));
    // Leaves the year and returns to it, so the new link is found only if the second visit does
    // not reuse the labels read before the write.
    m_labelsYear = older;
    TestSupport::await(access.refresh());
    m_labelsYear = m_year;
    TestSupport::await(access.refresh());
    EXPECT_TRUE(access.myCourseIds().contains(m_courses["noTeam"]));
    EXPECT_EQ(access.teacherNames(m_courses["noTeam"], m_year), QStringList { "Ada Lovelace" });
    EXPECT_TRUE(access.canEditActivity(QStringLiteral("grades"), m_courses["noTeam"]));

    // The teacher the labels name changes with the file as it was (the caller).
    caller("0", QStringLiteral("all"), "B");
    TestSupport::await(access.refresh());
    // B has an open link to "other". In "endedYesterday" it was A's link that ended, so for B no
    // course is labelled as ended.
    EXPECT_TRUE(access.myCourseIds().contains(m_courses["other"]));
    EXPECT_TRUE(access.endedCourseIds().isEmpty());
}

// Offline, the labels name the personal teacher of the settings, which a refresh reads
// even when the file did not change.
TEST_F(EditAccessTest, OfflineLabelsFollowThePersonalTeacherWithoutAChangeOfTheFile)
{
    m_settings.setString(QStringLiteral("app.personalTeacherId"), m_teachers["A"]);
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(false));
    TestSupport::await(access.refresh());
    EXPECT_EQ(access.endedCourseIds(), QSet<QString> { m_courses["endedYesterday"] });
    // Only the setting changes here; the database file stays the same between the two refreshes.
    m_settings.setString(QStringLiteral("app.personalTeacherId"), m_teachers["B"]);
    TestSupport::await(access.refresh());
    // The four courses to which B is linked, "local" among them.
    EXPECT_EQ(access.myCourseIds(),
        (QSet<QString> { m_courses["mine"], m_courses["other"], m_courses["endedYesterday"], m_courses["local"] }));
    EXPECT_TRUE(access.endedCourseIds().isEmpty());
}

TEST_F(EditAccessTest, PendingCallerHasNoLabels)
{
    caller("0", QStringLiteral("all"), "A", true);
    // Set on purpose: while the caller is pending, the labels must not fall back to the personal
    // teacher.
    m_settings.setString(QStringLiteral("app.personalTeacherId"), m_teachers["A"]);
    const auto access = refreshed(true);
    EXPECT_FALSE(access->context().callerKnown);
    EXPECT_TRUE(access->myCourseIds().isEmpty());
    EXPECT_TRUE(access->endedCourseIds().isEmpty());
}

// No refresh is started. After one, an offline service locks nothing, so a lock here means the
// rights have not been read yet.
TEST_F(EditAccessTest, LockedUntilTheFirstRefreshEvenOffline)
{
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(false));
    EXPECT_TRUE(access.locksAnything());
    EXPECT_FALSE(access.canEditShared(QStringLiteral("branches"), QStringLiteral("x")));
    EXPECT_FALSE(access.canEditActivity(QStringLiteral("grades"), m_courses["mine"]));
    EXPECT_FALSE(access.canCreateActivity(QStringLiteral("grades"), { m_courses["mine"] }));
    // No team has been read either, so the strip says that the course has no teacher although
    // "mine" has two.
    EXPECT_EQ(shown(access.strip(QStringLiteral("grades"), m_courses["mine"], false)), without);
}

TEST_F(EditAccessTest, OnlyTheLastRefreshStartedPublishes)
{
    // The first refresh reads through a second queue held up until the second
    // refresh has published, so it finishes last.
    auto slow = DatabaseQueue::openBlocking(m_dir.filePath(QStringLiteral("quillbrook.db")));
    std::promise<void> entered;
    std::promise<void> release;
    // Shared so that the lambdas can hold copies of it; a plain future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    // Occupies the slow queue with a read that waits for the release, so the first refresh has to
    // line up behind it.
    std::thread holder([slow, released, &entered]() {
        slow->readBlocking([released, &entered](Database&) {
            entered.set_value();
            released.wait();
        });
    });
    // Goes on only once the blocking read is running; otherwise the first refresh could get in
    // ahead of it.
    entered.get_future().wait();

    int calls = 0;
    DatabaseQueue* fast = m_queue.get();
    DatabaseQueue* held = slow.get();
    // The first call gets the blocked queue and later calls the free one. This ties the order of
    // the refreshes to their queues, so the source must not be called before the first refresh.
    QueueSource source = [&calls, fast, held]() -> DatabaseQueue& { return ++calls == 1 ? *held : *fast; };
    bool synchronised = false;
    EditAccess::Inputs in = inputs(false);
    // Captured by reference, unlike in inputs(), so the mode can change between the two refreshes.
    in.synchronised = [&synchronised]() { return synchronised; };
    EditAccess access(source, m_settings, in);
    QSignalSpy contexts(&access, &EditAccess::contextChanged);

    auto first = access.refresh(); // offline
    synchronised = true;
    caller("1", std::nullopt, "A");
    TestSupport::await(access.refresh()); // synchronised administrator
    // The first refresh is still held, so this one change comes from the second.
    ASSERT_EQ(contexts.count(), 1);
    // The release has to come before the wait and the join, since both depend on the blocked read
    // coming to its end.
    release.set_value();
    TestSupport::await(std::move(first));
    holder.join();
    // The first refresh has now finished with its outdated offline result. The count has not moved
    // and the context is still the administrator's, so that result was dropped.
    EXPECT_EQ(contexts.count(), 1);
    EXPECT_TRUE(access.context().synchronised);
    EXPECT_TRUE(access.context().isAdmin);
}

TEST_F(EditAccessTest, FailedRefreshKeepsTheSnapshot)
{
    caller("0", QStringLiteral("all"), "A");
    EditAccess access(fixedQueue(*m_queue), m_settings, inputs(true));
    TestSupport::await(access.refresh());
    const EditContext before = access.context();
    QSignalSpy snapshots(&access, &EditAccess::snapshotChanged);
    // The refresh needs this table, so the next read fails partway through its work.
    m_queue->writeBlocking([](Database& db) { db.execute(QStringLiteral("DROP TABLE local_only")); });
    // A different caller is written after the drop. If the failed refresh had published what it
    // could still read, the context would now show B as an administrator.
    caller("1", QStringLiteral("all"), "B");
    TestSupport::await(access.refresh());
    EXPECT_EQ(access.context(), before);
    EXPECT_EQ(snapshots.count(), 0);
    EXPECT_TRUE(access.canEditActivity(QStringLiteral("grades"), m_courses["mine"]));
}

TEST_F(EditAccessTest, RefreshWithoutAnOpenDatabaseChangesNothing)
{
    // Stands for a database that is not open: asking for the queue throws. The refresh must still
    // complete without passing the error on to whoever awaits it.
    QueueSource closed = []() -> DatabaseQueue& { throw DatabaseError(QStringLiteral("fermée")); };
    EditAccess access(closed, m_settings, inputs(false));
    TestSupport::await(access.refresh());
    // The service is offline and would lock nothing after a successful read, so the lock shows
    // that the initial state was kept.
    EXPECT_TRUE(access.locksAnything());
}

// The screens that wait for the caller's rights are told once when the first refresh
// ends, whether it read them or failed and left everything locked.
TEST_F(EditAccessTest, TheEndOfTheFirstRefreshIsToldOnce)
{
    const QueueSource closed = []() -> DatabaseQueue& { throw DatabaseError(QStringLiteral("fermée")); };
    const struct
    {
        const char* name;
        QueueSource queue;
        // Whether everything is still locked after the refresh: not after an offline read, but
        // after a failed one.
        bool locked;
    } cases[] = { { "read", fixedQueue(*m_queue), false }, { "failed", closed, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditAccess access(c.queue, m_settings, inputs(false));
        QSignalSpy loaded(&access, &EditAccess::loaded);
        EXPECT_FALSE(access.hasLoaded());
        TestSupport::await(access.refresh());
        // Loaded means that the first refresh has ended, not that it succeeded; both cases expect
        // true.
        EXPECT_TRUE(access.hasLoaded());
        EXPECT_EQ(loaded.count(), 1);
        EXPECT_EQ(access.locksAnything(), c.locked);
        // A second refresh ends in the same way but must not send the signal again.
        TestSupport::await(access.refresh());
        EXPECT_EQ(loaded.count(), 1);
    }
}

} // namespace
