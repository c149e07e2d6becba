/*
 * Checks that the alert signals kept ready for the screen match what a plain read on the queue
 * gives, before and after writes. The first test goes through AlertCenter and a fresh
 * AlertsScreenStore; the others call PreparedSignals::load directly, handing back an earlier
 * result to be reused, updated or replaced. Those tests wrap the queue in a source that counts how
 * often it is asked, and the count tells which path the load took: one ask for an update in place,
 * three for a full read beside the queue, more when that read has to be repeated.
 */
#include <gtest/gtest.h>

#include <functional>

#include "models/alerts/AlertSettings.h"
#include "services/alerts/AlertCenter.h"
#include "services/alerts/AlertsScreenStore.h"
#include "services/alerts/PreparedSignals.h"
#include "support/SchoolFixture.h"
#include "support/TestSupport.h"

namespace {

// The low averages and absences of signals as rows to compare.
QStringList rowsOf(const OtherSignals& s)
{
    // Low averages come first, then absences, and each keeps the order of its list, so two results
    // compare equal only when their items are also in the same order.
    QStringList rows;
    for (const AlertItem& item : s.lowGrade) {
        rows.append(item.testKey + QLatin1Char(' ') + QString::number(item.average));
    }
    for (const AlertItem& item : s.absenteeism) {
        rows.append(item.testKey + QLatin1Char(' ') + QString::number(item.absenceRate));
    }
    return rows;
}

// Fixture with one active year, one course and an AlertCenter on the test's own queue and
// settings. It adds no student, so each test decides who has signals by calling weakStudent.
class PreparedSignalsTest : public SchoolFixture
{
protected:
    void SetUp() override
    {
        SchoolFixture::SetUp();
        m_year = addYear(QStringLiteral("2025-2026"), true);
        addPeriod(QStringLiteral("q1"), m_year, QStringLiteral("2025-09-01"), QStringLiteral("2026-01-31"));
        m_course = addCourse(m_year, QStringLiteral("Dessin"), QStringLiteral("DES"));
        AlertCenter::Dependencies deps;
        deps.queue = fixedQueue(*m_queue);
        deps.settings = &m_settings;
        // The year is looked up at each call through the fixture, so the center must not outlive
        // it.
        deps.activeYearId = [this]() { return std::optional<QString>(m_year); };
        m_center = std::make_unique<AlertCenter>(std::move(deps));
    }

    // Adds a student whose one grade is `score`, so the average the tests expect is the score
    // itself: 8 gives 8. Each call also creates its own evaluation in the course, which the
    // students added earlier have no grade for.
    QString weakStudent(const QString& last, const QString& group, double score)
    {
        const QString id = addStudent(last, QStringLiteral("Léa"), {});
        enrol(id, m_year, group);
        const QString evaluation = addEvaluation(m_course, QStringLiteral("Examen"), QStringLiteral("2025-10-01"));
        exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, ?, "
                            "'2025-10-01T10:00:00Z')"),
            { Uuid::generate(), evaluation, id, score });
        return id;
    }

    // The other signals as a newly made screen shows them.
    OtherSignals opened()
    {
        // A new store on every call holds nothing from an earlier opening, so whatever is reused
        // between two calls can come only from the shared center.
        AlertsScreenStore::Dependencies deps;
        deps.queue = fixedQueue(*m_queue);
        deps.settings = &m_settings;
        deps.center = m_center.get();
        AlertsScreenStore store(std::move(deps));
        // The signals arrive asynchronously; the store is a local, so the load has to finish
        // before its result is copied out and the store is destroyed.
        TestSupport::await(store.loadSignals(m_year));
        return store.otherSignals();
    }

    // The same read on the queue, as it was read before anything was kept.
    QStringList readOnQueue()
    {
        // The year, group and thresholds are copied into the lambda, so the read on the queue
        // touches neither the fixture nor the settings.
        const QString year = m_year;
        const AlertSettings::OtherThresholds t = AlertSettings::other(m_settings);
        std::optional<QString> group;
        // A filter text that does not parse as a class group leaves `group` unset, and the read
        // then gets no group to filter by.
        if (const std::optional<ClassGroup> parsed = ClassGroup::parse(AlertSettings::groupFilterText(m_settings))) {
            group = parsed->rawValue();
        }
        return rowsOf(m_queue->readBlocking(
            [year, group, t](Database& db) { return OtherSignals::read(db, year, OptionFilter(), group, t); }));
    }

    QString m_year;
    QString m_course;
    // Declared last and so destroyed first, while `m_year`, which its callback reads, and the
    // queue and settings of the base fixture still exist.
    std::unique_ptr<AlertCenter> m_center;
};

} // namespace

// What was read after unlock answers the screen until something is written, by the
// application or by another program; then the screen reads again and never shows what
// was true before. A class-group filter reads for itself.
TEST_F(PreparedSignalsTest, TheScreenShowsWhatWasPreparedUntilAWrite)
{
    // An average of 8 is low enough under the default thresholds to give one low-average row, and
    // with no attendance recorded it is the only row expected.
    weakStudent(QStringLiteral("Faible"), QStringLiteral("BAC1"), 8);
    TestSupport::await(m_center->prepareSignals());
    const std::shared_ptr<const PreparedSignals> prepared = m_center->preparedSignals();
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->key.yearId, m_year);
    EXPECT_EQ(rowsOf(opened()), readOnQueue());
    EXPECT_EQ(rowsOf(opened()).size(), 1);
    // Compares pointers, not contents: a second read with equal rows would still replace the
    // object, and this would catch it.
    EXPECT_EQ(m_center->preparedSignals(), prepared) << "nothing written: what was prepared answered";

    // Both writers run the same SQL and differ only in the connection used. A write on another
    // connection does not pass through the application's queue, so it has to be noticed in the
    // database itself.
    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> writers {
        { "the application", [this](const QString& sql) { exec(sql); } },
        { "another program", [this](const QString& sql) { execOnOtherConnection(sql); } },
    };
    // Each writer sets its own value, 2 for the application and then 3 for the other program, so a
    // screen still showing the previous state fails on the average.
    double score = 2;
    for (const auto& [who, write] : writers) {
        // Taken before the write, to prove below that opening the screen also replaced what the
        // center keeps, and did not just read around it.
        const std::shared_ptr<const PreparedSignals> before = m_center->preparedSignals();
        write(QStringLiteral("UPDATE grades SET score = %1").arg(score));
        const OtherSignals shown = opened();
        ASSERT_EQ(shown.lowGrade.size(), 1) << who;
        EXPECT_EQ(shown.lowGrade[0].average, score) << who;
        EXPECT_EQ(rowsOf(shown), readOnQueue()) << who;
        EXPECT_NE(m_center->preparedSignals(), before) << who;
        score += 1;
    }

    // Faible now stands at 3 in BAC1 and Autre at 5 in BAC2. With the filter on BAC2 only the 5
    // may appear, although the 3 is the lower average.
    weakStudent(QStringLiteral("Autre"), QStringLiteral("BAC2"), 5);
    m_settings.setString(QString::fromLatin1(AlertSettings::groupFilter), QStringLiteral("BAC2"));
    const OtherSignals grouped = opened();
    ASSERT_EQ(grouped.lowGrade.size(), 1);
    EXPECT_EQ(grouped.lowGrade[0].average, 5.0);
    EXPECT_EQ(rowsOf(grouped), readOnQueue());
}

// A write that commits while the signals are read beside the queue may have been seen
// by some parts of the read and not by others: the read is made again on the queue, and
// what it keeps answers the next opening.
TEST_F(PreparedSignalsTest, AWriteDuringTheReadBesideIsReadAgainOnTheQueue)
{
    weakStudent(QStringLiteral("Faible"), QStringLiteral("BAC1"), 8);
    int asked = 0;
    std::shared_ptr<DatabaseQueue> queue = m_queue;
    // Stands in for the plain queue source so that a write can be slipped between two steps of one
    // load. The counter is captured by reference and the load is awaited inside the test, so it
    // stays alive for every call.
    const QueueSource writingMidway = [this, queue, &asked]() -> DatabaseQueue& {
        // The first ask is for the stamp. Writing on the second puts the commit after that stamp
        // and before the closing one, so the two differ and the load cannot keep what it read
        // beside the queue.
        if (++asked == 2) { // the read beside the queue is asked next
            exec(QStringLiteral("UPDATE grades SET score = 3"));
        }
        return *queue;
    };
    // The key ties a result to the year, the filters and the settings it was read for; the same
    // key is used again below, so only a write could make the kept result unusable.
    const PreparedSignals::Key key = PreparedSignals::keyFor(m_settings, m_year, OptionFilter());
    const std::shared_ptr<const PreparedSignals> read
        = TestSupport::await(PreparedSignals::load(writingMidway, key, nullptr));
    ASSERT_TRUE(read && read->basis);
    // An undisturbed full read asks three times: stamp, read, stamp. A fourth ask shows that the
    // load went back to the queue.
    EXPECT_GT(asked, 3) << "read again on the queue";
    // The stamp kept must be the one after the write. With the earlier stamp, the next load would
    // take its own result for outdated.
    EXPECT_EQ(read->stamp, m_queue->readBlocking([](Database& db) { return db.stamp(); }));
    ASSERT_EQ(read->basis->averages.size(), 1);
    // The grade was 8 when the load began and 3 once the write committed, so 3.0 shows that the
    // later state was kept.
    EXPECT_EQ(read->basis->averages[0].average, 3.0);
    // With nothing written since, a load given the earlier result hands back that very object, not
    // an equal copy.
    EXPECT_EQ(TestSupport::await(PreparedSignals::load(fixedQueue(*m_queue), key, read)), read);
}

namespace {

// Every item of every list of signals, in order, with what it shows.
QStringList everyRow(const OtherSignals& s)
{
    QStringList rows;
    for (const QList<AlertItem>* list : { &s.atRisk, &s.lowGrade, &s.absenteeism, &s.missingGrades, &s.concerningNotes }) {
        for (const AlertItem& item : *list) {
            // The arguments fill the pattern before the key is put in front, and the name goes in
            // last, so a percent sign in either cannot be taken for a marker by a later arg().
            rows.append(item.testKey + QStringLiteral(" %1 %2 %3/%4 %5 %6")
                                           .arg(item.average)
                                           .arg(item.absenceRate)
                                           .arg(item.absenceCount)
                                           .arg(item.totalCount)
                                           .arg(item.count)
                                           .arg(item.studentName));
        }
    }
    return rows;
}

} // namespace

// After writes through the application that touch only grades, attendance records,
// notes or alert events, the kept basis is brought up to date on the queue, without a
// read of every part beside it, and gives what a read from scratch gives; any other
// write, or another program's, has everything read again.
TEST_F(PreparedSignalsTest, AWriteOfGradesRecordsOrNotesReadsOnlyWhatItChanges)
{
    // A threshold of 1 lets a single concerning note produce an item, so one inserted row is
    // enough to change the result.
    m_settings.setInt(QString::fromLatin1(AlertSettings::concerningNotesThreshold), 1);
    const QString other = addCourse(m_year, QStringLiteral("Chant"), QStringLiteral("CHA"));
    const QString weak = weakStudent(QStringLiteral("Faible"), QStringLiteral("BAC1"), 8);
    const QString second = addStudent(QStringLiteral("Autre"), QStringLiteral("Hugo"), {});
    enrol(second, m_year, QStringLiteral("BAC1"));
    // A second course with its own evaluation gives the moved grade below somewhere to go, and
    // Hugo's 15 there means the course is not empty when it arrives.
    const QString sung = addEvaluation(other, QStringLiteral("Audition"), QStringLiteral("2025-10-02"));
    exec(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES (?, ?, ?, 15, "
                        "'2025-10-02T10:00:00Z')"),
        { Uuid::generate(), sung, second });
    // The session is confirmed and Léa starts as present, so the later change to absent alters an
    // existing record while Hugo's is a new one.
    const QString session = addSession(m_course, QStringLiteral("2025-10-03"), true, QStringLiteral("S"));
    exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, 'present')"),
        { Uuid::generate(), session, weak });
    const PreparedSignals::Key key = PreparedSignals::keyFor(m_settings, m_year, OptionFilter());
    const AlertSettings::OtherThresholds thresholds = AlertSettings::other(m_settings);
    // Applies the thresholds to a kept basis without touching the database, so what it returns
    // depends only on what the load put in the basis.
    const auto rowsFrom = [&thresholds](const PreparedSignals& prepared) {
        return everyRow(OtherSignals::select(*prepared.basis, thresholds));
    };
    const QString year = m_year;
    // The reference for every step: it reads the current database with no basis to start from. The
    // group is nullopt because this test sets no class-group filter.
    const auto fromScratch = [&]() {
        return everyRow(m_queue->readBlocking([year, thresholds](Database& db) {
            return OtherSignals::read(db, year, OptionFilter(), std::nullopt, thresholds);
        }));
    };
    std::shared_ptr<const PreparedSignals> kept = TestSupport::await(PreparedSignals::load(fixedQueue(*m_queue), key, nullptr));
    ASSERT_TRUE(kept && kept->basis);
    // One step of the sequence: a label for failures, the write itself, and whether the load after
    // it must read every part again.
    struct Write
    {
        const char* what;
        std::function<void()> write;
        bool readsAll;
    };
    // The order matters, since each write acts on the state left by the ones before: the grade
    // moved is the one just set to 4, and the student archived is the one given a note.
    const QList<Write> writes {
        { "a grade changed", [&]() { exec(QStringLiteral("UPDATE grades SET score = 4 WHERE student_id = ?"), { weak }); },
            false },
        { "a grade moved to another course's evaluation",
            [&]() {
                // The grade leaves Dessin and joins Chant, so an update that looked only at the
                // evaluation the row now points to would leave the old course's figures behind.
                exec(QStringLiteral("UPDATE grades SET evaluation_id = ? WHERE student_id = ?"), { sung, weak });
            },
            false },
        { "a grade deleted", [&]() { exec(QStringLiteral("DELETE FROM grades WHERE student_id = ?"), { second }); },
            false },
        { "absences",
            [&]() {
                // One step mixes an update and an insert, for two students: Léa's only record
                // turns absent, and Hugo gets his first.
                exec(QStringLiteral("UPDATE attendance_records SET status = 'absent' WHERE student_id = ?"), { weak });
                exec(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, "
                                    "?, 'absent')"),
                    { Uuid::generate(), session, second });
            },
            false },
        { "a concerning note",
            [&]() {
                exec(QStringLiteral("INSERT INTO student_notes (id, student_id, content, created_at, type, is_private) "
                                    "VALUES (?, ?, 'n', '2025-10-04T08:00:00Z', 'concerning', 0)"),
                    { Uuid::generate(), second });
            },
            false },
        { "a student archived",
            [&]() { exec(QStringLiteral("UPDATE students SET is_archived = 1 WHERE id = ?"), { second }); }, true },
        { "another program's grade",
            [&]() { execOnOtherConnection(QStringLiteral("UPDATE grades SET score = 1")); }, true },
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        // Taken from the kept basis before the write, to check afterwards that the write really
        // changed something.
        const QStringList before = rowsFrom(*kept);
        write.write();
        int asked = 0;
        std::shared_ptr<DatabaseQueue> queue = m_queue;
        const QueueSource counted = [queue, &asked]() -> DatabaseQueue& {
            ++asked;
            return *queue;
        };
        const std::shared_ptr<const PreparedSignals> read = TestSupport::await(PreparedSignals::load(counted, key, kept));
        ASSERT_TRUE(read && read->basis);
        // An update in place asks for the queue once and does all its work there; a full read asks
        // for the stamp, the read and the closing stamp.
        EXPECT_EQ(asked, write.readsAll ? 3 : 1) << "the stamp, the read beside the queue, the stamp again";
        EXPECT_EQ(rowsFrom(*read), fromScratch());
        // Without this, a write with no visible effect would let an untouched basis pass the
        // comparison above.
        EXPECT_NE(rowsFrom(*read), before);
        EXPECT_EQ(read->stamp, m_queue->readBlocking([](Database& db) { return db.stamp(); }));
        // The next step starts from this result, so an error left by one update would carry on
        // into the later comparisons.
        kept = read;
    }
}

// The kept basis knows only the students with a grade, a record or a note. The first
// of them written through the application has those students read for themselves: the
// basis brought up to date gives what a read from scratch gives, names and missing
// grades included (a student of the class group the course's level takes, one on an
// individual path holding the course), and a student the screen does not list
// (archived, of another option, of another class group) stays unlisted.
TEST_F(PreparedSignalsTest, AStudentsFirstGradeRecordOrNoteIsReadForThem)
{
    // One concerning note is enough for an item, as the third kind of write adds just one per
    // student.
    m_settings.setInt(QString::fromLatin1(AlertSettings::concerningNotesThreshold), 1);
    // The unit's level is BAC1, which is how a student enrolled in that class group comes to take
    // the course without any row naming the two together.
    const QString levelled = addCourse(m_year,
        QStringLiteral("Gravure"),
        QStringLiteral("GRA"),
        addUnit(QStringLiteral("UE1"), QStringLiteral("BAC1")));
    const QString evaluation = addEvaluation(levelled, QStringLiteral("Épreuve"), QStringLiteral("2025-10-05"));
    const QString session = addSession(m_course, QStringLiteral("2025-10-03"), true, QStringLiteral("S"));
    weakStudent(QStringLiteral("Faible"), QStringLiteral("BAC1"), 8);
    const AlertSettings::OtherThresholds thresholds = AlertSettings::other(m_settings);

    // A reason for a student to be left out: the filters in force, and the archived flag, option
    // and class group that make the student fall outside them.
    struct Unlisted
    {
        const char* who;
        OptionFilter filter;
        const char* groupFilter;
        bool archived;
        QVariant branch;
        const char* group;
    };
    // Each row breaks one condition only. In the second, the filter allows option 1 and the
    // student has option 2; students with no option at all are still expected to be listed under
    // that filter.
    const QList<Unlisted> unlisted {
        { "archived", OptionFilter(), "", true, QVariant(), "BAC1" },
        { "of another option", OptionFilter({ 1 }), "", false, 2, "BAC1" },
        { "of another class group", OptionFilter(), "BAC1", false, QVariant(), "BAC2" },
    };
    // Binds a new id, then `at`, then the student, so each statement passed in must name its
    // columns in that order. `at` is the evaluation, the session or the note's creation time.
    const auto insertEach = [this](const QString& sql, const QVariant& at, const QStringList& students) {
        for (const QString& student : students) {
            exec(sql, { Uuid::generate(), at, student });
        }
    };
    const QList<std::pair<const char*, std::function<void(const QStringList&)>>> writes {
        { "a first grade",
            [&](const QStringList& students) {
                insertEach(QStringLiteral("INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) VALUES "
                                          "(?, ?, ?, 4, '2025-10-05T10:00:00Z')"),
                    evaluation,
                    students);
            } },
        { "a first record",
            [&](const QStringList& students) {
                insertEach(QStringLiteral("INSERT INTO attendance_records (id, session_id, student_id, status) VALUES "
                                          "(?, ?, ?, 'absent')"),
                    session,
                    students);
            } },
        { "a first concerning note",
            [&](const QStringList& students) {
                // created_at comes second here, ahead of the student, to fit the order in which
                // insertEach binds its values.
                insertEach(QStringLiteral("INSERT INTO student_notes (id, created_at, student_id, content, type, "
                                          "is_private) VALUES (?, ?, ?, 'n', 'concerning', 0)"),
                    QStringLiteral("2025-10-04T08:00:00Z"),
                    students);
            } },
    };
    // Numbers the names so that a search finds only this round's students. Three cases by three
    // writes makes nine rounds, so "Inscrit 1" is never also the start of an "Inscrit 10".
    int made = 0;
    for (const Unlisted& other : unlisted) {
        // The setting has to be in place before keyFor reads it, since the key carries the class
        // group used by the load and by the read it is compared with.
        m_settings.setString(QString::fromLatin1(AlertSettings::groupFilter), QString::fromLatin1(other.groupFilter));
        const PreparedSignals::Key key = PreparedSignals::keyFor(m_settings, m_year, other.filter);
        for (const auto& [what, write] : writes) {
            SCOPED_TRACE(std::string(what) + ", a student " + other.who);
            ++made;
            // New students every round, because the previous round's already have a grade, a
            // record or a note and would no longer be a first case.
            const QString listed = addStudent(QStringLiteral("Inscrit %1").arg(made), QStringLiteral("Léa"), {});
            enrol(listed, m_year, QStringLiteral("BAC1"));
            // Enrolled in BAC2, so the course's BAC1 level does not bring this student in; only
            // the student_path_courses row below ties them to it.
            const QString path = addStudent(QStringLiteral("Parcours %1").arg(made), QStringLiteral("Hugo"), {});
            enrol(path, m_year, QStringLiteral("BAC2"), QStringLiteral("pending"), true);
            exec(QStringLiteral(
                     "INSERT INTO student_path_courses (id, student_id, year_id, course_id) VALUES (?, ?, ?, ?)"),
                { Uuid::generate(), path, m_year, levelled });
            const QString apart
                = addStudent(QStringLiteral("Autre %1").arg(made), QStringLiteral("Zoé"), other.branch, other.archived);
            enrol(apart, m_year, QString::fromLatin1(other.group));
            // Loaded after the students, enrolments and path are in place, so the write below is
            // the only change between this basis and the next load.
            const std::shared_ptr<const PreparedSignals> kept
                = TestSupport::await(PreparedSignals::load(fixedQueue(*m_queue), key, nullptr));
            ASSERT_TRUE(kept && kept->basis);

            write({ listed, path, apart });
            int asked = 0;
            std::shared_ptr<DatabaseQueue> queue = m_queue;
            const QueueSource counted = [queue, &asked]() -> DatabaseQueue& {
                ++asked;
                return *queue;
            };
            const std::shared_ptr<const PreparedSignals> read
                = TestSupport::await(PreparedSignals::load(counted, key, kept));
            ASSERT_TRUE(read && read->basis);
            // A single ask shows that unknown students were read on the queue during the update,
            // not by starting over.
            EXPECT_EQ(asked, 1) << "brought up to date on the queue";
            const QString year = m_year;
            const std::optional<QString> group = key.group;
            const OptionFilter filter = other.filter;
            const QStringList fromScratch
                = everyRow(m_queue->readBlocking([year, filter, group, thresholds](Database& db) {
                      return OtherSignals::read(db, year, filter, group, thresholds);
                  }));
            const QStringList rows = everyRow(OtherSignals::select(*read->basis, thresholds));
            EXPECT_EQ(rows, fromScratch);
            // Proves that the write shows in the rows, so matching the read from scratch is not
            // just two unchanged results.
            EXPECT_NE(rows, everyRow(OtherSignals::select(*kept->basis, thresholds)));
            EXPECT_FALSE(rows.filter(QStringLiteral("Inscrit %1").arg(made)).isEmpty())
                << "the listed student is shown by name";
            // Matching the read from scratch would not reveal a student wrongly listed by both, so
            // the absence is checked by name as well.
            EXPECT_TRUE(rows.filter(QStringLiteral("Autre %1").arg(made)).isEmpty())
                << "the other student is not listed";
        }
    }
}
