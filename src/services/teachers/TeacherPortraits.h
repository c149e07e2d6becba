#pragma once

#include <optional>

#include <QString>

#include "platform/AppError.h"

class Database;

QB_DECLARE_ERROR(PortraitError, AppError)

// Teacher portraits: one file "photos/teacher_<id>.<png|jpg>" in the data folder,
// recorded in the row's `photo` and `photo_hash`. Only ids that are UUIDs name files.
namespace TeacherPortraits {

// The stored path for the teacher and extension; none when the id is not a UUID.
std::optional<QString> storedPath(const QString& teacherId, const QString& extension);

// "png" or "jpg" from the file's first bytes; none for anything else.
std::optional<QString> imageExtension(const QByteArray& bytes);

// Copies the image into the photos folder (the file's old portraits removed) and
// returns its stored path and SHA-256 hex. Throws PortraitError with a French message.
struct Stored
{
    QString path;
    QString hash;
};
Stored copyIn(const QString& teacherId, const QString& sourceFile);

// Records the stored portrait in the row; throws PortraitError when the row is gone.
void record(Database& db, const QString& teacherId, const Stored& stored);
// Clears `photo` and `photo_hash` (the local hash stays).
void clear(Database& db, const QString& teacherId);

// Deletes this teacher's portrait files in the photos folder, and nothing outside it.
void deleteFiles(const QString& teacherId);
// Deletes the file a stored path names, when it lies in the photos folder.
void deleteStored(const QString& storedPath);

} // namespace TeacherPortraits
