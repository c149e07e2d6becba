#pragma once

#include <optional>

#include <QImage>
#include <QString>

// A picture the user chooses as a portrait, read with its stored orientation. A file
// that cannot serve (not an image, an image too large to decode) is refused with a
// French sentence instead of being ignored.
namespace PortraitFile {

struct Read
{
    QImage image; // null when refused
    std::optional<QString> refusal;
};

// Reads `path`; pictures that can be decoded at a reduced size (JPEG) are read at most
// `side` pixels a side, so that a large photograph still serves.
Read read(const QString& path, int side = 1024);

QString notAnImage();
QString tooLarge();

} // namespace PortraitFile
