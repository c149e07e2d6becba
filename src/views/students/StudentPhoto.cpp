#include "views/students/StudentPhoto.h"

#include <QBuffer>
#include <QImageReader>

namespace StudentPhoto {

std::optional<Chosen> read(const QString& file)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    constexpr int side = 512;
    if (image.width() > side || image.height() > side) {
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85)) {
        return std::nullopt;
    }
    return Chosen { image, jpeg };
}

} // namespace StudentPhoto
