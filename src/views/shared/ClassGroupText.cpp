/*
 * Reads class codes made of "BAC", a level digit 1 to 3 and an optional group letter A to H, and
 * turns them into display texts. parse does all the checking; displayName and cohortSuffix test
 * its wellFormed flag before they use the parts.
 */
#include "views/shared/ClassGroupText.h"

namespace ClassGroupText {

Parts parse(const QString& raw)
{
    Parts parts;
    if (raw.size() < 4 || !raw.startsWith(QLatin1String("BAC"))) {
        return parts;
    }
    const QChar digit = raw.at(3);
    if (digit < QLatin1Char('1') || digit > QLatin1Char('3')) {
        return parts;
    }
    // The level is set before the length is checked: "BAC2Z" gives level 2 with wellFormed false.
    parts.level = digit.unicode() - '0';
    if (raw.size() == 4) {
        parts.wellFormed = true;
    } else if (raw.size() == 5) {
        const QChar letter = raw.at(4);
        if (letter >= QLatin1Char('A') && letter <= QLatin1Char('H')) {
            parts.letter = letter;
            parts.wellFormed = true;
        }
    }
    return parts;
}

QString levelDisplayName(int level)
{
    return QStringLiteral("BAC %1").arg(level);
}

QString displayName(const QString& raw)
{
    const Parts parts = parse(raw);
    if (!parts.wellFormed) {
        return raw;
    }
    QString name = levelDisplayName(*parts.level);
    if (parts.letter) {
        name += QStringLiteral(" — Groupe ") + *parts.letter;
    }
    return name;
}

QString cohortSuffix(std::optional<int> level, const std::optional<QString>& subgroupRaw)
{
    if (subgroupRaw) {
        const Parts parts = parse(*subgroupRaw);
        if (parts.wellFormed && parts.letter) {
            // "BAC2C" gives "2C"; a code without a letter falls through to the level.
            return subgroupRaw->mid(3);
        }
    }
    if (level) {
        return QString::number(*level);
    }
    return {};
}

} // namespace ClassGroupText
