/*
 * Composes teaching unit codes and reads them back: prefix makes the fixed head, next scans
 * existing codes for that head to find the following serial, and digits reduces a code to its
 * numerals.
 */
#include "models/courses/TeachingUnitCodes.h"

#include <algorithm>

#include <QRegularExpression>

namespace TeachingUnitCodes {

QString prefix(int branch, StudyLevel level)
{
    return QString::number(branch) + QString::number(StudyLevels::digit(level)) + QStringLiteral("UE");
}

QString next(const QString& prefix, const QStringList& codes)
{
    std::optional<qint64> highest;
    for (const QString& code : codes) {
        if (!code.startsWith(prefix, Qt::CaseInsensitive)) {
            continue;
        }
        const QString rest = code.mid(prefix.size());
        if (rest.isEmpty()) {
            continue;
        }
        // Both tests are needed: toLongLong ignores surrounding spaces, which the pattern refuses,
        // while the pattern admits numbers too long for qint64, which ok refuses.
        static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        const qint64 n = rest.toLongLong(&ok, 10);
        if (!ok || !whole.match(rest).hasMatch()) {
            continue;
        }
        highest = highest ? std::max(*highest, n) : n;
    }
    // Gaps are not refilled: with prefix 22UE, the codes 22UE03 and 22ue10 give 22UE11.
    const qint64 number = highest ? *highest + 1 : 1;
    return prefix + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString digits(const QString& code)
{
    QString out;
    for (const QChar c : code) {
        if (c.isDigit()) {
            out.append(c);
        }
    }
    return out;
}

} // namespace TeachingUnitCodes
