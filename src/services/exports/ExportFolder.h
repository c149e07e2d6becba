#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/AppError.h"

// The file side of delivering an export: writing into the fixed export folder
// without replacing anything, and the private folder where PDFs wait for a sharing
// service. Base names may come from users and the server, so they are made safe
// here whoever built them.
namespace ExportFolder {

// The failure of a write, with the system's description ("Export impossible" is
// added by whoever shows it).
class WriteError : public AppError
{
public:
    explicit WriteError(const QString& message);
};

// A base name as a file name may hold it: "/", "\" and NUL become "-". None for an
// empty name and for "." and "..".
std::optional<QString> safeBaseName(const QString& name);

// "<name>.<extension>", else "<name> (2).<extension>", "<name> (3).<extension>"...:
// the first name free in `folder`. None when the base name is refused.
std::optional<QString> freeFileName(const QString& folder, const QString& name, const QString& extension);

// Writes `data` into `folder` (created when missing) under the first free name,
// never over an existing file, and returns the written file's path. The file must
// lie directly in the folder. Throws WriteError.
QString writeUnique(const QString& folder, const QString& name, const QString& extension, const QByteArray& data);

// The private share folder of this user: "Quillbrook-share" in the user's runtime
// folder (not the system temporary folder, which every account shares).
QString defaultShareFolder();

// Writes a PDF for a sharing service into the share folder (created 0700 when
// missing; a folder that is a link, or not this user's own, is refused) as
// "<name>.pdf" with "/" and ":" made "-", replacing an earlier file of that name
// (files 0600; a link standing there is refused, never followed). Throws WriteError.
QString writeSharedPDF(const QString& shareFolder, const QString& name, const QByteArray& data);

// "apercu.pdf" in the share folder, written once with the 15 bytes of an empty PDF
// and reused while it exists; none when it cannot be made or a link stands there.
std::optional<QString> probePDF(const QString& shareFolder);
// The probe's bytes: "%PDF-1.4\n%%EOF\n".
QByteArray probeBytes();

} // namespace ExportFolder
