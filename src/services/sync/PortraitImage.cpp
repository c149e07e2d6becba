/*
 * Turns a portrait into the copy that goes to the server and whose SHA-256 is the portrait hash,
 * and derives the column and file names that go with a person. The path overload of webCopy reads
 * the file and hands its bytes to the other overload, which asks webSize whether they pass
 * unchanged or have to be decoded smaller and encoded again. Nothing is kept between calls but
 * constant tables, so the callers run this on pool threads.
 */
#include "services/sync/PortraitImage.h"

#include <cmath>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

namespace PortraitImage {

// 1200 x 900 gives a scale of 1/3 and so 400 x 300. A 300 x 200 "bmp" keeps its size but is still
// re-encoded, its type not being sendable. A side that would round to 0, as in 2000 x 1, is held
// at 1.
std::optional<QSize> webSize(int width, int height, const QString& ext)
{
    const QString lower = ext.toLower();
    const int m = std::max(width, height);
    static const QStringList sendable
        = { QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp") };
    if (sendable.contains(lower) && m <= 400) {
        return std::nullopt;
    }
    const double scale = m > 400 ? 400.0 / m : 1.0;
    const int w = std::max(1, int(std::lround(scale * width)));
    const int h = std::max(1, int(std::lround(scale * height)));
    return QSize(w, h);
}

WebCopy webCopy(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Le fichier du portrait ne peut pas être lu : ") + file.fileName());
    }
    return webCopy(file.readAll(), QFileInfo(filePath).suffix().toLower());
}

WebCopy webCopy(const QByteArray& bytes, const QString& ext)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before decoding, so that an image which needs no change is never
    // decoded; a reader that cannot tell a size ends here as unreadable.
    const QSize raw = reader.size();
    if (!raw.isValid() || raw.isEmpty()) {
        throw PortraitImageError(QStringLiteral("image illisible"));
    }
    const QString lower = ext.toLower();
    const auto target = webSize(raw.width(), raw.height(), lower);
    if (!target) {
        return { bytes, lower };
    }
    // Decoded straight at the new size (each side rounded to the nearest pixel), then
    // turned as the file says.
    reader.setAutoTransform(true);
    // The scaled size applies before the orientation is: a raw 1200 x 900 with a quarter turn is
    // decoded at 400 x 300 and comes out 300 x 400, still within the limit.
    reader.setScaledSize(*target);
    QImage image = reader.read();
    if (image.isNull()) {
        throw PortraitImageError(QStringLiteral("image non redimensionnable"));
    }
    const bool png = lower == QLatin1String("png");
    // Whatever is neither PNG nor "jpeg", WebP included, leaves as JPEG under "jpg"; the extension
    // has to agree with the format given to the writer below.
    const QString outExt = png           ? QStringLiteral("png")
        : lower == QLatin1String("jpeg") ? QStringLiteral("jpeg")
                                         : QStringLiteral("jpg");
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, png ? QByteArrayLiteral("png") : QByteArrayLiteral("jpeg"));
    writer.setQuality(85);
    // JPEG has no alpha channel, so it is dropped before encoding.
    if (!png && image.hasAlphaChannel()) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (!writer.write(image)) {
        throw PortraitImageError(QStringLiteral("encodage impossible"));
    }
    return { out, outExt };
}

QString hash(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString portraitColumn(const QString& table)
{
    return table == QLatin1String("teachers") ? QStringLiteral("photo") : QStringLiteral("photo_path");
}

bool isFileId(const QString& id)
{
    // Anchored at both ends: an id with a separator or a dot does not match and so cannot become
    // part of a file name.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")));
    return uuid.match(id).hasMatch();
}

QString fileStem(const QString& table, const QString& id)
{
    if (!isFileId(id) || !isPersonTable(table)) {
        return {};
    }
    // The prefix keeps a teacher and a student with the same id from sharing a file.
    return table == QLatin1String("teachers") ? QStringLiteral("teacher_") + id : id;
}

bool isPersonTable(const QString& table)
{
    return table == QLatin1String("students") || table == QLatin1String("teachers");
}

} // namespace PortraitImage
