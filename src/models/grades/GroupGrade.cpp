/*
 * Picks the value a group shares by tallying trimmed texts under a comparison key, so that
 * different spellings of one number count together.
 */
#include "models/grades/GroupGrade.h"

#include <QHash>

#include "models/common/TextRules.h"
#include "models/grades/ScoreText.h"

namespace GroupGrade {

namespace {

QString comparisonKey(const QString& shown)
{
    // "12,5" and "12.50" both parse to 12.5 and give the key "#12.5"; a text that does not parse
    // is its own key.
    if (const std::optional<double> number = ScoreText::parse(shown)) {
        return QStringLiteral("#") + ScoreText::shortest(*number);
    }
    return shown;
}

} // namespace

std::optional<QString> groupValue(const QList<std::optional<QString>>& values)
{
    struct Tally
    {
        int count = 0;
        QString firstShown;
    };
    QHash<QString, Tally> tallies;
    // QHash iterates in no defined order, so the order of first appearance is kept here for the
    // tie rule.
    QStringList order;
    for (const auto& value : values) {
        if (!value) {
            continue;
        }
        const QString shown = TextRules::trimSpaceAndNewlines(*value);
        if (shown.isEmpty()) {
            continue;
        }
        const QString key = comparisonKey(shown);
        auto it = tallies.find(key);
        if (it == tallies.end()) {
            tallies.insert(key, Tally { 1, shown });
            order.append(key);
        } else {
            ++it->count;
        }
    }
    if (order.isEmpty()) {
        return std::nullopt;
    }
    QString best = order.first();
    for (const QString& key : order) {
        // Strictly greater keeps the earlier key on a tie: "14", "12,5", "12.50", "14" tallies 2
        // and 2, and "14" wins.
        if (tallies.value(key).count > tallies.value(best).count) {
            best = key;
        }
    }
    return tallies.value(best).firstShown;
}

} // namespace GroupGrade
