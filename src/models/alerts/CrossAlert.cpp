/*
 * Lists the alert rules and converts them to and from their stored text. fromRawValue() compares
 * against rawValue() for the entries of all(), so the switch is the only place where the texts are
 * written, and a rule left out of all() could be written but not read back.
 */
#include "models/alerts/CrossAlert.h"

namespace AlertRules {

const QList<AlertRule>& all()
{
    static const QList<AlertRule> rules {
        AlertRule::AbsenceSeries,
        AlertRule::AbsencesRepeated,
        AlertRule::Notes,
        AlertRule::Grades,
        AlertRule::AbsencesWeek,
    };
    return rules;
}

QString rawValue(AlertRule rule)
{
    switch (rule) {
    case AlertRule::AbsenceSeries:
        return QStringLiteral("absence_series");
    case AlertRule::AbsencesRepeated:
        return QStringLiteral("absences_repeated");
    case AlertRule::Notes:
        return QStringLiteral("notes");
    case AlertRule::Grades:
        return QStringLiteral("grades");
    case AlertRule::AbsencesWeek:
        return QStringLiteral("absences_week");
    }
    return {};
}

std::optional<AlertRule> fromRawValue(const QString& text)
{
    for (AlertRule rule : all()) {
        if (rawValue(rule) == text) {
            return rule;
        }
    }
    return std::nullopt;
}

} // namespace AlertRules
