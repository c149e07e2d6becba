#include "models/students/NoteStamp.h"

#include <QDateTime>
#include <QRegularExpression>

namespace NoteStamp {

QString text(const std::optional<QString>& authorName, bool isMine, const std::optional<QString>& updatedAt)
{
    QString stamp;
    if (isMine) {
        stamp = QStringLiteral("par vous");
    } else if (authorName && !authorName->isEmpty()) {
        stamp = QStringLiteral("par ") + *authorName;
    } else {
        stamp = QStringLiteral("auteur inconnu");
    }
    if (updatedAt && !updatedAt->isEmpty()) {
        stamp += QStringLiteral(" \u00B7 modifiée le ") + displayDate(*updatedAt);
    }
    return stamp;
}

QString displayDate(const QString& stored)
{
    const QString format = QStringLiteral("dd/MM/yy");
    // An internet date-time: date, "T", time to the second, optional fraction, zone.
    static const QRegularExpression internet(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[Tt]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    if (internet.match(stored).hasMatch()) {
        QString normalized = stored;
        normalized[10] = QLatin1Char('T');
        if (normalized.endsWith(QLatin1Char('z'))) {
            normalized.back() = QLatin1Char('Z');
        }
        const QDateTime instant = QDateTime::fromString(normalized, Qt::ISODateWithMs);
        if (instant.isValid()) {
            return instant.toLocalTime().toString(format);
        }
    }
    const QDate day = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
    if (day.isValid()) {
        return day.toString(format);
    }
    return stored;
}

} // namespace NoteStamp
