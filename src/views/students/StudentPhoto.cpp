/*
 * Turns a picture file into an image of bounded size and its JPEG bytes, or into a refusal text.
 */
#include "views/students/StudentPhoto.h"

#include <QBuffer>

#include "views/widgets/PortraitFile.h"

namespace StudentPhoto {

std::optional<Chosen> read(const QString& file, QString* refusal)
{
    PortraitFile::Read picture = PortraitFile::read(file);
    if (picture.refusal) {
        if (refusal) {
            *refusal = *picture.refusal;
        }
        return std::nullopt;
    }
    QImage image = std::move(picture.image);
    constexpr int side = 512;
    // A 1024 by 768 picture becomes 512 by 384; smaller ones are not enlarged.
    if (image.width() > side || image.height() > side) {
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no transparency, so the picture goes to an opaque format first.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85)) {
        if (refusal) {
            *refusal = PortraitFile::notAnImage();
        }
        return std::nullopt;
    }
    return Chosen { image, jpeg };
}

} // namespace StudentPhoto
