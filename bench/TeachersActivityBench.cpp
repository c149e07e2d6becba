// The three reads of a teacher's page (the courses by year, the students, the
// evaluations of the active year and of the others) for the teacher of the benchmark
// school with the most team rows, through the teachers store on the database queue,
// against the same rows asked of SQLite by hand on a connection prepared as the
// application's. Rows that the page's order leaves tied (same name, same day) are
// compared in id order. Goal: the store within 1.5 times its reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <tuple>

#include <sqlite3.h>

#include <QStringList>

#include "db/Database.h"
#include "models/common/FrenchCollation.h"
#include "services/core/QueueSource.h"
#include "services/teachers/TeachersViewModel.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

// One row of an answer: what the page orders it by, and its id (with, for an
// evaluation of another year, that year).
struct Item
{
    QString key;
    QString id;
    friend bool operator==(const Item&, const Item&) = default;
};

// Ties of the page's order put in id order, so that two answers of the same rows in
// the same order compare equal whatever order the ties came in.
QList<Item> settled(QList<Item> items)
{
    qsizetype start = 0;
    while (start < items.size()) {
        qsizetype end = start + 1;
        while (end < items.size() && items.at(end).key == items.at(start).key) {
            ++end;
        }
        std::sort(items.begin() + start, items.begin() + end, [](const Item& a, const Item& b) { return a.id < b.id; });
        start = end;
    }
    return items;
}

struct Activity
{
    QList<std::pair<QString, QList<Item>>> years; // year id, its courses by name
    QList<Item> students; // by last name, first name
    QList<Item> current; // by day (latest first), name
    QList<Item> others; // the same, the id followed by the year of the day

    void settle()
    {
        for (auto& year : years) {
            year.second = settled(year.second);
        }
        students = settled(students);
        current = settled(current);
        others = settled(others);
    }
    friend bool operator==(const Activity&, const Activity&) = default;
};

QString describe(const Activity& a)
{
    QStringList years;
    for (const auto& [year, courses] : a.years) {
        years << QStringLiteral("%1: %2 courses").arg(year).arg(courses.size());
    }
    return QStringLiteral("[%1; %2 students (first %3); %4 evaluations (first %5), %6 of other years]")
        .arg(years.join(QStringLiteral(", ")))
        .arg(a.students.size())
        .arg(a.students.isEmpty() ? QString() : a.students.first().id)
        .arg(a.current.size())
        .arg(a.current.isEmpty() ? QString() : a.current.first().id)
        .arg(a.others.size());
}

QString evaluationKey(const Evaluation& e)
{
    return e.date.value_or(QString()) + QChar(0x1f) + e.name;
}

// One statement on the plain connection with its text arguments; each row's cells
// are read as the application would keep them (texts, numbers), so that the rows
// are really fetched.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql, const QList<QByteArray>& args)
    {
        sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
        for (int i = 0; i < args.size(); ++i) {
            sqlite3_bind_text(m_stmt, i + 1, args.at(i).constData(), int(args.at(i).size()), SQLITE_TRANSIENT);
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Steps to the next row and reads all its cells; false at the end.
    bool next()
    {
        if (sqlite3_step(m_stmt) != SQLITE_ROW) {
            return false;
        }
        const int columns = sqlite3_column_count(m_stmt);
        m_texts.resize(columns);
        m_numbers.resize(columns);
        m_nulls.resize(columns);
        for (int c = 0; c < columns; ++c) {
            m_texts[c] = QString();
            m_numbers[c] = 0;
            const int type = sqlite3_column_type(m_stmt, c);
            m_nulls[c] = type == SQLITE_NULL;
            switch (type) {
            case SQLITE_TEXT:
                m_texts[c] = QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c)), sqlite3_column_bytes(m_stmt, c));
                break;
            case SQLITE_NULL:
                break;
            default:
                m_numbers[c] = sqlite3_column_double(m_stmt, c);
                break;
            }
        }
        return true;
    }
    const QString& text(int column) const { return m_texts.at(column); }
    // The texts of the whole row, kept past the next step.
    const QList<QString>& texts() const { return m_texts; }
    double number(int column) const { return m_numbers.at(column); }
    bool isNull(int column) const { return m_nulls.at(column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    QList<QString> m_texts;
    QList<double> m_numbers;
    QList<bool> m_nulls;
};

// The page by hand. The courses: the teacher's team rows with their course and year,
// the viewed year first, then the others from the latest label; by course name in a
// year. The students: the year's enrolments (one per student) of students not
// archived who follow one of the teacher's courses of that year, by the level rule of
// the course's unit or, on an annual programme, by that programme. The evaluations:
// those of the courses the teacher had in the year the day falls in (the viewed year
// when in none); those dated outside the viewed year but inside a period belong to
// another year, the year whose periods span the day.
Activity plainActivity(sqlite3* db, const QByteArray& teacher, const QByteArray& year)
{
    Activity a;
    {
        Statement courses(db,
            "SELECT c.*, ct.year_id, y.label, ct.role, ct.start_date, ct.end_date FROM course_teachers ct "
            "JOIN courses c ON c.id = ct.course_id JOIN academic_years y ON y.id = ct.year_id "
            "WHERE ct.teacher_id = ?1 ORDER BY ct.year_id = ?2 DESC, y.label DESC, ct.year_id, c.name",
            { teacher, year });
        const int yearColumn = 15;
        while (courses.next()) {
            if (a.years.isEmpty() || a.years.last().first != courses.text(yearColumn)) {
                a.years.append({ courses.text(yearColumn), {} });
            }
            a.years.last().second.append({ courses.text(3), courses.text(0) });
        }
    }
    {
        Statement students(db,
            "WITH mine AS MATERIALIZED (SELECT c.id AS course_id, tu.study_level AS level FROM course_teachers ct "
            "JOIN courses c ON c.id = ct.course_id LEFT JOIN teaching_units tu ON tu.id = c.teaching_unit_id "
            "WHERE ct.teacher_id = ?1 AND ct.year_id = ?2) "
            "SELECT s.* FROM student_enrollments se JOIN students s ON s.id = se.student_id "
            "WHERE se.year_id = ?2 AND s.is_archived = 0 AND EXISTS (SELECT 1 FROM mine m "
            "WHERE CASE WHEN se.has_pae = 0 THEN m.level IS NULL OR se.class_group IS NULL OR "
            "(length(m.level) > 0 AND substr(se.class_group, 1, length(m.level)) = m.level) "
            "ELSE EXISTS (SELECT 1 FROM student_path_courses p WHERE p.student_id = se.student_id "
            "AND p.year_id = se.year_id AND p.course_id = m.course_id) END)",
            { teacher, year });
        // The page lists whole students, every column read and kept; so are the rows here.
        QList<QList<QString>> rows;
        while (students.next()) {
            a.students.append({ students.text(2) + QChar(0x1f) + students.text(3), students.text(0) });
            rows.append(students.texts());
        }
    }
    {
        Statement evaluations(db,
            "WITH spans AS (SELECT year_id, MIN(date(start_date)) AS first, MAX(date(end_date)) AS last, "
            "MIN(start_date) AS rawFirst, MAX(end_date) AS rawLast FROM academic_periods GROUP BY year_id), "
            "viewed AS (SELECT first, last FROM spans WHERE year_id = ?2) "
            "SELECT e.*, (date(e.date) BETWEEN (SELECT first FROM viewed) AND (SELECT last FROM viewed) "
            "OR NOT EXISTS (SELECT 1 FROM academic_periods p WHERE date(e.date) BETWEEN date(p.start_date) AND "
            "date(p.end_date))) AS in_year, "
            "(SELECT sp.year_id FROM spans sp JOIN academic_years y ON y.id = sp.year_id WHERE sp.rawFirst <= e.date "
            "AND sp.rawLast >= e.date ORDER BY sp.rawFirst DESC, sp.year_id DESC LIMIT 1) AS other_year "
            "FROM evaluations e JOIN course_teachers ct ON ct.course_id = e.course_id AND ct.year_id = "
            "COALESCE((SELECT year_id FROM spans WHERE first <= date(e.date) AND last >= date(e.date) "
            "ORDER BY first DESC, year_id DESC LIMIT 1), ?2) "
            "WHERE ct.teacher_id = ?1 ORDER BY e.date DESC, e.name",
            { teacher, year });
        const int inYear = 13;
        const int otherYear = 14;
        while (evaluations.next()) {
            const QString key = evaluations.text(6) + QChar(0x1f) + evaluations.text(4);
            if (!evaluations.isNull(inYear) && evaluations.number(inYear) == 0) {
                a.others.append({ key, evaluations.text(0) + QLatin1Char(' ') + evaluations.text(otherYear) });
            } else {
                a.current.append({ key, evaluations.text(0) });
            }
        }
    }
    // The page lists names in their French order: each year's courses, and the students
    // by last then first name.
    for (auto& year : a.years) {
        FrenchCollation::sortBy(year.second, [](const Item& i) { return QStringList { i.key }; });
    }
    FrenchCollation::sortBy(
        a.students, [](const Item& i) { return i.key.split(QChar(0x1f)); },
        [](const Item& x, const Item& y) { return std::tie(x.key, x.id) < std::tie(y.key, y.id); });
    a.settle();
    return a;
}

QCoro::Task<> readPage(TeachersViewModel* store, Teacher teacher, QString yearId, Activity* out)
{
    const QList<TeacherYearCourses> years = co_await store->coursesForTeacher(teacher, yearId);
    const QList<Student> students = co_await store->studentsForTeacher(teacher, yearId);
    const TeacherEvaluations evaluations = co_await store->evaluationsForTeacher(teacher, yearId);
    Activity a;
    for (const TeacherYearCourses& year : years) {
        QList<Item> courses;
        for (const TeacherYearCourses::Entry& entry : year.entries) {
            courses.append({ entry.course.name, entry.course.id });
        }
        a.years.append({ year.yearId, courses });
    }
    for (const Student& student : students) {
        a.students.append({ student.lastName + QChar(0x1f) + student.firstName, student.id });
    }
    for (const Evaluation& evaluation : evaluations.current) {
        a.current.append({ evaluationKey(evaluation), evaluation.id });
    }
    for (const TeacherEvaluations::Other& other : evaluations.others) {
        a.others.append({ evaluationKey(other.evaluation),
            other.evaluation.id + QLatin1Char(' ') + other.yearId.value_or(QString()) });
    }
    a.settle();
    *out = a;
}

// A copy of the school at one scale, the teachers store over it, the teacher with the
// most team rows, the active year and the reference's own connection.
struct Fixture
{
    BenchSchool::SchoolServices school;
    std::unique_ptr<TeachersViewModel> store;
    std::unique_ptr<Database> plain;
    Teacher teacher;
    QString yearId;

    explicit Fixture(int scale)
        : school(LargeSchool::largeFile({ double(scale) }), QStringLiteral("teachers.db"))
    {
        school.openDatabase(BenchSchool::benchMigrators());
        plain = Reference::open(school.path);
        teacher.id = plain
                         ->fetchValue(QStringLiteral("SELECT teacher_id FROM course_teachers GROUP BY teacher_id "
                                                     "ORDER BY COUNT(*) DESC, teacher_id LIMIT 1"))
                         .toString();
        yearId = plain->fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
        TeachersViewModel::Inputs inputs;
        inputs.queue = fixedQueue(school.database->queue());
        inputs.settings = &school.settings;
        inputs.filter = []() { return OptionFilter(); };
        const QString year = yearId;
        inputs.yearId = [year]() { return std::optional<QString>(year); };
        inputs.currentTeacher = []() { return std::optional<QString>(); };
        store = std::make_unique<TeachersViewModel>(*school.database, inputs, nullptr, school.loads);
    }
};

void BM_TeacherActivity(benchmark::State& state)
{
    Fixture& f = Reference::atScale<Fixture>(int(state.range(0)));
    const QByteArray teacher = f.teacher.id.toUtf8();
    const QByteArray year = f.yearId.toUtf8();
    Activity last;
    const auto store = [&]() {
        Activity a;
        BenchSchool::waitInLoop(readPage(f.store.get(), f.teacher, f.yearId, &a));
        last = a;
        return a;
    };
    const auto reference = [&]() {
        return Reference::onQueueThread(
            f.school.database->queue(), [&]() { return plainActivity(f.plain->handle(), teacher, year); });
    };
    // Once each before timing, so that neither reads the file into the system's cache
    // for the other.
    store();
    reference();
    Reference::compare(state, store, reference, describe);
    state.counters["students"] = double(last.students.size());
    state.counters["evaluations"] = double(last.current.size() + last.others.size());
}
BENCHMARK(BM_TeacherActivity)->Apply(Reference::atScales);

} // namespace
