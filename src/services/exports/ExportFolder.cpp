/*
 * Writes export files to disk in two ways. writeUnique() replaces nothing: it picks a free name,
 * creates that file exclusively and picks again if the name was taken meanwhile. writeSharedPDF()
 * and probePDF() first prepare and check the private folder, then write through writePrivate(),
 * which replaces a file of the same name. Failures travel as WriteError with a French message;
 * probePDF() turns them into an empty result instead.
 */
#include "services/exports/ExportFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/PrivateFiles.h"

namespace ExportFolder {

WriteError::WriteError(const QString& message)
    : AppError(message)
{
}

std::optional<QString> safeBaseName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe) {
        if (c == u'/' || c == u'\\' || c == QChar(0)) {
            c = u'-';
        }
    }
    // Only a whole name of "." or ".." is refused, since it would mean a folder: "../x" has
    // already become "..-x" and is kept.
    if (safe.isEmpty() || safe == QStringLiteral(".") || safe == QStringLiteral("..")) {
        return std::nullopt;
    }
    return safe;
}

namespace {

bool exists(const QString& path)
{
    // lstat looks at the entry itself, so a link whose target is gone still counts as a taken
    // name.
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool isLink(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

QString refusedName()
{
    return QStringLiteral("le nom du fichier n'est pas valable.");
}

// The candidate must be a file of the folder itself, not of a folder below or above.
void checkDirectlyIn(const QString& folder, const QString& path)
{
    // Both sides are made absolute and cleaned, so "exports/" and "./exports" agree. Links are not
    // resolved: the paths are compared as text.
    const QString parent = QDir::cleanPath(QFileInfo(path).absolutePath());
    if (parent != QDir::cleanPath(QDir(folder).absolutePath())) {
        throw WriteError(refusedName());
    }
}

} // namespace

std::optional<QString> freeFileName(const QString& folder, const QString& name, const QString& extension)
{
    const std::optional<QString> base = safeBaseName(name);
    if (!base) {
        return std::nullopt;
    }
    const QDir dir(folder);
    QString candidate = dir.filePath(*base + u'.' + extension);
    // The name is free only at the moment of the look. A caller that must not overwrite still has
    // to create the file exclusively, as writeUnique() does.
    for (int counter = 2; exists(candidate); ++counter) {
        candidate
            = dir.filePath(*base + QStringLiteral(" (") + QString::number(counter) + QStringLiteral(").") + extension);
    }
    return candidate;
}

QString writeUnique(const QString& folder, const QString& name, const QString& extension, const QByteArray& data)
{
    if (!QDir().mkpath(folder)) {
        throw WriteError(QStringLiteral("le dossier « ") + folder + QStringLiteral(" » ne peut pas être créé."));
    }
    // Another program may take the free name between the choice and the write: the
    // file is created only when absent, and the next name is tried then.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::optional<QString> candidate = freeFileName(folder, name, extension);
        if (!candidate) {
            throw WriteError(refusedName());
        }
        // The base name has been cleaned, but the extension is appended as given: one that holds
        // "/" would lead into a subfolder and is stopped here.
        checkDirectlyIn(folder, *candidate);
        QFile file(*candidate);
        // NewOnly makes the open fail when the file is already there. If the name now exists, the
        // race was lost and the next round looks for another; otherwise the failure has a
        // different cause, such as a folder without write access, and trying again would not help.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (exists(*candidate)) {
                continue;
            }
            throw WriteError(file.errorString());
        }
        if (file.write(data) != data.size() || !file.flush()) {
            // The reason is read before close() and remove(), which can reset the error. The
            // partial file is removed so that it does not keep the name.
            const QString reason = file.errorString();
            file.close();
            file.remove();
            throw WriteError(reason);
        }
        file.close();
        return QFileInfo(*candidate).absoluteFilePath();
    }
    throw WriteError(refusedName());
}

QString defaultShareFolder()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder, the user's cache folder takes its place. Nothing is created here;
    // preparePrivateFolder() does that at the first write.
    if (root.isEmpty()) {
        root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Quillbrook");
    }
    return QDir(root).filePath(QStringLiteral("Quillbrook-share"));
}

namespace {

QString unsafeFolder()
{
    return QStringLiteral("le dossier de partage n'est pas réservé à cet utilisateur.");
}

// Creates the folder 0700 when missing; refuses a link, something else than a
// folder, or a folder of another account.
void preparePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat status;
    if (::lstat(path.constData(), &status) != 0) {
        // A failed mkdir is not final: another process may have made the folder since the first
        // lstat. If something is there now, it goes through the same checks below as an older
        // folder.
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) || ::mkdir(path.constData(), S_IRWXU) != 0) {
            if (::lstat(path.constData(), &status) != 0) {
                throw WriteError(QStringLiteral("le dossier de partage ne peut pas être créé."));
            }
        }
        if (::lstat(path.constData(), &status) != 0) {
            throw WriteError(QStringLiteral("le dossier de partage ne peut pas être créé."));
        }
    }
    // This comes before chmod(), which follows links and would change the target's mode.
    if (S_ISLNK(status.st_mode) || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        throw WriteError(unsafeFolder());
    }
    // The mask keeps the special bits as well, so any mode other than exactly 0700 is reset; 0755,
    // for instance, becomes 0700.
    if ((status.st_mode & 07777) != S_IRWXU && ::chmod(path.constData(), S_IRWXU) != 0) {
        throw WriteError(unsafeFolder());
    }
}

void writePrivate(const QString& path, const QByteArray& data)
{
    // QSaveFile resolves a link and replaces its target, so a link has to be refused before the
    // file is opened.
    if (isLink(path)) {
        throw WriteError(QStringLiteral("un lien occupe la place du fichier à partager."));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw WriteError(file.errorString());
    }
    // The mode is narrowed before the content is written. The bytes go to a temporary file that
    // takes the final name at commit(), so a failed write leaves the earlier file as it was.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw WriteError(reason);
    }
    if (!file.commit()) {
        throw WriteError(file.errorString());
    }
}

} // namespace

QString writeSharedPDF(const QString& shareFolder, const QString& name, const QByteArray& data)
{
    preparePrivateFolder(shareFolder);
    QString named = name;
    // safeBaseName() leaves ":" alone, so it is replaced here first: "Notes: A/B" gives "Notes-
    // A-B.pdf".
    named.replace(u':', u'-');
    const std::optional<QString> base = safeBaseName(named);
    if (!base) {
        throw WriteError(refusedName());
    }
    const QString path = QDir(shareFolder).filePath(*base + QStringLiteral(".pdf"));
    checkDirectlyIn(shareFolder, path);
    writePrivate(path, data);
    return path;
}

QByteArray probeBytes()
{
    return QByteArrayLiteral("%PDF-1.4\n%%EOF\n");
}

std::optional<QString> probePDF(const QString& shareFolder)
{
    try {
        preparePrivateFolder(shareFolder);
        const QString path = QDir(shareFolder).filePath(QStringLiteral("apercu.pdf"));
        // The link test comes first because isFile() follows links and would accept one that leads
        // to a file. A file already there is returned without its content being read.
        if (isLink(path)) {
            return std::nullopt;
        }
        if (QFileInfo(path).isFile()) {
            return path;
        }
        writePrivate(path, probeBytes());
        return path;
    } catch (const WriteError&) {
        return std::nullopt;
    }
}

} // namespace ExportFolder
