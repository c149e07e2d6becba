/*
 * Restores a backup in a child process, kills that process at moments spread over the length of
 * one timed run, and checks what the next start finds. SetUp builds one old data folder as a
 * template and one archive; freshRun copies the template for each run, so the runs share only the
 * archive. startFindsOneSchool then runs the recovery, opens the database and checks that rows and
 * photos belong to the same school.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <zip.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "db/Database.h"
#include "platform/Settings.h"
#include "services/backup/RestoreService.h"
#include "services/core/DatabaseService.h"
#include "support/TestSupport.h"

namespace {

// The two student counts must differ, as startFindsOneSchool tells the schools apart by the number
// of rows.
constexpr int kOldStudents = 40;
constexpr int kNewStudents = 3000;
constexpr int kNewPhotos = 300;

// The prefix goes into id and internal_code, giving old0, old1 and so on, which lets the LIKE
// 'old%' query count the old school's rows. One transaction spares a commit for each of the 3000
// inserts.
void makeSchool(const QString& path, int students, const QString& prefix)
{
    Settings settings;
    MigrationContext context;
    context.settings = &settings;
    Database db(path);
    DatabaseService::makeMigrator(context).migrate(db);
    db.beginTransaction();
    for (int i = 0; i < students; ++i) {
        db.execute(QStringLiteral("INSERT INTO students (id, last_name, first_name, internal_code, created_at) VALUES "
                                  "(?, ?, ?, ?, '2025-01-01T00:00:00Z')"),
            { prefix + QString::number(i),
                QStringLiteral("Nom"),
                QStringLiteral("Prénom"),
                prefix + QString::number(i) });
    }
    db.commit();
    db.close();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    // Dot files need QDir::Hidden. QFile::copy does not overwrite, so the target has to be a
    // folder not filled before; freshRun gets that from its run number.
    for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir()) {
            copyTree(entry.filePath(), target);
        } else {
            QFile::copy(entry.filePath(), target);
        }
    }
}

// A restore killed at any moment leaves, at the next start, either the old school or
// the restored one, whole: the database passes its integrity check, holds one school's
// students, and the portraits are that school's.
class RestoreKillStormTest : public ::testing::Test
{
protected:
    // A failed ASSERT here ends SetUp, and GoogleTest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_template = m_dir.filePath(QStringLiteral("template"));
        QDir().mkpath(m_template);
        makeSchool(QDir(m_template).filePath(QStringLiteral("quillbrook.db")), kOldStudents, QStringLiteral("old"));
        writeFile(QDir(m_template).filePath(QStringLiteral("photos/old.jpg")), "old");

        const QString school = m_dir.filePath(QStringLiteral("new.db"));
        makeSchool(school, kNewStudents, QStringLiteral("new"));
        m_archive = m_dir.filePath(QStringLiteral("quillbrook_2025-01-01_120000.qbbackup"));
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(m_archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        // libzip reads the source file when zip_close runs, so new.db has to stay in place until
        // then.
        zip_file_add(
            archive, "quillbrook.db", zip_source_file(archive, QFile::encodeName(school).constData(), 0, -1), 0);
        for (int i = 0; i < kNewPhotos; ++i) {
            const QByteArray name = "photos/p" + QByteArray::number(i) + ".jpg";
            // Static because the last argument 0 leaves the buffer with the caller, and it has to
            // live until zip_close.
            static const char bytes[] = "portrait";
            zip_file_add(archive, name.constData(), zip_source_buffer(archive, bytes, sizeof bytes, 0), 0);
        }
        ASSERT_EQ(zip_close(archive), 0);
    }

    // A fresh copy of the old data, the backup folder and the settings of one run.
    QStringList freshRun(int run)
    {
        const QString base = m_dir.filePath(QStringLiteral("run%1").arg(run));
        const QString data = QDir(base).filePath(QStringLiteral("data"));
        copyTree(m_template, data);
        const QString backups = QDir(base).filePath(QStringLiteral("backups"));
        QDir().mkpath(backups);
        // The order is the child's argument order; the test reads the data folder back as
        // args.at(0).
        return { data, m_archive, backups, QDir(base).filePath(QStringLiteral("settings.dat")) };
    }

    // What the next start finds: the old school (false) or the restored one (true).
    bool startFindsOneSchool(const QString& data)
    {
        RestoreService::recoverInterrupted(data, QDateTime::currentDateTime().addSecs(1));
        DatabaseService database(QDir(data).filePath(QStringLiteral("quillbrook.db")));
        TestSupport::await(database.setup());
        EXPECT_TRUE(database.isReady());
        const auto [check, students, oldOnes] = database.queuePointer()->readBlocking([](Database& db) {
            return std::tuple(db.fetchValue("PRAGMA integrity_check").toString(),
                db.fetchValue("SELECT COUNT(*) FROM students").toLongLong(),
                db.fetchValue("SELECT COUNT(*) FROM students WHERE id LIKE 'old%'").toLongLong());
        });
        database.close();
        EXPECT_EQ(check, QStringLiteral("ok"));
        // 3000 rows mean restored; otherwise there must be 40 rows, all 40 with an old id. A mix
        // such as 3040 fits neither and fails.
        const bool restored = students == kNewStudents;
        EXPECT_TRUE(restored || (students == kOldStudents && oldOnes == kOldStudents)) << students;
        const QDir photos(QDir(data).filePath(QStringLiteral("photos")));
        if (restored) {
            EXPECT_EQ(photos.entryList(QDir::Files).size(), kNewPhotos);
        } else {
            EXPECT_EQ(photos.entryList(QDir::Files), QStringList { QStringLiteral("old.jpg") });
        }
        EXPECT_FALSE(QFileInfo::exists(RestoreService::rollbackFolder(data)));
        return restored;
    }

    QTemporaryDir m_dir;
    QString m_template;
    QString m_archive;
};

TEST_F(RestoreKillStormTest, EveryKillLeavesTheOldOrTheRestoredSchoolWhole)
{
    // One run to the end gives the duration over which the kills are spread.
    QElapsedTimer clock;
    clock.start();
    QProcess whole;
    whole.start(TestSupport::builtProgram(QStringLiteral("restore-kill-child")), freshRun(0));
    ASSERT_TRUE(whole.waitForFinished(60000));
    ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
    // At least 30 ms, so the first wait, 30 * 1 / 29, is still 1 ms and not 0.
    const qint64 duration = std::max<qint64>(clock.elapsed(), 30);
    EXPECT_TRUE(startFindsOneSchool(QDir(m_dir.filePath(QStringLiteral("run0"))).filePath(QStringLiteral("data"))));

    int restored = 0;
    constexpr int kills = 31; // 30 kills and one run left to end
    for (int i = 0; i < kills; ++i) {
        SCOPED_TRACE(i);
        // Run 0 was the timed one, so these use the folders run1 to run31.
        const QStringList args = freshRun(i + 1);
        QProcess child;
        child.start(TestSupport::builtProgram(QStringLiteral("restore-kill-child")), args);
        ASSERT_TRUE(child.waitForStarted());
        // Spread over the run; the last one lets the restore end (a loaded machine can
        // make a run slower than the timed one, so no deadline is sure to come after it).
        child.waitForFinished(i == kills - 1 ? -1 : int(duration * (i + 1) / (kills - 2)));
        // With a 290 ms run the waits are 10, 20 and so on to 290 ms at i = 28 and 300 ms at i =
        // 29; i = 30 waits with no limit. Killing a child that has already ended changes nothing.
        child.kill();
        child.waitForFinished();
        if (startFindsOneSchool(args.at(0))) {
            ++restored;
        }
    }
    RecordProperty("restored", restored);
    // The run left to end gives at least one restored school; the upper bound asks that at least
    // one kill came early enough to leave the old one.
    EXPECT_GT(restored, 0);
    EXPECT_LT(restored, kills);
}

} // namespace
