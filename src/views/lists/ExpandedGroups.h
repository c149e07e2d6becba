#pragma once

#include <QSet>
#include <QString>

// The unfolded groups of a list, kept as one settings text: the keys sorted
// (ordinal) and joined by line feeds; the empty text means every group folded.
namespace ExpandedGroups {

QSet<QString> decode(const QString& stored);
QString encode(const QSet<QString>& keys);
// `key` added when absent, removed when present.
QString toggled(const QString& stored, const QString& key);

} // namespace ExpandedGroups
