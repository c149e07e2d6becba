#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

// The photo a user chooses for a student: read with its stored orientation, reduced
// to at most 512 pixels a side and encoded as JPEG for the photos folder.
namespace StudentPhoto {

struct Chosen
{
    QImage image;
    QByteArray jpeg;
};

// None when the file cannot serve as a portrait; `refusal` then receives why, in French
// (PortraitFile).
std::optional<Chosen> read(const QString& file, QString* refusal = nullptr);

} // namespace StudentPhoto
