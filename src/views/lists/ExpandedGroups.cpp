/*
 * Converts between the stored text and a set of keys. A key must hold no line feed, which would
 * split it, and an empty key is dropped on reading.
 */
#include "views/lists/ExpandedGroups.h"

#include <algorithm>

#include <QStringList>

namespace ExpandedGroups {

QSet<QString> decode(const QString& stored)
{
    const QStringList pieces = stored.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QSet<QString>(pieces.cbegin(), pieces.cend());
}

QString encode(const QSet<QString>& keys)
{
    QStringList sorted(keys.cbegin(), keys.cend());
    // QSet has no fixed order; sorting gives equal sets the same text.
    std::sort(sorted.begin(), sorted.end()); // QString's operator< compares code units, not the locale
    return sorted.join(QLatin1Char('\n'));
}

QString toggled(const QString& stored, const QString& key)
{
    QSet<QString> keys = decode(stored);
    if (keys.contains(key)) {
        keys.remove(key);
    } else {
        keys.insert(key);
    }
    return encode(keys);
}

} // namespace ExpandedGroups
