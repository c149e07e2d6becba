// The timetable on the benchmark school's active year:
// - the group timetables of a period with the clashes of every group, as the group
//   timetables screen computes them: the store's read of the period's slots, then the
//   groups and each group's clashes, against a hand-written SQL read of the same slots
//   followed by the same computation (goal: at most 1.5 times as long);
// - a printable timetable of 30 pages rendered as PDF (goal: under 2 s);
// - the attendance sessions of one period generated for a course with 3 weekly slots,
//   from the preview to the sessions written with their default records and the
//   attendance list read again, for a course of the school's usual size and for the one
//   with the largest roster (a whole level), each against the same sessions and records
//   written by hand (goal: under 1 s and at most 1.2 times the plain inserts). A course's
//   roster is every student of its level, so one period (20 weeks of 3 slots: 60
//   sessions) writes 60 x 1,200 to 1,600 records, each with its change-log row. The store
//   queues each session's records for the sync in one statement after their inserts; the
//   plain inserts leave it to the outbox trigger, once per record (the same entries).
//   What remains is the records' four indexes and the outbox's two (random identifiers:
//   about 19,000 pages changed for the usual course) and the commit writing those pages
//   to the log; their copy into the file follows the commit on the queue's flushing thread.
//   Reference forms tried for those writes, in one transaction on the queue's
//   connection: one prepared insert per table reused for every row (kept); one
//   INSERT ... SELECT of the roster crossed with the sessions (no faster: the time is
//   in the rows' index entries and change-log rows, not in the statements); the record
//   ids assigned in sorted order so that the key indexes fill in order (no faster). Both
//   sides clear the period on the writing connection before they write (untimed), so
//   that each finds the page cache the application's one writing connection keeps.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <optional>

#include <QGuiApplication>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/attendance/SessionDraft.h"
#include "models/programme/AcademicPeriod.h"
#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"
#include "platform/MemoryTuning.h"
#include "platform/Uuid.h"
#include "services/attendance/AttendanceViewModel.h"
#include "services/courses/CoursesViewModel.h"
#include "services/timetable/ScheduleViewModel.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"
#include "views/timetable/AttendanceSessionWriter.h"
#include "views/timetable/GroupTimetablePage.h"

namespace {

using Reference::text;

using BenchSchool::waitInLoop;

// The count of class groups the screen uses when the year records none.
int defaultCount(int, int level)
{
    return level == 1 ? 2 : 1;
}

struct Bench : BenchSchool::SchoolServices
{
    std::unique_ptr<ScheduleViewModel> schedule;
    std::unique_ptr<Database> reference;
    QString periodId;

    explicit Bench(int scale)
        : SchoolServices(
            LargeSchool::largeFile({ double(scale) }), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
        openDatabase();
        openAccess(std::nullopt, false);
        schedule = std::make_unique<ScheduleViewModel>(*database, years.get(), access.get());
        reference = Reference::open(path);
        // The active year's period with the most slots.
        periodId = reference
                       ->fetchValue(QStringLiteral(
                           "SELECT p.id FROM academic_periods p JOIN academic_years y ON y.id = p.year_id "
                           "WHERE y.is_active = 1 ORDER BY (SELECT COUNT(*) FROM teaching_schedule_slots s "
                           "WHERE s.period_id = p.id) DESC, p.type LIMIT 1"))
                       .toString();
    }
};

// Every group timetable of the period with its clashes.
struct GroupClashes
{
    GroupTimetable::Group group;
    QList<GroupTimetable::Clash> clashes;
    friend bool operator==(const GroupClashes&, const GroupClashes&) = default;
};

QList<GroupClashes> clashesOfEveryGroup(const QList<GroupTimetable::Entry>& entries)
{
    QList<GroupClashes> out;
    for (const GroupTimetable::Group& group : GroupTimetable::groups(entries, {}, defaultCount)) {
        QList<GroupTimetable::Entry> of;
        for (const GroupTimetable::Entry& entry : entries) {
            if (GroupTimetable::belongsTo(entry, group)) {
                of.append(entry);
            }
        }
        out.append(GroupClashes { group, GroupTimetable::clashes(of) });
    }
    return out;
}

QList<GroupClashes> storeGroups(Bench& b)
{
    waitInLoop(b.schedule->loadPeriodSlots(b.periodId));
    QList<GroupTimetable::Entry> entries;
    entries.reserve(b.schedule->periodSlots().size());
    for (const PeriodSlot& slot : b.schedule->periodSlots()) {
        entries.append(slot.entry);
    }
    return clashesOfEveryGroup(entries);
}

// The same slots read by hand, with every column the store reads (the slot, its
// course's code, name and colour, its room, its unit's level and option, the course's
// options), made into the same entries.
QList<GroupTimetable::Entry> referenceEntries(Bench& b)
{
    sqlite3* db = b.reference->handle();
    static const char* sql
        = "SELECT s.id, s.course_id, s.period_id, s.day_of_week, s.start_time, s.end_time, s.created_at, "
          "s.class_group, s.room_id, c.code, c.name, c.color, tu.study_level, tu.branch, "
          "(SELECT group_concat(cb.branch_id) FROM course_branches cb WHERE cb.course_id = c.id), rm.name "
          "FROM teaching_schedule_slots s JOIN courses c ON c.id = s.course_id "
          "LEFT JOIN rooms rm ON rm.id = COALESCE(s.room_id, c.room_id) "
          "LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
          "WHERE s.period_id = ? ORDER BY s.day_of_week, s.start_time";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    const QByteArray period = b.periodId.toUtf8();
    sqlite3_bind_text(stmt, 1, period.constData(), int(period.size()), SQLITE_TRANSIENT);
    QList<GroupTimetable::Entry> entries;
    QStringList texts;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // The columns the grid slot keeps, read as the store reads them.
        for (int column : { 1, 2, 6, 8, 9, 10, 11, 15 }) {
            texts.append(text(stmt, column));
        }
        const std::optional<int> start = ScheduleLayout::minutes(text(stmt, 4));
        const std::optional<int> end = ScheduleLayout::minutes(text(stmt, 5));
        if (!start || !end) {
            continue;
        }
        GroupTimetable::Entry entry;
        entry.id = text(stmt, 0);
        entry.day = sqlite3_column_int(stmt, 3);
        entry.start = *start;
        entry.end = *end;
        if (sqlite3_column_type(stmt, 12) != SQLITE_NULL) {
            bool ok = false;
            const int level = text(stmt, 12).mid(3).toInt(&ok);
            if (ok) {
                entry.level = level;
            }
        }
        for (const QString& piece : text(stmt, 14).split(u',', Qt::SkipEmptyParts)) {
            entry.options.append(piece.toInt());
        }
        if (entry.options.isEmpty() && sqlite3_column_type(stmt, 13) != SQLITE_NULL) {
            entry.options.append(sqlite3_column_int(stmt, 13));
        }
        const QString group = text(stmt, 7);
        entry.subgroup = GroupTimetable::subgroup(
            sqlite3_column_type(stmt, 7) == SQLITE_NULL ? std::nullopt : std::optional<QString>(group), entry.level);
        entries.append(entry);
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(texts);
    return entries;
}

// The slots read on the queue's thread, their clashes found on this one, as the store
// reads and finds them.
QList<GroupClashes> referenceGroups(Bench& b)
{
    return clashesOfEveryGroup(Reference::onQueueThread(b.database->queue(), [&b]() { return referenceEntries(b); }));
}

QString describe(const QList<GroupClashes>& answer)
{
    int clashes = 0;
    for (const GroupClashes& g : answer) {
        clashes += int(g.clashes.size());
    }
    return QStringLiteral("%1 groups, %2 clashes").arg(answer.size()).arg(clashes);
}

void BM_GroupTimetablesWithClashes(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(int(state.range(0)));
    Reference::compare(
        state, [&b]() { return storeGroups(b); }, [&b]() { return referenceGroups(b); }, describe);
    const QList<GroupClashes> answer = referenceGroups(b);
    int clashes = 0;
    for (const GroupClashes& g : answer) {
        clashes += int(g.clashes.size());
    }
    state.counters["groups"] = double(answer.size());
    state.counters["clashes"] = double(clashes);
    state.counters["slots"] = double(b.schedule->periodSlots().size());
}
BENCHMARK(BM_GroupTimetablesWithClashes)->Apply(Reference::atScales)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- printing

void BM_TimetablePdfOf30Pages(benchmark::State& state)
{
    Bench& b = Reference::atScale<Bench>(1);
    CoursesViewModel::Dependencies deps { b.years.get(), b.options.get(), b.access.get(), &b.settings, &b.loads, []() {
                                             return std::optional<QString>();
                                         } };
    CoursesViewModel courses(*b.database, deps);
    waitInLoop(courses.loadCourses());
    waitInLoop(b.schedule->loadPeriodSlots(b.periodId));
    const QList<PeriodSlot>& slots = b.schedule->periodSlots();

    // 30 pages of 15 slots each, taken in turn from the period.
    QList<GroupTimetablePage> pages;
    for (int i = 0; i < 30; ++i) {
        GroupTimetablePage page;
        page.title = QStringLiteral("Page %1 — Graphisme, BAC1 groupe A").arg(i + 1);
        page.subtitle = QStringLiteral("Q1 2025-2026");
        page.pageNumber = i + 1;
        page.pageCount = 30;
        for (int k = 0; k < 15 && !slots.isEmpty(); ++k) {
            const GridSlot& grid = slots.at((i * 15 + k) % slots.size()).grid;
            if (auto block = GroupTimetablePage::Block::make(grid, true, courses)) {
                page.blocks.append(*block);
            }
        }
        pages.append(page);
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> pdf = GroupTimetablePDF::render(pages);
        if (!pdf) {
            Reference::fail(state, QStringLiteral("no PDF"));
            return;
        }
        bytes = pdf->size();
    }
    state.counters["kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_TimetablePdfOf30Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---------------------------------------------------------------- generation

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
// path through the course), then one prepared insert per table, reused for every row.
void plainGeneration(Database& db, const QString& courseId, const PlainInputs& in)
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
        const QByteArray session = Uuid::generate().toUtf8();
        const QByteArray day = date.toUtf8();
        bind(insertSession, 1, session);
        bind(insertSession, 2, course);
        bind(insertSession, 3, day);
        bind(insertSession, 4, label);
        sqlite3_step(insertSession);
        sqlite3_reset(insertSession);
        bind(insertRecord, 2, session);
        for (const QByteArray& student : std::as_const(students)) {
            const QByteArray id = Uuid::generate().toUtf8();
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

// The store (the sheet's preview, "Générer", the attendance list read again) against
// the plain inserts, each going first in turn, each after the period was cleared on the
// writing connection (untimed); both must leave the same sessions and records.
void BM_SessionGenerationOfAPeriod(benchmark::State& state)
{
    Generation& g = Generation::of(CourseSize(state.range(0)));
    if (g.schedule->slots().size() != 3) {
        Reference::fail(state, QStringLiteral("the course has %1 slots").arg(g.schedule->slots().size()));
        return;
    }
    clearOnQueue(g);
    const PlainInputs inputs = plainInputs(g);
    using Clock = std::chrono::steady_clock;
    std::vector<double> storeTimes;
    std::vector<double> referenceTimes;
    std::vector<double> storeCpu;
    std::vector<double> referenceCpu;
    const auto runStore = [&]() {
        clearOnQueue(g);
        Generated made;
        const auto t0 = Clock::now();
        const double c0 = processCpuSeconds();
        waitInLoop(generateOnce(g.schedule.get(), g.writer.get(), g.schedule->slots(), g.period, g.courseId, &made));
        storeCpu.push_back(processCpuSeconds() - c0);
        storeTimes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        if (!made.error.isEmpty() || made.sessions < 3 * 10) {
            return std::optional<GeneratedRows>();
        }
        return std::optional<GeneratedRows>(generatedRows(g));
    };
    const auto runReference = [&]() {
        clearOnQueue(g);
        const auto t0 = Clock::now();
        const double c0 = processCpuSeconds();
        g.database->queue().writeBlocking([&g, &inputs](Database& db) { plainGeneration(db, g.courseId, inputs); });
        referenceCpu.push_back(processCpuSeconds() - c0);
        referenceTimes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        return generatedRows(g);
    };
    bool storeFirst = true;
    GeneratedRows last;
    for (auto _ : state) {
        std::optional<GeneratedRows> mine;
        GeneratedRows plain;
        if (storeFirst) {
            mine = runStore();
            plain = runReference();
        } else {
            plain = runReference();
            mine = runStore();
        }
        storeFirst = !storeFirst;
        state.SetIterationTime(storeTimes.back());
        if (!mine) {
            Reference::fail(state, QStringLiteral("the generation failed"));
            return;
        }
        if (!(*mine == plain) || plain.isEmpty()) {
            Reference::fail(state,
                QStringLiteral("the generation and its plain inserts differ or are empty: store %1, reference %2")
                    .arg(describeRows(*mine), describeRows(plain)));
            return;
        }
        last = plain;
    }
    const double storeMedian = Reference::median(storeTimes);
    const double referenceMedian = Reference::median(referenceTimes);
    state.counters["store_ms"] = storeMedian * 1000.0;
    state.counters["reference_ms"] = referenceMedian * 1000.0;
    state.counters["ratio"] = referenceMedian > 0.0 ? storeMedian / referenceMedian : 0.0;
    // The processor time of both sides (every thread of the program, the system's share
    // included), which another program's load moves far less than the elapsed time.
    const double storeCpuMedian = Reference::median(storeCpu);
    const double referenceCpuMedian = Reference::median(referenceCpu);
    state.counters["store_cpu_ms"] = storeCpuMedian * 1000.0;
    state.counters["reference_cpu_ms"] = referenceCpuMedian * 1000.0;
    state.counters["cpu_ratio"] = referenceCpuMedian > 0.0 ? storeCpuMedian / referenceCpuMedian : 0.0;
    state.counters["sessions"] = double(last.perDate.size());
    state.counters["records"] = double(g.generatedRecords());
}
BENCHMARK(BM_SessionGenerationOfAPeriod)
    ->ArgName("largest")
    ->Arg(int(CourseSize::usual))
    ->Arg(int(CourseSize::largest))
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
