/*
 * Turns student ids and stored names into paths inside the data folder, and writes or deletes the
 * photo files there. A path built from an id requires the UUID form first, so an id holding
 * separators or dots gives no path. The lookups answer a failed check with an empty optional,
 * while writePhoto throws a StudentsError with a French text.
 */
#include "services/students/StudentFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "services/core/ApplicationFolder.h"
#include "services/students/StudentsError.h"

namespace StudentFiles {

bool isUuidText(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(text).hasMatch();
}

std::optional<QString> attachmentFolder(const QString& studentId)
{
    if (!isUuidText(studentId)) {
        return std::nullopt;
    }
    return ApplicationFolder::fileFor(QStringLiteral("attachments/") + studentId);
}

std::optional<QString> attachmentFile(const QString& studentId, const QString& filename)
{
    const auto folder = attachmentFolder(studentId);
    if (!folder || !ApplicationFolder::isPlainFileName(filename)) {
        return std::nullopt;
    }
    return *folder + QLatin1Char('/') + filename;
}

void removePhoto(const std::optional<QString>& storedPath)
{
    if (!storedPath) {
        return;
    }
    if (const auto file = ApplicationFolder::portraitFile(*storedPath)) {
        QFile::remove(*file);
    }
}

StoredPhoto writePhoto(const QString& studentId, const QByteArray& jpeg)
{
    if (!isUuidText(studentId)) {
        throw StudentsError(QStringLiteral("Identifiant d'étudiant invalide."));
    }
    if (jpeg.isEmpty()) {
        throw StudentsError(QStringLiteral("La photo n'a pas pu être lue."));
    }
    // The id is lower-cased so that one student has one file name whatever the case of the id;
    // removeStudentPhotos rebuilds the same name.
    const QString relative = QStringLiteral("photos/") + studentId.toLower() + QStringLiteral(".jpg");
    const QString target = ApplicationFolder::fileFor(relative);
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        throw StudentsError(QStringLiteral("Le dossier des photos n'a pas pu être créé."));
    }
    QSaveFile out(target);
    // QSaveFile writes beside the target and replaces it at commit, so a failure in any of the
    // three steps leaves the former photo in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit()) {
        throw StudentsError(QStringLiteral("La photo n'a pas pu être enregistrée."));
    }
    return StoredPhoto { relative,
        QString::fromLatin1(QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex()) };
}

void removeStudentPhotos(const QString& studentId, const std::optional<QString>& storedPath)
{
    // The stored path may name another file than the one derived from the id, so both are tried;
    // removing an absent file only returns false.
    removePhoto(storedPath);
    if (isUuidText(studentId)) {
        QFile::remove(
            ApplicationFolder::fileFor(QStringLiteral("photos/") + studentId.toLower() + QStringLiteral(".jpg")));
    }
}

} // namespace StudentFiles
