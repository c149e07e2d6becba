#include "platform/DateTexts.h"

#include <QTimeZone>

namespace DateTexts {

QString isoInstant(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString isoNow()
{
    return isoInstant(QDateTime::currentDateTimeUtc());
}

std::optional<QDateTime> parseIsoInstant(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toUTC();
}

QString plainDay(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString today()
{
    return plainDay(QDate::currentDate());
}

std::optional<QDate> parsePlainDay(const QString& text)
{
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid()) {
        return std::nullopt;
    }
    return day;
}

} // namespace DateTexts
