/*
 * Fills lines greedily by measured width, then elides whatever remains at the last allowed line or
 * at an overlong word.
 */
#include "views/widgets/ElidedLines.h"

namespace ElidedLines {

QStringList of(const QString& text, const QFontMetricsF& metrics, double width, int maxLines)
{
    QStringList lines;
    // Line breaks and tabs in the text become plain spaces; a blank text gives no words, hence an
    // empty list.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype next = 0;
    while (next < words.size() && lines.size() < maxLines) {
        // With maxLines 1 the first pass is already the last: the whole text goes to elidedText,
        // which leaves it unchanged if it fits.
        const bool last = lines.size() == maxLines - 1;
        QString line = words.at(next);
        qsizetype end = next + 1;
        if (!last && metrics.horizontalAdvance(line) <= width) {
            while (end < words.size()) {
                const QString longer = line + QLatin1Char(' ') + words.at(end);
                if (metrics.horizontalAdvance(longer) > width) {
                    break;
                }
                line = longer;
                ++end;
            }
        }
        if (last || metrics.horizontalAdvance(line) > width) {
            // The last line, or a word too wide for any line: the rest, elided.
            const QString rest = words.mid(next).join(QLatin1Char(' '));
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(line);
        next = end;
    }
    return lines;
}

} // namespace ElidedLines
