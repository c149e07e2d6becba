#include "LargeSchool.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "db/Database.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"
#include "services/core/DatabaseService.h"

namespace LargeSchool {

namespace {

QString cacheFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data");
    QDir().mkpath(folder);
    return folder;
}

// A thin statement wrapper for bulk inserts on a plain connection.
class Insert
{
public:
    Insert(sqlite3* db, const char* sql)
    {
        sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert& text(int i, const QByteArray& v)
    {
        sqlite3_bind_text(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Insert& integer(int i, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Insert& real(int i, double v)
    {
        sqlite3_bind_double(m_stmt, i, v);
        return *this;
    }
    void run()
    {
        sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

QByteArray newId()
{
    return Uuid::generate().toUtf8();
}

void fill(const QString& path, const Size& size)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; BEGIN; UPDATE sync_state SET value = '1' WHERE key = 'applying_pull';",
        nullptr, nullptr, nullptr);
    QRandomGenerator random(42);

    QList<QByteArray> years;
    QList<QByteArray> periods;
    {
        Insert year(db, "INSERT INTO academic_years (id, label, is_active) VALUES (?, ?, ?)");
        Insert period(db, "INSERT INTO academic_periods (id, year_id, name, type, start_date, end_date, is_active) "
                          "VALUES (?, ?, ?, 'Q1', ?, ?, 1)");
        for (int y = 0; y < size.years; ++y) {
            const QByteArray id = newId();
            years.append(id);
            year.text(1, id).text(2, QStringLiteral("%1-%2").arg(2023 + y).arg(2024 + y).toUtf8()).integer(3, y == size.years - 1).run();
            const QByteArray p = newId();
            periods.append(p);
            period.text(1, p).text(2, id).text(3, "Q1").text(4, QStringLiteral("%1-09-15").arg(2023 + y).toUtf8())
                .text(5, QStringLiteral("%1-01-31").arg(2024 + y).toUtf8()).run();
        }
    }
    QList<QByteArray> students;
    QList<int> studentYear;
    {
        Insert student(db, "INSERT INTO students (id, internal_code, last_name, first_name, class_group, created_at, "
                           "is_archived, branch) VALUES (?, ?, ?, ?, ?, '2024-09-01T08:00:00Z', 0, ?)");
        Insert enrollment(db, "INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) "
                              "VALUES (?, ?, ?, ?, ?)");
        const char* outcomes[] = {"pending", "passed", "deferred", "failed", "dropped"};
        const char* groups[] = {"BAC1A", "BAC1B", "BAC2", "BAC3"};
        for (int s = 0; s < size.students; ++s) {
            const QByteArray id = newId();
            students.append(id);
            const int y = s % size.years;
            studentYear.append(y);
            const QByteArray group = groups[s % 4];
            student.text(1, id).text(2, QStringLiteral("STU%1").arg(s, 5, 10, QLatin1Char('0')).toUtf8())
                .text(3, QStringLiteral("Nom%1").arg(s).toUtf8()).text(4, QStringLiteral("Prénom%1").arg(s).toUtf8())
                .text(5, group).integer(6, 1 + s % 6).run();
            enrollment.text(1, newId()).text(2, id).text(3, years[y]).text(4, group).text(5, outcomes[s % 5]).run();
        }
    }
    {
        Insert course(db, "INSERT INTO courses (id, created_in_year_id, period_id, name, code, type) "
                          "VALUES (?, ?, ?, ?, ?, 'theorique')");
        Insert evaluation(db, "INSERT INTO evaluations (id, course_id, name, eval_type, period_id, max_score) "
                              "VALUES (?, ?, ?, 'formal', ?, 20.0)");
        Insert grade(db, "INSERT INTO grades (id, evaluation_id, student_id, score, graded_at) "
                         "VALUES (?, ?, ?, ?, '2024-11-01T08:00:00Z')");
        Insert session(db, "INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, ?, ?)");
        Insert record(db, "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)");
        const char* statuses[] = {"present", "present", "present", "absent", "late", "excused"};
        for (int c = 0; c < size.courses; ++c) {
            const int y = c % size.years;
            const QByteArray id = newId();
            course.text(1, id).text(2, years[y]).text(3, periods[y]).text(4, QStringLiteral("Cours %1").arg(c).toUtf8())
                .text(5, QStringLiteral("C%1").arg(c, 4, 10, QLatin1Char('0')).toUtf8()).run();
            // The students of the course's year, starting at a course-dependent offset.
            QList<int> roster;
            for (int s = 0; s < size.students; ++s) {
                if (studentYear[s] == y) {
                    roster.append(s);
                }
            }
            const int offset = (c * 37) % qMax(1, int(roster.size()));
            for (int e = 0; e < size.evaluationsPerCourse; ++e) {
                const QByteArray ev = newId();
                evaluation.text(1, ev).text(2, id).text(3, QStringLiteral("Évaluation %1").arg(e).toUtf8())
                    .text(4, periods[y]).run();
                for (int g = 0; g < size.gradesPerEvaluation && g < roster.size(); ++g) {
                    const int s = roster[(offset + g) % roster.size()];
                    grade.text(1, newId()).text(2, ev).text(3, students[s]).real(4, random.bounded(21)).run();
                }
            }
            for (int k = 0; k < size.sessionsPerCourse; ++k) {
                const QByteArray se = newId();
                session.text(1, se).text(2, id).text(3, QStringLiteral("%1-10-%2").arg(2023 + y).arg(1 + k, 2, 10, QLatin1Char('0')).toUtf8())
                    .text(4, QStringLiteral("Séance %1").arg(k + 1).toUtf8()).run();
                for (int r = 0; r < size.recordsPerSession && r < roster.size(); ++r) {
                    const int s = roster[(offset + r) % roster.size()];
                    record.text(1, newId()).text(2, se).text(3, students[s]).text(4, statuses[(r + k) % 6]).run();
                }
            }
        }
    }
    sqlite3_exec(db, "UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'; COMMIT; "
                     "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

MigrationContext benchContext()
{
    static Settings settings; // in memory: the benchmarks never read the user's settings
    MigrationContext c;
    c.settings = &settings;
    c.today = []() { return QStringLiteral("2026-01-15"); };
    return c.completed();
}

void migrate(const QString& path)
{
    Database db(path);
    DatabaseService::prepareConnection(db);
    DatabaseService::makeMigrator(benchContext()).migrate(db);
}

QString emptyFile()
{
    const QString path = cacheFolder() + QStringLiteral("/empty.db");
    if (!QFile::exists(path)) {
        migrate(path);
    }
    return path;
}

QString largeFile(const Size& size)
{
    // One cached file per size: the default school keeps its plain name.
    const QString name = size == Size {} ? QStringLiteral("large-school")
                                    : QStringLiteral("large-school-%1y-%2s-%3c-%4e-%5g-%6n-%7r")
                                          .arg(size.years)
                                          .arg(size.students)
                                          .arg(size.courses)
                                          .arg(size.evaluationsPerCourse)
                                          .arg(size.gradesPerEvaluation)
                                          .arg(size.sessionsPerCourse)
                                          .arg(size.recordsPerSession);
    const QString path = cacheFolder() + QLatin1Char('/') + name + QStringLiteral(".db");
    if (!QFile::exists(path)) {
        const QString partial = path + QStringLiteral(".partial");
        QFile::remove(partial);
        migrate(partial);
        fill(partial, size);
        QFile::rename(partial, path);
    }
    return path;
}

QString largeFileWithTeachers(int teachers)
{
    const QString path = cacheFolder() + QStringLiteral("/large-school-teachers-%1.db").arg(teachers);
    if (!QFile::exists(path)) {
        const QString partial = path + QStringLiteral(".partial");
        copyDatabase(largeFile(), partial);
        {
            Database db(partial);
            db.beginTransaction();
            QStringList ids;
            for (int i = 0; i < teachers; ++i) {
                const QString id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
                db.execute(QStringLiteral("INSERT INTO teachers (id, first_name, last_name) VALUES (?, ?, ?)"),
                    {id, QStringLiteral("Prenom%1").arg(i), QStringLiteral("Nom%1").arg(i)});
                ids.append(id);
            }
            const QStringList courses = db.fetchStrings(QStringLiteral("SELECT id FROM courses ORDER BY id"));
            const QStringList years = db.fetchStrings(QStringLiteral("SELECT id FROM academic_years ORDER BY label"));
            for (const QString& year : years) {
                for (int c = 0; c < courses.size(); ++c) {
                    db.execute(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) "
                                              "VALUES (?, ?, ?, 'titulaire')"),
                        {courses[c], ids[c % teachers], year});
                    db.execute(QStringLiteral("INSERT INTO course_teachers (course_id, teacher_id, year_id, role) "
                                              "VALUES (?, ?, ?, 'suppleant')"),
                        {courses[c], ids[(c + 1) % teachers], year});
                }
            }
            db.commit();
            db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QFile::rename(partial, path);
    }
    return path;
}

void copyDatabase(const QString& source, const QString& target)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(target + suffix);
    }
    QFile::copy(source, target);
}

void addCourseTeams(const QString& path, int teachers, int units)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
        "PRAGMA foreign_keys = ON; BEGIN; UPDATE sync_state SET value = '1' WHERE key = 'applying_pull';",
        nullptr,
        nullptr,
        nullptr);
    QList<QByteArray> years;
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM academic_years ORDER BY label", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            years.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        }
        sqlite3_finalize(stmt);
    }
    QList<QByteArray> teacherIds;
    {
        Insert teacher(db, "INSERT INTO teachers (id, first_name, last_name, email) VALUES (?, ?, ?, ?)");
        for (int t = 0; t < teachers; ++t) {
            const QByteArray id = newId();
            teacherIds.append(id);
            teacher.text(1, id)
                .text(2, QStringLiteral("Prénom%1").arg(t).toUtf8())
                .text(3, QStringLiteral("Enseignant%1").arg(t, 3, 10, QLatin1Char('0')).toUtf8())
                .text(4, QStringLiteral("e%1@ecole.be").arg(t).toUtf8())
                .run();
        }
    }
    QList<QByteArray> unitIds;
    {
        Insert unit(db, "INSERT INTO teaching_units (id, code, name, study_level, branch) VALUES (?, ?, ?, ?, ?)");
        const char* levels[] = { "BAC1", "BAC2", "BAC3" };
        for (int u = 0; u < units; ++u) {
            const QByteArray id = newId();
            unitIds.append(id);
            const int branch = 1 + u % 6;
            unit.text(1, id)
                .text(2, QStringLiteral("%1%2UE%3").arg(branch).arg(1 + u % 3).arg(u, 2, 10, QLatin1Char('0')).toUtf8())
                .text(3, QStringLiteral("Unité %1").arg(u).toUtf8())
                .text(4, levels[u % 3])
                .integer(5, branch)
                .run();
        }
    }
    QList<QByteArray> courses;
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM courses ORDER BY code", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            courses.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        }
        sqlite3_finalize(stmt);
    }
    {
        sqlite3_stmt* setUnit = nullptr;
        sqlite3_prepare_v2(db, "UPDATE courses SET teaching_unit_id = ?, ects = ? WHERE id = ?", -1, &setUnit, nullptr);
        Insert branch(db, "INSERT INTO course_branches (course_id, branch_id, branch_code) VALUES (?, ?, ?)");
        Insert member(db, "INSERT INTO course_teachers (course_id, teacher_id, year_id, role) VALUES (?, ?, ?, ?)");
        for (int c = 0; c < courses.size(); ++c) {
            const QByteArray& unitId = unitIds[c % unitIds.size()];
            sqlite3_bind_text(setUnit, 1, unitId.constData(), int(unitId.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(setUnit, 2, 1 + c % 6);
            sqlite3_bind_text(setUnit, 3, courses[c].constData(), int(courses[c].size()), SQLITE_TRANSIENT);
            sqlite3_step(setUnit);
            sqlite3_reset(setUnit);
            if (c % 4 != 0) {
                branch.text(1, courses[c]).integer(2, 1 + c % 6).text(3, "X").run();
            }
            for (const QByteArray& year : years) {
                const int members = 2 + c % 3;
                for (int m = 0; m < members; ++m) {
                    const QByteArray& t = teacherIds[(c * 7 + m * 13) % teacherIds.size()];
                    member.text(1, courses[c])
                        .text(2, t)
                        .text(3, year)
                        .text(4, m == 0 ? "titulaire" : "suppleant")
                        .run();
                }
            }
        }
        sqlite3_finalize(setUnit);
    }
    sqlite3_exec(
        db, "UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'; COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

QString addLevelSession(const QString& path, int students)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; BEGIN; UPDATE sync_state SET value = '1' WHERE key = 'applying_pull';",
        nullptr, nullptr, nullptr);
    QByteArray year;
    QList<QByteArray> level;
    {
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM academic_years WHERE is_active = 1", -1, &read, nullptr);
        if (sqlite3_step(read) == SQLITE_ROW) {
            year = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)));
        }
        sqlite3_finalize(read);
        sqlite3_prepare_v2(db,
            "SELECT student_id FROM student_enrollments WHERE year_id = ? AND class_group LIKE 'BAC1%' "
            "ORDER BY student_id",
            -1,
            &read,
            nullptr);
        sqlite3_bind_text(read, 1, year.constData(), int(year.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(read) == SQLITE_ROW) {
            level.append(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(read, 0))));
        }
        sqlite3_finalize(read);
    }
    {
        Insert student(db,
            "INSERT INTO students (id, internal_code, last_name, first_name, class_group, created_at, is_archived, "
            "branch) VALUES (?, ?, ?, ?, 'BAC1A', '2025-09-01T08:00:00Z', 0, 1)");
        Insert enrollment(db,
            "INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome) "
            "VALUES (?, ?, ?, 'BAC1A', 'pending')");
        for (int s = int(level.size()); s < students; ++s) {
            const QByteArray id = newId();
            student.text(1, id)
                .text(2, QStringLiteral("LVL%1").arg(s, 5, 10, QLatin1Char('0')).toUtf8())
                .text(3, QStringLiteral("Niveau%1").arg(s).toUtf8())
                .text(4, QStringLiteral("Prénom%1").arg(s).toUtf8())
                .run();
            enrollment.text(1, newId()).text(2, id).text(3, year).run();
            level.append(id);
        }
    }
    const QByteArray unit = newId();
    const QByteArray course = newId();
    const QByteArray session = newId();
    Insert(db, "INSERT INTO teaching_units (id, code, name, study_level) VALUES (?, 'UE-NIV1', 'Tronc commun', 'BAC1')")
        .text(1, unit)
        .run();
    Insert(db,
        "INSERT INTO courses (id, created_in_year_id, name, code, type, teaching_unit_id) "
        "VALUES (?, ?, 'Cours du niveau', 'NIV1', 'theorique', ?)")
        .text(1, course)
        .text(2, year)
        .text(3, unit)
        .run();
    Insert(db, "INSERT INTO attendance_sessions (id, course_id, date, label) VALUES (?, ?, '2025-11-05', 'Amphi')")
        .text(1, session)
        .text(2, course)
        .run();
    {
        Insert record(db, "INSERT INTO attendance_records (id, session_id, student_id, status) VALUES (?, ?, ?, ?)");
        const char* statuses[] = { "present", "present", "present", "absent", "late", "excused" };
        for (int s = 0; s < level.size(); ++s) {
            record.text(1, newId()).text(2, session).text(3, level.at(s)).text(4, statuses[s % 6]).run();
        }
    }
    sqlite3_exec(db, "UPDATE sync_state SET value = '0' WHERE key = 'applying_pull'; COMMIT; "
                     "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return QString::fromUtf8(session);
}

} // namespace LargeSchool
