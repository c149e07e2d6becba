// Any bytes chosen as a backup archive: the reader unpacks them or refuses them, never
// crashes, and never leaves anything outside its destination or any link inside it.
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "services/backup/BackupArchiveReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_backup_archive";
    static char* argv[] = { name, nullptr };
    // QCoreApplication keeps references to argc and argv, so they are static too, and one instance
    // serves all inputs of the process.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        return 0;
    }
    const QString archive = dir.filePath(QStringLiteral("archive.qbbackup"));
    const QString destination = dir.filePath(QStringLiteral("out"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly)) {
        return 0;
    }
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    // Closing flushes the buffered bytes, so the reader, which opens the archive by its path, sees
    // them all.
    file.close();
    // Made beforehand so that the count below is two even when the archive is refused at once.
    QDir().mkpath(destination);
    BackupArchiveReader::Limits limits;
    limits.allowance = 4 * 1024 * 1024;
    try {
        // Refusal is the one accepted failure; another exception type escapes and ends the run.
        BackupArchiveReader::unpack(archive, destination, limits);
    } catch (const BackupArchiveReader::Refused&) {
    }
    // Checked after a refusal too. Just the archive and "out" may be here: an entry unpacked as
    // "../x" would make three.
    const QStringList top = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (top.size() != 2) {
        std::abort();
    }
    // Without the System flag, dangling links and special files such as FIFOs would go unlisted.
    QDirIterator it(destination,
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Links need their own test because isFile and isDir follow them: a link to a regular file
        // counts as a file.
        if (it.fileInfo().isSymLink() || !(it.fileInfo().isFile() || it.fileInfo().isDir())) {
            std::abort();
        }
    }
    return 0;
}
