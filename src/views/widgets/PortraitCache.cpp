/*
 * Reads stored portraits at a reduced size and keeps them, failures included, until the file's
 * time or size changes.
 */
#include "views/widgets/PortraitCache.h"

#include <QFileInfo>
#include <QImageReader>

#include "services/core/ApplicationFolder.h"

std::optional<QImage> PortraitCache::image(const QString& storedPath, int side) const
{
    const std::optional<QString> file = ApplicationFolder::portraitFile(storedPath);
    if (!file) {
        return std::nullopt;
    }
    // A stat per paint tells a replaced file from the one read.
    const QFileInfo info(*file);
    const bool exists = info.exists();
    // A missing file is cached with a null date and a size of -1, so its later appearance counts
    // as a change.
    const QDateTime modified = exists ? info.lastModified() : QDateTime();
    const qint64 size = exists ? info.size() : -1;
    // Each side has its own entry, since the image is decoded for that size.
    const QString key = QString::number(side) + QLatin1Char(':') + storedPath;
    const auto it = m_images.constFind(key);
    if (it != m_images.constEnd() && it->modified == modified && it->size == size) {
        return it->image;
    }
    std::optional<QImage> image;
    if (exists) {
        QImageReader reader(*file);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid()) {
            // Covers a square of twice the side: for 36, a 300 by 400 image is read at 72 by 96.
            reader.setScaledSize(full.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding));
        }
        const QImage read = reader.read();
        if (!read.isNull()) {
            image = read;
        }
    }
    // Emptying the whole cache bounds its memory; portraits still in use are read again when next
    // asked for.
    if (m_images.size() > 2000) {
        m_images.clear();
    }
    m_images.insert(key, { image, modified, size });
    return image;
}
