// The students store on the large school, every student enrolled in the viewed year:
// the roster load with its per-year facts and students at risk beside the same rows
// and figures read by hand-written SQL; re-filtering the list for each keystroke of
// a search; the existing-student match over every student.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"
#include "services/students/StudentBulkStore.h"
#include "services/students/StudentsViewModel.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"

namespace {

struct Fixture : BenchSchool::SchoolServices
{
    QString yearId;
    std::unique_ptr<StudentsViewModel> store;

    Fixture()
        : SchoolServices(LargeSchool::largeFile(), QStringLiteral("quillbrook.db"), SettingsPlace::memory)
    {
    }
};

template <typename T> QCoro::Task<> drive(QCoro::Task<T> task, bool* done, std::optional<T>* out)
{
    out->emplace(co_await std::move(task));
    *done = true;
}

template <typename T> T run(QCoro::Task<T> task)
{
    bool done = false;
    std::optional<T> out;
    auto driver = drive<T>(std::move(task), &done, &out);
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return std::move(*out);
}

void run(QCoro::Task<> task)
{
    BenchSchool::waitPolling(std::move(task), 1);
}

Fixture& fixture()
{
    static Fixture* f = []() {
        auto* made = new Fixture;
        {
            Database db(made->path);
            made->yearId
                = db.fetchValue(QStringLiteral("SELECT id FROM academic_years ORDER BY label LIMIT 1")).toString();
            db.execute(QStringLiteral("UPDATE academic_years SET is_active = (id = ?)"), { made->yearId });
            db.execute(
                QStringLiteral("INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) "
                               "SELECT lower(hex(randomblob(16))), s.id, ?, s.class_group, 'pending' FROM students s "
                               "WHERE NOT EXISTS (SELECT 1 FROM student_enrollments e WHERE e.student_id = s.id AND "
                               "e.year_id = ?)"),
                { made->yearId, made->yearId });
        }
        made->openDatabase(BenchSchool::benchMigrators());
        made->options = std::make_unique<ActiveOptions>(made->settings);
        StudentsCollaborators c;
        c.years = made->years.get();
        c.options = made->options.get();
        c.settings = &made->settings;
        c.currentTeacherId = []() { return std::optional<QString>(); };
        made->store = std::make_unique<StudentsViewModel>(*made->database, nullptr, made->loads, c);
        run(made->store->loadStudents());
        return made;
    }();
    return *f;
}

void BM_StudentsRosterLoad(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        run(f.store->loadStudents());
        state.counters["students"] = double(f.store->students().size());
        state.counters["atRisk"] = double(f.store->atRiskStudentIds().size());
    }
}
BENCHMARK(BM_StudentsRosterLoad)->Unit(benchmark::kMillisecond);

QString text(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(
        reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)), sqlite3_column_bytes(stmt, column));
}

// Runs `sql` with text parameters and hands each row to `row`.
template <typename F> void each(sqlite3* db, const char* sql, const QList<QByteArray>& args, F row)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (int i = 0; i < args.size(); ++i) {
        sqlite3_bind_text(stmt, i + 1, args[i].constData(), int(args[i].size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        row(stmt);
    }
    sqlite3_finalize(stmt);
}

// The same rows and figures: the roster, the outcomes and enrolment state of every
// year, the annual paths, the three at-risk rules and the local-only marks.
void BM_StudentsRosterPlainQuery(benchmark::State& state)
{
    Fixture& f = fixture();
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray year = f.yearId.toUtf8();
    for (auto _ : state) {
        QList<QStringList> roster;
        each(db,
            "SELECT s.id, s.internal_code, s.last_name, s.first_name, s.chosen_first_name, s.email, s.phone, "
            "s.street_address, s.zip_code, s.city, s.country, e.class_group, s.gender, s.pronouns, s.photo_path, "
            "s.photo_hash, s.photo_local_hash, s.notes, s.created_at, s.is_archived, s.branch, s.is_erasmus "
            "FROM students s JOIN student_enrollments e ON e.student_id = s.id AND e.year_id = ? "
            "ORDER BY s.last_name, s.first_name",
            { year },
            [&roster](sqlite3_stmt* st) {
                QStringList row;
                for (int i = 0; i < 22; ++i) {
                    row.append(text(st, i));
                }
                roster.append(row);
            });
        QHash<QString, QHash<QString, QString>> outcomes;
        QHash<QString, QSet<QString>> enrolled;
        QHash<QString, QHash<QString, QString>> groups;
        each(db,
            "SELECT year_id, student_id, outcome, outcome_comment FROM student_enrollments",
            {},
            [&](sqlite3_stmt* st) { outcomes[text(st, 0)].insert(text(st, 1), text(st, 2)); });
        each(
            db, "SELECT year_id, student_id, class_group, has_pae FROM student_enrollments", {}, [&](sqlite3_stmt* st) {
                enrolled[text(st, 0)].insert(text(st, 1));
                groups[text(st, 0)].insert(text(st, 1), text(st, 2));
            });
        each(db, "SELECT year_id, student_id, course_id FROM student_path_courses", {}, [](sqlite3_stmt*) {});
        QSet<QString> risk;
        const auto add = [&risk](sqlite3_stmt* st) { risk.insert(text(st, 0)); };
        each(db,
            "SELECT s.id FROM grades g JOIN evaluations ev ON ev.id = g.evaluation_id JOIN courses c ON c.id = "
            "ev.course_id JOIN students s ON s.id = g.student_id JOIN student_enrollments e ON e.student_id = s.id AND "
            "e.year_id = ?1 WHERE s.is_archived = 0 AND ev.date BETWEEN '0001-01-01' AND '9999-12-31' "
            "GROUP BY s.id, c.id HAVING AVG(g.score * 20.0 / ev.max_score) < 10.0",
            { year },
            add);
        each(db,
            "SELECT s.id FROM students s JOIN student_enrollments e ON e.student_id = s.id AND e.year_id = ?1 "
            "JOIN attendance_records r ON r.student_id = s.id JOIN attendance_sessions se ON se.id = r.session_id "
            "WHERE s.is_archived = 0 AND se.date BETWEEN '0001-01-01' AND '9999-12-31' GROUP BY s.id "
            "HAVING CAST(SUM(CASE WHEN r.status = 'absent' THEN 1 ELSE 0 END) AS REAL) / COUNT(*) * 100.0 > 20.0",
            { year },
            add);
        each(db,
            "SELECT s.id FROM student_notes n JOIN students s ON s.id = n.student_id JOIN student_enrollments e ON "
            "e.student_id = s.id AND e.year_id = ?1 WHERE n.type = 'concerning' AND s.is_archived = 0 GROUP BY s.id "
            "HAVING COUNT(*) >= 3",
            { year },
            add);
        each(db, "SELECT COUNT(*) FROM local_only", {}, [](sqlite3_stmt*) {});
        benchmark::DoNotOptimize(roster);
        state.counters["students"] = double(roster.size());
        state.counters["atRisk"] = double(risk.size());
    }
    sqlite3_close(db);
}
BENCHMARK(BM_StudentsRosterPlainQuery)->Unit(benchmark::kMillisecond);

// One keystroke of the search field: the whole list filtered and sorted again.
void BM_StudentsListRefilterPerKeystroke(benchmark::State& state)
{
    Fixture& f = fixture();
    const QStringList keystrokes { QStringLiteral("N"),
        QStringLiteral("No"),
        QStringLiteral("Nom"),
        QStringLiteral("Nom1"),
        QStringLiteral("Nom12"),
        QStringLiteral("Nom1"),
        QStringLiteral("Nom"),
        QString() };
    int i = 0;
    for (auto _ : state) {
        auto list = f.store->visibleStudents(keystrokes[i++ % keystrokes.size()]);
        benchmark::DoNotOptimize(list);
    }
    state.counters["roster"] = double(f.store->students().size());
}
BENCHMARK(BM_StudentsListRefilterPerKeystroke)->Unit(benchmark::kMillisecond);

// A name nobody has, so that every student is compared.
void BM_StudentsExistingMatch(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        auto match = run(f.store->bulkStore().findExisting(
            QString(), QStringLiteral("Personne"), QStringLiteral("Inconnue"), std::nullopt));
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(BM_StudentsExistingMatch)->Unit(benchmark::kMillisecond);

} // namespace
