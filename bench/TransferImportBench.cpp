// The import of a CSV file of 5,000 new students, each enrolled in a class group of
// the active year, into a copy of the large school: the file read, then the whole
// data import in one write, beside the same rows written by plain SQL in one
// transaction on the same connection (both rolled back, so that every iteration
// starts from the same school). Also reading a CSV file of 10 MB.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include "db/Database.h"
#include "models/transfer/ImportCsv.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"
#include "services/transfer/ImportService.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

// Builds the header and the given number of rows from the row index alone, so two calls agree on
// every row they share. Codes and emails are unique; the other columns cycle. Row 7, for example,
// is IMP7, Nom7, female, BAC3 (7 % 4 = 3) and branch 2 (1 + 7 % 6).
QByteArray studentsFile(int rows)
{
    QByteArray out = "internal_code,last_name,first_name,email,gender,class_group,branch,city,notes\n";
    static const char* const groups[] = { "BAC1A", "BAC1B", "BAC2", "BAC3" };
    for (int i = 0; i < rows; ++i) {
        // The notes hold a comma and doubled quotes inside a quoted field, so the reader cannot
        // simply split lines at commas.
        out += "IMP" + QByteArray::number(i) + ",Nom" + QByteArray::number(i % 977) + ",Prénom"
            + QByteArray::number(i % 313) + ",imp" + QByteArray::number(i) + "@exemple.be,"
            + (i % 2 ? "female" : "male") + ',' + groups[i % 4] + ',' + QByteArray::number(1 + i % 6)
            + ",Bruxelles,\"Arrivé(e) en cours d'année, dossier \"\"complet\"\"\"\n";
    }
    return out;
}

struct School
{
    // Declared before the database so that it is destroyed after it: the connection closes before
    // the folder and its file are removed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Database> db;
    QByteArray csv = studentsFile(5000);
    QString activeYearId;
    // Covers every branch that studentsFile writes, 1 to 6; keep the two in step.
    QSet<qint64> options { 1, 2, 3, 4, 5, 6 };

    School()
    {
        path = dir.filePath(QStringLiteral("quillbrook.db"));
        LargeSchool::copyDatabase(LargeSchool::largeFile(), path);
        db = Reference::open(path);
        activeYearId = db->fetchValue(QStringLiteral("SELECT id FROM academic_years WHERE is_active = 1")).toString();
    }
};

// Owns one prepared statement for many rows. Copying is deleted because two copies would finalize
// the same statement.
struct Step
{
    explicit Step(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
    ~Step() { sqlite3_finalize(stmt); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, since the bytes are
    // gone when this returns.
    void text(int i, const QString& value)
    {
        const QByteArray bytes = value.toUtf8();
        sqlite3_bind_text(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    // The reset readies the statement for the next row but keeps its bindings, so callers bind
    // each parameter again before every run.
    void run()
    {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_stmt* stmt = nullptr;
};

// The same students and enrolments written by hand, from the rows already read.
qint64 plainInserts(sqlite3* db, const QList<ImportStudent>& students, const QString& yearId)
{
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    Step student(db,
        "INSERT INTO students (id, internal_code, last_name, first_name, email, gender, city, notes, created_at, "
        "is_archived, branch, is_erasmus) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, 0)");
    Step enrolment(db,
        "INSERT INTO student_enrollments (id, student_id, year_id, class_group, outcome, has_pae) VALUES (?, ?, ?, ?, "
        "'pending', 0)");
    const QString now = DateTexts::isoNow();
    qint64 written = 0;
    for (const ImportStudent& s : students) {
        const QString id = Uuid::generate();
        student.text(1, id);
        student.text(2, s.internalCode);
        student.text(3, s.lastName);
        student.text(4, s.firstName);
        // The optional fields are dereferenced untested, which relies on studentsFile filling
        // these columns in every row.
        student.text(5, *s.email);
        student.text(6, *s.gender);
        student.text(7, *s.city);
        student.text(8, *s.notes);
        student.text(9, now);
        sqlite3_bind_int64(student.stmt, 10, *s.branch);
        student.run();
        // The enrolment refers to the student's id, so the student's row goes in first.
        enrolment.text(1, Uuid::generate());
        enrolment.text(2, id);
        enrolment.text(3, yearId);
        enrolment.text(4, *s.classGroup);
        enrolment.run();
        ++written;
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return written;
}

void BM_ImportStudentsCsv(benchmark::State& state)
{
    School& s = Reference::once<School>();
    // Parsed once, outside the comparison: the plain inserts start from ready rows, while the
    // import's side parses the file again each time.
    const QList<ImportStudent> students = ImportCsv::read(s.csv).payload.students;
    Reference::compare(
        state,
        [&s]() {
            const ImportPayload payload = ImportCsv::read(s.csv).payload;
            s.db->beginTransaction();
            const ImportResult result
                = ImportService::runImport(*s.db, payload, s.activeYearId, s.options, DateTexts::isoNow());
            s.db->rollback();
            // Both sides return their count of students, which is the answer compared.
            return result.studentsCreated;
        },
        [&s, &students]() { return plainInserts(s.db->handle(), students, s.activeYearId); },
        [](qint64 n) { return QString::number(n); });
}
BENCHMARK(BM_ImportStudentsCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ReadCsv10MB(benchmark::State& state)
{
    QByteArray csv = studentsFile(1);
    // The two-row file begins with the whole one-row file, so cutting that length off leaves the
    // second row alone, without a header.
    const QByteArray row = studentsFile(2).mid(csv.size());
    // Appends that same row until the size reaches 10 MiB, passing it by less than one row.
    while (csv.size() < 10 * 1024 * 1024) {
        csv += row;
    }
    qsizetype rows = 0;
    for (auto _ : state) {
        rows = ImportCsv::read(csv).payload.students.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    state.counters["MB"] = double(csv.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadCsv10MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
