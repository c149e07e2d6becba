// The three reads of a teacher's page (courses by year, students, evaluations) on the
// large school, beside the same rows read by hand-written queries on a plain connection.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include "db/Database.h"
#include "models/programme/OptionFilter.h"
#include "services/teachers/TeachersViewModel.h"
#include "support/LargeSchool.h"

namespace {

struct School
{
    QString path;
    QString teacherId;
    QString yearId;
};

const School& school()
{
    static const School s = []() {
        School out;
        out.path = LargeSchool::largeFile();
        Database db(out.path);
        out.teacherId = db.fetchValue(QStringLiteral("SELECT teacher_id FROM course_teachers GROUP BY teacher_id "
                                                     "ORDER BY COUNT(*) DESC, teacher_id LIMIT 1"))
                            .toString();
        out.yearId
            = db.fetchValue(QStringLiteral("SELECT id FROM academic_years ORDER BY is_active DESC, label DESC LIMIT 1"))
                  .toString();
        return out;
    }();
    return s;
}

int stepAll(sqlite3* db, const char* sql, const QList<QByteArray>& args)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    for (int i = 0; i < args.size(); ++i) {
        sqlite3_bind_text(stmt, i + 1, args[i].constData(), int(args[i].size()), SQLITE_TRANSIENT);
    }
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    return rows;
}

void BM_TeacherActivityStore(benchmark::State& state)
{
    const School& s = school();
    Database db(s.path);
    for (auto _ : state) {
        auto courses = TeachersViewModel::readCourses(db, s.teacherId, s.yearId, OptionFilter());
        auto students = TeachersViewModel::readStudents(db, s.teacherId, s.yearId, OptionFilter());
        auto evaluations = TeachersViewModel::readEvaluations(db, s.teacherId, s.yearId, OptionFilter());
        benchmark::DoNotOptimize(courses);
        benchmark::DoNotOptimize(students);
        benchmark::DoNotOptimize(evaluations);
    }
}
BENCHMARK(BM_TeacherActivityStore)->Unit(benchmark::kMillisecond);

void BM_TeacherActivityHandWritten(benchmark::State& state)
{
    const School& s = school();
    sqlite3* db = nullptr;
    sqlite3_open_v2(s.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray teacher = s.teacherId.toUtf8();
    const QByteArray year = s.yearId.toUtf8();
    for (auto _ : state) {
        stepAll(db,
            "SELECT c.*, ct.year_id, y.label, ct.role, ct.start_date, ct.end_date FROM course_teachers ct "
            "JOIN courses c ON c.id = ct.course_id JOIN academic_years y ON y.id = ct.year_id "
            "WHERE ct.teacher_id = ? ORDER BY c.name",
            { teacher });
        stepAll(db,
            "SELECT DISTINCT s.* FROM students s JOIN student_enrollments se ON se.student_id = s.id "
            "JOIN course_teachers ct ON ct.teacher_id = ?1 AND ct.year_id = se.year_id "
            "JOIN courses c ON c.id = ct.course_id LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
            "WHERE se.year_id = ?2 AND s.is_archived = 0 AND ((se.has_pae = 0 AND (tu.id IS NULL OR "
            "tu.study_level IS NULL OR se.class_group IS NULL OR substr(se.class_group, 1, length(tu.study_level)) "
            "= tu.study_level)) OR (se.has_pae = 1 AND EXISTS (SELECT 1 FROM student_path_courses p WHERE "
            "p.student_id = se.student_id AND p.year_id = se.year_id AND p.course_id = c.id))) "
            "ORDER BY s.last_name, s.first_name",
            { teacher, year });
        stepAll(db,
            "SELECT DISTINCT e.* FROM evaluations e JOIN course_teachers ct ON ct.course_id = e.course_id "
            "AND ct.year_id = COALESCE((SELECT p.year_id FROM academic_periods p GROUP BY p.year_id "
            "HAVING MIN(date(p.start_date)) <= date(e.date) AND MAX(date(p.end_date)) >= date(e.date) "
            "ORDER BY MIN(date(p.start_date)) DESC, p.year_id DESC LIMIT 1), ?2) "
            "WHERE ct.teacher_id = ?1 ORDER BY e.date DESC, e.name",
            { teacher, year });
    }
    sqlite3_close(db);
}
BENCHMARK(BM_TeacherActivityHandWritten)->Unit(benchmark::kMillisecond);

} // namespace
