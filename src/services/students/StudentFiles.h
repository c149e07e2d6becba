#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// The files of the students area inside the data folder: photos in "photos/", one
// plain file name each, and documents in "attachments/<student id>/<plain name>".
// Names read from rows (which may come from a backup or the server) are checked
// before any read, copy or deletion: anything else counts as no file.
namespace StudentFiles {

// True for a lower-case or upper-case UUID text without braces.
bool isUuidText(const QString& text);

// The folder of a student's documents; none unless the id is a UUID.
std::optional<QString> attachmentFolder(const QString& studentId);
// The stored file of a document; none unless the id is a UUID and the name one plain file name.
std::optional<QString> attachmentFile(const QString& studentId, const QString& filename);

// Removes the photo named by a stored path when it is "photos/<plain name>"; no error.
void removePhoto(const std::optional<QString>& storedPath);

struct StoredPhoto
{
    QString relativePath; // "photos/<id>.jpg"
    QString hash; // SHA-256 of the written file, lower-case hex
};
// Writes the student's photo (a JPEG prepared by the form); throws StudentsError.
StoredPhoto writePhoto(const QString& studentId, const QByteArray& jpeg);
// The photo files the store writes for a student.
void removeStudentPhotos(const QString& studentId, const std::optional<QString>& storedPath);

} // namespace StudentFiles
