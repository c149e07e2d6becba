// Writing a backup archive of the large school with the backup service, against the
// plain way of making the same archive: SQLite's online backup of the same database
// into a new file, then libzip writing the same entries at the same deflate level. One
// benchmark per level (1, 3 and 6), so that the archive's time and size can be weighed
// level by level (the counter `archive_mb` gives the size): the service's own level 1 at
// 1x (2x and 4x too with QB_BENCH_FULL=1), levels 3 and 6 at scale 1 only and only with
// QB_BENCH_FULL=1, where the weighing needs them (a 4x school's archive at level 6 takes
// minutes; with three rounds each, levels 3 and 6 at 1x and the 2x and 4x runs added over
// ten minutes to `make bench`).
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/Settings.h"
#include "services/backup/BackupManifest.h"
#include "services/backup/BackupService.h"
#include "services/core/DatabaseService.h"
#include "support/BenchSchool.h"
#include "support/LargeSchool.h"
#include "support/Reference.h"

namespace {

// What an archive holds: each entry under its top folder, with its size unpacked; and
// the archive's own size (not compared: it differs with the manifest's dates).
struct Archive
{
    std::map<QString, qint64> entries;
    qint64 bytes = 0;

    bool operator==(const Archive& other) const { return entries == other.entries; }
};

QString describe(const Archive& archive)
{
    QStringList parts;
    for (const auto& [name, size] : archive.entries) {
        parts.append(QStringLiteral("%1 (%2)").arg(name).arg(size));
    }
    return parts.join(QStringLiteral(", "));
}

Archive readArchive(const QString& path)
{
    Archive archive;
    archive.bytes = QFileInfo(path).size();
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip) {
        return archive;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        const QString name = QString::fromUtf8(stat.name);
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        const QString inside = slash < 0 ? name : name.mid(slash + 1);
        // The manifest's size follows its dates; its presence is what counts.
        archive.entries[inside] = inside == BackupFiles::manifestEntry() ? 0 : qint64(stat.size);
    }
    zip_discard(zip);
    return archive;
}

// The large school, open as the application opens it, with an empty backup folder.
struct LiveSchool
{
    QTemporaryDir root;
    Settings settings; // in memory
    std::unique_ptr<DatabaseService> service;
    QString live;
    QString backups;

    explicit LiveSchool(int scale)
    {
        live = root.filePath(QStringLiteral("live"));
        backups = root.filePath(QStringLiteral("backups"));
        QDir().mkpath(live);
        QDir().mkpath(backups);
        const QString database = QDir(live).filePath(QStringLiteral("quillbrook.db"));
        LargeSchool::copyDatabase(LargeSchool::largeFile({ double(scale) }), database);
        service = std::make_unique<DatabaseService>(
            database, []() { return DatabaseService::makeMigrator(LargeSchool::benchContext()); });
        BenchSchool::waitInLoop(service->setup());
        if (!service->isReady()) {
            qFatal("the copy of the school did not open: %s", qPrintable(service->setupError().value_or(QString())));
        }
    }

    ~LiveSchool()
    {
        if (service) {
            service->close();
        }
    }

    BackupEnvironment environment(int level)
    {
        BackupEnvironment env;
        env.settings = &settings;
        DatabaseService* database = service.get();
        env.queue = [database]() { return database->queuePointer(); };
        env.applicationFolder = live;
        env.moveToTrash = [](const QString& file) { return QFile::remove(file); };
        env.canAccessFolder = [](const QString&) { return true; };
        env.appVersion = QStringLiteral("bench");
        env.appBuild = QStringLiteral("1");
        env.compressionLevel = level;
        return env;
    }

    static QCoro::Task<> backUp(QString folder, BackupEnvironment env)
    {
        co_await BackupService::performBackup(folder, 1, env);
    }

    Archive storeSide(int level)
    {
        QDir(backups).removeRecursively();
        QDir().mkpath(backups);
        BenchSchool::waitInLoop(backUp(backups, environment(level)));
        const QStringList made = QDir(backups).entryList({ QStringLiteral("*.qbbackup") }, QDir::Files);
        return made.size() == 1 ? readArchive(QDir(backups).filePath(made.constFirst())) : Archive {};
    }

    // The online backup of the same database on a connection of its own, the manifest
    // the service writes, then libzip: the same entries at the same level.
    Archive plainSide(int level)
    {
        QTemporaryDir work(root.filePath(QStringLiteral("plain-XXXXXX")));
        const QString top = QStringLiteral("quillbrook_plain");
        QDir(work.path()).mkpath(top);
        const QString copy = QDir(work.filePath(top)).filePath(BackupFiles::databaseEntry());
        sqlite3* source = nullptr;
        sqlite3* target = nullptr;
        sqlite3_open_v2(
            QFile::encodeName(service->queuePointer()->path()).constData(), &source, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_open_v2(
            QFile::encodeName(copy).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        sqlite3_close(target);
        sqlite3_close(source);
        QFile manifest(QDir(work.filePath(top)).filePath(BackupFiles::manifestEntry()));
        manifest.open(QIODevice::WriteOnly);
        manifest.write(BackupManifest::current(QStringLiteral("v1"),
            settings,
            QDateTime::currentDateTimeUtc(),
            QStringLiteral("bench"),
            QStringLiteral("1"))
                           .toJson());
        manifest.close();

        const QString archivePath = work.filePath(QStringLiteral("plain.zip"));
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_dir_add(zip, (top + QLatin1Char('/')).toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        QDirIterator it(work.filePath(top), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString name = top + QLatin1Char('/') + QDir(work.filePath(top)).relativeFilePath(file);
            zip_source_t* data = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
            const zip_int64_t index = zip_file_add(zip, name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(level));
        }
        zip_close(zip);
        return readArchive(archivePath);
    }
};

void BM_BackupLargeSchool(benchmark::State& state, int level)
{
    LiveSchool& school = Reference::atScale<LiveSchool>(int(state.range(0)));
    qint64 archiveBytes = 0;
    Reference::compare(
        state,
        [&school, level, &archiveBytes]() {
            Archive archive = school.storeSide(level);
            archiveBytes = archive.bytes;
            return archive;
        },
        [&school, level]() { return school.plainSide(level); },
        describe);
    state.counters["level"] = level;
    state.counters["archive_mb"] = double(archiveBytes) / (1024.0 * 1024.0);
}
// What a scheduled backup due at the unlock holds the unlock for: the time until its
// snapshot of the database is taken, after which the stores load while the archive is
// written. `archive_ms` gives the whole backup's time beside it.
QCoro::Task<> checkInto(BackupEnvironment env);

void BM_ScheduledBackupHoldsTheUnlock(benchmark::State& state)
{
    LiveSchool& school = Reference::atScale<LiveSchool>(int(state.range(0)));
    std::vector<double> wholes;
    for (auto _ : state) {
        QDir(school.backups).removeRecursively();
        QDir().mkpath(school.backups);
        school.settings.setString(QStringLiteral("preferences.backup.schedule"), QStringLiteral("daily"));
        school.settings.remove(QStringLiteral("preferences.backup.lastBackupDate"));
        BackupService::saveBookmark(school.backups, BackupService::destinationBookmarkKey(), school.settings);
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::optional<Clock::time_point> snapshot;
        BackupEnvironment env = school.environment(0);
        env.snapshotTaken = [&snapshot]() { snapshot = Clock::now(); };
        BenchSchool::waitInLoop(checkInto(env));
        const auto end = Clock::now();
        if (!snapshot || QDir(school.backups).entryList({ QStringLiteral("*.qbbackup") }, QDir::Files).size() != 1) {
            Reference::fail(state, QStringLiteral("the scheduled backup was not written"));
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(*snapshot - start).count());
        wholes.push_back(std::chrono::duration<double>(end - start).count() * 1000.0);
    }
    state.counters["archive_ms"] = Reference::median(wholes);
}

QCoro::Task<> checkInto(BackupEnvironment env)
{
    co_await BackupService::checkScheduledBackup(env);
}

// Each run of these writes a whole archive (ten seconds at 1x per side, forty at 2x, over a
// minute at 4x): the 2x and 4x runs only with QB_BENCH_FULL=1, three rounds each for the
// medians.
BENCHMARK(BM_ScheduledBackupHoldsTheUnlock)->Apply(Reference::atHeavyScales)->Iterations(3);

// The scale 1 school only, named as the other scales' runs are.
void atFirstScale(benchmark::internal::Benchmark* b)
{
    b->ArgName("scale")->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_BackupLargeSchool, level1, 1)->Apply(Reference::atHeavyScales)->Iterations(3);

// Levels 3 and 6 weigh the archive's size against its time beside the service's own level;
// they take two minutes of the run, so only the whole set (QB_BENCH_FULL=1) has them.
const bool weighingsRegistered = []() {
    if (Reference::fullSet()) {
        for (const int level : { 3, 6 }) {
            benchmark::RegisterBenchmark(
                QStringLiteral("BM_BackupLargeSchool/level%1").arg(level).toStdString().c_str(),
                BM_BackupLargeSchool,
                level)
                ->Apply(atFirstScale)
                ->Iterations(3);
        }
    }
    return true;
}();

} // namespace
