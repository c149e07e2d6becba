/*
 * Joins the load inputs into one text; the options are sorted because a QSet has no fixed order:
 * "s1", no year and {3, 1} give "s1-nil-[1, 3]".
 */
#include "views/students/StudentTabLoadKey.h"

#include <algorithm>

#include <QStringList>

QString studentTabLoadKey(const QString& studentId, const std::optional<QString>& yearId, const QSet<int>& options)
{
    QList<int> sorted(options.begin(), options.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList numbers;
    for (const int n : sorted) {
        numbers.append(QString::number(n));
    }
    return studentId + QLatin1Char('-') + yearId.value_or(QStringLiteral("nil")) + QLatin1Char('-') + QLatin1Char('[')
        + numbers.join(QStringLiteral(", ")) + QLatin1Char(']');
}
