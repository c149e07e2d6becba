#pragma once

#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>

#include "platform/AppError.h"

// A portrait image that cannot be made into its web copy: "image illisible",
// "image non redimensionnable" or "encodage impossible".
QB_DECLARE_ERROR(PortraitImageError, AppError)

// The web copy of a portrait: what the server receives and what the portrait hash
// is computed from. Pure: no database, no state.
namespace PortraitImage {

struct WebCopy
{
    QByteArray data;
    QString ext; // lower case
};

// None when a file of that size and extension may be sent unchanged, else the
// size it is re-encoded at (the larger side at most 400 pixels).
std::optional<QSize> webSize(int width, int height, const QString& ext);
// Reads the image file (EXIF orientation applied when it is re-encoded).
// Throws PortraitImageError, or AppError for a file that cannot be read.
WebCopy webCopy(const QString& filePath);
WebCopy webCopy(const QByteArray& bytes, const QString& ext);
// SHA-256 of the bytes as 64 lower-case hexadecimal characters.
QString hash(const QByteArray& data);

// "students" / "teachers" and their portrait column and file stem. Only a UUID names
// a file: the stem of any other id is empty (no file is written or removed for it).
QString portraitColumn(const QString& table);
QString fileStem(const QString& table, const QString& id);
bool isFileId(const QString& id);
bool isPersonTable(const QString& table);

} // namespace PortraitImage
