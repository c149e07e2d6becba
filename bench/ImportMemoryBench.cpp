// The memory and time of importing a CSV file of 1,650,000 new students (about 105 MB)
// into an empty school, then of the students store's load that follows the import, in
// a process of its own so that its peak is its own. The child does what the import pane
// and the application do: it reads the file once for the preview (its bytes, counted row
// by row), imports those bytes through the import service (one write, read part by
// part, the preview's bytes kept as the pane keeps them), then loads the students store
// on the year the rows were enrolled in. Counters: `import_peak_MB` (the child's largest
// resident size up to the end of the import), `peak_MB` (the same once the store is
// loaded), `import_anon_MB` and `anon_MB` (the same without the pages of the database
// file that its connections map and read from, which the system's file cache holds and
// which count once for each connection that read them), `preview_s`, `import_s`, `reload_s`, `rows` (students created),
// `roster` (students the store holds), `file_MB`. With QB_BENCH_QUICK=1, as make bench-quick sets it, the file holds a
// twentieth of the rows (82,500), so that the run ends in about a minute.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "models/transfer/CsvImportFile.h"
#include "platform/MemoryTuning.h"
#include "services/core/AppNotifications.h"
#include "services/students/StudentsViewModel.h"
#include "services/transfer/ImportService.h"
#include "support/BenchRun.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/PeakMemory.h"

namespace {

qint64 studentRows()
{
    return qEnvironmentVariableIntValue("QB_BENCH_QUICK") == 1 ? 82500 : 1650000;
}

// The students file, written once per run: distinct codes and e-mail addresses, every
// student enrolled in a group of the active year.
QString studentsFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("students.csv"));
    if (QFile::exists(path)) {
        return path;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write("internal_code,last_name,first_name,email,gender,class_group\n");
    static const char* const groups[] = { "BAC1A", "BAC1B", "BAC2", "BAC3" };
    QByteArray rows;
    const qint64 count = studentRows();
    for (qint64 i = 0; i < count; ++i) {
        rows += "IMP" + QByteArray::number(i) + ",Nom" + QByteArray::number(i % 977) + ",Prénom"
            + QByteArray::number(i % 313) + ",imp" + QByteArray::number(i) + "@exemple.be,"
            + (i % 2 ? "female" : "male") + ',' + groups[i % 4] + '\n';
        if (rows.size() > (1 << 20)) {
            file.write(rows);
            rows.clear();
        }
    }
    file.write(rows);
    return path;
}

QCoro::Task<> importInto(ImportService* imports, CsvImportFile file, ImportResult* out)
{
    *out = co_await imports->execute(std::move(file), QStringLiteral("y"));
}

double seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// The child: the preview, the import and the store's load, then its figures on one line.
int runChild(const QString& csv)
{
    BenchSchool::SchoolServices school(
        LargeSchool::emptyFile(), QStringLiteral("quillbrook.db"), BenchSchool::SchoolServices::SettingsPlace::memory);
    school.openDatabase(BenchSchool::benchMigrators());
    school.database->queue().writeBlocking([](Database& db) {
        db.execute(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y', '2025-2026', 1)"));
    });
    BenchSchool::waitInLoop(school.years->loadYears());
    school.openAccess();
    AppNotifications notifications;
    ImportService::Collaborators c;
    c.queue = fixedQueue(school.database->queue());
    c.access = school.access.get();
    c.years = school.years.get();
    c.settings = &school.settings;
    c.notifications = &notifications;
    ImportService imports(c);
    PeakMemory::reset();
    PeakMemory::AnonymousPeak anonymous;

    QElapsedTimer clock;
    clock.start();
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly)) {
        return 2;
    }
    // Kept until the import ends, as the pane keeps the file it previewed.
    CsvImportFile previewed = CsvImportFile::fromFile(file);
    const double preview = seconds(clock);
    clock.restart();
    ImportResult result;
    BenchSchool::waitInLoop(importInto(&imports, previewed, &result));
    previewed.bytes = QByteArray();
    const double import = seconds(clock);
    const double importPeak = PeakMemory::peakMiB();
    const double importAnonymous = anonymous.peakMiB();

    clock.restart();
    StudentsCollaborators collaborators;
    collaborators.years = school.years.get();
    collaborators.options = school.options.get();
    collaborators.settings = &school.settings;
    StudentsViewModel students(*school.database, nullptr, school.loads, collaborators);
    BenchSchool::waitInLoop(students.loadStudents());
    const double reload = seconds(clock);
    std::printf("%.1f %.1f %.1f %.1f %.2f %.2f %.2f %lld %lld\n",
        importPeak,
        PeakMemory::peakMiB(),
        importAnonymous,
        anonymous.peakMiB(),
        preview,
        import,
        reload,
        static_cast<long long>(result.studentsCreated),
        static_cast<long long>(students.students().size()));
    return result.errors.isEmpty() ? 0 : 3;
}

void BM_ImportThenReload(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString csv = studentsFile(dir);
    QList<QByteArray> answer;
    for (auto _ : state) {
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--import-child"), csv });
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the import child failed");
            return;
        }
        state.SetIterationTime(seconds(clock));
        answer = child.readAllStandardOutput().trimmed().split(' ');
    }
    const char* const names[] = {
        "import_peak_MB", "peak_MB", "import_anon_MB", "anon_MB", "preview_s", "import_s", "reload_s", "rows", "roster"
    };
    for (int i = 0; i < 9; ++i) {
        state.counters[names[i]] = answer.value(i).toDouble();
    }
    state.counters["file_MB"] = double(QFile(csv).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ImportThenReload)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads(); // as the application does
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--import-child") {
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
