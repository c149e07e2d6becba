/*
 * Builds paths under the data folder and decides which stored portrait paths may become one.
 * portraitFile strips the prefix, lets isPlainFileName judge the rest, and only then calls
 * fileFor.
 */
#include "services/core/ApplicationFolder.h"

#include "platform/AppPaths.h"

namespace ApplicationFolder {

QString fileFor(const QString& relativePath)
{
    return AppPaths::dataFolder() + QLatin1Char('/') + relativePath;
}

QUrl urlFor(const QString& relativePath)
{
    return QUrl::fromLocalFile(fileFor(relativePath));
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

std::optional<QString> portraitFile(const QString& storedPath)
{
    static const QString prefix = QStringLiteral("photos/");
    if (!storedPath.startsWith(prefix)) {
        return std::nullopt;
    }
    // "photos/a.jpg" leaves "a.jpg", which passes; "photos/../x" leaves "../x", refused for its
    // slash.
    const QString name = storedPath.mid(prefix.size());
    if (!isPlainFileName(name)) {
        return std::nullopt;
    }
    return fileFor(storedPath);
}

} // namespace ApplicationFolder
