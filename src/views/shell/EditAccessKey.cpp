/*
 * Turns alert settings, active options and the sync state into texts that can be compared. Equal
 * inputs must give equal texts, so orders are fixed and times are written in one zone.
 */
#include "views/shell/EditAccessKey.h"

#include <algorithm>

#include "platform/Settings.h"

namespace EditAccessKey {

const QStringList& alertKeys()
{
    // Built once, on the first call. The order counts: alertTexts gives values without their
    // names, so only the position tells them apart.
    static const QStringList keys = {
        QStringLiteral("alerts.series.length"),
        QStringLiteral("alerts.repeated.max"),
        QStringLiteral("alerts.notes.max"),
        QStringLiteral("alerts.grades.count"),
        QStringLiteral("alerts.grades.percent"),
        QStringLiteral("alerts.week.courses"),
    };
    return keys;
}

QStringList alertTexts(const Settings& settings)
{
    QStringList texts;
    for (const QString& key : alertKeys()) {
        // Tries a decimal, then an integer, then text. A missing value still adds an empty string,
        // which keeps the later ones in place.
        if (const auto d = settings.doubleValue(key)) {
            texts << QString::number(*d);
        } else if (const auto i = settings.intValue(key)) {
            texts << QString::number(*i);
        } else {
            texts << settings.stringValue(key).value_or(QString());
        }
    }
    return texts;
}

QString optionsText(const QSet<int>& options)
{
    // A QSet has no fixed iteration order; without the sort, the same options could give different
    // texts. An empty set gives "[]".
    QList<int> sorted(options.begin(), options.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList texts;
    for (int option : sorted) {
        texts << QString::number(option);
    }
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString stateText(const SyncService::State& state)
{
    using Phase = SyncService::State::Phase;
    switch (state.phase) {
    case Phase::idle:
        return QStringLiteral("idle");
    case Phase::pushing:
        return QStringLiteral("pushing");
    case Phase::pulling:
        return QStringLiteral("pulling");
    case Phase::success:
        // The time, to the millisecond, tells one successful round from the next.
        return QStringLiteral("success ") + state.at.toUTC().toString(Qt::ISODateWithMs);
    case Phase::failure:
        return QStringLiteral("failure ") + state.message;
    }
    return QString();
}

} // namespace EditAccessKey
