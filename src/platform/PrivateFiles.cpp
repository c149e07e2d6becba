/*
 * Creates folders and files for the owner alone and tightens existing ones. Every change of an
 * existing mode goes through setMode, which masks the current mode so that rights can only be
 * lost. Links are turned away by the callers that handle files and trees.
 */
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace PrivateFiles {

namespace {

constexpr mode_t folderMode = S_IRWXU;
constexpr mode_t fileMode = S_IRUSR | S_IWUSR;

// Takes away every right of the group and of the other accounts; never gives the owner
// a right it did not have (a folder made read-only stays read-only).
bool setMode(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::lstat(name.constData(), &status) != 0) {
        return false;
    }
    // With the folder mask, 0755 becomes 0700 and a read-only 0500 stays 0500; with the file mask,
    // 0644 becomes 0600.
    const mode_t tightened = status.st_mode & mode;
    // Compares the special bits (07000) too, so a folder with only a set-group-ID bit to lose is
    // still changed.
    if ((status.st_mode & 07777) == tightened) {
        return true;
    }
    return ::chmod(name.constData(), tightened) == 0;
}

} // namespace

bool makeFolder(const QString& path)
{
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return false;
    }
    return setMode(path, folderMode);
}

bool restrictFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink()) {
        return false;
    }
    return setMode(path, fileMode);
}

bool createFile(const QString& path)
{
    // O_EXCL makes the call fail when the path exists, so a new file has its narrow mode from the
    // start and an existing one is never opened.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return restrictFile(path);
}

void tightenTree(const QString& folder)
{
    const QFileInfo top(folder);
    if (!top.isDir() || top.isSymLink()) {
        return;
    }
    // Results are ignored throughout the walk, so one entry that cannot be changed does not stop
    // the rest.
    setMode(folder, folderMode);
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // Comes first because isDir and isFile would answer for the link's target.
        if (entry.isSymLink()) {
            continue;
        }
        if (entry.isDir()) {
            setMode(entry.filePath(), folderMode);
        } else if (entry.isFile()) {
            setMode(entry.filePath(), fileMode);
        }
    }
}

} // namespace PrivateFiles
