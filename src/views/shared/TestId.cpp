/*
 * Builds dotted identifiers, filtering before the join so an empty part leaves no doubled dot.
 */
#include "views/shared/TestId.h"

namespace TestId {

QString id(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty()) {
            kept.append(part);
        }
    }
    return kept.join(QLatin1Char('.'));
}

} // namespace TestId
