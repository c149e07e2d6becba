#pragma once

#include <optional>

#include <QString>
#include <QUrl>

// Locations inside the application's data folder (see AppPaths::dataFolder).
namespace ApplicationFolder {

// The data folder followed by `relativePath`. Only builds the location: creates
// nothing and does not check that the file exists. For names this program makes
// itself; paths read from the database or the server go through portraitFile.
QString fileFor(const QString& relativePath);
QUrl urlFor(const QString& relativePath);

// A name usable as one file inside a folder: not empty, not "." or "..", and
// without "/", "\" or a NUL character.
bool isPlainFileName(const QString& name);

// The portrait file named by a stored portrait path. Only "photos/" followed by a
// plain file name is accepted; anything else (absolute paths, "..", sub-folders)
// counts as no portrait. Every read and deletion of a portrait goes through this.
std::optional<QString> portraitFile(const QString& storedPath);

} // namespace ApplicationFolder
