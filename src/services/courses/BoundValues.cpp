/*
 * Writes one mark per value for an SQL list; a count of 0 gives an empty string.
 */
#include "services/courses/BoundValues.h"

#include <QStringList>

namespace BoundValues {

QString placeholders(qsizetype count)
{
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        marks.append(QStringLiteral("?"));
    }
    return marks.join(QStringLiteral(", "));
}

} // namespace BoundValues
