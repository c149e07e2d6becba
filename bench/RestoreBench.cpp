// Restoring the large school's backup archive, as the restore sheet does it (the file
// prepared: unpacked, checked, brought to the current schema; then installed into an
// empty data folder), against unpacking the same archive with libzip alone (`ratio`)
// and against that unpacking followed by the integrity check (`ratio_with_check`). The
// archive is made once by the backup service, in the temporary folder, and removed
// with everything else the program made when it ends. Also the database's own
// integrity check, run by hand on the unpacked file, against the same unpacking: the
// share of the restore that no restore can do without (with QB_BENCH_FULL=1 only).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/Settings.h"
#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

// What a restore or an unpacking left: the database's size and the number of files
// beside it. The folder goes when the answer does, after the timed part.
struct Unpacked
{
    qint64 databaseBytes = -1;
    qint64 otherFiles = -1;
    std::shared_ptr<QTemporaryDir> folder;

    bool operator==(const Unpacked& other) const
    {
        return databaseBytes == other.databaseBytes && otherFiles == other.otherFiles;
    }
};

QString describe(const Unpacked& answer)
{
    return QStringLiteral("%1 bytes of database and %2 other files").arg(answer.databaseBytes).arg(answer.otherFiles);
}

// The database found at the top of `folder` or in one of its folders, and the files
// under the file folders beside it.
Unpacked inspectFolder(std::shared_ptr<QTemporaryDir> folder, const QString& top)
{
    Unpacked answer;
    QDirIterator it(top, { QStringLiteral("quillbrook.db") }, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext()) {
        return answer;
    }
    const QFileInfo database(it.next());
    answer.databaseBytes = database.size();
    answer.otherFiles = 0;
    for (const QString& name : RestoreService::fileFolders()) {
        QDirIterator files(database.dir().filePath(name), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            ++answer.otherFiles;
        }
    }
    answer.folder = std::move(folder);
    return answer;
}

// Thread CPU time, which on a loaded machine tells more than the wall clock: all of a
// restore's preparation runs on the calling thread.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Reference::compare, adding the CPU time of each side per iteration and their ratio.
template <typename Store, typename Plain> void compareWithCpu(benchmark::State& state, Store store, Plain reference)
{
    double storeCpu = 0.0;
    double referenceCpu = 0.0;
    Reference::compare(
        state,
        [&]() {
            const double start = threadCpuMs();
            Unpacked answer = store();
            storeCpu += threadCpuMs() - start;
            return answer;
        },
        [&]() {
            const double start = threadCpuMs();
            Unpacked answer = reference();
            referenceCpu += threadCpuMs() - start;
            return answer;
        },
        describe);
    const double n = std::max(1.0, double(state.iterations()) * Reference::roundsPerIteration(state));
    state.counters["store_cpu_ms"] = storeCpu / n;
    state.counters["reference_cpu_ms"] = referenceCpu / n;
    state.counters["cpu_ratio"] = referenceCpu > 0.0 ? storeCpu / referenceCpu : 0.0;
}

// Every entry of the archive written into `destination` with libzip and nothing else.
bool plainUnpack(const QString& archivePath, const QString& destination)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        const QString target = QDir(destination).filePath(name);
        if (name.endsWith(QLatin1Char('/'))) {
            ok = QDir().mkpath(target);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        ok = fd >= 0 && file;
        while (ok) {
            const zip_int64_t read = zip_fread(file, buffer.data(), buffer.size());
            if (read <= 0) {
                ok = read == 0;
                break;
            }
            ok = ::write(fd, buffer.data(), size_t(read)) == ssize_t(read);
        }
        if (file) {
            zip_fclose(file);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    zip_discard(archive);
    return ok;
}

// The large school's archive, written by the backup service from a copy of the school.
struct SchoolArchive
{
    QTemporaryDir root;
    Settings settings; // in memory
    QString archive;

    SchoolArchive()
    {
        const QString live = root.filePath(QStringLiteral("live"));
        const QString backups = root.filePath(QStringLiteral("backups"));
        QDir().mkpath(live);
        QDir().mkpath(backups);
        const QString database = QDir(live).filePath(QStringLiteral("quillbrook.db"));
        LargeSchool::copyDatabase(LargeSchool::largeFile(), database);
        {
            DatabaseService service(
                database, []() { return DatabaseService::makeMigrator(LargeSchool::benchContext()); });
            BenchSchool::waitInLoop(service.setup());
            if (!service.isReady()) {
                qFatal("the copy of the school did not open: %s", qPrintable(service.setupError().value_or(QString())));
            }
            BackupEnvironment env;
            env.settings = &settings;
            env.queue = [&service]() { return service.queuePointer(); };
            env.applicationFolder = live;
            env.moveToTrash = [](const QString&) { return false; };
            env.canAccessFolder = [](const QString&) { return true; };
            env.appVersion = QStringLiteral("bench");
            env.appBuild = QStringLiteral("1");
            BenchSchool::waitInLoop(backupInto(backups, env));
            service.close();
        }
        QDir(live).removeRecursively();
        const QStringList made = QDir(backups).entryList({ QStringLiteral("*.qbbackup") }, QDir::Files);
        if (made.size() != 1) {
            qFatal("the backup service left %lld archives", qlonglong(made.size()));
        }
        archive = QDir(backups).filePath(made.constFirst());
    }

    static QCoro::Task<> backupInto(QString folder, BackupEnvironment env)
    {
        co_await BackupService::performBackup(folder, 1, env);
    }

    // Unpacked into a new folder beside the others, on the same disk.
    Unpacked unpack() const
    {
        auto folder = std::make_shared<QTemporaryDir>(root.filePath(QStringLiteral("unpacked-XXXXXX")));
        if (!plainUnpack(archive, folder->path())) {
            return {};
        }
        return inspectFolder(folder, folder->path());
    }
};

// The database's own integrity check on the unpacked file, mapped in memory; false
// when the check does not say "ok".
bool integrityCheck(const QString& database)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(db, "PRAGMA mmap_size = 4294967296", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    const bool ok = sqlite3_step(stmt) == SQLITE_ROW
        && qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

// The restore against two references in one loop, each side going first in turn: the
// unpacking alone (`ratio`) and the unpacking followed by the integrity check that no
// restore can skip (`ratio_with_check`).
void BM_RestoreLargeSchoolArchive(benchmark::State& state)
{
    SchoolArchive& school = Reference::once<SchoolArchive>();
    DatabaseService unopened(QStringLiteral("/nonexistent/quillbrook.db"));
    auto restore = [&school, &unopened]() {
        auto data = std::make_shared<QTemporaryDir>(school.root.filePath(QStringLiteral("data-XXXXXX")));
        RestoreEnvironment env;
        env.settings = &school.settings;
        env.database = &unopened;
        env.applicationFolder = data->path();
        env.migrator = []() { return DatabaseService::makeMigrator(LargeSchool::benchContext()); };
        env.relaunch = []() {};
        RestoreService service(env);
        const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(school.archive));
        RestoreService::install(candidate, env);
        RestoreService::discard(candidate);
        // Only what the install put in place: the work folder is gone with the candidate.
        return inspectFolder(data, data->path());
    };
    auto unpack = [&school]() { return school.unpack(); };
    auto unpackAndCheck = [&school]() {
        Unpacked answer = school.unpack();
        QDirIterator it(
            answer.folder->path(), { QStringLiteral("quillbrook.db") }, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() && integrityCheck(it.next()) ? answer : Unpacked {};
    };
    using Clock = std::chrono::steady_clock;
    std::vector<double> times[3];
    double cpu[3] = { 0.0, 0.0, 0.0 };
    int first = 0;
    for (auto _ : state) {
        Unpacked answers[3];
        for (int k = 0; k < 3; ++k) {
            const int side = (first + k) % 3;
            const double cpuStart = threadCpuMs();
            const auto t0 = Clock::now();
            answers[side] = side == 0 ? restore() : side == 1 ? unpack() : unpackAndCheck();
            times[side].push_back(std::chrono::duration<double>(Clock::now() - t0).count());
            cpu[side] += threadCpuMs() - cpuStart;
            answers[side].folder.reset();
        }
        first = (first + 1) % 3;
        state.SetIterationTime(times[0].back());
        for (int side = 1; side < 3; ++side) {
            if (!(answers[0] == answers[side])) {
                Reference::fail(state,
                    QStringLiteral("the restore and its reference differ: restore %1, reference %2")
                        .arg(describe(answers[0]), describe(answers[side])));
                return;
            }
        }
    }
    const double restoreMedian = Reference::median(times[0]);
    const double unpackMedian = Reference::median(times[1]);
    const double checkedMedian = Reference::median(times[2]);
    const double n = std::max(1.0, double(state.iterations()));
    state.counters["store_ms"] = restoreMedian * 1000.0;
    state.counters["reference_ms"] = unpackMedian * 1000.0;
    state.counters["reference_with_check_ms"] = checkedMedian * 1000.0;
    state.counters["ratio"] = unpackMedian > 0.0 ? restoreMedian / unpackMedian : 0.0;
    state.counters["ratio_with_check"] = checkedMedian > 0.0 ? restoreMedian / checkedMedian : 0.0;
    state.counters["store_cpu_ms"] = cpu[0] / n;
    state.counters["reference_cpu_ms"] = cpu[1] / n;
    state.counters["cpu_ratio"] = cpu[1] > 0.0 ? cpu[0] / cpu[1] : 0.0;
}
BENCHMARK(BM_RestoreLargeSchoolArchive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The integrity check of the unpacked database, the whole file mapped in memory, timed
// as the store of the comparison; the same unpacking as above is the reference.
void BM_IntegrityCheckOfUnpackedSchool(benchmark::State& state)
{
    SchoolArchive& school = Reference::once<SchoolArchive>();
    const Unpacked unpacked = school.unpack();
    QDirIterator it(
        unpacked.folder->path(), { QStringLiteral("quillbrook.db") }, QDir::Files, QDirIterator::Subdirectories);
    const QString database = it.next();
    compareWithCpu(
        state,
        [&database, &unpacked]() {
            return integrityCheck(database) ? Unpacked { unpacked.databaseBytes, unpacked.otherFiles, {} }
                                            : Unpacked {};
        },
        [&school]() { return school.unpack(); });
}
// It only weighs a share of the restore already timed above (half a minute of the run), so
// only the whole set (QB_BENCH_FULL=1) has it.
[[maybe_unused]] const bool integrityWeighingRegistered = Reference::fullSet()
    && benchmark::RegisterBenchmark("BM_IntegrityCheckOfUnpackedSchool", BM_IntegrityCheckOfUnpackedSchool)
           ->UseManualTime()
           ->Unit(benchmark::kMillisecond)
           ->Iterations(3);

} // namespace
