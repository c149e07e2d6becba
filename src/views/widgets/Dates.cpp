/*
 * Turns stored date texts into French display texts: DateTexts parses them, then one shared French
 * locale formats them with fixed patterns. A text that does not parse is returned as it came, so
 * callers need no error path. Only instants are moved to the given time zone; a plain day has no
 * time and is never shifted.
 */
#include "views/widgets/Dates.h"

#include <QLocale>

#include "platform/DateTexts.h"

namespace Dates {

namespace {

const QLocale& french()
{
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

// The display patterns, fixed so that every computer shows the same text.
QString patternOf(Style style)
{
    switch (style) {
    case Style::Long:
        return QStringLiteral("d MMMM yyyy");
    case Style::Medium:
        return QStringLiteral("d MMM yyyy");
    // These styles leave the switch for the numeric pattern below.
    case Style::None:
    case Style::Short:
    case Style::Full:
        break;
    }
    return QStringLiteral("dd/MM/yyyy");
}

const QString kDateTimePattern = QStringLiteral("d MMM yyyy 'à' HH:mm");

} // namespace

QString monthKey(const QDate& day)
{
    // An invalid day gives an empty key.
    return day.toString(QStringLiteral("yyyy-MM"));
}

QString formattedDate(const QString& stored, Style style, const QTimeZone& zone)
{
    QDate day;
    // Fractions of a second are not read here: such a text is shown as it stands.
    if (const std::optional<QDateTime> instant = DateTexts::parseIsoInstant(stored)) {
        // The zone comes before the day is taken because it can change it: "2025-03-01T23:30:00Z"
        // is already 2 March at 00:30 in Paris.
        day = instant->toTimeZone(zone).date();
    } else if (const std::optional<QDate> plain = DateTexts::parsePlainDay(stored)) {
        day = *plain;
    } else {
        return stored;
    }
    return french().toString(day, patternOf(style));
}

QString formattedDateTime(const QString& stored, const QTimeZone& zone)
{
    const std::optional<QDateTime> instant = DateTexts::parseIsoInstant(stored);
    if (!instant) {
        return stored;
    }
    return french().toString(instant->toTimeZone(zone), kDateTimePattern);
}

QString formattedDay(const QString& stored, bool withYear)
{
    const std::optional<QDate> day = DateTexts::parsePlainDay(stored);
    if (!day) {
        return stored;
    }
    return french().toString(*day, withYear ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM"));
}

} // namespace Dates
