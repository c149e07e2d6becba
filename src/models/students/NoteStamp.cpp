#include "models/students/NoteStamp.h"

#include "platform/DateTexts.h"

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
    // Notes come from this computer and from the server, whose times may carry a
    // fraction of a second; a time that does not read as an instant still shows its day.
    if (const std::optional<QDateTime> instant = DateTexts::parseIsoInstant(stored, DateTexts::Fraction::accepted)) {
        return instant->toLocalTime().toString(format);
    }
    if (const std::optional<QDate> day = DateTexts::parsePlainDay(stored, DateTexts::DayTail::ignored)) {
        return day->toString(format);
    }
    return stored;
}

} // namespace NoteStamp
