/*
 * Converts instants, plain days and backup time stamps to text and back. Each parser first checks
 * the shape with a regular expression, then lets Qt judge whether the date or time exists, and
 * gives nullopt if either step fails. The instant parser hands its day part to the plain day
 * parser, so both follow the same calendar rule.
 */
#include "platform/DateTexts.h"

#include <QLocale>
#include <QRegularExpression>

namespace DateTexts {

QString isoInstant(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString isoNow()
{
    return isoInstant(QDateTime::currentDateTimeUtc());
}

std::optional<QDateTime> parseIsoInstant(const QString& text, Fraction fraction)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:[Zz]|([+-])(\d{2}):?(\d{2}))$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Empty when the text has no fraction. Padding on the right below makes "5" 500 ms, "125678"
    // 125 ms and an empty text 0 ms.
    const QString digits = match.captured(5);
    if (!digits.isEmpty() && fraction == Fraction::refused) {
        return std::nullopt;
    }
    const std::optional<QDate> day = parsePlainDay(match.captured(1));
    // Milliseconds: the first three digits of the fraction, the rest dropped.
    const QTime time(match.captured(2).toInt(),
        match.captured(3).toInt(),
        match.captured(4).toInt(),
        digits.left(3).leftJustified(3, QLatin1Char('0')).toInt());
    // The pattern lets any two digits through, so hour 24 or second 60 is turned away here.
    if (!day || !time.isValid()) {
        return std::nullopt;
    }
    int offsetSeconds = 0;
    if (!match.captured(6).isEmpty()) {
        const int hours = match.captured(7).toInt();
        const int minutes = match.captured(8).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(6) == QLatin1String("-") ? -1 : 1);
    }
    // An offset says how far the written time is ahead of UTC, so it is subtracted: 08:30:00+01:00
    // has offsetSeconds 3600 and gives 07:30:00 UTC.
    return QDateTime(*day, time, Qt::UTC).addSecs(-offsetSeconds);
}

QString plainDay(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString today()
{
    return plainDay(QDate::currentDate());
}

std::optional<QDate> parsePlainDay(const QString& text, DayTail tail)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    const QString head = tail == DayTail::ignored ? text.left(10) : text;
    if (!form.match(head).hasMatch()) {
        return std::nullopt;
    }
    // A text such as "2026-02-30" has the right shape but names no real day; it comes out invalid.
    const QDate day = QDate::fromString(head, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) {
        return std::nullopt;
    }
    return day;
}

QString backupTimestamp(const QDateTime& instant)
{
    return QLocale::c().toString(instant.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmmss"));
}

std::optional<QDateTime> parseBackupTimestamp(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}_\d{6}$)"));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    // Read as local time, the counterpart of the toLocalTime call in backupTimestamp.
    const QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace DateTexts
