#include "views/widgets/PortraitCache.h"

#include <QImageReader>

#include "services/core/ApplicationFolder.h"

std::optional<QImage> PortraitCache::image(const QString& storedPath, int side) const
{
    const QString key = QString::number(side) + QLatin1Char(':') + storedPath;
    const auto it = m_images.constFind(key);
    if (it != m_images.constEnd()) {
        return *it;
    }
    std::optional<QImage> image;
    if (const auto file = ApplicationFolder::portraitFile(storedPath)) {
        QImageReader reader(*file);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid()) {
            reader.setScaledSize(full.scaled(side * 2, side * 2, Qt::KeepAspectRatioByExpanding));
        }
        const QImage read = reader.read();
        if (!read.isNull()) {
            image = read;
        }
    }
    if (m_images.size() > 2000) {
        m_images.clear();
    }
    m_images.insert(key, image);
    return image;
}
