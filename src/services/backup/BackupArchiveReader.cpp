/*
 * Unpacks a zip archive in two passes, so that what its directory declares is judged before the
 * destination is touched. unpack collects one Entry per zip entry after checking its name, kind,
 * encryption and size, then weighs the sum against the limits and the free space. Only then do
 * makeFolders and writeEntry create folders and files, in archive order. Failures found here leave
 * through refuse, which throws Refused, while destructors release the archive and the file
 * descriptors. Duplicate file names surface only in the second pass, when earlier entries are
 * already on disk.
 */
#include "services/backup/BackupArchiveReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace BackupArchiveReader {

namespace {

// Callers count on this never returning: writeEntry goes on to use its descriptor and zip file
// without testing them again.
[[noreturn]] void refuse(Refusal refusal, const QString& entry = {})
{
    throw Refused { refusal, entry };
}

// Closes the archive however the unpacking ends.
struct OpenArchive
{
    zip_t* handle = nullptr;
    ~OpenArchive()
    {
        if (handle) {
            zip_discard(handle);
        }
    }
};

// What the checking pass learned, kept for the writing pass. `size` is the declared uncompressed
// size, which the bytes written must match exactly.
struct Entry
{
    zip_uint64_t index = 0;
    QString name;
    bool folder = false;
    zip_uint64_t size = 0;
};

// The kind of file the entry's Unix mode names, when the archive was written on a
// system that keeps one; a plain entry of another system counts as a regular file.
bool isRegularOrFolder(zip_t* archive, zip_uint64_t index, bool folder)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        refuse(Refusal::unreadable);
    }
    if (system != ZIP_OPSYS_UNIX) {
        return true;
    }
    // The Unix mode sits in the upper 16 bits. Mode 0100600 is a regular file and passes, 0120777
    // is a symbolic link and does not; a type of 0 records no kind and is accepted.
    const mode_t mode = mode_t(attributes >> 16);
    const mode_t type = mode & S_IFMT;
    if (type == 0) {
        return true;
    }
    return folder ? type == S_IFDIR : type == S_IFREG;
}

// Goes down one level at a time, "photos/a" making "photos" and then "photos/a", so that each new
// level gets mode 0700 and each existing one is inspected. The destination itself must already
// exist.
void makeFolders(const QString& destination, const QString& relative)
{
    const QStringList segments = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = destination;
    for (const QString& segment : segments) {
        path += QLatin1Char('/') + segment;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) == 0) {
            continue;
        }
        struct stat info;
        // An existing folder made by an earlier entry; never a link, since none is made.
        if (errno != EEXIST || ::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            refuse(Refusal::unsafeEntry, relative);
        }
    }
}

void writeEntry(zip_t* archive, const Entry& entry, const QString& destination)
{
    const qsizetype slash = entry.name.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        makeFolders(destination, entry.name.left(slash));
    }
    const QByteArray target = QFile::encodeName(destination + QLatin1Char('/') + entry.name);
    // O_EXCL turns an existing name into an error instead of an overwrite, and mode 0600 applies
    // from the moment the file exists.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Two entries of one name, or a name that a folder entry already took.
        refuse(errno == ENOSPC ? Refusal::noSpace : Refusal::unsafeEntry, entry.name);
    }
    struct Descriptor
    {
        int fd;
        ~Descriptor() { ::close(fd); }
    } closing { fd };

    zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
    if (!file) {
        refuse(Refusal::unreadable, entry.name);
    }
    std::vector<char> buffer(1 << 20);
    zip_uint64_t written = 0;
    bool ok = true;
    Refusal failure = Refusal::unreadable;
    while (true) {
        const zip_int64_t read = zip_fread(file, buffer.data(), buffer.size());
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0) {
            break;
        }
        written += zip_uint64_t(read);
        // Tested before the write, so the excess never reaches the disk: with 10 bytes declared, a
        // first read of 12 stops here with nothing written.
        if (written > entry.size) {
            ok = false;
            failure = Refusal::tooLarge;
            break;
        }
        const char* data = buffer.data();
        zip_int64_t left = read;
        // write may take only part of the buffer, so `data` and `left` advance by what it took; an
        // interrupted call is repeated from the same place.
        while (left > 0) {
            const ssize_t done = ::write(fd, data, size_t(left));
            if (done < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ok = false;
                failure = errno == ENOSPC ? Refusal::noSpace : Refusal::unreadable;
                break;
            }
            data += done;
            left -= done;
        }
        if (!ok) {
            break;
        }
    }
    // No guard object owns `file`, so the loop records its failure and breaks out to reach this
    // close before refuse throws.
    zip_fclose(file);
    if (!ok) {
        refuse(failure, entry.name);
    }
    // The loop stops an entry that yields too much; this catches one that ends short of its
    // declared size.
    if (written != entry.size) {
        refuse(Refusal::unreadable, entry.name);
    }
}

} // namespace

// With the default limits, 10 MiB of content reserves 5 MiB, 1 MiB reserves the minimum of 1 MiB
// and 1 GiB is held to 64 MiB. The inner min keeps the lower bound from exceeding the upper one,
// which std::clamp requires.
qint64 reserveFor(qint64 total, const Limits& limits)
{
    return std::clamp(total / 2, std::min(limits.minimumReserve, limits.reserve), limits.reserve);
}

bool isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0))) {
        return false;
    }
    // A drive letter ("C:") names a place outside the destination on other systems.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) {
        return false;
    }
    QStringView body(name);
    // One trailing slash marks a folder and is dropped; "photos//" still leaves an empty segment
    // and is rejected.
    if (body.endsWith(QLatin1Char('/'))) {
        body.chop(1);
    }
    for (const QStringView segment : body.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

void unpack(const QString& archivePath, const QString& destination, const Limits& limits)
{
    int errorCode = 0;
    OpenArchive archive;
    archive.handle = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &errorCode);
    if (!archive.handle) {
        refuse(Refusal::unreadable);
    }
    const zip_int64_t count = zip_get_num_entries(archive.handle, 0);
    if (count < 0) {
        refuse(Refusal::unreadable);
    }
    // Comes before the reserve below, so the entry count cannot ask for an outsized allocation.
    if (count > limits.maxEntries) {
        refuse(Refusal::tooLarge);
    }

    // Every entry is checked before the first byte is written.
    std::vector<Entry> entries;
    entries.reserve(size_t(count));
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.handle, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &stat) != 0
            || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
            refuse(Refusal::unreadable);
        }
        Entry entry;
        entry.index = zip_uint64_t(i);
        entry.name = QString::fromUtf8(stat.name);
        entry.folder = entry.name.endsWith(QLatin1Char('/'));
        entry.size = stat.size;
        if (!isSafeEntryName(entry.name) || !isRegularOrFolder(archive.handle, entry.index, entry.folder)) {
            refuse(Refusal::unsafeEntry, entry.name);
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            refuse(Refusal::unreadable, entry.name);
        }
        if (entry.folder && entry.size != 0) {
            refuse(Refusal::unsafeEntry, entry.name);
        }
        total += entry.size;
        // Unsigned addition wraps on overflow, and a wrapped sum is smaller than the value just
        // added.
        if (total < entry.size) {
            refuse(Refusal::tooLarge, entry.name);
        }
        entries.push_back(entry);
    }

    const qint64 archiveSize = QFileInfo(archivePath).size();
    // With the defaults, a 1 MiB archive may hold 64 + 100 = 164 MiB. Floating point keeps the
    // product from overflowing.
    const long double allowed
        = (long double)(limits.allowance) + (long double)(limits.ratio) * (long double)(archiveSize);
    if ((long double)(total) > allowed) {
        refuse(Refusal::tooLarge);
    }
    const qint64 free = limits.freeSpace ? limits.freeSpace(destination) : QStorageInfo(destination).bytesAvailable();
    const qint64 reserve = reserveFor(qint64(std::min<zip_uint64_t>(total, zip_uint64_t(INT64_MAX))), limits);
    // A negative `free` means the space is unknown, and the check is then skipped.
    if (free >= 0 && (long double)(total) + (long double)(reserve) > (long double)(free)) {
        refuse(Refusal::noSpace);
    }

    for (const Entry& entry : entries) {
        if (entry.folder) {
            makeFolders(destination, entry.name);
        } else {
            writeEntry(archive.handle, entry, destination);
        }
    }
}

} // namespace BackupArchiveReader
