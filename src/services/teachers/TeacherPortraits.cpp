/*
 * Keeps a teacher's portrait in two places: an image file in the photos folder, and its path and
 * SHA-256 hash in the teacher's row. Copying a picture in writes the file and returns the path and
 * hash, which the caller then passes on to be recorded. Files and row are also cleared by separate
 * functions, so a caller that wants both gone calls both.
 */
#include "services/teachers/TeacherPortraits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>

#include "db/Database.h"
#include "services/core/ApplicationFolder.h"

namespace TeacherPortraits {

namespace {

const QString photosFolder = QStringLiteral("photos");

bool isUuid(const QString& id)
{
    // The length test leaves out the 38-character form in braces, which QUuid also parses; the id
    // goes into file names as given.
    return !id.isEmpty() && !QUuid::fromString(id).isNull() && id.size() == 36;
}

} // namespace

std::optional<QString> storedPath(const QString& teacherId, const QString& extension)
{
    if (!isUuid(teacherId)) {
        return std::nullopt;
    }
    return photosFolder + QStringLiteral("/teacher_") + teacherId + QLatin1Char('.') + extension;
}

// Goes by the leading bytes, so a JPEG named "x.png" is stored as jpg.
std::optional<QString> imageExtension(const QByteArray& bytes)
{
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) {
        return QStringLiteral("png");
    }
    if (bytes.startsWith(QByteArrayLiteral("\xFF\xD8\xFF"))) {
        return QStringLiteral("jpg");
    }
    return std::nullopt;
}

Stored copyIn(const QString& teacherId, const QString& sourceFile)
{
    QFile source(sourceFile);
    if (!source.open(QIODevice::ReadOnly)) {
        throw PortraitError(QStringLiteral("Le fichier choisi ne peut pas être lu."));
    }
    const QByteArray bytes = source.readAll();
    const auto extension = imageExtension(bytes);
    if (!extension) {
        throw PortraitError(QStringLiteral("Le fichier choisi n'est pas une image PNG ou JPEG."));
    }
    const auto path = storedPath(teacherId, *extension);
    if (!path) {
        throw PortraitError(QStringLiteral("Identifiant d'enseignant invalide."));
    }
    if (!QDir().mkpath(ApplicationFolder::fileFor(photosFolder))) {
        throw PortraitError(QStringLiteral("Le dossier des photos ne peut pas être créé."));
    }
    // Comes after the checks, so a rejected picture leaves the earlier portrait in place. Without
    // it, a png replacing a jpg would leave both files, as their names differ. The new bytes are
    // already in memory, even if the source is the stored portrait itself.
    deleteFiles(teacherId);
    QFile target(ApplicationFolder::fileFor(*path));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(bytes) != bytes.size()) {
        throw PortraitError(QStringLiteral("La photo ne peut pas être écrite dans le dossier des photos."));
    }
    return Stored { *path, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) };
}

void record(Database& db, const QString& teacherId, const Stored& stored)
{
    db.execute(QStringLiteral("UPDATE teachers SET photo = ?, photo_hash = ? WHERE id = ?"),
        { stored.path, stored.hash, teacherId });
    // The update counts matching rows, even when the values stay the same, so 0 means that no
    // teacher has this id.
    if (db.changes() == 0) {
        throw PortraitError(QStringLiteral("Cet enseignant n'existe plus."));
    }
}

void clear(Database& db, const QString& teacherId)
{
    db.execute(QStringLiteral("UPDATE teachers SET photo = NULL, photo_hash = NULL WHERE id = ?"), { teacherId });
}

void deleteFiles(const QString& teacherId)
{
    // The id becomes part of a wildcard pattern: an id of "*" would match the portraits of other
    // teachers.
    if (!isUuid(teacherId)) {
        return;
    }
    QDir folder(ApplicationFolder::fileFor(photosFolder));
    const QString prefix = QStringLiteral("teacher_") + teacherId + QLatin1Char('.');
    for (const QString& name : folder.entryList({ prefix + QLatin1Char('*') }, QDir::Files)) {
        if (ApplicationFolder::isPlainFileName(name)) {
            folder.remove(name);
        }
    }
}

void deleteStored(const QString& storedPath)
{
    // A path that portraitFile does not resolve is ignored, and so is a removal that fails.
    if (const auto file = ApplicationFolder::portraitFile(storedPath)) {
        QFile::remove(*file);
    }
}

} // namespace TeacherPortraits
