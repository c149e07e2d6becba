#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QUrl>

#include "platform/AppError.h"
#include "services/backup/BackupManifest.h"

// A refused or failed restore, with its French message.
QB_DECLARE_ERROR(RestoreError, AppError)

// What a backup holds: rows of the four counted tables, and for an archive the
// files it carries.
struct RestoreCounts
{
    qint64 students = 0;
    qint64 courses = 0;
    qint64 grades = 0;
    qint64 attendance = 0;
    std::optional<qint64> photos;
    std::optional<qint64> documents;
    std::optional<bool> hasLogo;

    bool operator==(const RestoreCounts&) const = default;
};

// An unpacked and checked backup offered for restore, identified by `id` (new for
// every preparation).
struct RestoreCandidate
{
    QString id;
    QString fileName;
    std::optional<QDateTime> backupDate;
    bool includesFiles = false;
    std::optional<BackupManifest> manifest;
    RestoreCounts counts;
    // The folder holding the candidate's quillbrook.db (and an archive's other entries).
    QUrl contentDir;
    // The folder made for this preparation, removed when the candidate is dropped.
    QUrl scratchDir;
};

// Turns a chosen backup file into a restore candidate. May be called off the GUI thread.
class RestorePreparer
{
public:
    virtual ~RestorePreparer() = default;
    // Throws RestoreError when the file cannot be restored.
    virtual RestoreCandidate prepare(const QUrl& file) = 0;
};

// The restore service of this version: restoring is not offered yet, so every
// file is refused with a message saying so.
class RestoreService : public RestorePreparer
{
public:
    RestoreCandidate prepare(const QUrl& file) override;

    static QString unavailableMessage();
};
