/*
 * Runs backups and checks the archives they write, the pruning of older copies, the schedule, the
 * stored settings and the cleanup after an interrupted run. BackupServiceTest migrates one
 * template database per suite, and its SetUp gives the running test a copy of it, opened through a
 * DatabaseQueue. The test then passes a BackupEnvironment whose clock, queue and trash it
 * controls, and waits for the asynchronous result. Archives are read back with unzip(), and the
 * database inside is written to disk and opened again so that its rows can be compared with the
 * live ones. The last suites need no database and work on a Settings object or plain files alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include <sys/stat.h>

#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "services/backup/BackupManifest.h"
#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "support/TestSupport.h"

namespace {

using Failure = BackupService::ScheduledBackupFailure;

// The clock is fixed so that the archive name is known in advance: 14 March 2025, 09:30:12 becomes
// 2025-03-14_093012 in both kArchive and kTop. The three constants must change together. kTop ends
// with a slash because it is also the name of the archive's top folder entry.
const QDateTime kNow(QDate(2025, 3, 14), QTime(9, 30, 12), Qt::LocalTime);
const QString kArchive = QStringLiteral("quillbrook_2025-03-14_093012.qbbackup");
const QString kTop = QStringLiteral("quillbrook_2025-03-14_093012/");

// Creates the missing parent folders first, then replaces whatever the file held. The ASSERT ends
// only this helper when the file cannot be opened; the calling test goes on and fails at its own
// checks.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden files are listed so that a stray dot file in the folder shows up in a comparison. Names
// come in plain case-sensitive order, which is why expected lists can be compared directly, and a
// folder that does not exist gives an empty list.
QStringList fileNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The entries of a zip file, with the bytes of each file entry.
std::map<QString, QByteArray> unzip(const QString& path)
{
    std::map<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    // An archive that is missing or unreadable gives an empty map, so a later entries.at() throws
    // and the test fails there.
    if (!archive) {
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // The buffer takes the uncompressed size from the entry's record, so one read can fill it.
        // A folder entry, whose name ends with a slash, has size 0 and maps to empty bytes.
        QByteArray bytes(qsizetype(stat.size), '\0');
        if (zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries[QString::fromUtf8(stat.name)] = bytes;
    }
    zip_close(archive);
    return entries;
}

// Takes the table list from the database itself, so a table added by a new migration is compared
// without a change here. SQLite's internal tables are left out, and the name is quoted so that one
// which is also an SQL keyword still works.
std::map<QString, qint64> rowCounts(Database& db)
{
    std::map<QString, qint64> counts;
    for (const QString& table : db.fetchStrings(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
        counts[table] = db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toLongLong();
    }
    return counts;
}

// Base fixture for the tests that need a live database. Migrating is done once per suite and the
// result is copied for each test, so no test sees rows written by another. The parameterised
// classes derived from it are suites of their own: they run the static set-up and tear-down again
// and reuse s_template one after the other.
class BackupServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that TearDownTestSuite can delete the folder at the end of the suite
        // instead of at program exit.
        s_template = new QTemporaryDir;
        Settings settings;
        MigrationContext context;
        context.settings = &settings;
        // Being local, this connection is gone when the function returns, before SetUp first
        // copies the file.
        Database db(templatePath());
        DatabaseService::makeMigrator(context).migrate(db);
        db.execute(
            "INSERT INTO teachers (id, first_name, last_name) VALUES ('t1', 'Anne', 'Roux'), ('t2', 'Marc', 'Lebon')");
    }
    static void TearDownTestSuite() { delete s_template; }
    static QString templatePath() { return s_template->filePath("template.db"); }

    // The steps build on each other: the live file must be copied before the queue opens it, and
    // the third teacher is written through the queue so that the row belongs to this test's copy
    // and not to the template. The two rows of the template plus this one give the count of 3 that
    // later tests expect.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(path("live")));
        ASSERT_TRUE(QFile::copy(templatePath(), path("live/quillbrook.db")));
        m_queue = DatabaseQueue::openBlocking(path("live/quillbrook.db"), &DatabaseService::prepareConnection);
        // Rows left in the write-ahead log must reach the copy too.
        m_queue->writeBlocking([](Database& db) {
            db.execute("INSERT INTO teachers (id, first_name, last_name) VALUES ('t3', 'Lina', 'Haddad')");
        });
        QDir().mkpath(path("dest"));
        QDir().mkpath(path("app"));
        QDir().mkpath(path("trash"));
        // Nothing of a backup may go to the shared temporary folder; watch it.
        m_previousTemp = qgetenv("TMPDIR");
        QDir().mkpath(path("tmp"));
        // m_root was created before this line, so it lies in the usual temporary folder, and only
        // what is created from here on with the default location lands in tmp.
        qputenv("TMPDIR", QFile::encodeName(path("tmp")));
    }

    // The environment belongs to the whole process, so the value saved in SetUp is put back for
    // the tests that follow.
    void TearDown() override { qputenv("TMPDIR", m_previousTemp); }
    // Looks for folders and hidden files as well as plain files. A folder that does not exist
    // counts as empty, so the service may either clear backup-work or remove it.
    bool noScratchLeft() const
    {
        const auto everything = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
        return QDir(path("tmp")).isEmpty(everything) && QDir(path("app/backup-work")).isEmpty(everything);
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // Builds the environment from shared pointers captured by value, not from the fixture itself.
    // The closures therefore stay valid wherever the service runs them, and they read the clock,
    // the queue and the trash switch at the moment of the call: a test may close the queue or flip
    // the switch after building the environment. The settings are a plain pointer and must outlive
    // the backup.
    BackupEnvironment environment()
    {
        BackupEnvironment env;
        env.settings = &m_settings;
        auto queue = m_queue;
        env.queue = [queue]() { return queue; };
        auto now = m_now;
        env.now = [now]() { return *now; };
        env.applicationFolder = path("app");
        const QString trash = path("trash");
        auto trashWorks = m_trashWorks;
        // Acts as the system trash by moving the file into a folder the test can list. With the
        // switch off it returns false before the rename is tried, so the file stays where it was.
        env.moveToTrash = [trash, trashWorks](const QString& file) {
            return *trashWorks && QFile::rename(file, QDir(trash).filePath(QFileInfo(file).fileName()));
        };
        env.appVersion = "1.4";
        env.appBuild = "212";
        return env;
    }

    // Waits until the backup is finished, so the caller can look at the folder at once. An error
    // raised by the backup comes out of this call as an exception.
    void backUp(int maxCopies = 5)
    {
        TestSupport::await(BackupService::performBackup(path("dest"), maxCopies, environment()));
    }

    // Declared first and so destroyed last: the fixture gives up its queue before the folder
    // holding the live database is deleted.
    QTemporaryDir m_root;
    Settings m_settings;
    std::shared_ptr<DatabaseQueue> m_queue;
    std::shared_ptr<QDateTime> m_now = std::make_shared<QDateTime>(kNow);
    std::shared_ptr<bool> m_trashWorks = std::make_shared<bool>(true);
    QByteArray m_previousTemp;
    static QTemporaryDir* s_template;
};

QTemporaryDir* BackupServiceTest::s_template = nullptr;

TEST_F(BackupServiceTest, WritesOneCompleteArchive)
{
    // The files cover a nested folder, a hidden document and a logo stored outside the application
    // folder, which must still end up as logo.png at the top of the archive. The server address
    // carries spaces on both sides, and the manifest is expected to hold it without them.
    touch(path("app/photos/a.jpg"), "portrait");
    touch(path("app/photos/older/b.jpg"));
    touch(path("app/attachments/s1/.notes"), "hidden document");
    touch(path("logos/logo.png"), "png");
    m_settings.setString("preferences.export.logoPath", path("logos/logo.png"));
    m_settings.setString("sync.serverURL", " https://sync.example.org/ ");

    backUp();

    EXPECT_EQ(fileNames(path("dest")), QStringList { kArchive });
    const auto entries = unzip(path("dest/") + kArchive);
    QStringList names;
    for (const auto& [name, bytes] : entries) {
        names.append(name);
    }
    // The names come out of a std::map, so this list is in sorted order and says nothing about the
    // order inside the archive. Being compared whole, it also fails on an entry too many, and it
    // requires folders to have entries of their own.
    EXPECT_EQ(names,
        (QStringList { kTop,
            kTop + "attachments/",
            kTop + "attachments/s1/",
            kTop + "attachments/s1/.notes",
            kTop + "logo.png",
            kTop + "manifest.json",
            kTop + "photos/",
            kTop + "photos/a.jpg",
            kTop + "photos/older/",
            kTop + "photos/older/b.jpg",
            kTop + "quillbrook.db" }));
    EXPECT_EQ(entries.at(kTop + "photos/a.jpg"), "portrait");
    EXPECT_EQ(entries.at(kTop + "attachments/s1/.notes"), "hidden document");

    const auto manifest = BackupManifest::fromJson(entries.at(kTop + "manifest.json"));
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->schemaVersion, QStringLiteral("v60"));
    EXPECT_EQ(manifest->server, QStringLiteral("https://sync.example.org/"));
    EXPECT_EQ(manifest->createdAt, DateTexts::isoInstant(kNow));
    EXPECT_EQ(manifest->appBuild, "212");

    // SQLite opens files, not bytes in memory, so the entry is first written to disk.
    touch(path("copy/quillbrook.db"), entries.at(kTop + "quillbrook.db"));
    Database copy(path("copy/quillbrook.db"));
    EXPECT_EQ(copy.fetchValue("PRAGMA integrity_check").toString(), "ok");
    // Comparing the counts table by table shows that nothing was lost on the way. The fixed count
    // of 3 teachers guards against both sides being empty, and covers the row written in SetUp.
    const auto liveCounts = m_queue->readBlocking([](Database& db) { return rowCounts(db); });
    EXPECT_EQ(rowCounts(copy), liveCounts);
    EXPECT_EQ(liveCounts.at("teachers"), 3);

    EXPECT_EQ(m_settings.stringValue("preferences.backup.lastBackupDate"), DateTexts::isoInstant(kNow));
    EXPECT_TRUE(noScratchLeft());
}

// What the archive holds of the database is fixed when its snapshot is taken: a write
// that follows at once (the stores loading and the user working while the archive is
// written) is not in it.
TEST_F(BackupServiceTest, TheArchiveHoldsTheDataAsTheyWereWhenItsSnapshotWasTaken)
{
    BackupEnvironment env = environment();
    auto queue = m_queue;
    auto told = std::make_shared<int>(0);
    // The hook writes while the backup is still under way. Since the write blocks until it is
    // done, the fourth teacher is surely in the live database before the service goes on.
    env.snapshotTaken = [queue, told]() {
        ++*told;
        queue->writeBlocking([](Database& db) {
            db.execute("INSERT INTO teachers (id, first_name, last_name) VALUES ('t4', 'Paul', 'Nouveau')");
        });
    };
    TestSupport::await(BackupService::performBackup(path("dest"), 5, env));
    EXPECT_EQ(*told, 1);

    const auto entries = unzip(path("dest/") + kArchive);
    touch(path("copy/quillbrook.db"), entries.at(kTop + "quillbrook.db"));
    Database copy(path("copy/quillbrook.db"));
    EXPECT_EQ(copy.fetchValue("PRAGMA integrity_check").toString(), "ok");
    // The snapshot holds the 3 teachers from before the hook and the live database holds 4. The
    // second check matters: without it a write that never happened would look like a correct
    // snapshot.
    EXPECT_EQ(copy.fetchValue("SELECT COUNT(*) FROM teachers").toInt(), 3);
    EXPECT_EQ(
        m_queue->readBlocking([](Database& db) { return db.fetchValue("SELECT COUNT(*) FROM teachers").toInt(); }), 4);
    EXPECT_TRUE(noScratchLeft());
}

// unzip lists and unpacks the archive, giving what it creates to this account only;
// the restore reads it back whole.
TEST_F(BackupServiceTest, TheArchiveIsReadByUnzipForThisAccountOnlyAndRestores)
{
    touch(path("app/photos/a.jpg"), "portrait");
    backUp();
    const QString archive = path("dest/") + kArchive;

    QProcess list;
    // Needs the unzip program on the machine. When it cannot be started, or takes more than 60
    // seconds, waitForFinished returns false and the test stops here.
    list.start("unzip", { "-l", archive });
    ASSERT_TRUE(list.waitForFinished(60000));
    EXPECT_EQ(list.exitCode(), 0);
    const QString listed = QString::fromUtf8(list.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(kTop + "quillbrook.db")) << listed.toStdString();
    EXPECT_TRUE(listed.contains(kTop + "photos/a.jpg")) << listed.toStdString();

    QProcess unpack;
    unpack.start("unzip", { "-q", archive, "-d", path("unzipped") });
    ASSERT_TRUE(unpack.waitForFinished(60000));
    EXPECT_EQ(unpack.exitCode(), 0);
    // Reads the mode with lstat, so a link would report itself and not its target. The structure
    // starts zeroed: for a path that does not exist the result is 0, which matches none of the
    // expected modes.
    auto mode = [](const QString& file) {
        struct stat info
        {
        };
        ::lstat(QFile::encodeName(file).constData(), &info);
        return info.st_mode & 07777;
    };
    // Folders need the execute bit to be entered, hence 0700, while files get 0600. The group and
    // others have no bit in either.
    EXPECT_EQ(mode(path("unzipped/") + kTop), 0700u);
    EXPECT_EQ(mode(path("unzipped/") + kTop + "photos"), 0700u);
    EXPECT_EQ(mode(path("unzipped/") + kTop + "quillbrook.db"), 0600u);
    EXPECT_EQ(mode(path("unzipped/") + kTop + "photos/a.jpg"), 0600u);

    // The restore is given an application folder of its own, apart from the one that was backed
    // up, so what it reads can come only from the archive.
    RestoreEnvironment restoring;
    restoring.settings = &m_settings;
    restoring.applicationFolder = path("restoring");
    const RestoreCandidate candidate = RestoreService(restoring).prepare(QUrl::fromLocalFile(archive));
    ASSERT_TRUE(candidate.manifest.has_value());
    EXPECT_EQ(candidate.manifest->appBuild, "212");
    EXPECT_EQ(candidate.counts.photos, 1);
    RestoreService::discard(candidate);
}

// The copy of the database is staged in the application's own private folder, never
// in the temporary folder that every account shares.
TEST_F(BackupServiceTest, StagesInThePrivateWorkFolder)
{
    // Shared because the lambda is copied into the environment: the copy that runs inside the
    // service and the test must add to and read the same list.
    std::shared_ptr<QStringList> seen = std::make_shared<QStringList>();
    // The clock is read again once the database is copied: the hook sees what is staged.
    BackupEnvironment env = environment();
    const QString work = path("app/backup-work");
    // Replaces the fixture's clock but returns the same instant, so the archive keeps its expected
    // name. Each call lists the work folder recursively, with paths relative to it, and the list
    // grows over the calls.
    env.now = [seen, work]() {
        QDirIterator it(work, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            seen->append(QDir(work).relativeFilePath(it.next()));
        }
        return kNow;
    };
    TestSupport::await(BackupService::performBackup(path("dest"), 5, env));

    // The leading slash requires a folder between backup-work and the dated one, so the staged
    // copy must lie one level deeper than the work folder itself.
    EXPECT_TRUE(std::any_of(seen->cbegin(), seen->cend(), [](const QString& name) {
        return name.endsWith(QStringLiteral("/quillbrook_2025-03-14_093012/quillbrook.db"));
    })) << seen->join(' ').toStdString();
    // Qt reports the rights of the current user beside those of the owner, and both are set when
    // they are the same account. The user bits are masked out; what remains must be exactly read,
    // write and execute for the owner, so a single bit for the group or others fails the check.
    EXPECT_EQ(QFileInfo(work).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(noScratchLeft());
    // The archive holds every student's data: this account's only.
    EXPECT_EQ(QFileInfo(path("dest/") + kArchive).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The logo setting names a file that does not exist, and the application folder has neither photos
// nor attachments. The backup must still succeed, with no empty entries in place of the absent
// items.
TEST_F(BackupServiceTest, LeavesOutFilesThatAreNotThere)
{
    m_settings.setString("preferences.export.logoPath", path("logos/missing.png"));
    backUp();
    QStringList names;
    for (const auto& [name, bytes] : unzip(path("dest/") + kArchive)) {
        names.append(name);
    }
    EXPECT_EQ(names, (QStringList { kTop, kTop + "manifest.json", kTop + "quillbrook.db" }));
}

TEST_F(BackupServiceTest, RefusesWithoutAnOpenDatabase)
{
    // Covers the two ways a database can be unavailable: no queue at all, then a queue that exists
    // but is closed. The null case runs first because closing m_queue lasts for the rest of the
    // test.
    for (bool closed : { false, true }) {
        BackupEnvironment env = environment();
        if (closed) {
            m_queue->close();
        } else {
            env.queue = []() { return std::shared_ptr<DatabaseQueue>(); };
        }
        try {
            TestSupport::await(BackupService::performBackup(path("dest"), 5, env));
            ADD_FAILURE() << "no error";
        } catch (const BackupError& e) {
            EXPECT_EQ(e.message(), "La base de données n'est pas prête.");
        }
        // A refusal must leave no trace: no file in the destination and no backup date, since a
        // stored date would make the schedule wait for the next interval.
        EXPECT_TRUE(QDir(path("dest")).isEmpty());
        EXPECT_FALSE(m_settings.contains("preferences.backup.lastBackupDate"));
    }
}

TEST_F(BackupServiceTest, SecondBackupInTheSameSecondFailsAndKeepsTheFirst)
{
    backUp();
    // The clock stands still, so the second backup gets the same file name as the first. The bytes
    // are kept to show that the existing archive is neither replaced nor cut short.
    const QByteArray first = [&] {
        QFile f(path("dest/") + kArchive);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The first backup stored its date. It is removed so that its absence afterwards proves that
    // the failed one did not store it again.
    m_settings.remove("preferences.backup.lastBackupDate");
    EXPECT_THROW(backUp(), BackupFileError);
    QFile again(path("dest/") + kArchive);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), first);
    EXPECT_FALSE(m_settings.contains("preferences.backup.lastBackupDate"));
    EXPECT_TRUE(noScratchLeft());
}

// One limit and the files it should send to the trash. The list must be in name order, since it is
// compared with the sorted listing of the trash folder.
struct PruneCase
{
    const char* name;
    int maxCopies;
    bool trashWorks;
    QStringList trashed;
};

class BackupPruneTest : public BackupServiceTest, public ::testing::WithParamInterface<PruneCase>
{
};

TEST_P(BackupPruneTest, KeepsTheNewestCopiesByName)
{
    // Four countable copies, two of which differ only in their extension and count separately.
    const QStringList copies { "quillbrook_2024-01-01_120000.db",
        "quillbrook_2024-01-01_120000.zip",
        "quillbrook_2024-06-01_080000.qbbackup",
        "quillbrook_2025-01-10_070000.qbbackup" };
    // These are dated 2023, older than every real copy, so they would be the first to go if they
    // counted. A wrong case, an added suffix or a leading dot keeps them out of the count and out
    // of the trash.
    const QStringList others { "quillbrook_2023-01-01_000000.QBBACKUP",
        "Quillbrook_2023-01-01_000000.qbbackup",
        "quillbrook_2023-01-01_000000.qbbackup.partial",
        ".quillbrook_2023-01-01_000000.qbbackup",
        "notes.txt" };
    for (const QString& name : copies + others) {
        touch(path("dest/") + name);
    }
    *m_trashWorks = GetParam().trashWorks;

    backUp(GetParam().maxCopies);

    EXPECT_EQ(fileNames(path("trash")), GetParam().trashed);
    // What should remain is everything that was there plus the new archive, minus what was
    // trashed. QStringList::sort and the folder listing both order by case-sensitive character
    // value, so capital Q comes before lower-case q on both sides.
    QStringList expected = copies + others + QStringList { kArchive };
    for (const QString& gone : GetParam().trashed) {
        expected.removeAll(gone);
    }
    expected.sort();
    EXPECT_EQ(fileNames(path("dest")), expected);
}

TEST_F(BackupServiceTest, NeverTrashesTheArchiveJustWritten)
{
    // Written while the clock was ahead, this copy sorts above the new archive.
    touch(path("dest/") + QStringLiteral("quillbrook_2099-01-01_000000.qbbackup"));
    // Keeping the single highest name would leave the 2099 copy and trash the backup that was just
    // made. The new archive must take the only place instead.
    backUp(1);
    EXPECT_EQ(fileNames(path("dest")), QStringList { kArchive });
}

// The limit includes the new archive. With 3, the new one and those of January 2025 and June 2024
// stay, so the two from 1 January 2024 go. A limit of 0 behaves like 1, and the largest int
// trashes nothing. When the trash refuses, the old copies stay and the backup still succeeds. The
// case names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases,
    BackupPruneTest,
    ::testing::Values(
        PruneCase { "threeKept", 3, true, { "quillbrook_2024-01-01_120000.db", "quillbrook_2024-01-01_120000.zip" } },
        PruneCase { "oneKept",
            1,
            true,
            { "quillbrook_2024-01-01_120000.db",
                "quillbrook_2024-01-01_120000.zip",
                "quillbrook_2024-06-01_080000.qbbackup",
                "quillbrook_2025-01-10_070000.qbbackup" } },
        PruneCase { "zeroKeepsTheNewOne",
            0,
            true,
            { "quillbrook_2024-01-01_120000.db",
                "quillbrook_2024-01-01_120000.zip",
                "quillbrook_2024-06-01_080000.qbbackup",
                "quillbrook_2025-01-10_070000.qbbackup" } },
        PruneCase { "allKept", std::numeric_limits<int>::max(), true, {} },
        PruneCase { "trashRefusesSilently", 3, false, {} }),
    [](const auto& info) { return std::string(info.param.name); });

struct CopyNameCase
{
    const char* name;
    bool counts;
};

class BackupCopyNameTest : public ::testing::TestWithParam<CopyNameCase>
{
};

TEST_P(BackupCopyNameTest, CountsOnlyBackupNames)
{
    EXPECT_EQ(BackupService::countsAsCopy(GetParam().name), GetParam().counts);
}

// A name counts when it starts with quillbrook_ in lower case and ends with .qbbackup, .zip or
// .db. The middle is not checked as a date, as quillbrook_anything.db shows. The underscore
// matters: without it a database called quillbrook.db in the same folder would be taken for a copy
// and could be pruned.
INSTANTIATE_TEST_SUITE_P(Cases,
    BackupCopyNameTest,
    ::testing::Values(CopyNameCase { "quillbrook_2024-01-01_120000.qbbackup", true },
        CopyNameCase { "quillbrook_2024-01-01_120000.zip", true },
        CopyNameCase { "quillbrook_2024-01-01_120000.db", true },
        CopyNameCase { "quillbrook_anything.db", true },
        CopyNameCase { "quillbrook_2024-01-01_120000.QBBACKUP", false },
        CopyNameCase { "Quillbrook_2024-01-01_120000.qbbackup", false },
        CopyNameCase { "quillbrook_2024-01-01_120000.qbbackup.partial", false },
        CopyNameCase { "quillbrook.db", false },
        CopyNameCase { "quillbrook_2024", false },
        CopyNameCase { "backup_quillbrook_1.zip", false }));

// A backup killed midway leaves its work folder and its partial archive; the next
// start removes them, and only them.
TEST(BackupServiceStaleWorkTest, RemovesWhatAnEarlierRunLeftAndNothingElse)
{
    QTemporaryDir root;
    const QDir dir(root.path());
    Settings settings;
    BackupEnvironment env;
    env.settings = &settings;
    env.applicationFolder = dir.filePath("app");
    // The folder must exist before the bookmark is saved, because saveBookmark throws for a
    // missing one.
    touch(dir.filePath("dest/keep"));
    BackupService::saveBookmark(dir.filePath("dest"), BackupService::destinationBookmarkKey(), settings);

    // Covers the three places that are searched: the work folder, the bookmarked destination and a
    // folder passed by the caller. A partial archive has a full timestamp in its name and ends
    // with .partial, or with .partial followed by a dot and six characters.
    const QStringList stale {
        "app/backup-work/0d9f3c1e-5b8a-4e0c-9f1a-2b3c4d5e6f70/quillbrook_2025-03-14_093012/quillbrook.db",
        "app/backup-work/loose-file",
        "dest/quillbrook_2025-03-14_093012.qbbackup.partial",
        "dest/quillbrook_2025-03-14_093012.qbbackup.partial.a1B2c3",
        "updates/quillbrook_2025-01-02_030405.qbbackup.partial.zZ9yY8"
    };
    // Near misses, each breaking one rule: a finished archive, a suffix of seven or three
    // characters, no timestamp, a capital letter, or a suffix without its dot. The file in
    // elsewhere has a matching name but lies in a folder that is not searched.
    const QStringList kept { "dest/quillbrook_2025-03-14_093012.qbbackup",
        "dest/notes.partial",
        "dest/quillbrook_2025-03-14_093012.qbbackup.partial.toolong",
        "dest/quillbrook_mine.qbbackup.partial",
        "dest/Quillbrook_2025-03-14_093012.qbbackup.partial",
        "dest/quillbrook_2025-03-14_093012.qbbackup.partial.txt",
        "dest/quillbrook_2025-03-14_093012.qbbackup.partialX",
        "elsewhere/quillbrook_2025-03-14_093012.qbbackup.partial",
        "app/quillbrook.db" };
    for (const QString& name : stale + kept) {
        touch(dir.filePath(name));
    }
    // The start is set one minute ahead, so the files created just above count as older than this
    // run without any waiting.
    const QDateTime startedAt = QDateTime::currentDateTime().addSecs(60);
    // Written by this run: newer than its start, so it stays.
    const QStringList current { "dest/quillbrook_2025-03-15_101010.qbbackup.partial", "app/backup-work/running" };
    for (const QString& name : current) {
        touch(dir.filePath(name));
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Set after touch() has written the file, as writing would move the time back to now. Five
        // seconds past the start puts these two on the side that must stay.
        ASSERT_TRUE(file.setFileTime(startedAt.addSecs(5), QFileDevice::FileModificationTime));
    }

    const QStringList removed = BackupService::removeStaleWork(startedAt, { dir.filePath("updates") }, env);

    // Five removals for five stale paths: the folder with the long name counts once, together with
    // the database inside it.
    EXPECT_EQ(removed.size(), 5) << removed.join(' ').toStdString();
    for (const QString& name : stale) {
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("app/backup-work/0d9f3c1e-5b8a-4e0c-9f1a-2b3c4d5e6f70")));
    for (const QString& name : kept + current + QStringList { "dest/keep" }) {
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    }

    // Once nothing is left in it, the work folder goes too.
    QFile::remove(dir.filePath("app/backup-work/running"));
    // A second call with no extra folders is enough, since the only thing left in the work folder
    // was deleted by hand on the line before.
    BackupService::removeStaleWork(startedAt, {}, env);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("app/backup-work")));
}

TEST(BackupServiceSettingsTest, MaxCopiesIsClamped)
{
    // The allowed range is 1 to 20, with 5 when nothing is stored: 0 becomes 1, 50 becomes 20 and
    // 7 stays. The text "7" is not converted to a number and gives the default of 5.
    const std::vector<std::pair<std::function<void(Settings&)>, int>> cases {
        { [](Settings&) {}, 5 },
        { [](Settings& s) { s.setInt("preferences.backup.maxCopies", 0); }, 1 },
        { [](Settings& s) { s.setInt("preferences.backup.maxCopies", 50); }, 20 },
        { [](Settings& s) { s.setInt("preferences.backup.maxCopies", 7); }, 7 },
        { [](Settings& s) { s.setString("preferences.backup.maxCopies", "7"); }, 5 },
    };
    for (const auto& [store, expected] : cases) {
        Settings settings;
        store(settings);
        EXPECT_EQ(BackupService::maxCopies(settings), expected);
    }
}

struct SentenceCase
{
    Failure failure;
    const char* sentence;
};

TEST(BackupServiceSentenceTest, EndsWithOneFullStop)
{
    // The reason is trimmed, and a full stop is added only when it does not already end with a
    // closing mark. "Disque plein" gains one, while the database message, with its spaces and line
    // break removed, keeps the one it has. Texts ending in an exclamation mark, a question mark or
    // an ellipsis stay as they are.
    const std::vector<SentenceCase> cases {
        { Failure::noFolder(), "La sauvegarde automatique a échoué : aucun dossier de sauvegarde n'est choisi." },
        { Failure::folderUnavailable(),
            "La sauvegarde automatique a échoué : le dossier de sauvegarde est introuvable." },
        { Failure::accessDenied(),
            "La sauvegarde automatique a échoué : l'accès au dossier de sauvegarde est refusé." },
        { Failure::failed("Disque plein"), "La sauvegarde automatique a échoué : Disque plein." },
        { Failure::failed("  La base de données n'est pas prête. \n"),
            "La sauvegarde automatique a échoué : La base de données n'est pas prête." },
        { Failure::failed("Vraiment !"), "La sauvegarde automatique a échoué : Vraiment !" },
        { Failure::failed("Pourquoi ?"), "La sauvegarde automatique a échoué : Pourquoi ?" },
        { Failure::failed("Interrompu…"), "La sauvegarde automatique a échoué : Interrompu…" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure.sentence(), QString::fromUtf8(c.sentence));
    }
}

// The states of the destination: no bookmark, a usable folder, a bookmark whose folder has since
// been deleted, and a folder that exists but may not be accessed.
enum class Folder { none, good, missing, refused };
// The test compares only with backedUp; the other two both mean that no archive was written and
// are told apart by the expected failure.
enum class Outcome { nothing, backedUp, failure };

// One scheduled check. An empty schedule or lastBackup leaves that setting unset, which is not the
// same as storing an empty text.
struct ScheduleCase
{
    const char* name;
    std::optional<QString> schedule;
    std::optional<QString> lastBackup; // seconds before now as text, or any text stored as is
    Folder folder;
    bool databaseOpen;
    Outcome outcome;
    std::optional<Failure> failure;
};

class BackupScheduleTest : public BackupServiceTest, public ::testing::WithParamInterface<ScheduleCase>
{
};

TEST_P(BackupScheduleTest, RunsTheDueBackup)
{
    const ScheduleCase& c = GetParam();
    if (c.schedule) {
        m_settings.setString("preferences.backup.schedule", *c.schedule);
    }
    if (c.lastBackup) {
        bool number = false;
        // A number is turned into a date that many seconds before kNow, so "86400" is one day ago
        // and "-3600" is one hour ahead. Text that is not a number, such as "hier", is stored
        // unchanged to test an unreadable date.
        const qint64 secondsAgo = c.lastBackup->toLongLong(&number);
        m_settings.setString("preferences.backup.lastBackupDate",
            number ? DateTexts::isoInstant(kNow.addSecs(-secondsAgo)) : *c.lastBackup);
    }
    const QString before = m_settings.stringValue("preferences.backup.lastBackupDate", QString());
    switch (c.folder) {
    case Folder::none:
        break;
    case Folder::good:
    case Folder::refused:
        BackupService::saveBookmark(path("dest"), BackupService::destinationBookmarkKey(), m_settings);
        break;
    // The bookmark can be saved only while the folder exists, so the folder is deleted afterwards.
    case Folder::missing:
        BackupService::saveBookmark(path("dest"), BackupService::destinationBookmarkKey(), m_settings);
        QDir(path("dest")).removeRecursively();
        break;
    }
    BackupEnvironment env = environment();
    env.canAccessFolder = [&c](const QString&) { return c.folder != Folder::refused; };
    if (!c.databaseOpen) {
        m_queue->close();
    }

    // Unlike performBackup, the scheduled check hands its failure back as a value: empty when it
    // succeeded or when nothing was due.
    const auto result = TestSupport::await(BackupService::checkScheduledBackup(env));

    EXPECT_EQ(result, c.failure);
    const bool written = fileNames(path("dest")).contains(kArchive);
    EXPECT_EQ(written, c.outcome == Outcome::backedUp);
    // The stored date moves to the current time only when an archive was written. After a failure
    // or a check with nothing due it must equal the earlier value, so the next check still sees
    // the backup as due.
    EXPECT_EQ(m_settings.stringValue("preferences.backup.lastBackupDate", QString()),
        written ? DateTexts::isoInstant(kNow) : before);
}

const QString kDay = QStringLiteral("86400");

// An interval counts as over at its exact length: 86400 seconds for a day, 604800 for 7 days and
// 2592000 for 30 days, while one second less does nothing. The sign of the difference matters: a
// date two days ahead would look due if only its distance were compared. An unreadable date is
// treated like no backup at all. The failure cases use a date one day old, so that a backup is due
// and the problem can be reported.
INSTANTIATE_TEST_SUITE_P(Cases,
    BackupScheduleTest,
    ::testing::Values(
        ScheduleCase { "noSchedule", std::nullopt, std::nullopt, Folder::good, true, Outcome::nothing, {} },
        ScheduleCase { "never", QStringLiteral("never"), std::nullopt, Folder::good, true, Outcome::nothing, {} },
        ScheduleCase {
            "unknownText", QStringLiteral("hourly"), std::nullopt, Folder::good, true, Outcome::nothing, {} },
        ScheduleCase {
            "dailyNeverBackedUp", QStringLiteral("daily"), std::nullopt, Folder::good, true, Outcome::backedUp, {} },
        ScheduleCase { "dailyExactlyOneDay", QStringLiteral("daily"), kDay, Folder::good, true, Outcome::backedUp, {} },
        ScheduleCase { "dailyOneSecondShort",
            QStringLiteral("daily"),
            QStringLiteral("86399"),
            Folder::good,
            true,
            Outcome::nothing,
            {} },
        ScheduleCase { "weeklyRecent",
            QStringLiteral("weekly"),
            QStringLiteral("604799"),
            Folder::good,
            true,
            Outcome::nothing,
            {} },
        ScheduleCase { "weeklyDue",
            QStringLiteral("weekly"),
            QStringLiteral("604800"),
            Folder::good,
            true,
            Outcome::backedUp,
            {} },
        ScheduleCase { "monthlyRecent",
            QStringLiteral("monthly"),
            QStringLiteral("2591999"),
            Folder::good,
            true,
            Outcome::nothing,
            {} },
        ScheduleCase { "monthlyDue",
            QStringLiteral("monthly"),
            QStringLiteral("2592000"),
            Folder::good,
            true,
            Outcome::backedUp,
            {} },
        // A last backup dated in the future waits for the interval after that date.
        ScheduleCase { "lastBackupInTheFuture",
            QStringLiteral("daily"),
            QStringLiteral("-3600"),
            Folder::good,
            true,
            Outcome::nothing,
            {} },
        ScheduleCase { "lastBackupInTheFutureByMoreThanADay",
            QStringLiteral("daily"),
            QStringLiteral("-172800"),
            Folder::good,
            true,
            Outcome::nothing,
            {} },
        ScheduleCase { "lastBackupNotADate",
            QStringLiteral("daily"),
            QStringLiteral("hier"),
            Folder::good,
            true,
            Outcome::backedUp,
            {} },
        ScheduleCase {
            "noFolder", QStringLiteral("daily"), kDay, Folder::none, true, Outcome::failure, Failure::noFolder() },
        ScheduleCase { "missingFolder",
            QStringLiteral("daily"),
            kDay,
            Folder::missing,
            true,
            Outcome::failure,
            Failure::folderUnavailable() },
        ScheduleCase { "refusedFolder",
            QStringLiteral("daily"),
            kDay,
            Folder::refused,
            true,
            Outcome::failure,
            Failure::accessDenied() },
        ScheduleCase { "databaseNotOpen",
            QStringLiteral("daily"),
            kDay,
            Folder::good,
            false,
            Outcome::failure,
            Failure::failed("La base de données n'est pas prête.") }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupServiceBookmarkTest, RemembersExistingFoldersOnly)
{
    QTemporaryDir dir;
    Settings settings;
    const QString key = QStringLiteral("preferences.export.destinationBookmark");
    // Four states of the setting: absent, refused at saving, valid, and overwritten with a
    // relative path. A refused folder must leave the key unset, and resolving accepts only an
    // absolute path, so a relative text gives no folder instead of one that depends on the current
    // directory.
    EXPECT_FALSE(BackupService::resolveBookmark(key, settings).has_value());
    EXPECT_THROW(BackupService::saveBookmark(dir.filePath("absent"), key, settings), BackupFileError);
    EXPECT_FALSE(settings.contains(key));
    BackupService::saveBookmark(dir.path(), key, settings);
    EXPECT_EQ(BackupService::resolveBookmark(key, settings), QDir(dir.path()).absolutePath());
    settings.setString(key, QStringLiteral("relative/folder"));
    EXPECT_FALSE(BackupService::resolveBookmark(key, settings).has_value());
}

} // namespace
