#pragma once

#include <optional>

#include <QString>

// The author-and-date line under a note.
namespace NoteStamp {

// "par vous", "par " and the author, or "auteur inconnu"; then " · modifiée le " and
// the display date when the note was changed.
QString text(const std::optional<QString>& authorName, bool isMine, const std::optional<QString>& updatedAt);

// A stored time as "dd/MM/yy" in the computer's time zone: an ISO 8601 date-time,
// with or without fractional seconds, else the first ten characters as a day, else
// the text unchanged.
QString displayDate(const QString& stored);

} // namespace NoteStamp
