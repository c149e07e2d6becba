// The attendance sessions of one period generated for a course with 3 weekly slots,
// from the preview to the sessions written with their default records and the
// attendance list read again, for a course of the school's usual size and for the one
// with the largest roster (a whole level), each against the same sessions and records
// written by hand (goal: under 1 s and at most 1.2 times the plain inserts). A course's
// roster is every student of its level, so one period (20 weeks of 3 slots: 60
// sessions) writes 60 x 1,200 to 1,600 records, each with its change-log row. The store
// queues each session's records for the sync in one statement after their inserts; the
// plain inserts leave it to the outbox trigger, once per record (the same entries).
// What remains is the records' four indexes and the outbox's two, and the commit
// writing the pages they changed to the log; their copy into the file follows the
// commit on the queue's flushing thread. The store's sessions and records take ids
// that sort in the order they are made, so that the id's index, the outbox's and the
// session-keyed ones are appended to; with random ids each record dirtied a page of
// the id's index and of the outbox's, and the commit wrote about 25,000 pages instead
// of 15,000 for the usual course. What each record still costs (about 88,000
// instructions under callgrind, from the preview to the list read again): its row and
// its four index entries, the lookups of its session and its student (foreign keys)
// and of its session-and-student key, the outbox trigger's program run for the row
// even though its guard holds it back, and the outbox row with its two index entries.
// Larger statements (1,000 rows instead of 200: 1 % fewer instructions) or one
// statement for the whole period (its rows from a JSON array or a temporary table,
// tried by hand) were no faster.
// Besides the times, `*_pages` counts the pages the writing connection wrote and
// `*_writer_cpu_ms` its thread's processor time (medians; the checkpoint's thread is
// not counted), for each side. Under `valgrind --tool=callgrind --instr-atstart=no`
// each round of each side is a profile part of its own (store, random-ids,
// ordered-ids), to count the instructions per record.
// Reference forms tried for those writes, in one transaction on the queue's
// connection: one prepared insert per table reused for every row (kept); one
// INSERT ... SELECT of the roster crossed with the sessions (no faster: the time is
// in the rows' index entries and change-log rows, not in the statements); random
// record ids assigned in sorted order so that the key indexes fill in order (no
// faster: sorted random ids still land on every page of the index). The plain inserts
// take random ids (a plain insert's usual form) and time-ordered ones (counters
// `ordered_reference_ms`, `ordered_pages`): the store is compared with the faster.
// Both sides clear the period on the writing connection before they write (untimed),
// so that each finds the page cache the application's one writing connection keeps.
// The case `journal:1` first has the writing connection keep its journal of written
// rows, as it does once the alerts have been read (the records' rows before and after
// kept for the last 5,000 changes): what that costs a period's records on both sides
// (the largest course's 95,280 records: the store's processor time 2,111 ms without,
// 2,194 ms with it, about 1 microsecond a record, at a load of 6).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

#include <QGuiApplication>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/attendance/SessionDraft.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"
#include "platform/MemoryTuning.h"
#include "platform/Uuid.h"
#include "services/alerts/WrittenRows.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "support/WriteCounters.h"
#include "views/timetable/AttendanceSessionWriter.h"

namespace {

using BenchSchool::waitInLoop;

// Which course of the period gets its third slot: one whose roster is of the school's
// usual size, or the one with the largest roster.
enum class CourseSize {
    usual,
    largest,
};

// The benchmark school with one course of the period given exactly 3 weekly slots and
// none of its sessions in the period, and the stores the generation sheet uses.
struct Generation : BenchSchool::SchoolServices
{
    std::unique_ptr<ScheduleViewModel> schedule;
    std::unique_ptr<AttendanceViewModel> attendance;
    std::unique_ptr<AttendanceSessionWriter> writer;
    std::unique_ptr<Database> reference;
    AcademicPeriod period;
    QString courseId;

    explicit Generation(CourseSize size)
        : SchoolServices(LargeSchool::largeFile(),
            size == CourseSize::usual ? QStringLiteral("generation-usual.db") : QStringLiteral("generation-largest.db"),
            SettingsPlace::memory)
    {
        reference = Reference::open(path);
        Database& db = *reference;
        const QString periodId
            = db.fetchValue(
                    QStringLiteral("SELECT p.id FROM academic_periods p JOIN academic_years y ON y.id = p.year_id "
                                   "WHERE y.is_active = 1 ORDER BY p.type LIMIT 1"))
                  .toString();
        period = *Records::fetchOne<AcademicPeriod>(
            db, QStringLiteral("SELECT * FROM academic_periods WHERE id = ?"), { periodId });
        // The courses with two slots in the period and none in another, by the size of
        // the roster their sessions take; one of them gets a third slot.
        const QStringList candidates = db.fetchStrings(
            QStringLiteral("SELECT s.course_id FROM teaching_schedule_slots s JOIN courses c ON c.id = s.course_id "
                           "WHERE s.period_id = ? AND NOT EXISTS (SELECT 1 FROM teaching_schedule_slots o "
                           "WHERE o.course_id = s.course_id AND o.period_id <> s.period_id) "
                           "GROUP BY s.course_id HAVING COUNT(*) = 2 ORDER BY c.code"),
            { periodId });
        QList<std::pair<qsizetype, QString>> bySize;
        for (const QString& candidate : candidates) {
            bySize.append(
                { Student::fetchEnrolled(candidate, period.yearId, OptionFilter::unfiltered(), true, db).size(),
                    candidate });
        }
        std::stable_sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        if (!bySize.isEmpty()) {
            courseId = size == CourseSize::usual ? bySize.at(bySize.size() / 2).second : bySize.last().second;
        }
        db.execute(QStringLiteral("INSERT INTO teaching_schedule_slots (id, course_id, period_id, day_of_week, "
                                  "start_time, end_time, created_at) VALUES ('bench-third-slot', ?, ?, 5, '13:30', "
                                  "'15:30', '2025-09-01T08:00:00Z')"),
            { courseId, periodId });
        clearSessions();
        open(EditAccess::Inputs { []() { return false; }, []() { return std::nullopt; }, {} });
        schedule = std::make_unique<ScheduleViewModel>(*database, years.get(), access.get());
        AttendanceViewModel::Dependencies deps;
        deps.years = years.get();
        deps.options = options.get();
        deps.access = access.get();
        deps.settings = &settings;
        deps.loads = &loads;
        attendance = std::make_unique<AttendanceViewModel>(*database, deps);
        writer = std::make_unique<AttendanceSessionWriter>(*attendance);
        waitInLoop(attendance->loadAfterUnlock());
        waitInLoop(schedule->loadSlots(courseId));
    }

    // The course's sessions of the period go, with their records.
    void clearSessions()
    {
        reference->execute(
            QStringLiteral("DELETE FROM attendance_sessions WHERE course_id = ? AND date BETWEEN ? AND ?"),
            { courseId, period.startDate, period.endDate });
    }

    qint64 generatedRecords()
    {
        return reference
            ->fetchValue(QStringLiteral("SELECT COUNT(*) FROM attendance_records r JOIN attendance_sessions s ON "
                                        "s.id = r.session_id WHERE s.course_id = ? AND s.date BETWEEN ? AND ?"),
                { courseId, period.startDate, period.endDate })
            .toLongLong();
    }

    static Generation& of(CourseSize size)
    {
        static Generation* made[2] = { nullptr, nullptr };
        Generation*& one = made[int(size)];
        if (!one) {
            one = new Generation(size);
            Reference::atExit([&one]() {
                delete one;
                one = nullptr;
            });
        }
        return *one;
    }
};

struct Generated
{
    int sessions = 0;
    QString error;
};

// The sheet's preview, then "Générer"; an error ends the task instead of leaving the
// loop that waits for it waiting.
QCoro::Task<> generateOnce(ScheduleViewModel* schedule,
    SessionWriter* writer,
    QList<ScheduleSlot> slots,
    AcademicPeriod period,
    QString courseId,
    Generated* out)
{
    try {
        const QList<SlotGenerationPreview> previews
            = co_await schedule->previewGeneration(std::move(slots), std::move(period), std::move(courseId));
        out->sessions = co_await schedule->generateSessions(previews, *writer);
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
    }
}

// The processor time the program has used so far, in seconds.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The rows a generation left in the period: for each session date, its records and its
// present ones, and the students they name.
struct GeneratedRows
{
    QStringList perDate;
    qint64 students = 0;
    friend bool operator==(const GeneratedRows&, const GeneratedRows&) = default;
    bool isEmpty() const { return perDate.isEmpty() || students == 0; }
};

GeneratedRows generatedRows(Generation& g)
{
    return g.database->queue().readBlocking([&g](Database& db) {
        GeneratedRows out;
        const QVariantList period { g.courseId, g.period.startDate, g.period.endDate };
        out.perDate = db.fetchStrings(
            QStringLiteral("SELECT s.date || ':' || COUNT(r.id) || ':' || TOTAL(r.status = 'present') FROM "
                           "attendance_sessions s LEFT JOIN attendance_records r ON r.session_id = s.id WHERE "
                           "s.course_id = ? AND s.date BETWEEN ? AND ? GROUP BY s.id ORDER BY s.date"),
            period);
        out.students = db.fetchValue(QStringLiteral("SELECT COUNT(DISTINCT r.student_id) FROM attendance_records r "
                                                    "JOIN attendance_sessions s ON s.id = r.session_id WHERE "
                                                    "s.course_id = ? AND s.date BETWEEN ? AND ?"),
                             period)
                           .toLongLong();
        return out;
    });
}

QString describeRows(const GeneratedRows& rows)
{
    return QStringLiteral("%1 sessions, %2 students").arg(rows.perDate.size()).arg(rows.students);
}

// The course's sessions of the period go, with their records, on the connection that
// writes them again next: like the application's one writing connection, it keeps its
// page cache (another connection's commit would empty it). The log is then copied into
// the file (the copy after the last side's write and this one's), so that neither side
// is timed while the other's pages are being copied.
void clearOnQueue(Generation& g)
{
    const QVariantList period { g.courseId, g.period.startDate, g.period.endDate };
    g.database->queue().writeBlocking([period](Database& db) {
        db.execute(
            QStringLiteral("DELETE FROM attendance_sessions WHERE course_id = ? AND date BETWEEN ? AND ?"), period);
    });
    g.database->queue().waitForFlushes();
}

// What the plain inserts need, found once: the dates the preview proposes, the year of
// the period and the study level of the course's unit (none when it has none).
struct PlainInputs
{
    QStringList dates;
    QString yearId;
    std::optional<QString> level;
};

PlainInputs plainInputs(Generation& g)
{
    PlainInputs in;
    QList<SlotGenerationPreview> previews;
    waitInLoop([](Generation* g, QList<SlotGenerationPreview>* out) -> QCoro::Task<> {
        *out = co_await g->schedule->previewGeneration(g->schedule->slots(), g->period, g->courseId);
    }(&g, &previews));
    for (const SlotGenerationPreview& preview : std::as_const(previews)) {
        in.dates += preview.datesToCreate;
    }
    in.yearId = g.period.yearId;
    const QVariant level = g.reference->fetchValue(
        QStringLiteral("SELECT tu.study_level FROM courses c JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
                       "WHERE c.id = ?"),
        { g.courseId });
    if (!level.isNull()) {
        in.level = level.toString();
    }
    return in;
}

// The same sessions and default records by hand, in the queue's one transaction: the
// roster read once (the students of the year in a group of the course's level, or on a
// path through the course), then one prepared insert per table, reused for every row;
// the ids random or in the order they are made.
void plainGeneration(Database& db, const QString& courseId, const PlainInputs& in, bool orderedIds)
{
    sqlite3* h = db.handle();
    QList<QByteArray> students;
    const QString levelTerm = in.level
        ? QStringLiteral("(se.has_pae = 0 AND length(?2) > 0 AND substr(se.class_group, 1, length(?2)) = ?2)")
        : QStringLiteral("(se.has_pae = 0 AND ?2 IS NULL)");
    const QByteArray roster = (QStringLiteral("SELECT s.id FROM students s JOIN student_enrollments se ON "
                                              "se.student_id = s.id AND se.year_id = ?1 WHERE s.is_archived = 0 AND (")
        + levelTerm
        + QStringLiteral(" OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM student_path_courses p WHERE p.student_id = "
                         "s.id AND p.year_id = se.year_id AND p.course_id = ?3)))"))
                                  .toUtf8();
    Reference::each(h,
        roster.constData(),
        { in.yearId, in.level ? QVariant(*in.level) : QVariant(), courseId },
        [&students](sqlite3_stmt* stmt) {
            students.append(
                QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0)));
        });
    const QByteArray course = courseId.toUtf8();
    const QByteArray label = SessionDraft().storedLabel().toUtf8();
    sqlite3_stmt* insertSession = nullptr;
    sqlite3_prepare_v2(h,
        "INSERT INTO attendance_sessions (id, course_id, date, label, is_exam, is_confirmed) VALUES (?, ?, ?, ?, 0, 0)",
        -1,
        &insertSession,
        nullptr);
    sqlite3_stmt* insertRecord = nullptr;
    sqlite3_prepare_v2(h,
        "INSERT INTO attendance_records (id, session_id, student_id, status, comment) VALUES (?, ?, ?, 'present', "
        "NULL)",
        -1,
        &insertRecord,
        nullptr);
    const auto bind = [](sqlite3_stmt* stmt, int column, const QByteArray& text) {
        sqlite3_bind_text(stmt, column, text.constData(), int(text.size()), SQLITE_STATIC);
    };
    for (const QString& date : in.dates) {
        const QByteArray session = (orderedIds ? Uuid::generateOrdered() : Uuid::generate()).toUtf8();
        const QByteArray day = date.toUtf8();
        bind(insertSession, 1, session);
        bind(insertSession, 2, course);
        bind(insertSession, 3, day);
        bind(insertSession, 4, label);
        sqlite3_step(insertSession);
        sqlite3_reset(insertSession);
        bind(insertRecord, 2, session);
        for (const QByteArray& student : std::as_const(students)) {
            const QByteArray id = (orderedIds ? Uuid::generateOrdered() : Uuid::generate()).toUtf8();
            bind(insertRecord, 1, id);
            bind(insertRecord, 3, student);
            if (sqlite3_step(insertRecord) != SQLITE_DONE) {
                sqlite3_finalize(insertSession);
                sqlite3_finalize(insertRecord);
                throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
            }
            sqlite3_reset(insertRecord);
        }
    }
    sqlite3_finalize(insertSession);
    sqlite3_finalize(insertRecord);
}

// What one side's rounds took: elapsed and processor time, the writing connection's
// pages and its thread's processor time.
struct Side
{
    QByteArray name;
    std::vector<double> seconds;
    std::vector<double> cpuSeconds;
    std::vector<double> pages;
    std::vector<double> writerCpuSeconds;
};

// Runs `write` as one round of `side`: the period cleared first (untimed), the
// counters of the writing connection and its thread read before and after.
template <typename F> void measure(Generation& g, Side& side, F write)
{
    using Clock = std::chrono::steady_clock;
    clearOnQueue(g);
    const double before = g.database->queue().writeBlocking([](Database& db) {
        WriteCounters::pagesWritten(db.handle());
        return WriteCounters::threadCpuSeconds();
    });
    WriteCounters::startCounting();
    const auto t0 = Clock::now();
    const double c0 = processCpuSeconds();
    write();
    side.cpuSeconds.push_back(processCpuSeconds() - c0);
    side.seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    WriteCounters::stopCounting(side.name);
    const auto [pages, after] = g.database->queue().writeBlocking([](Database& db) {
        return std::pair<qint64, double>(WriteCounters::pagesWritten(db.handle()), WriteCounters::threadCpuSeconds());
    });
    side.pages.push_back(double(pages));
    side.writerCpuSeconds.push_back(after - before);
}

double median(const std::vector<double>& values)
{
    return Reference::median(values);
}

// The store (the sheet's preview, "Générer", the attendance list read again) against
// the plain inserts with random ids and with ordered ones, each going first in turn,
// each after the period was cleared on the writing connection (untimed); all must
// leave the same sessions and records.
void BM_SessionGenerationOfAPeriod(benchmark::State& state)
{
    Generation& g = Generation::of(CourseSize(state.range(0)));
    if (g.schedule->slots().size() != 3) {
        Reference::fail(state, QStringLiteral("the course has %1 slots").arg(g.schedule->slots().size()));
        return;
    }
    if (state.range(1) != 0) {
        // Stays on for the rest of the program: this case is registered last.
        g.database->queue().writeBlocking([](Database& db) { db.journalTables(WrittenRows::followedTables()); });
    }
    clearOnQueue(g);
    const PlainInputs inputs = plainInputs(g);
    Side store { "store" };
    Side random { "random-ids" };
    Side ordered { "ordered-ids" };
    const auto runStore = [&]() {
        Generated made;
        measure(g, store, [&]() {
            waitInLoop(
                generateOnce(g.schedule.get(), g.writer.get(), g.schedule->slots(), g.period, g.courseId, &made));
        });
        if (!made.error.isEmpty() || made.sessions < 3 * 10) {
            return std::optional<GeneratedRows>();
        }
        return std::optional<GeneratedRows>(generatedRows(g));
    };
    const auto runReference = [&](Side& side, bool orderedIds) {
        measure(g, side, [&]() {
            g.database->queue().writeBlocking(
                [&g, &inputs, orderedIds](Database& db) { plainGeneration(db, g.courseId, inputs, orderedIds); });
        });
        return generatedRows(g);
    };
    int round = 0;
    GeneratedRows last;
    for (auto _ : state) {
        std::optional<GeneratedRows> mine;
        GeneratedRows plain;
        GeneratedRows plainOrdered;
        // Each side goes first, second and last in turn.
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0:
                mine = runStore();
                break;
            case 1:
                plain = runReference(random, false);
                break;
            default:
                plainOrdered = runReference(ordered, true);
                break;
            }
        }
        ++round;
        state.SetIterationTime(store.seconds.back());
        if (!mine) {
            Reference::fail(state, QStringLiteral("the generation failed"));
            return;
        }
        if (!(*mine == plain) || !(plainOrdered == plain) || plain.isEmpty()) {
            Reference::fail(state,
                QStringLiteral("the generation and its plain inserts differ or are empty: store %1, reference %2, "
                               "ordered reference %3")
                    .arg(describeRows(*mine), describeRows(plain), describeRows(plainOrdered)));
            return;
        }
        last = plain;
    }
    // The store against the faster of the plain inserts.
    const Side& reference = median(ordered.seconds) < median(random.seconds) ? ordered : random;
    const double storeMedian = median(store.seconds);
    const double referenceMedian = median(reference.seconds);
    state.counters["store_ms"] = storeMedian * 1000.0;
    state.counters["reference_ms"] = referenceMedian * 1000.0;
    state.counters["random_reference_ms"] = median(random.seconds) * 1000.0;
    state.counters["ordered_reference_ms"] = median(ordered.seconds) * 1000.0;
    state.counters["ratio"] = referenceMedian > 0.0 ? storeMedian / referenceMedian : 0.0;
    // The processor time of both sides (every thread of the program, the system's share
    // included), which another program's load moves far less than the elapsed time.
    const double storeCpuMedian = median(store.cpuSeconds);
    const double referenceCpuMedian = median(reference.cpuSeconds);
    state.counters["store_cpu_ms"] = storeCpuMedian * 1000.0;
    state.counters["reference_cpu_ms"] = referenceCpuMedian * 1000.0;
    state.counters["cpu_ratio"] = referenceCpuMedian > 0.0 ? storeCpuMedian / referenceCpuMedian : 0.0;
    const double records = double(g.generatedRecords());
    state.counters["store_pages"] = median(store.pages);
    state.counters["random_pages"] = median(random.pages);
    state.counters["ordered_pages"] = median(ordered.pages);
    state.counters["store_writer_cpu_ms"] = median(store.writerCpuSeconds) * 1000.0;
    state.counters["random_writer_cpu_ms"] = median(random.writerCpuSeconds) * 1000.0;
    state.counters["ordered_writer_cpu_ms"] = median(ordered.writerCpuSeconds) * 1000.0;
    state.counters["sessions"] = double(last.perDate.size());
    state.counters["records"] = records;
}
BENCHMARK(BM_SessionGenerationOfAPeriod)
    ->ArgNames({ "largest", "journal" })
    ->Args({ int(CourseSize::usual), 0 })
    ->Args({ int(CourseSize::largest), 0 })
    ->Args({ int(CourseSize::largest), 1 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
