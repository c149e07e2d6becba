/*
 * Decodes one picture file and turns each failure into one of two French refusals. Paths that are
 * no regular file or have no recognised format are refused before decoding; after a failed decode,
 * an estimate of the memory needed picks the refusal.
 */
#include "views/widgets/PortraitFile.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

namespace PortraitFile {

QString notAnImage()
{
    return QStringLiteral("Ce fichier n'est pas une image lisible : choisissez une photo au format PNG ou JPEG.");
}

QString tooLarge()
{
    return QStringLiteral("Cette image est trop grande pour servir de portrait : choisissez une image plus petite.");
}

Read read(const QString& path, int side)
{
    if (!QFileInfo(path).isFile()) {
        return { QImage(), notAnImage() };
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        return { QImage(), notAnImage() };
    }
    const QSize size = reader.size();
    // A 4000 x 3000 picture with `side` 1024 is decoded at 1024 x 768; smaller pictures are never
    // enlarged.
    if (size.isValid() && (size.width() > side || size.height() > side)
        && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (!image.isNull()) {
        return { image, std::nullopt };
    }
    // The reader refuses what it would need more memory than its limit to decode.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : size;
    // Four bytes a pixel, multiplied in 64 bits so that large sizes don't overflow; a limit of 0
    // means no limit.
    if (decoded.isValid() && limit > 0 && qint64(decoded.width()) * decoded.height() * 4 > limit) {
        return { QImage(), tooLarge() };
    }
    return { QImage(), notAnImage() };
}

} // namespace PortraitFile
