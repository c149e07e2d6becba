/*
 * Checks how exported files are named and written, using temporary folders on a POSIX file system.
 * Names are cleaned first; then a fixed folder gets a new numbered file each time, while the share
 * folder replaces a file of the same name and keeps strict permissions. The small helpers write a
 * file with known content and read back its bytes and mode.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "services/exports/ExportFolder.h"

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// lstat describes a link itself instead of its target. The mask drops the file type and keeps the
// permission bits along with setuid, setgid and sticky.
mode_t modeOf(const QString& path)
{
    struct stat status;
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

// The fixed content "old" lets a test see later whether the file was overwritten.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
}

// A file that cannot be opened reads as empty, so a comparison with the expected text fails.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ExportFolderTest, BaseNamesFromUsersAndTheServer)
{
    // Slashes, backslashes and the null character each become a dash, which leaves one file name
    // without folders. Only an empty name, "." and ".." are refused; three dots are an ordinary
    // name.
    const struct
    {
        QString name;
        std::optional<QString> safe;
    } cases[] = {
        { u8("Liste"), u8("Liste") },
        { u8("Élèves 2024-2025 (BAC 1)"), u8("Élèves 2024-2025 (BAC 1)") },
        { u8("../../.ssh/authorized_keys"), u8("..-..-.ssh-authorized_keys") },
        { u8("a\\b"), u8("a-b") },
        { u8("a") + QChar(0) + u8("b"), u8("a-b") },
        { u8(".hidden"), u8(".hidden") },
        { u8("..."), u8("...") },
        { u8("."), std::nullopt },
        { u8(".."), std::nullopt },
        { QString(), std::nullopt },
        { u8("/"), u8("-") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportFolder::safeBaseName(c.name), c.safe) << c.name.toStdString();
    }
}

TEST(ExportFolderTest, FixedFolderNeverReplacesAFile)
{
    QTemporaryDir dir;
    touch(dir.filePath(u8("Liste.csv")));
    touch(dir.filePath(u8("Liste (2).csv")));
    const QString written = ExportFolder::writeUnique(dir.path(), u8("Liste"), u8("csv"), "new");
    // The plain name and (2) are taken, so the first free number is 3.
    EXPECT_EQ(written, QDir(dir.path()).absoluteFilePath(u8("Liste (3).csv")));
    EXPECT_EQ(contents(dir.filePath(u8("Liste.csv"))), "old");
    EXPECT_EQ(contents(written), "new");

    // Hostile names stay directly in the folder; "." and ".." are refused.
    const QString hostile = ExportFolder::writeUnique(dir.path(), u8("../évasion"), u8("pdf"), "x");
    EXPECT_EQ(QFileInfo(hostile).absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(QFileInfo(hostile).fileName(), u8("..-évasion.pdf"));
    EXPECT_THROW(ExportFolder::writeUnique(dir.path(), u8(".."), u8("pdf"), "x"), ExportFolder::WriteError);
    // The four are the three Liste files and the one starting with two dots, which is listed only
    // because hidden files are asked for.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);

    // A missing folder is created; a folder that cannot be made is an error.
    const QString nested = dir.filePath(u8("a/b"));
    EXPECT_TRUE(QFileInfo::exists(ExportFolder::writeUnique(nested, u8("Notes"), u8("xls"), "x")));
    // A regular file stands where the parent folder would be, so the folder below it cannot be
    // made.
    touch(dir.filePath(u8("plain")));
    EXPECT_THROW(
        ExportFolder::writeUnique(dir.filePath(u8("plain/sub")), u8("N"), u8("csv"), "x"), ExportFolder::WriteError);
}

TEST(ExportFolderTest, ShareFolderIsPrivateAndRefusesLinks)
{
    QTemporaryDir dir;
    const QString share = dir.filePath(u8("Quillbrook-share"));
    const QString pdf = ExportFolder::writeSharedPDF(share, u8("2024/25: Cours"), "%PDF-1");
    EXPECT_EQ(QFileInfo(pdf).fileName(), u8("2024-25- Cours.pdf"));
    EXPECT_EQ(modeOf(share), mode_t(0700));
    EXPECT_EQ(modeOf(pdf), mode_t(0600));
    // Same title, same path: the second write replaces the content instead of adding a number.
    EXPECT_EQ(ExportFolder::writeSharedPDF(share, u8("2024/25: Cours"), "%PDF-2"), pdf);
    EXPECT_EQ(contents(pdf), "%PDF-2");

    // An existing folder left open is tightened.
    ASSERT_EQ(::chmod(QFile::encodeName(share).constData(), 0755), 0);
    ExportFolder::writeSharedPDF(share, u8("x"), "%PDF");
    EXPECT_EQ(modeOf(share), mode_t(0700));

    // A link in place of a file, or of the folder, is never followed.
    const QString target = dir.filePath(u8("target.pdf"));
    touch(target);
    ASSERT_TRUE(QFile::link(target, QDir(share).filePath(u8("piège.pdf"))));
    EXPECT_THROW(ExportFolder::writeSharedPDF(share, u8("piège"), "%PDF"), ExportFolder::WriteError);
    EXPECT_EQ(contents(target), "old");
    const QString linked = dir.filePath(u8("linked-share"));
    ASSERT_TRUE(QFile::link(dir.filePath(u8("elsewhere")), linked));
    // The folder is made after the link, so the link leads to a real folder and the refusal is not
    // due to a missing target.
    QDir().mkpath(dir.filePath(u8("elsewhere")));
    EXPECT_THROW(ExportFolder::writeSharedPDF(linked, u8("x"), "%PDF"), ExportFolder::WriteError);
    EXPECT_FALSE(ExportFolder::probePDF(linked).has_value());
}

TEST(ExportFolderTest, ProbeIsWrittenOnceAndReused)
{
    QTemporaryDir dir;
    const QString share = dir.filePath(u8("s"));
    const std::optional<QString> probe = ExportFolder::probePDF(share);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(QFileInfo(*probe).fileName(), u8("apercu.pdf"));
    EXPECT_EQ(contents(*probe), QByteArray("%PDF-1.4\n%%EOF\n"));
    EXPECT_EQ(ExportFolder::probeBytes().size(), 15);
    EXPECT_EQ(modeOf(*probe), mode_t(0600));
    QFile::remove(*probe);
    // Different content is put in place of the probe; finding "old" afterwards shows that an
    // existing file is returned without being rewritten.
    touch(*probe);
    EXPECT_EQ(ExportFolder::probePDF(share), probe);
    EXPECT_EQ(contents(*probe), "old");
    QFile::remove(*probe);
    // This link leads nowhere, yet the probe is refused instead of being created at the target.
    ASSERT_TRUE(QFile::link(dir.filePath(u8("nowhere")), *probe));
    EXPECT_FALSE(ExportFolder::probePDF(share).has_value());
}

} // namespace
