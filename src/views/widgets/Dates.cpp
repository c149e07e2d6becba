#include "views/widgets/Dates.h"

#include <QLocale>
#include <QRegularExpression>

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
    case Style::None:
    case Style::Short:
    case Style::Full:
        break;
    }
    return QStringLiteral("dd/MM/yyyy");
}

const QString kDateTimePattern = QStringLiteral("d MMM yyyy 'à' HH:mm");

} // namespace

std::optional<QDateTime> parseInstant(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:(Z)|([+-])(\d{2}):?(\d{2}))$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QDateTime local = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!local.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (match.captured(2).isEmpty()) {
        const int hours = match.captured(4).toInt();
        const int minutes = match.captured(5).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(3) == QLatin1String("-") ? -1 : 1);
    }
    local.setOffsetFromUtc(offsetSeconds);
    return local.toUTC();
}

std::optional<QDate> parsePlainDay(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) {
        return std::nullopt;
    }
    return day;
}

QString backupTimestamp(const QDateTime& instant)
{
    return DateTexts::backupTimestamp(instant);
}

std::optional<QDateTime> parseBackupTimestamp(const QString& text)
{
    return DateTexts::parseBackupTimestamp(text);
}

QString dayKey(const QDate& day)
{
    return DateTexts::plainDay(day);
}

QString monthKey(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM"));
}

QString todayKey()
{
    return DateTexts::today();
}

QString formattedDate(const QString& stored, Style style, const QTimeZone& zone)
{
    QDate day;
    if (const std::optional<QDateTime> instant = parseInstant(stored)) {
        day = instant->toTimeZone(zone).date();
    } else if (const std::optional<QDate> plain = parsePlainDay(stored)) {
        day = *plain;
    } else {
        return stored;
    }
    return french().toString(day, patternOf(style));
}

QString formattedDateTime(const QString& stored, const QTimeZone& zone)
{
    const std::optional<QDateTime> instant = parseInstant(stored);
    if (!instant) {
        return stored;
    }
    return french().toString(instant->toTimeZone(zone), kDateTimePattern);
}

QString formattedDay(const QString& stored, bool withYear)
{
    const std::optional<QDate> day = parsePlainDay(stored);
    if (!day) {
        return stored;
    }
    return french().toString(*day, withYear ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM"));
}

} // namespace Dates
