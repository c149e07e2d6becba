/*
 * Keeps at most one portrait file per person in the photos folder and turns stored paths back into
 * files on disk. The file name is the stem that PortraitImage derives from table and id, plus an
 * extension, so no index is needed: removal finds a person's files by comparing stems. placeFile
 * validates the name, creates the folder, clears the person's files and then writes. It throws
 * AppError on failure, while the other two report through their results.
 */
#include "services/sync/PortraitSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "services/core/ApplicationFolder.h"
#include "services/sync/PortraitImage.h"

namespace PortraitSync {

namespace {

QString photosFolder()
{
    return ApplicationFolder::fileFor(QStringLiteral("photos"));
}

} // namespace

// Removes every file of the person from the photos folder; false when one stays.
bool deletePersonFiles(const QString& table, const QString& id)
{
    const QString stem = PortraitImage::fileStem(table, id);
    if (!ApplicationFolder::isPlainFileName(stem)) {
        // placeFile refuses such a stem, so there is nothing to remove and this counts as success.
        return true;
    }
    QDir folder(photosFolder());
    if (!folder.exists()) {
        return true;
    }
    bool ok = true;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        // Only the last extension is cut: "a.b.jpg" gives "a.b", while ".jpg" and "abc" stay
        // whole.
        const QString base = dot > 0 ? name.left(dot) : name;
        if (base == stem && !folder.remove(name)) {
            ok = false;
        }
    }
    return ok;
}

// Writes the bytes as the person's one portrait file; the stored relative path.
QString placeFile(const QString& table, const QString& id, const QString& ext, const QByteArray& bytes)
{
    const QString name = PortraitImage::fileStem(table, id) + QLatin1Char('.') + ext;
    if (!ApplicationFolder::isPlainFileName(PortraitImage::fileStem(table, id))
        || !ApplicationFolder::isPlainFileName(name)) {
        throw AppError(QStringLiteral("Nom de portrait invalide."));
    }
    if (!QDir().mkpath(photosFolder())) {
        throw AppError(QStringLiteral("Le dossier des portraits ne peut pas être créé."));
    }
    // Needed because the extension may change: writing "x.png" would otherwise leave an older
    // "x.jpg" beside it. It follows the name checks, so a refused name removes nothing.
    deletePersonFiles(table, id);
    QFile file(QDir(photosFolder()).filePath(name));
    // The flush brings out errors of the buffered write, such as a full disk, before the path is
    // returned.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        throw AppError(QStringLiteral("Le portrait ne peut pas être enregistré : ") + file.errorString());
    }
    return QStringLiteral("photos/") + name;
}

std::optional<QString> existingFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    const auto file = ApplicationFolder::portraitFile(*path);
    if (!file || !QFileInfo(*file).isFile()) {
        return std::nullopt;
    }
    return file;
}

} // namespace PortraitSync
