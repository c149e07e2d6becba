/*
 * Exercises the restore of a backup on real files in a temporary folder: unpacking an archive,
 * preparing a candidate from it, installing that candidate and recovering at the next start. Tests
 * replace the rename the service uses with one that fails, to see the undo, or throws, to act as a
 * run that ends there. recoverInterrupted is then called as a start would call it, and the data
 * folder is compared with a snapshot taken before. The tests that compare snapshots close the
 * database first, so that its files hold still.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <map>

#include <zip.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "db/Database.h"
#include "db/DatabaseQueue.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/backup/BackupArchiveReader.h"
#include "services/backup/RestoreRecovery.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "support/TestSupport.h"

namespace {

// Creates the missing parent folders and replaces the content of an existing file. The ASSERT ends
// only this helper: the failure is recorded, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty. A comparison with a non-empty text therefore also
// proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under `folder` (links and folders named too), with a digest of its bytes.
std::map<QString, QByteArray> snapshot(const QString& folder)
{
    std::map<QString, QByteArray> files;
    // Hidden brings in dot files such as `.restore-state`. Subdirectories without FollowSymlinks
    // lists a link to a folder but does not walk into it.
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(folder).relativeFilePath(info.filePath());
        // A folder gets a fixed mark, so an empty folder that appears or vanishes also makes two
        // snapshots differ. A link to nowhere cannot be opened and gets the digest of no bytes.
        files[name] = info.isDir() ? QByteArray("<folder>")
                                   : QCryptographicHash::hash(readFile(info.filePath()), QCryptographicHash::Sha256);
    }
    return files;
}

// The same without the restore's work folder.
std::map<QString, QByteArray> dataSnapshot(const QString& folder)
{
    auto files = snapshot(folder);
    for (auto it = files.begin(); it != files.end();) {
        // The names are relative to `folder`, so only top-level items match, each with what lies
        // under it. erase() returns the next iterator, which keeps the loop from stepping on from
        // an erased element.
        it = it->first.startsWith(QStringLiteral("restore-work")) ? files.erase(it) : std::next(it);
    }
    return files;
}

// A school database made by this build's migrations, with `students` students.
void makeSchool(const QString& path, int students, const QString& lastMigration = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Settings settings;
    MigrationContext context;
    // The context keeps a pointer to the local settings, which therefore have to live until
    // migrate() returns.
    context.settings = &settings;
    Database db(path);
    // Without a named migration the schema is brought up to date; with one, such as v40, it stops
    // there and gives an older school.
    if (lastMigration.isEmpty()) {
        DatabaseService::makeMigrator(context).migrate(db);
    } else {
        DatabaseService::makeMigrator(context).migrate(db, lastMigration);
    }
    for (int i = 0; i < students; ++i) {
        // The ids s0, s1 and so on differ from the old0, old1 of currentData(), so the archive's
        // school and the computer's never share a student.
        db.execute(QStringLiteral("INSERT INTO students (id, last_name, first_name, internal_code, created_at) VALUES "
                                  "(?, ?, ?, ?, '2025-01-01T00:00:00Z')"),
            { QStringLiteral("s%1").arg(i),
                QStringLiteral("Nom%1").arg(i),
                QStringLiteral("Prénom"),
                QStringLiteral("C%1").arg(i) });
    }
    // Closed before the callers read the file's bytes or copy it.
    db.close();
}

// One zip entry: bytes, or a folder (name ending in "/"), with an optional Unix mode.
struct ZipEntry
{
    QString name;
    QByteArray bytes;
    // Zero leaves the attributes as libzip sets them. Other values carry the file type as well as
    // the permissions, which is how a test declares an entry to be a link or a device.
    mode_t mode = 0;
};

// Entries are written in list order, and the file only takes shape in zip_close, which reads the
// sources. As an ASSERT leaves just this helper, a failure here shows up in the test as recorded,
// not as a stop.
void writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const ZipEntry& entry : entries) {
        zip_int64_t index;
        if (entry.name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(archive, entry.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument of zip_source_buffer is 1, so libzip takes the buffer and releases
            // it with free(); hence malloc and not new. The copy also has to outlive this turn of
            // the loop, as it is read in zip_close. At least one byte is asked for because
            // malloc(0) may return null.
            auto* copy = static_cast<char*>(malloc(size_t(std::max<qsizetype>(1, entry.bytes.size()))));
            memcpy(copy, entry.bytes.constData(), size_t(entry.bytes.size()));
            zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(entry.bytes.size()), 1);
            // With ZIP_FL_OVERWRITE a name given twice keeps the later entry instead of failing.
            index = zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        ASSERT_GE(index, 0) << zip_strerror(archive);
        if (entry.mode != 0) {
            // In a Unix entry the mode sits in the upper 16 bits of the external attributes.
            // S_IFLNK | 0777 is 0xA1FF, stored as 0xA1FF0000.
            zip_file_set_external_attributes(
                archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(entry.mode) << 16);
        }
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// A zip whose only entry declares `declared` bytes while holding a few: what a zip bomb
// announces, without writing it.
void writeDeclaredSizeZip(const QString& path, quint32 declared)
{
    // Zip numbers are stored low byte first, whatever the machine: 20 becomes the bytes 14 00 in
    // hexadecimal.
    auto le16 = [](QByteArray& out, quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto le32 = [](QByteArray& out, quint32 v) {
        for (int i = 0; i < 4; ++i) {
            out.append(char((v >> (8 * i)) & 0xff));
        }
    };
    const QByteArray name("quillbrook.db");
    // The 16 bytes need not be a valid compressed stream: the case is about the declared size
    // alone, and the reader is expected to refuse on that.
    const QByteArray data(16, '\0');
    QByteArray zip;
    // The local header: 30 fixed bytes, then the 13 bytes of the name and the 16 of data. The
    // order and width of the fields below are the format itself, so none can be moved or dropped.
    le32(zip, 0x04034b50);
    le16(zip, 20);
    le16(zip, 0);
    le16(zip, 8);
    le16(zip, 0);
    le16(zip, 0);
    le32(zip, 0);
    // The compressed size is the true one, 16; the next field is the size the entry claims to have
    // once unpacked.
    le32(zip, quint32(data.size()));
    le32(zip, declared);
    le16(zip, quint16(name.size()));
    le16(zip, 0);
    zip += name + data;
    // The central directory starts after 30 + 13 + 16 = 59 bytes. This offset goes into the end
    // record, where a zip reader looks to find the directory.
    const quint32 central = quint32(zip.size());
    le32(zip, 0x02014b50);
    le16(zip, 20);
    le16(zip, 20);
    le16(zip, 0);
    le16(zip, 8);
    le16(zip, 0);
    le16(zip, 0);
    le32(zip, 0);
    le32(zip, quint32(data.size()));
    // The same claim as in the local header, so the two headers agree and a mismatch cannot be the
    // reason for the refusal.
    le32(zip, declared);
    le16(zip, quint16(name.size()));
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 0);
    le32(zip, 0);
    // The offset of the local header: the only entry starts at the first byte of the file.
    le32(zip, 0);
    zip += name;
    // 46 fixed bytes and the 13 of the name, 59 in all. With the 22 bytes of the end record the
    // whole file has 140.
    const quint32 centralSize = quint32(zip.size()) - central;
    le32(zip, 0x06054b50);
    le16(zip, 0);
    le16(zip, 0);
    // Entries on this disk, then entries in total: one each.
    le16(zip, 1);
    le16(zip, 1);
    le32(zip, centralSize);
    le32(zip, central);
    le16(zip, 0);
    writeFile(path, zip);
}

class RestoreServiceTest : public ::testing::Test
{
public:
    // The database service is only constructed here. Tests that need an open database await
    // setup() themselves, which lets the others work on a data folder without one.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_app = m_dir.filePath(QStringLiteral("data"));
        m_files = m_dir.filePath(QStringLiteral("files"));
        QDir().mkpath(m_app);
        QDir().mkpath(m_files);
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("settings.dat")));
        m_database = std::make_unique<DatabaseService>(QDir(m_app).filePath(QStringLiteral("quillbrook.db")));
    }

    // Some tests close the database themselves and a successful restore leaves it closed, hence
    // the check before closing.
    void TearDown() override
    {
        if (m_database->isReady()) {
            m_database->close();
        }
    }

    // Each call gives a new environment over the same settings and database, so a test can replace
    // `move` in one without touching the next. It holds raw pointers and `this`, so it must not
    // outlive the fixture. The relaunch only counts, as the test process has to stay.
    RestoreEnvironment environment()
    {
        RestoreEnvironment env;
        env.settings = m_settings.get();
        env.database = m_database.get();
        env.applicationFolder = m_app;
        env.relaunch = [this]() { ++m_relaunches; };
        return env;
    }

    // The school's own backup: a top folder holding the database, manifest, photos, logo.
    QString goodArchive(int students = 3)
    {
        // The school is rebuilt on each call and the archive overwritten at the same path. The
        // file is removed first because makeSchool would otherwise insert s0 a second time.
        const QString school = m_dir.filePath(QStringLiteral("school.db"));
        QFile::remove(school);
        makeSchool(school, students);
        const QString path = QDir(m_files).filePath(QStringLiteral("quillbrook_2025-03-01_101500.qbbackup"));
        // The content decides how many moves an install makes: the database, photos and two logos
        // are four items to put in place. There is no attachments folder, so the documents count
        // is 0 and a restore leaves none behind.
        writeZip(path,
            { { QStringLiteral("quillbrook_2025-03-01_101500/"), {} },
                { QStringLiteral("quillbrook_2025-03-01_101500/quillbrook.db"), readFile(school) },
                { QStringLiteral("quillbrook_2025-03-01_101500/manifest.json"),
                    R"({"appBuild":"1","appVersion":"1.0","createdAt":"2025-03-01T09:15:00Z","format":1,"kind":"quillbrook-backup","schoolName":"Lycée"})" },
                { QStringLiteral("quillbrook_2025-03-01_101500/photos/a.jpg"), "photo-a" },
                { QStringLiteral("quillbrook_2025-03-01_101500/photos/sub/b.jpg"), "photo-b" },
                { QStringLiteral("quillbrook_2025-03-01_101500/logo.jpg"), "jpg" },
                { QStringLiteral("quillbrook_2025-03-01_101500/logo.png"), "png" } });
        return path;
    }

    // The computer's data now: a school of 7, a portrait, a document and a logo.
    void currentData()
    {
        // setup() has to finish before the queue can be used. The database stays open on return,
        // and tests that compare bytes or move files close it next.
        TestSupport::await(m_database->setup());
        ASSERT_TRUE(m_database->isReady());
        // Seven students against the three of goodArchive() let a count alone tell which school is
        // in place.
        m_database->queuePointer()->writeBlocking([](Database& db) {
            for (int i = 0; i < 7; ++i) {
                db.execute(QStringLiteral("INSERT INTO students (id, last_name, first_name, internal_code, created_at) "
                                          "VALUES (?, 'Old', 'Old', ?, '2025-01-01T00:00:00Z')"),
                    { QStringLiteral("old%1").arg(i), QStringLiteral("O%1").arg(i) });
            }
        });
        // These names do not occur in goodArchive(): photos/old.jpg against photos/a.jpg, logo.pdf
        // against logo.png and logo.jpg. A leftover of the old data is therefore visible after a
        // swap.
        writeFile(QDir(m_app).filePath(QStringLiteral("photos/old.jpg")), "old-photo");
        writeFile(QDir(m_app).filePath(QStringLiteral("attachments/s1/doc.pdf")), "old-doc");
        writeFile(QDir(m_app).filePath(QStringLiteral("logo.pdf")), "old-logo");
    }

    // An install that the end of the run stopped once the candidate's database was in
    // place, before its photos: the previous data wait in the rollback folder.
    void interruptAfterTheDatabase()
    {
        RestoreService service(environment());
        const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive()));
        const QString content = candidate.contentDir.toLocalFile();
        // A type of its own, so that EXPECT_THROW tells this staged end from a RestoreError
        // reported by install().
        struct Stop
        {
        };
        RestoreEnvironment env = environment();
        env.move = [content](const QString& from, const QString& to) {
            // Setting aside moves items from the data folder itself, whose paths do not start with
            // `content`, so those renames go through. Of the candidate's items only the database
            // passes; the next one, photos or a logo, throws before it is renamed.
            if (from.startsWith(content) && !from.endsWith(QStringLiteral("/quillbrook.db"))) {
                throw Stop {};
            }
            return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
        EXPECT_THROW(RestoreService::install(candidate, env), Stop);
    }

    // A work folder that does not exist gives an empty list too, so the callers accept both a
    // removed folder and an emptied one.
    QStringList workEntries()
    {
        return QDir(RestoreService::workFolder(m_app))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Declared first, so it is destroyed last: the temporary folder goes only after the settings
    // and the database service that use files in it.
    QTemporaryDir m_dir;
    QString m_app;
    QString m_files;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<DatabaseService> m_database;
    // Raised by the relaunch callback of environment(); a refused or failed restore has to leave
    // it at 0.
    int m_relaunches = 0;
};

struct Hostile
{
    const char* name;
    // Writes the hostile file at `path`. The cases capture locals of the test by reference and so
    // can only run inside its body; the fixture is passed for the one that starts from
    // goodArchive().
    std::function<void(const QString& path, RestoreServiceTest& test)> build;
    RestoreError::Kind expected;
};

// Each case is built at the same path and handed to one service, so a refusal also has to leave
// that service able to judge the next file. The exact kind is compared, since a file refused for
// the wrong reason would tell the user something untrue.
TEST_F(RestoreServiceTest, HostileFilesAreRefusedAndNothingOfThemIsKept)
{
    const QString school = m_dir.filePath(QStringLiteral("valid.db"));
    makeSchool(school, 2);
    const QByteArray valid = readFile(school);
    // Puts the database first and the extra entries after it. With the valid database, the refusal
    // can come only from the entry the case adds.
    auto withDatabase = [](const QByteArray& db, QList<ZipEntry> more) {
        more.prepend({ QStringLiteral("quillbrook.db"), db });
        return more;
    };
    // Works on a new copy each time, as QFile::copy does not replace an existing file and one
    // case's change must not reach the next. The database is closed before its bytes are read.
    auto alteredSchool = [&](const QString& sql) {
        const QString path = m_dir.filePath(QStringLiteral("altered.db"));
        QFile::remove(path);
        QFile::copy(school, path);
        Database db(path);
        db.executeScript(sql);
        db.close();
        return readFile(path);
    };
    // An absolute path inside the temporary folder, so that even an entry written there would go
    // with the test's own files.
    const QString outside = m_dir.filePath(QStringLiteral("evil"));
    const QList<Hostile> cases = {
        { "traversal",
            [&](const QString& p, auto&) {
                writeZip(p, withDatabase(valid, { { "../../evil", "x" } }));
            },
            RestoreError::Kind::unsafeArchive },
        { "absolute path",
            [&](const QString& p, auto&) {
                writeZip(p, withDatabase(valid, { { outside, "x" } }));
            },
            RestoreError::Kind::unsafeArchive },
        { "link",
            [&](const QString& p, auto&) {
                // The bytes of a link entry are the path it points to, here the one that must not
                // appear.
                writeZip(p, withDatabase(valid, { { "photos/a.jpg", outside.toUtf8(), S_IFLNK | 0777 } }));
            },
            RestoreError::Kind::unsafeArchive },
        { "device file",
            [&](const QString& p, auto&) {
                writeZip(p, withDatabase(valid, { { "photos/tty", "", S_IFCHR | 0666 } }));
            },
            RestoreError::Kind::unsafeArchive },
        { "2 GiB entry",
            [&](const QString& p, auto&) { writeDeclaredSizeZip(p, 0x80000000u); },
            RestoreError::Kind::archiveTooLarge },
        { "missing database",
            [&](const QString& p, auto&) {
                writeZip(p, { { "manifest.json", "{}" }, { "photos/a", "1" } });
            },
            RestoreError::Kind::noDatabase },
        { "database two folders down",
            [&](const QString& p, auto&) {
                // goodArchive() shows that one top folder is accepted; a database two levels down
                // counts as no database.
                writeZip(p, { { "a/b/quillbrook.db", valid } });
            },
            RestoreError::Kind::noDatabase },
        { "another application's database",
            [&](const QString& p, auto&) {
                // A sound SQLite file without the school's tables: the expected answer is that it
                // is foreign, not that it is damaged.
                const QString other = m_dir.filePath(QStringLiteral("other.db"));
                QFile::remove(other);
                Database db(other);
                db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)");
                db.close();
                writeZip(p, withDatabase(readFile(other), {}));
            },
            RestoreError::Kind::notQuillbrook },
        { "foreign trigger",
            [&](const QString& p, auto&) {
                // A trigger is code that travels inside the data. Once restored, this one would
                // empty the grades at the next student added, so the schema has to be checked and
                // not only the tables' content.
                writeZip(p,
                    withDatabase(alteredSchool("CREATE TRIGGER spy AFTER INSERT ON students BEGIN DELETE FROM "
                                               "grades; END"),
                        {}));
            },
            RestoreError::Kind::foreignSchema },
        { "foreign view",
            [&](const QString& p, auto&) {
                writeZip(p, withDatabase(alteredSchool("CREATE VIEW peek AS SELECT * FROM students"), {}));
            },
            RestoreError::Kind::foreignSchema },
        { "future migration",
            [&](const QString& p, auto&) {
                // An applied migration that this build does not know marks a database from a later
                // version, whose schema it could not judge.
                writeZip(p, withDatabase(alteredSchool("INSERT INTO qb_migrations (identifier) VALUES ('v999')"), {}));
            },
            RestoreError::Kind::newerVersion },
        { "truncated zip",
            [&](const QString& p, RestoreServiceTest& t) {
                // A zip keeps its directory at the end, so the first half of a good archive has
                // lost it.
                const QByteArray whole = readFile(t.goodArchive());
                writeFile(p, whole.left(whole.size() / 2));
            },
            RestoreError::Kind::unreadableArchive },
        { "not a zip",
            [&](const QString& p, auto&) { writeFile(p, "plain text"); },
            RestoreError::Kind::unreadableArchive },
        { "manifest of another kind",
            [&](const QString& p, auto&) {
                writeZip(p,
                    withDatabase(valid,
                        { { "manifest.json",
                            R"({"appBuild":"1","appVersion":"1","createdAt":"x","format":1,"kind":"other"})" } }));
            },
            RestoreError::Kind::notQuillbrook },
        { "newer format",
            [&](const QString& p, auto&) {
                // Format 2 against the 1 of goodArchive(), with the right kind, so the format
                // alone decides.
                writeZip(p,
                    withDatabase(valid,
                        { { "manifest.json",
                            R"({"appBuild":"1","appVersion":"1","createdAt":"x","format":2,"kind":"quillbrook-backup"})" } }));
            },
            RestoreError::Kind::newerFormat },
        { "manifest with only a newer format",
            [&](const QString& p, auto&) {
                // The other manifest fields are absent here. The format still has to be noticed,
                // so that the answer is a newer format and not a plain unreadable manifest.
                writeZip(
                    p, withDatabase(valid, { { "manifest.json", R"({"format": 99, "kind": "quillbrook-backup"})" } }));
            },
            RestoreError::Kind::newerFormat },
        { "manifest with only another kind",
            [&](const QString& p, auto&) {
                writeZip(p, withDatabase(valid, { { "manifest.json", R"({"format": 1, "kind": "photo-album"})" } }));
            },
            RestoreError::Kind::notQuillbrook },
        { "manifest whose kind is no text",
            [&](const QString& p, auto&) {
                writeZip(p, withDatabase(valid, { { "manifest.json", R"({"kind": 7})" } }));
            },
            RestoreError::Kind::notQuillbrook },
        { "index out of step with its table",
            [&](const QString& p, auto&) {
                // The index is built on last_name, then its stored definition is rewritten to say
                // first_name. Each page stays well formed, but the entries hold Nom0 where the
                // definition expects Prénom, so only a check of indexes against their tables finds
                // it.
                writeZip(p,
                    withDatabase(
                        alteredSchool(
                            "CREATE INDEX probe_names ON students(last_name);"
                            "PRAGMA writable_schema = ON;"
                            "UPDATE sqlite_schema SET sql = 'CREATE INDEX probe_names ON students(first_name)' "
                            "WHERE name = 'probe_names';"
                            "PRAGMA writable_schema = OFF;"),
                        {}));
            },
            RestoreError::Kind::damaged },
        { "database file that is no database",
            [&](const QString& p, auto&) {
                // The text has no SQLite header, so the file is not taken for a damaged school;
                // the next case keeps its header and is.
                writeZip(p, withDatabase(QByteArray("Ceci est une liste de courses, pas une base."), {}));
            },
            RestoreError::Kind::notQuillbrook },
        { "damaged database",
            [&](const QString& p, auto&) {
                QByteArray damaged = valid;
                // The first 4096 bytes, with the file header, stay intact. After that one byte in
                // seven is overwritten, so the file is still recognised as a database but its
                // content is broken.
                for (qsizetype i = 4096; i < damaged.size(); i += 7) {
                    damaged[i] = char(0x5a);
                }
                writeZip(p, withDatabase(damaged, {}));
            },
            RestoreError::Kind::damaged },
    };
    RestoreService service(environment());
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        const QString path = QDir(m_files).filePath(QStringLiteral("hostile.qbbackup"));
        QFile::remove(path);
        hostile.build(path, *this);
        try {
            service.prepare(QUrl::fromLocalFile(path));
            // Reached only when prepare() did not throw; ADD_FAILURE lets the remaining cases run.
            ADD_FAILURE() << "accepted";
        } catch (const RestoreError& error) {
            EXPECT_EQ(error.kind(), hostile.expected) << error.message().toStdString();
        }
        // Checked after each case, so that what a refused file had already unpacked is seen before
        // the next case could hide it.
        EXPECT_TRUE(workEntries().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("evil"))));
    }
}

// Two refusals of the same archive, first for its size and then for the room on the disk, both
// expected to leave the target folder empty.
TEST_F(RestoreServiceTest, ArchiveLimitsRefuseABombBeforeItIsWritten)
{
    const QString path = QDir(m_files).filePath(QStringLiteral("bomb.zip"));
    // Eight MiB of zero bytes compress to a small fraction of that, which gives the wide gap
    // between archive size and unpacked size that a bomb has.
    writeZip(path, { { "quillbrook.db", QByteArray(8 * 1024 * 1024, '\0') } });
    const QString target = m_dir.filePath(QStringLiteral("out"));
    QDir().mkpath(target);
    BackupArchiveReader::Limits limits;
    limits.allowance = 0;
    try {
        BackupArchiveReader::unpack(path, target, limits);
        ADD_FAILURE() << "accepted";
    } catch (const BackupArchiveReader::Refused& refused) {
        EXPECT_EQ(refused.refusal, BackupArchiveReader::Refusal::tooLarge);
    }
    // Back to the defaults, so the size rule no longer applies and the free space alone decides.
    // Ten MiB would hold the 8 MiB entry, but not with the reserve that has to stay free beside
    // it.
    limits = {};
    limits.freeSpace = [](const QString&) { return qint64(10) * 1024 * 1024; };
    try {
        BackupArchiveReader::unpack(path, target, limits);
        ADD_FAILURE() << "accepted";
    } catch (const BackupArchiveReader::Refused& refused) {
        EXPECT_EQ(refused.refusal, BackupArchiveReader::Refusal::noSpace);
    }
    EXPECT_TRUE(QDir(target).isEmpty());
}

TEST_F(RestoreServiceTest, TheReserveKeptOnTheDiskIsInProportionToWhatIsUnpacked)
{
    const qint64 mb = 1024 * 1024;
    const BackupArchiveReader::Limits defaults;
    // The proportional part, the lower bound and the upper bound. Half of 6 MB is 3 MB; half of
    // 1024 bytes is raised to 1 MB; half of 1024 MB would be 512 MB and is cut to 64 MB.
    EXPECT_EQ(BackupArchiveReader::reserveFor(6 * mb, defaults), 3 * mb);
    EXPECT_EQ(BackupArchiveReader::reserveFor(1024, defaults), 1 * mb);
    EXPECT_EQ(BackupArchiveReader::reserveFor(1024 * mb, defaults), 64 * mb);

    // A 6 MB backup on a disk with 23 MB free unpacks; with 8 MB free it is refused.
    const QString path = QDir(m_files).filePath(QStringLiteral("small.zip"));
    writeZip(path, { { "quillbrook.db", QByteArray(6 * 1024 * 1024, 'q') } });
    // The entry and its reserve need 6 + 3 = 9 MB. 23 MB are enough; 8 MB would hold the entry
    // itself but are refused.
    for (const auto& [freeBytes, refused] : { std::pair { 23 * mb, false }, std::pair { 8 * mb, true } }) {
        // A plain copy for the capture below: before C++20 a lambda cannot capture a structured
        // binding.
        const qint64 free = freeBytes;
        SCOPED_TRACE(free);
        // A folder for each case, so the files unpacked with 23 MB free are not in the way of the
        // second one.
        const QString target = m_dir.filePath(QStringLiteral("out-%1").arg(free));
        QDir().mkpath(target);
        BackupArchiveReader::Limits limits;
        limits.freeSpace = [free](const QString&) { return free; };
        bool wasRefused = false;
        try {
            BackupArchiveReader::unpack(path, target, limits);
        } catch (const BackupArchiveReader::Refused& refusal) {
            wasRefused = true;
            EXPECT_EQ(refusal.refusal, BackupArchiveReader::Refusal::noSpace);
        }
        EXPECT_EQ(wasRefused, refused);
    }
}

TEST_F(RestoreServiceTest, EntryNamesThatLeaveTheFolderAreUnsafe)
{
    // In order: no name, an absolute path, a step up at the start and in the middle, a dot part,
    // an empty part, a drive letter, and backslashes, which are separators on some systems.
    for (const char* name : { "", "/etc/passwd", "../x", "a/../../x", "a/./b", "a//b", "C:/x", "a\\..\\b" }) {
        EXPECT_FALSE(BackupArchiveReader::isSafeEntryName(QString::fromUtf8(name))) << name;
    }
    // The counterpart, so that the rule is not too strict: two dots inside a name are no step up,
    // a final slash names a folder, and a leading dot is allowed.
    for (const char* name : { "quillbrook.db", "photos/", "top/photos/a..b.jpg", ".hidden" }) {
        EXPECT_TRUE(BackupArchiveReader::isSafeEntryName(QString::fromUtf8(name))) << name;
    }
}

// The candidate describes the backup before anything is installed, and its files wait in the work
// folder until discard() or an install. discard() has to leave that folder empty.
TEST_F(RestoreServiceTest, PreparesAnArchiveInsideItsTopFolderWithItsCountsAndDate)
{
    RestoreService service(environment());
    const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive(3)));
    EXPECT_TRUE(candidate.includesFiles);
    EXPECT_EQ(candidate.fileName, QStringLiteral("quillbrook_2025-03-01_101500.qbbackup"));
    // A QDateTime without a zone is in local time, so the expected value follows the digits of the
    // file name wherever the test runs.
    EXPECT_EQ(candidate.backupDate, QDateTime(QDate(2025, 3, 1), QTime(10, 15, 0)));
    ASSERT_TRUE(candidate.manifest.has_value());
    EXPECT_EQ(candidate.manifest->schoolName, QStringLiteral("Lycée"));
    RestoreCounts expected;
    expected.students = 3;
    // photos/a.jpg and photos/sub/b.jpg: subfolders are counted too.
    expected.photos = 2;
    // Zero and not absent: this backup carries files and simply has no documents. A bare database
    // leaves such counts without a value, as the next test shows.
    expected.documents = 0;
    expected.hasLogo = true;
    EXPECT_EQ(candidate.counts, expected);
    EXPECT_TRUE(candidate.contentDir.toLocalFile().startsWith(RestoreService::workFolder(m_app)));
    RestoreService::discard(candidate);
    EXPECT_TRUE(workEntries().isEmpty());
}

TEST_F(RestoreServiceTest, OlderSchoolsAndBareDatabasesPassAndAreBroughtToTheCurrentSchema)
{
    // Neither a zip nor a dated name, so manifest, date and photo count all have to stay unset
    // rather than get a made-up value.
    const QString older = QDir(m_files).filePath(QStringLiteral("ancienne.sqlite"));
    makeSchool(older, 4, QStringLiteral("v40"));
    RestoreService service(environment());
    const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(older));
    EXPECT_FALSE(candidate.includesFiles);
    EXPECT_FALSE(candidate.manifest.has_value());
    EXPECT_FALSE(candidate.backupDate.has_value());
    EXPECT_EQ(candidate.counts.students, 4);
    EXPECT_FALSE(candidate.counts.photos.has_value());
    // Opens the prepared copy, not the user's file: preparing is what runs the missing migrations
    // after v40. It is closed again before discard() removes it.
    Database db(QDir(candidate.contentDir.toLocalFile()).filePath(QStringLiteral("quillbrook.db")));
    EXPECT_TRUE(DatabaseService::makeMigrator().isComplete(db));
    db.close();
    RestoreService::discard(candidate);
}

// A whole restore with a backup folder set: the safety backup is written, the old files are
// replaced, and the application is told to relaunch.
TEST_F(RestoreServiceTest, RestoreMakesASafetyBackupSwapsTheFilesAndRelaunches)
{
    currentData();
    const QString backups = m_dir.filePath(QStringLiteral("backups"));
    QDir().mkpath(backups);
    // restore() finds the folder for its safety backup through this setting; without it the next
    // test's refusal applies.
    m_settings->setString(BackupService::destinationBookmarkKey(), backups);
    RestoreService service(environment());
    const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive(3)));

    TestSupport::await(RestoreService::restore(candidate, environment()));

    EXPECT_EQ(m_relaunches, 1);
    // The single file is the safety backup, as the folder was empty before.
    EXPECT_EQ(QDir(backups).entryList(QDir::Files).size(), 1);
    // The service is left closed because its file was swapped; the following start is to open the
    // restored one, which setup() does below.
    EXPECT_FALSE(m_database->isReady());
    EXPECT_EQ(readFile(QDir(m_app).filePath(QStringLiteral("photos/a.jpg"))), "photo-a");
    EXPECT_FALSE(QFileInfo::exists(QDir(m_app).filePath(QStringLiteral("photos/old.jpg"))));
    // A backup with files replaces the whole set: attachments go although the archive brings none
    // to put in their place.
    EXPECT_FALSE(QFileInfo::exists(QDir(m_app).filePath(QStringLiteral("attachments"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(m_app).filePath(QStringLiteral("logo.pdf"))));
    // The archive holds both logo.jpg and logo.png; the setting has to name the PNG by its path in
    // the data folder.
    EXPECT_EQ(m_settings->stringValue(QStringLiteral("preferences.export.logoPath")),
        QDir(m_app).filePath(QStringLiteral("logo.png")));
    EXPECT_FALSE(QFileInfo::exists(RestoreService::rollbackFolder(m_app)));
    EXPECT_TRUE(workEntries().isEmpty());
    TestSupport::await(m_database->setup());
    EXPECT_EQ(TestSupport::await(RestoreService::currentCounts(environment())).students, 3);
}

// No destination is set in this test, so a safety backup cannot be made. Restoring is then allowed
// only when there is nothing to lose, first refused with one teacher present and then accepted.
TEST_F(RestoreServiceTest, WithoutBackupFolderOnlyAnEmptyComputerIsRestored)
{
    TestSupport::await(m_database->setup());
    m_database->queuePointer()->writeBlocking(
        [](Database& db) { db.execute("INSERT INTO teachers (id, first_name, last_name) VALUES ('t', 'A', 'B')"); });
    RestoreService service(environment());
    const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive()));
    EXPECT_FALSE(TestSupport::await(RestoreService::needsNoSafetyBackup(environment())));
    try {
        TestSupport::await(RestoreService::restore(candidate, environment()));
        ADD_FAILURE() << "restored";
    } catch (const RestoreError& error) {
        EXPECT_EQ(error.kind(), RestoreError::Kind::noBackupFolder);
    }
    // The refusal comes before anything is closed or moved. It does not use up the candidate
    // either, which is restored further down.
    EXPECT_TRUE(m_database->isReady());

    // Both tables are emptied, so neither the teacher nor a row in sync_outbox is left when the
    // emptiness is judged again.
    m_database->queuePointer()->writeBlocking(
        [](Database& db) { db.executeScript("DELETE FROM teachers; DELETE FROM sync_outbox"); });
    // A logo on its own does not count as data that would need a safety backup.
    writeFile(QDir(m_app).filePath(QStringLiteral("logo.png")), "only a logo");
    EXPECT_TRUE(TestSupport::await(RestoreService::needsNoSafetyBackup(environment())));
    TestSupport::await(RestoreService::restore(candidate, environment()));
    EXPECT_EQ(m_relaunches, 1);
}

// A rename that fails at its `failAt`th call, and optionally at every later one.
struct FailingMoves
{
    // Counted from 0; -1 means that no call fails.
    int failAt = -1;
    // Has no effect while failAt is -1, because of the last condition in the call operator.
    bool failAfter = false;
    // Counts failed calls too, so the moves that undo an install carry on the numbering of the
    // moves that made it.
    int calls = 0;
    bool operator()(const QString& from, const QString& to)
    {
        // The number before the increment. With failAt = 5 the calls 0 to 4 rename, call 5 fails,
        // and call 6 works again unless failAfter is set.
        const int call = calls++;
        if (call == failAt || (failAfter && call > failAt && failAt >= 0)) {
            // The callers read errno to explain a failure, so it is set just as a failing rename
            // would.
            errno = EIO;
            return false;
        }
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }
};

TEST_F(RestoreServiceTest, AFailedMoveAtAnyStepPutsTheUserDataBackByteForByte)
{
    currentData();
    m_database->close();
    // Taken after the close, and compared after each failed step. A rollback folder left behind
    // would show up in it as well as a changed file.
    const auto before = dataSnapshot(m_app);
    RestoreService service(environment());
    // Set aside: the database, photos, attachments, logo.pdf (4); put in place: the
    // database, photos, logo.png and logo.jpg (4).
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        // A new candidate for each step, because an install moves files out of the previous one.
        const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive()));
        // Shared, because the lambda is copied into a std::function, and a counter held by value
        // would be counted in a copy.
        auto moves = std::make_shared<FailingMoves>();
        moves->failAt = step;
        RestoreEnvironment env = environment();
        env.move = [moves](const QString& from, const QString& to) { return (*moves)(from, to); };
        try {
            RestoreService::install(candidate, env);
            ADD_FAILURE() << "installed";
        } catch (const RestoreError& error) {
            // No folder is named, since the user's data are back and there is nothing to look for
            // elsewhere.
            EXPECT_FALSE(error.previousDataFolder().has_value());
        }
        EXPECT_EQ(dataSnapshot(m_app), before);
        RestoreService::discard(candidate);
    }
}

// Follows the failure through restore() instead of install() alone: the database closed for the
// swap has to be open again with its seven students, and the candidate cannot be used twice.
TEST_F(RestoreServiceTest, AFailedInstallMarksTheCandidateUsedAndReopensTheDatabase)
{
    currentData();
    const QString backups = m_dir.filePath(QStringLiteral("backups"));
    QDir().mkpath(backups);
    m_settings->setString(BackupService::destinationBookmarkKey(), backups);
    RestoreService service(environment());
    const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive()));
    RestoreEnvironment env = environment();
    auto moves = std::make_shared<FailingMoves>();
    // Calls 0 to 3 set items aside and call 4 places the database, so call 5 fails with the
    // candidate already partly in the data folder.
    moves->failAt = 5;
    env.move = [moves](const QString& from, const QString& to) { return (*moves)(from, to); };
    EXPECT_THROW(TestSupport::await(RestoreService::restore(candidate, env)), RestoreError);
    EXPECT_TRUE(m_database->isReady());
    EXPECT_EQ(TestSupport::await(RestoreService::currentCounts(environment())).students, 7);
    // This environment has no failing move, so the refusal can come only from the candidate having
    // been used.
    try {
        TestSupport::await(RestoreService::restore(candidate, environment()));
        ADD_FAILURE() << "installed twice";
    } catch (const RestoreError& error) {
        EXPECT_EQ(error.kind(), RestoreError::Kind::candidateUsed);
    }
    EXPECT_EQ(m_relaunches, 0);
}

TEST_F(RestoreServiceTest, DataThatCouldNotComeBackStayInTheRollbackFolderAndAreNeverDeletedUnseen)
{
    currentData();
    m_database->close();
    // Kept to recognise the old database later by its bytes, wherever it lies.
    const QByteArray oldDatabase = readFile(QDir(m_app).filePath(QStringLiteral("quillbrook.db")));
    RestoreService service(environment());
    RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive()));
    RestoreEnvironment env = environment();
    auto moves = std::make_shared<FailingMoves>();
    moves->failAt = 5; // while putting in place; every move back fails too
    moves->failAfter = true;
    env.move = [moves](const QString& from, const QString& to) { return (*moves)(from, to); };
    try {
        // The database is placed at call 4; call 5 and the moves back all fail. The data folder
        // then holds the candidate's database while the old items stay in the rollback folder,
        // which the error has to name.
        RestoreService::install(candidate, env);
        ADD_FAILURE() << "installed";
    } catch (const RestoreError& error) {
        EXPECT_EQ(error.previousDataFolder(), RestoreService::rollbackFolder(m_app));
    }
    const QString rollback = RestoreService::rollbackFolder(m_app);
    EXPECT_EQ(readFile(QDir(rollback).filePath(QStringLiteral("quillbrook.db"))), oldDatabase);

    // The next install first moves back what the data folder lacks; what it already
    // holds again stays in a dated folder.
    RestoreService::discard(candidate);
    // Makes a photos folder exist again in the data folder. The old one cannot go back over it and
    // has to be kept elsewhere.
    writeFile(QDir(m_app).filePath(QStringLiteral("photos/new.jpg")), "taken since");
    candidate = service.prepare(QUrl::fromLocalFile(goodArchive()));
    RestoreService::install(candidate, environment());
    QStringList kept;
    for (const QString& name : QDir(m_app).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The dash at the end matters: the plain rollback folder has no date and must not be
        // counted here.
        if (name.startsWith(QStringLiteral("restore-previous-"))) {
            kept.append(name);
        }
    }
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readFile(QDir(m_app).filePath(kept.constFirst() + QStringLiteral("/photos/old.jpg"))), "old-photo");
}

TEST_F(RestoreServiceTest, AStartAfterACrashRemovesWhatACutWriteOfTheJournalLeft)
{
    currentData();
    m_database->close();
    const auto before = dataSnapshot(m_app);
    const QString rollback = RestoreService::rollbackFolder(m_app);
    // An install that has only begun: both lists are empty, so no item of the user had been moved.
    const QByteArray journal = R"({"state":"installing","items":["quillbrook.db"],"setAside":[],"placed":[]})";
    for (const bool withJournal : { false, true }) {
        SCOPED_TRACE(withJournal);
        QDir().mkpath(rollback);
        if (withJournal) {
            writeFile(QDir(rollback).filePath(QStringLiteral(".restore-state")), journal);
        }
        // A cut write under a temporary name: the first 20 characters end right after the word
        // installing, so this is no JSON document.
        writeFile(QDir(rollback).filePath(QStringLiteral(".restore-state.aB3xY9")), journal.left(20));
        RestoreService::recoverInterrupted(m_app, QDateTime::currentDateTime().addSecs(60));
        // Nothing of the user's is in the folder, so it can go as a whole, and the data folder has
        // to stay as it was.
        EXPECT_FALSE(QFileInfo::exists(rollback));
        EXPECT_EQ(dataSnapshot(m_app), before);
    }
}

// The user's data in "restore-previous" with no state that can be read (missing or
// damaged) goes back in place at start, whatever the unfinished install left in the
// data folder, which is kept aside.
TEST_F(RestoreServiceTest, AStartPutsBackTheDataOfARollbackFolderWithoutAReadableJournal)
{
    currentData();
    m_database->close();
    const auto before = dataSnapshot(m_app);
    const QString rollback = RestoreService::rollbackFolder(m_app);
    // The first means that no journal file is written at all, the second is one cut off in the
    // middle of a word.
    for (const char* journal : { "", "{\"state\":\"instal" }) {
        for (const bool candidateInPlace : { false, true }) {
            SCOPED_TRACE(std::string(journal) + (candidateInPlace ? " candidate in place" : " nothing in place"));
            QDir().mkpath(rollback);
            // Two items are moved by hand while attachments and logo.pdf stay, as after an install
            // that stopped during the setting aside.
            for (const QString& name : { QStringLiteral("quillbrook.db"), QStringLiteral("photos") }) {
                ASSERT_TRUE(QFile::rename(QDir(m_app).filePath(name), QDir(rollback).filePath(name)));
            }
            if (*journal) {
                writeFile(QDir(rollback).filePath(QStringLiteral(".restore-state")), journal);
            }
            if (candidateInPlace) {
                writeFile(QDir(m_app).filePath(QStringLiteral("quillbrook.db")), "restored");
                // The log belongs to the other database. Left beside the returned one it would be
                // taken for that file's own log, so it has to be moved away too.
                writeFile(QDir(m_app).filePath(QStringLiteral("quillbrook.db-wal")), "restored log");
            }
            const std::optional<QString> notice
                = RestoreService::recoverInterrupted(m_app, QDateTime::currentDateTime().addSecs(60));
            EXPECT_FALSE(QFileInfo::exists(rollback));
            // The start says where what stood in the data's place was kept.
            EXPECT_EQ(notice.has_value(), candidateInPlace);
            if (notice) {
                EXPECT_TRUE(notice->contains(QStringLiteral("/restore-unfinished-"))) << notice->toStdString();
            }
            auto after = dataSnapshot(m_app);
            QStringList aside;
            // Splits the snapshot in two: what lies in the dated folder goes into `aside`, with
            // the folder's name cut off, and the remainder has to equal the earlier state.
            for (auto it = after.begin(); it != after.end();) {
                if (it->first.startsWith(QStringLiteral("restore-unfinished-"))) {
                    // "restore-unfinished-X/quillbrook.db" gives "quillbrook.db"; the folder's own
                    // entry has no slash and gives an empty text, which is removed below.
                    aside.append(it->first.section(QLatin1Char('/'), 1));
                    it = after.erase(it);
                } else {
                    ++it;
                }
            }
            EXPECT_EQ(after, before);
            aside.removeAll(QString());
            // The snapshot is a sorted map, so the database always comes before its log in this
            // list.
            const QStringList expectedAside = candidateInPlace
                ? QStringList { QStringLiteral("quillbrook.db"), QStringLiteral("quillbrook.db-wal") }
                : QStringList {};
            EXPECT_EQ(aside, expectedAside);
            // Removed so that the next round starts from the same data folder and finds only its
            // own dated folder.
            for (const QString& name : QDir(m_app).entryList({ QStringLiteral("restore-unfinished-*") }, QDir::Dirs)) {
                QDir(QDir(m_app).filePath(name)).removeRecursively();
            }
        }
    }
}

// Ends an install before each of its eight renames in turn, and checks that one start is enough to
// bring back the exact earlier data.
TEST_F(RestoreServiceTest, AStartAfterACrashUndoesAnUnfinishedInstallAndFinishesACommittedOne)
{
    currentData();
    m_database->close();
    const auto before = dataSnapshot(m_app);
    RestoreService service(environment());
    for (int stopAt = 0; stopAt < 8; ++stopAt) {
        SCOPED_TRACE(stopAt);
        const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive()));
        // The run ends at the `stopAt`th rename: nothing after it happens.
        struct Stop
        {
        };
        auto count = std::make_shared<int>(0);
        RestoreEnvironment env = environment();
        env.move = [count, stopAt](const QString& from, const QString& to) {
            // The throw comes before the rename, so stopAt = 0 ends with nothing moved and stopAt
            // = 4 with four items set aside and none placed.
            if ((*count)++ == stopAt) {
                throw Stop {};
            }
            return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
        EXPECT_THROW(RestoreService::install(candidate, env), Stop);
        RestoreService::recoverInterrupted(m_app, QDateTime::currentDateTime().addSecs(60));
        EXPECT_EQ(dataSnapshot(m_app), before);
    }
}

// Putting the previous data back can fail (a rename across file systems): nothing is
// deleted then. The data folder keeps the restored database, the previous one keeps a
// dated folder that no later start swaps back, and the start says where each lies.
TEST_F(RestoreServiceTest, AStartWhosePuttingBackFailsKeepsBothCopiesAndSaysWhere)
{
    currentData();
    m_database->close();
    const QByteArray previousDatabase = readFile(QDir(m_app).filePath(QStringLiteral("quillbrook.db")));
    RestoreService service(environment());
    const RestoreCandidate candidate = service.prepare(QUrl::fromLocalFile(goodArchive()));
    const QString content = candidate.contentDir.toLocalFile();
    // Read now, because the install moves this file out of the candidate's folder.
    const QByteArray restoredDatabase = readFile(QDir(content).filePath(QStringLiteral("quillbrook.db")));
    // The run ends once the candidate's database is in place, before its photos.
    struct Stop
    {
    };
    RestoreEnvironment env = environment();
    env.move = [content](const QString& from, const QString& to) {
        if (from.startsWith(content) && !from.endsWith(QStringLiteral("/quillbrook.db"))) {
            throw Stop {};
        }
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    EXPECT_THROW(RestoreService::install(candidate, env), Stop);
    const QString rollback = RestoreService::rollbackFolder(m_app);
    ASSERT_TRUE(QFileInfo::exists(QDir(rollback).filePath(QStringLiteral("quillbrook.db"))));

    // The database cannot come back from the rollback folder; the other items can.
    const auto failingMove = [rollback](const QString& from, const QString& to) {
        // The slash keeps paths that merely begin with the same name from matching. The prefix on
        // the file name also covers companions such as quillbrook.db-wal.
        if (from.startsWith(rollback + QLatin1Char('/'))
            && QFileInfo(from).fileName().startsWith(QStringLiteral("quillbrook.db"))) {
            // The error rename gives when source and target are on different file systems.
            errno = EXDEV;
            return false;
        }
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    // The third argument replaces the rename that the recovery uses. The one in `env` served the
    // install and plays no part here.
    const std::optional<QString> notice
        = RestoreService::recoverInterrupted(m_app, QDateTime::currentDateTime().addSecs(60), failingMove);

    ASSERT_TRUE(notice.has_value());
    // Item by item: the database that could not come back leaves the restored one in place, while
    // the photos, which could, are the old ones again.
    EXPECT_EQ(readFile(QDir(m_app).filePath(QStringLiteral("quillbrook.db"))), restoredDatabase);
    EXPECT_EQ(readFile(QDir(m_app).filePath(QStringLiteral("photos/old.jpg"))), "old-photo");
    EXPECT_FALSE(QFileInfo::exists(rollback));
    const QStringList kept = QDir(m_app).entryList({ QStringLiteral("restore-previous-*") }, QDir::Dirs);
    ASSERT_EQ(kept.size(), 1);
    const QString keptFolder = QDir(m_app).filePath(kept.constFirst());
    EXPECT_EQ(readFile(QDir(keptFolder).filePath(QStringLiteral("quillbrook.db"))), previousDatabase);
    EXPECT_TRUE(notice->contains(keptFolder)) << notice->toStdString();
    // The sentences are compared with the French text shown to the user, so a change of wording in
    // the service has to be made here too.
    EXPECT_TRUE(notice->contains(QStringLiteral("ne supprimez pas ce dossier"))) << notice->toStdString();
    EXPECT_TRUE(notice->contains(QStringLiteral("données de la sauvegarde restaurée"))) << notice->toStdString();
    EXPECT_TRUE(QDir(m_app).entryList({ QStringLiteral("restore-unfinished-*") }, QDir::Dirs).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(RestoreService::workFolder(m_app)));

    // The next start leaves both where they are and has nothing to say.
    EXPECT_FALSE(RestoreService::recoverInterrupted(m_app, QDateTime::currentDateTime().addSecs(60)));
    EXPECT_EQ(readFile(QDir(m_app).filePath(QStringLiteral("quillbrook.db"))), restoredDatabase);
    EXPECT_EQ(readFile(QDir(keptFolder).filePath(QStringLiteral("quillbrook.db"))), previousDatabase);
}

// Without a readable state the rollback folder's data go back; when a move back fails
// the item it was to replace stays in the data folder, never only in the dated folder.
TEST_F(RestoreServiceTest, AFailedPutBackWithoutJournalLeavesTheDataFolderWhole)
{
    const QString rollback = RestoreService::rollbackFolder(m_app);
    // The start says why in French, as a sentence of its own, never in the system's words.
    struct Case
    {
        int error;
        QString reason;
    };
    // The first four errors have a sentence of their own. EMLINK takes the general one, which
    // gives the number of the error.
    const QList<Case> cases {
        { EXDEV, QStringLiteral("les deux dossiers ne sont pas sur le même disque.") },
        { EACCES, QStringLiteral("Quillbrook n'a pas le droit de modifier ce dossier.") },
        { EROFS, QStringLiteral("le disque est en lecture seule.") },
        { ENOSPC, QStringLiteral("le disque est plein.") },
        { EMLINK, QStringLiteral("le système a refusé l'opération (erreur %1).").arg(EMLINK) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Both files are written again for each case, so a case does not depend on how the one
        // before it ended. No journal is written.
        writeFile(QDir(m_app).filePath(QStringLiteral("quillbrook.db")), "restored");
        writeFile(QDir(rollback).filePath(QStringLiteral("quillbrook.db")), "previous");
        const int error = c.error;
        const auto failingMove = [rollback, error](const QString& from, const QString& to) {
            // Only moves out of the rollback folder fail. Moving the data folder's own file away
            // and back works, which is what lets the recovery restore it.
            if (from.startsWith(rollback + QLatin1Char('/'))) {
                errno = error;
                return false;
            }
            return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
        try {
            // Here the failure arrives as an exception, unlike in the test above, where a notice
            // was returned; recoveryFailureNotice() turns it into the text for the user.
            RestoreService::recoverInterrupted(m_app, QDateTime::currentDateTime().addSecs(60), failingMove);
            ADD_FAILURE() << "the failure is said";
        } catch (const RestoreError& error) {
            const QString notice = RestoreService::recoveryFailureNotice(m_app, error);
            // %1 stands twice in the text and both places get the rollback folder; %2 gets the
            // reason. The two-argument arg() fills them in one pass, so a percent sign in the path
            // is not read as a place marker.
            EXPECT_EQ(notice,
                QStringLiteral("Vos données n'ont pas pu être remises en place depuis « %1 » : %2 Vos données "
                               "précédentes sont dans « %1 » : ne supprimez pas ce dossier.")
                    .arg(rollback, c.reason));
        }
        // Both files have to be where they were, with their own content: a failed move back costs
        // neither copy.
        EXPECT_EQ(readFile(QDir(m_app).filePath(QStringLiteral("quillbrook.db"))), "restored");
        EXPECT_EQ(readFile(QDir(rollback).filePath(QStringLiteral("quillbrook.db"))), "previous");
        EXPECT_TRUE(QDir(m_app).entryList({ QStringLiteral("restore-unfinished-*") }, QDir::Dirs).isEmpty());
    }
}

// A rollback folder that a start can neither empty nor rename (a read-only folder, a
// disk remounted read-only) keeps its journal: that start says so, and so does each
// later one while the folder stays locked. Once it can be retired, no start undoes the
// data that were opened since, written to or not: they stay as the user left them, and
// the previous data are kept for them, told where.
TEST_F(RestoreServiceTest, AJournalThatCannotBeRetiredIsSaidAtEachStartAndNeverUndoesTheDataOpenedSince)
{
    struct Case
    {
        const char* name;
        // The locked folder refuses the moves out of it too, not only removals.
        bool movesRefused;
        // Between the starts the user saves a student and a logo of their own.
        bool userWrites;
    };
    // The four combinations of the two flags, as what the recovery may do depends on the lock and
    // on the user's writes separately.
    const QList<Case> cases {
        { "moves and removals refused, work saved", true, true },
        { "moves and removals refused, nothing saved", true, false },
        { "removals refused, work saved", false, true },
        { "removals refused, nothing saved", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty data folder, which also removes the dated folder that the
        // case before may have kept.
        QDir(m_app).removeRecursively();
        QDir().mkpath(m_app);
        currentData();
        m_database->close();
        const QString database = QDir(m_app).filePath(QStringLiteral("quillbrook.db"));
        const QByteArray previousDatabase = readFile(database);
        interruptAfterTheDatabase();
        const QString rollback = RestoreService::rollbackFolder(m_app);
        const QString journal = QDir(rollback).filePath(QStringLiteral(".restore-state"));
        // The journal is what makes the next start undo the install, so the case means nothing
        // without it.
        ASSERT_TRUE(QFileInfo::exists(journal));

        // The folder itself counts too, so it can be neither renamed nor removed. With the slash,
        // a dated folder restore-previous-… does not count as locked.
        const auto inRollback = [rollback](const QString& path) {
            return path == rollback || path.startsWith(rollback + QLatin1Char('/'));
        };
        const bool movesRefused = c.movesRefused;
        const auto lockedMove = [inRollback, movesRefused](const QString& from, const QString& to) {
            if (movesRefused && inRollback(from)) {
                errno = EROFS;
                return false;
            }
            // Outside the locked folder the real file steps are used, so the recovery meets the
            // same rules as in normal use.
            return RestoreRecovery::renameRestoreItem(from, to);
        };
        const auto lockedRemove = [inRollback](const QString& path) {
            if (inRollback(path)) {
                errno = EROFS;
                return false;
            }
            return RestoreRecovery::removeOne(path);
        };
        // A function, so that each start gets a time of its own.
        const auto later = []() { return QDateTime::currentDateTime().addSecs(60); };
        // The data folder without the rollback folders.
        const auto userData = [this]() {
            // Drops the rollback folder and the dated ones by their common beginning. What is left
            // is what the user sees, and no later start may change it.
            auto files = dataSnapshot(m_app);
            for (auto it = files.begin(); it != files.end();) {
                it = it->first.startsWith(QStringLiteral("restore-previous")) ? files.erase(it) : std::next(it);
            }
            return files;
        };

        // First start, with the folder locked: it cannot finish, so it has to say so and keep the
        // journal.
        const std::optional<QString> first
            = RestoreService::recoverInterrupted(m_app, later(), lockedMove, lockedRemove);
        ASSERT_TRUE(first.has_value());
        EXPECT_TRUE(first->contains(QStringLiteral("« %1 »").arg(rollback))) << first->toStdString();
        EXPECT_TRUE(first->contains(
            QStringLiteral("n'a pas pu être mis de côté : le disque est en lecture seule. Quillbrook vous le redira "
                           "à chaque démarrage")))
            << first->toStdString();
        EXPECT_TRUE(first->endsWith(QLatin1Char('.')));
        EXPECT_TRUE(QFileInfo::exists(journal));
        // The undo went as far as the folder let it.
        EXPECT_EQ(readFile(database) == previousDatabase, !c.movesRefused);

        if (c.userWrites) {
            // Writes through the database as the user's session would. The file then no longer
            // matches what the journal recorded of it.
            Database db(database);
            db.execute(QStringLiteral("INSERT INTO students (id, last_name, first_name, internal_code, created_at) "
                                      "VALUES ('since', 'Since', 'Since', 'S1', '2025-01-01T00:00:00Z')"));
            db.close();
            writeFile(QDir(m_app).filePath(QStringLiteral("logo.png")), "mine");
        }
        // The state the user left behind; the three later starts are measured against it.
        const auto left = userData();

        // Second start, still locked: the notice comes again and the data stay untouched.
        const std::optional<QString> second
            = RestoreService::recoverInterrupted(m_app, later(), lockedMove, lockedRemove);
        ASSERT_TRUE(second.has_value());
        EXPECT_TRUE(second->contains(QStringLiteral("à chaque démarrage"))) << second->toStdString();
        EXPECT_EQ(userData(), left);

        // Third start, with the real file steps, so the rollback folder can now be retired.
        const std::optional<QString> third = RestoreService::recoverInterrupted(m_app, later());
        EXPECT_EQ(userData(), left);
        EXPECT_FALSE(QFileInfo::exists(rollback));
        const QStringList kept = QDir(m_app).entryList({ QStringLiteral("restore-previous-*") }, QDir::Dirs);
        // If the moves were refused, the old database is still in the rollback folder and has to
        // survive under a dated name. Otherwise it is back in place already, and the folder can go
        // without a word.
        if (c.movesRefused) {
            ASSERT_EQ(kept.size(), 1);
            const QString keptFolder = QDir(m_app).filePath(kept.constFirst());
            EXPECT_EQ(readFile(QDir(keptFolder).filePath(QStringLiteral("quillbrook.db"))), previousDatabase);
            // Without its journal the kept folder is no longer an install to undo, so later starts
            // leave it alone.
            EXPECT_FALSE(QFileInfo::exists(QDir(keptFolder).filePath(QStringLiteral(".restore-state"))));
            ASSERT_TRUE(third.has_value());
            EXPECT_TRUE(third->contains(QStringLiteral("conservées dans « %1 »").arg(keptFolder)))
                << third->toStdString();
            EXPECT_TRUE(third->contains(QStringLiteral("telles que vous les avez laissées"))) << third->toStdString();
        } else {
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_FALSE(third.has_value()) << third->toStdString();
        }

        // Fourth start: the matter is closed, so nothing is said and nothing changes.
        EXPECT_FALSE(RestoreService::recoverInterrupted(m_app, later()).has_value());
        EXPECT_EQ(userData(), left);
        if (c.userWrites) {
            Database db(database);
            EXPECT_EQ(db.fetchValue(QStringLiteral("SELECT COUNT(*) FROM students WHERE id = 'since'")).toInt(), 1);
            db.close();
        }
    }
}

// Whether a journal still describes the data folder: its database files are the
// candidate's as the install put them, or the previous ones not yet set aside, and
// nothing else. A journal written before files were stamped goes by its own date.
TEST_F(RestoreServiceTest, AJournalDescribesTheDataFolderOnlyWhileItsDatabaseIsTheOneTheInstallLeft)
{
    const QString rollback = RestoreService::rollbackFolder(m_app);
    const QString database = QDir(m_app).filePath(QStringLiteral("quillbrook.db"));
    // Sets the modification time relative to now, to the nanosecond, and leaves the access time as
    // it is through UTIME_OMIT.
    const auto setModified = [](const QString& path, qint64 secondsFromNow, long nanoseconds = 0) {
        const struct timespec times[2] = { { 0, UTIME_OMIT }, { time(nullptr) + secondsFromNow, nanoseconds } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    using Journal = RestoreRecovery::InstallJournal;
    struct Case
    {
        const char* name;
        // Makes the data folder and the journal as the start finds them.
        std::function<void(Journal& journal)> arrange;
        bool describes;
    };
    // The state right after the database was placed. The date is set before the stamp is taken, so
    // the stamp records the file as it then stands.
    const auto placed = [&](Journal& journal) {
        writeFile(database, "candidate");
        setModified(database, -60);
        // of() gives an optional, so the file has to exist before it is dereferenced; the line
        // above writes it.
        journal.placedStamps.insert(QStringLiteral("quillbrook.db"), *RestoreRecovery::FileStamp::of(database));
    };
    const QList<Case> cases {
        { "the candidate as placed", placed, true },
        { "the candidate touched by one nanosecond",
            [&](Journal& journal) {
                placed(journal);
                // Same bytes and same second, one nanosecond later: a comparison in whole seconds
                // would miss this write.
                setModified(database, -60, 1);
            },
            false },
        { "the candidate marked as seen by a start",
            [&](Journal& journal) {
                placed(journal);
                // Opening the database for the user has to end the journal's claim on it even if
                // nothing is written.
                RestoreRecovery::markDatabaseSeen(m_app);
            },
            false },
        { "the same bytes and date in a new file",
            [&](Journal& journal) {
                placed(journal);
                // As a save does: a new file renamed over the old one.
                writeFile(database + QStringLiteral(".new"), "candidate");
                // The date is set like that of the replaced file, so content and date do not give
                // the change away; what is left is that it is another file.
                setModified(database + QStringLiteral(".new"), -60);
                ASSERT_EQ(::rename(QFile::encodeName(database + QStringLiteral(".new")).constData(),
                              QFile::encodeName(database).constData()),
                    0);
            },
            false },
        { "a log the candidate did not bring",
            [&](Journal& journal) {
                placed(journal);
                // The journal has no stamp for a log, so this one must come from a session that
                // used the database since.
                writeFile(database + QStringLiteral("-wal"), "work");
            },
            false },
        { "the previous database not yet set aside",
            [&](Journal& journal) {
                writeFile(database, "previous");
                // Only a set-aside stamp, and no copy in the rollback folder: the install was
                // stopped before it moved the database.
                journal.setAsideStamps.insert(
                    QStringLiteral("quillbrook.db"), *RestoreRecovery::FileStamp::of(database));
            },
            true },
        { "the previous database, also in the rollback folder",
            [&](Journal& journal) {
                writeFile(database, "previous");
                journal.setAsideStamps.insert(
                    QStringLiteral("quillbrook.db"), *RestoreRecovery::FileStamp::of(database));
                // With a copy in the rollback folder, the setting aside did happen, so the file in
                // the data folder must have come from elsewhere.
                writeFile(QDir(rollback).filePath(QStringLiteral("quillbrook.db")), "previous");
            },
            false },
        { "no database", [](Journal&) {}, true },
        { "an older journal, the database not written since",
            [&](Journal& journal) {
                // Without stamps the dates decide. The journal is written after this function,
                // about now, so a database dated 60 seconds back is older than it and one dated 60
                // seconds ahead is newer.
                journal.stamped = false;
                writeFile(database, "candidate");
                setModified(database, -60);
            },
            true },
        { "an older journal, the database written since",
            [&](Journal& journal) {
                journal.stamped = false;
                writeFile(database, "work");
                setModified(database, 60);
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_app).removeRecursively();
        QDir().mkpath(rollback);
        Journal journal;
        journal.state = QStringLiteral("installing");
        journal.items = RestoreService::databaseFiles();
        // Both lists name the database in each case, so they cannot give the answer; the stamps,
        // the dates and the files have to.
        journal.setAside = { QStringLiteral("quillbrook.db") };
        journal.placed = { QStringLiteral("quillbrook.db") };
        journal.stamped = true;
        // Runs before the journal is written, because it fills in the stamps and because the
        // older-journal cases need the journal's date to come after.
        c.arrange(journal);
        journal.write(rollback);
        // The journal is read back from disk, so the stamps also have to survive being written,
        // down to the nanosecond.
        const std::optional<Journal> read = Journal::read(rollback);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(RestoreRecovery::describesDataFolder(m_app, rollback, *read), c.describes);
    }
}

// The file steps of a restore never replace what stands at a name, and a removal never
// reaches through a link: a link in a folder goes, what it leads to stays.
TEST_F(RestoreServiceTest, TheRestoresFileStepsNeverReplaceAnItemNorFollowALink)
{
    // Lies outside the data folder, and the links below lead here; kept.txt shows at the end
    // whether a removal went through one of them.
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    writeFile(QDir(outside).filePath(QStringLiteral("kept.txt")), "kept");
    const QString from = QDir(m_app).filePath(QStringLiteral("from.txt"));
    // Written once for the three cases, as each refused rename has to leave it in place.
    writeFile(from, "moving");
    struct RenameCase
    {
        const char* name;
        std::function<void(const QString& to)> occupy;
    };
    // rename() itself would replace the file and the link. A check that follows links would also
    // miss the one to nowhere and report the name as free.
    const QList<RenameCase> renames {
        { "a file", [](const QString& to) { writeFile(to, "there"); } },
        { "a link to nowhere", [this](const QString& to) { QFile::link(m_dir.filePath(QStringLiteral("none")), to); } },
        { "a folder", [](const QString& to) { QDir().mkpath(to); } },
    };
    for (const RenameCase& c : renames) {
        SCOPED_TRACE(c.name);
        const QString to = QDir(m_app).filePath(QStringLiteral("to"));
        // Frees the name from the previous case; in the first round there is nothing there.
        RestoreRecovery::removeRestoreItem(to);
        c.occupy(to);
        // Cleared, so that EEXIST can only come from the call that follows.
        errno = 0;
        EXPECT_FALSE(RestoreRecovery::renameRestoreItem(from, to));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(readFile(from), "moving");
        EXPECT_TRUE(RestoreRecovery::itemExists(to));
    }

    // A folder with a file and a link inside, so that the recursive removal meets a link on its
    // way.
    const QString folder = QDir(m_app).filePath(QStringLiteral("photos"));
    writeFile(QDir(folder).filePath(QStringLiteral("a.jpg")), "a");
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(QStringLiteral("sub"))));
    const QString linkToFolder = QDir(m_app).filePath(QStringLiteral("attachments"));
    ASSERT_TRUE(QFile::link(outside, linkToFolder));
    const QString dangling = QDir(m_app).filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("none")), dangling));
    // Four shapes of item: a folder holding a link, a link to a folder, a link to nowhere, and a
    // name with nothing there, for which the removal also has to report success.
    for (const QString& item : { folder, linkToFolder, dangling, QDir(m_app).filePath(QStringLiteral("absent")) }) {
        SCOPED_TRACE(item.toStdString());
        EXPECT_TRUE(RestoreRecovery::removeRestoreItem(item));
        // itemExists() also sees a dangling link, as the rename cases above showed, so this proves
        // that the link itself is gone.
        EXPECT_FALSE(RestoreRecovery::itemExists(item));
    }
    EXPECT_EQ(readFile(QDir(outside).filePath(QStringLiteral("kept.txt"))), "kept");
}

} // namespace
