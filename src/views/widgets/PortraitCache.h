#pragma once

#include <optional>

#include <QHash>
#include <QImage>
#include <QString>

// The portraits of a list's delegates, read when a row is first painted and kept
// at the size drawn. Only "photos/<plain file name>" inside the application folder
// is read; any other stored path, a missing file or an unreadable one gives none
// (the initials are drawn).
class PortraitCache
{
public:
    std::optional<QImage> image(const QString& storedPath, int side) const;
    void clear() { m_images.clear(); }

private:
    mutable QHash<QString, std::optional<QImage>> m_images;
};
