// The peak memory of importing a CSV file of 125 MB of new students (about a million
// rows) into an empty school, each import in a process of its own so that its peak is
// its own: `stream` as the import pane does it (the preview counts the rows, then the
// import reads the file again part by part inside its one write), beside `whole`, the
// way it was done before (the whole file read into records, then written). Counters:
// `peak_MB` (the child's largest resident size), `file_MB`, `rows` (students created).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "db/Database.h"
#include "models/transfer/ImportCsv.h"
#include "platform/DateTexts.h"
#include "platform/MemoryTuning.h"
#include "services/transfer/ImportService.h"
#include "support/BenchRun.h"
#include "support/LargeSchool.h"

namespace {

constexpr qint64 fileBytes = 125LL * 1024 * 1024;

// The students file, written once per run.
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
    file.write("internal_code,last_name,first_name,email,gender,class_group,branch,city,notes\n");
    static const char* const groups[] = { "BAC1A", "BAC1B", "BAC2", "BAC3" };
    QByteArray rows;
    for (qint64 i = 0; file.size() + rows.size() < fileBytes; ++i) {
        rows += "IMP" + QByteArray::number(i) + ",Nom" + QByteArray::number(i % 977) + ",Prénom"
            + QByteArray::number(i % 313) + ",imp" + QByteArray::number(i) + "@exemple.be,"
            + (i % 2 ? "female" : "male") + ',' + groups[i % 4] + ',' + QByteArray::number(1 + i % 6)
            + ",Bruxelles,\"Arrivé(e) en cours d'année, dossier \"\"complet\"\"\"\n";
        if (rows.size() > (1 << 20)) {
            file.write(rows);
            rows.clear();
        }
    }
    file.write(rows);
    return path;
}

// The child: one import, then its peak resident size in MB and the students created.
int runChild(const QString& mode, const QString& csv, const QString& school)
{
    const QSet<qint64> options { 1, 2, 3, 4, 5, 6 };
    Database db(school);
    db.execute(QStringLiteral("INSERT INTO academic_years (id, label, is_active) VALUES ('y', '2025-2026', 1)"));
    ImportResult result;
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly)) {
        return 2;
    }
    if (mode == QLatin1String("whole")) {
        const ImportPayload payload = ImportCsv::read(file.readAll()).payload;
        db.beginTransaction();
        result = ImportService::runImport(db, payload, QStringLiteral("y"), options, DateTexts::isoNow());
        db.commit();
    } else {
        const ImportCsv::Survey survey = ImportCsv::survey(file);
        benchmark::DoNotOptimize(survey.students);
        file.seek(0);
        db.beginTransaction();
        result = ImportService::runCsvImport(db, file, QStringLiteral("y"), options, DateTexts::isoNow());
        db.commit();
    }
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %lld\n", usage.ru_maxrss / 1024, static_cast<long long>(result.studentsCreated));
    return 0;
}

void BM_ImportPeakMemory(benchmark::State& state, const char* mode)
{
    static QTemporaryDir dir;
    const QString csv = studentsFile(dir);
    double peak = 0;
    double rows = 0;
    for (auto _ : state) {
        const QString school = dir.filePath(QStringLiteral("school-%1.db").arg(QString::fromLatin1(mode)));
        LargeSchool::copyDatabase(LargeSchool::emptyFile(), school);
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--import-child"), QString::fromLatin1(mode), csv, school });
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the import child failed");
            return;
        }
        state.SetIterationTime(double(clock.elapsed()) / 1000.0);
        const QList<QByteArray> answer = child.readAllStandardOutput().trimmed().split(' ');
        peak = answer.value(0).toDouble();
        rows = answer.value(1).toDouble();
        QFile::remove(school);
    }
    state.counters["peak_MB"] = peak;
    state.counters["rows"] = rows;
    state.counters["file_MB"] = double(QFile(csv).size()) / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE(BM_ImportPeakMemory, stream, "stream")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportPeakMemory, whole, "whole")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    MemoryTuning::keepHeapForLargeReads(); // as the application does
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--import-child") {
        return runChild(
            QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    BenchRun::useBenchFolders();
    return BenchRun::runAll(argc, argv);
}
