/*
 * Checks the permission bits that the file helpers leave on real folders and files in a temporary
 * directory. The tests set up entries with chosen modes, call the helpers, and compare the bits
 * read back from the file system. The rule that runs through them is that a mode is masked and not
 * replaced: bits of the group and others go, while bits the owner lacks are not added.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/PrivateFiles.h"

namespace {

// Uses lstat, so a link would report itself and not its target. A failed call gives 07777, which
// no test expects, so a missing entry fails the comparison.
mode_t modeOf(const QString& path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return 07777;
    }
    return status.st_mode & 07777;
}

void write(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Set explicitly because the process umask has a say in the mode a new file starts with.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

TEST(PrivateFilesTest, FoldersAndFilesBecomeTheOwnersOnly)
{
    QTemporaryDir root;
    const QString folder = root.filePath("data/Quillbrook");
    ASSERT_TRUE(PrivateFiles::makeFolder(folder));
    EXPECT_EQ(modeOf(folder), mode_t(0700));

    const QString database = QDir(folder).filePath("quillbrook.db");
    ASSERT_TRUE(PrivateFiles::createFile(database));
    EXPECT_EQ(modeOf(database), mode_t(0600));
    // An existing file keeps its bytes; only its mode changes.
    write(database, "SQLite format 3", 0644);
    ASSERT_TRUE(PrivateFiles::createFile(database));
    EXPECT_EQ(modeOf(database), mode_t(0600));
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("SQLite format 3"));

    EXPECT_FALSE(PrivateFiles::restrictFile(QDir(folder).filePath("missing")));
}

TEST(PrivateFilesTest, ModesAreOnlyEverTightened)
{
    QTemporaryDir root;
    const QString readOnly = root.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    ASSERT_TRUE(PrivateFiles::makeFolder(readOnly));
    // 0555 masked with 0700 leaves 0500: the owner does not gain the write bit.
    EXPECT_EQ(modeOf(readOnly), mode_t(0500));
    ::chmod(QFile::encodeName(readOnly).constData(), 0700);

    const QString file = root.filePath("kept-read-only");
    write(file, "x", 0444);
    ASSERT_TRUE(PrivateFiles::restrictFile(file));
    // In the same way 0444 masked with 0600 leaves 0400.
    EXPECT_EQ(modeOf(file), mode_t(0400));
}

// An install of an earlier version: everything readable by every account, and a link
// to a file outside the folder, which is neither followed nor changed.
TEST(PrivateFilesTest, TighteningAnOpenTreeLeavesNothingForOtherAccounts)
{
    QTemporaryDir root;
    const QDir data(root.filePath("Quillbrook"));
    write(data.filePath("quillbrook.db"), "db", 0644);
    // SQLite's write-ahead log can hold rows not yet in the main file, so it needs the same mode
    // as the database.
    write(data.filePath("quillbrook.db-wal"), "wal", 0664);
    write(data.filePath("photos/a.jpg"), "jpg", 0644);
    write(data.filePath("Sauvegardes avant mise à jour/quillbrook_2025-01-01_000000.qbbackup"), "zip", 0644);
    for (const QString& folder :
        { data.path(), data.filePath("photos"), data.filePath("Sauvegardes avant mise à jour") }) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    const QString outside = root.filePath("outside.txt");
    write(outside, "mine", 0644);
    ASSERT_TRUE(QFile::link(outside, data.filePath("photos/link.jpg")));

    PrivateFiles::tightenTree(data.path());

    for (const QString& folder :
        { data.path(), data.filePath("photos"), data.filePath("Sauvegardes avant mise à jour") }) {
        EXPECT_EQ(modeOf(folder), mode_t(0700)) << folder.toStdString();
    }
    for (const QString& name : { QStringLiteral("quillbrook.db"),
             QStringLiteral("quillbrook.db-wal"),
             QStringLiteral("photos/a.jpg"),
             QStringLiteral("Sauvegardes avant mise à jour/quillbrook_2025-01-01_000000.qbbackup") }) {
        EXPECT_EQ(modeOf(data.filePath(name)), mode_t(0600)) << name.toStdString();
    }
    // A chmod on photos/link.jpg would act on its target, so 0644 here shows that the link was
    // passed over.
    EXPECT_EQ(modeOf(outside), mode_t(0644));

    // A folder that does not exist is accepted and is not created by the call.
    PrivateFiles::tightenTree(root.filePath("absent"));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("absent")));
}

} // namespace
