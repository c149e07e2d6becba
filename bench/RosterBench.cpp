// The roster of a course and the promotion proposals of a year on the large school,
// each beside the same rows read by one hand-written query on a plain connection.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/programme/OptionFilter.h"
#include "models/students/Student.h"
#include "services/core/DatabaseService.h"
#include "services/programme/PromotionViewModel.h"
#include "support/LargeSchool.h"

namespace {

struct School
{
    QString path;
    QString courseId;
    QString courseYearId;
    QString sourceYearId;
    QString targetYearId;
};

const School& school()
{
    static const School s = []() {
        School out;
        out.path = LargeSchool::largeFile();
        Database db(out.path);
        const auto course = db.fetchOne(QStringLiteral("SELECT id, created_in_year_id FROM courses ORDER BY code LIMIT 1"));
        out.courseId = course->at(0).toString();
        out.courseYearId = course->at(1).toString();
        const QStringList years = db.fetchStrings(QStringLiteral("SELECT id FROM academic_years ORDER BY label"));
        out.sourceYearId = years.at(0);
        out.targetYearId = years.at(1);
        return out;
    }();
    return s;
}

// Every column the store reads, kept as the plain values a hand-written reader would.
struct PlainStudent
{
    QList<QString> texts;
    QList<qint64> numbers;
};

QString text(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
        sqlite3_column_bytes(stmt, column));
}

// The roster, read by hand: the same columns, join, conditions and order as the store's query.
QList<PlainStudent> plainRoster(sqlite3* db, const QString& yearId, const QString& courseId)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT s.id, s.internal_code, s.last_name, s.first_name, s.chosen_first_name, s.email, s.phone, "
        "s.street_address, s.zip_code, s.city, s.country, se.class_group, s.gender, s.pronouns, s.photo_path, "
        "s.photo_hash, s.photo_local_hash, s.notes, s.created_at, s.is_archived, s.branch, s.is_erasmus "
        "FROM students s INNER JOIN student_enrollments se ON se.student_id = s.id AND se.year_id = ? "
        "WHERE (se.has_pae = 0 OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM student_path_courses p "
        "WHERE p.student_id = s.id AND p.year_id = se.year_id AND p.course_id = ?))) AND s.is_archived = 0 "
        "ORDER BY s.last_name, s.first_name",
        -1, &stmt, nullptr);
    const QByteArray year = yearId.toUtf8();
    const QByteArray course = courseId.toUtf8();
    sqlite3_bind_text(stmt, 1, year.constData(), int(year.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, course.constData(), int(course.size()), SQLITE_TRANSIENT);
    QList<PlainStudent> out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        PlainStudent student;
        for (int i = 0; i < 19; ++i) {
            student.texts.append(text(stmt, i));
        }
        for (int i = 19; i < 22; ++i) {
            student.numbers.append(sqlite3_column_int64(stmt, i));
        }
        out.append(std::move(student));
    }
    sqlite3_finalize(stmt);
    return out;
}

void BM_RosterFetchEnrolled(benchmark::State& state)
{
    Database db(school().path, Database::OpenMode::ReadOnly);
    for (auto _ : state) {
        auto roster = Student::fetchEnrolled(school().courseId, school().courseYearId, OptionFilter(), true, db);
        benchmark::DoNotOptimize(roster);
        state.counters["students"] = double(roster.size());
    }
}
BENCHMARK(BM_RosterFetchEnrolled)->Unit(benchmark::kMillisecond);

void BM_RosterPlainQuery(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(school().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        auto roster = plainRoster(db, school().courseYearId, school().courseId);
        benchmark::DoNotOptimize(roster);
        state.counters["students"] = double(roster.size());
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RosterPlainQuery)->Unit(benchmark::kMillisecond);

void BM_PromotionProposals(benchmark::State& state)
{
    auto queue = DatabaseQueue::openBlocking(school().path, &DatabaseService::prepareConnection);
    PromotionViewModel promotions(fixedQueue(*queue));
    for (auto _ : state) {
        auto task = promotions.load(school().sourceYearId, school().targetYearId);
        while (promotions.isLoading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.counters["proposals"] = double(promotions.proposals().size());
    }
}
BENCHMARK(BM_PromotionProposals)->Unit(benchmark::kMillisecond);

// The rows the proposals stand on: the source year's enrolments with their students,
// and the target year's enrolled students.
void BM_PromotionPlainQuery(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(school().path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        auto roster = plainRoster(db, school().sourceYearId, QString());
        auto target = plainRoster(db, school().targetYearId, QString());
        benchmark::DoNotOptimize(roster);
        benchmark::DoNotOptimize(target);
        state.counters["proposals"] = double(roster.size());
    }
    sqlite3_close(db);
}
BENCHMARK(BM_PromotionPlainQuery)->Unit(benchmark::kMillisecond);

} // namespace
