#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>

// The portraits of a list's delegates, read when a row is first painted and kept
// at the size drawn, until the file changes (a portrait is replaced under the same
// name). Only "photos/<plain file name>" inside the application folder is read; any
// other stored path, a missing file or an unreadable one gives none (the initials are
// drawn).
class PortraitCache
{
public:
    std::optional<QImage> image(const QString& storedPath, int side) const;
    void clear() { m_images.clear(); }

private:
    struct Entry
    {
        std::optional<QImage> image;
        QDateTime modified; // of the file read; invalid when there was none
        qint64 size = -1;
    };
    mutable QHash<QString, Entry> m_images;
};
