#pragma once

#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/students/Student.h"

// The pure rules of the group board: the order of its cards, the selection clicks,
// what a drag carries and what a drop holds.
namespace GroupBoardRules {

// Code-point order of the canonical (NFC) forms: case-sensitive, not locale-aware
// (the ids of a selection).
bool textLess(const QString& a, const QString& b);
// Board order: last name, then effective first name, in the French order of names;
// equal students keep their order.
QList<Student> sorted(const QList<Student>& students);

struct Selection
{
    QSet<QString> ids;
    std::optional<QString> lastClicked;
};

enum class Modifier {
    None,
    Shift,
    Command, // Ctrl here; wins over Shift
};

// A click on the card of `clicked` in a list whose ids are `list` (board order).
Selection click(const Selection& before, const QString& clicked, const QStringList& list, Modifier modifier);

// The text a drag of `dragged` carries: the whole selection (ascending, joined by
// ",") when it holds the dragged student, else that student alone.
QString dragPayload(const QString& dragged, const QSet<QString>& selection);

// The board's student ids among the pieces of the dropped texts, in order,
// duplicates kept; pieces are split at "," and never trimmed.
QStringList droppedIds(const QStringList& items, const QSet<QString>& studentIds);

} // namespace GroupBoardRules
