#include "platform/DateTexts.h"

#include <QLocale>
#include <QRegularExpression>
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
    const QDateTime parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd_HHmmss"));
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace DateTexts
