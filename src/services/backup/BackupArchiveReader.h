#pragma once

#include <functional>

#include <QString>
#include <QtGlobal>

// Unpacking a backup archive chosen by the user. The archive is outside input: an
// entry whose name is absolute, holds "..", a backslash or an empty segment, or that
// is a link, a device or any other non-regular file, refuses the whole archive before
// anything is written; so does an archive whose declared content would not fit in the
// free space or unpacks to far more than its own size (a zip bomb). Every entry is
// written as a new file of this user's only, inside the destination, and may not
// yield more bytes than it declares.
namespace BackupArchiveReader {

struct Limits
{
    // What the content may add up to: `allowance` plus `ratio` times the archive's size.
    qint64 ratio = 100;
    qint64 allowance = qint64(64) * 1024 * 1024;
    qint64 maxEntries = 1000000;
    // Free space kept on the disk after unpacking: half of what is unpacked, at least
    // `minimumReserve` and at most `reserve`.
    qint64 reserve = qint64(64) * 1024 * 1024;
    qint64 minimumReserve = qint64(1) * 1024 * 1024;
    // Bytes free on the disk holding a folder; empty: the file system's answer.
    std::function<qint64(const QString& folder)> freeSpace;
};

enum class Refusal {
    unreadable, // not a zip archive, truncated, damaged or encrypted
    unsafeEntry, // a name leaving the destination, a link or a special file
    tooLarge, // more than the limits allow
    noSpace, // more than the disk holds
};

// Why an archive was refused, with the entry in question when there is one.
struct Refused
{
    Refusal refusal;
    QString entry;
};

// Unpacks `archive` into the existing, empty folder `destination`. Throws Refused;
// what was written before a failure is left for the caller to remove with the folder.
void unpack(const QString& archive, const QString& destination, const Limits& limits = {});

// The free space kept after unpacking `total` bytes.
qint64 reserveFor(qint64 total, const Limits& limits);

// Whether a name read from an archive may become a path inside the destination.
bool isSafeEntryName(const QString& name);

} // namespace BackupArchiveReader
