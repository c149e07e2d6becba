#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "models/classlists/CodeShape.h"
#include "models/classlists/ListRecords.h"

// The rows of a class list read by text recognition, which may run a code into the
// name that follows it, lose a row's dash or misread a letter of its code: where each
// code ends, and which lines hold a student code though they have no row's form.
namespace RecognisedRows {

// The shape of at least four characters more than half of the records' codes take
// (CodeShape::dominant), when at least two take it; a code followed by the letters
// its surname begins with ("GR2614VAN - VAN DER BERG") counts by its code.
std::optional<CodeShape> shapeOf(const QList<ListRecord>& records);

// The record's code ends where its names begin: the letters after a code of the
// list's shape ("GR2614VAN" with the shape of GR2614), or, without a shape, letters
// that begin the surname as well ("GR2614VAN - VAN DER BERG"), leave the code; they
// are the surname's beginning unless the surname already begins with them.
void endCode(ListRecord& record, const std::optional<CodeShape>& shape);

// A line that gave no row, read as one when it starts (after its row number) with a
// code that takes `shape`, names following with or without a dash ("4 GR2604
// DUPONT Jean"); none otherwise, or when no name follows.
std::optional<ListRecord> looseRow(const QString& cleaned, const CodeShape& shape);

// Whether the line holds something like a student code: a word of at least four
// capitals and digits, with both.
bool holdsCode(const QString& cleaned);
// Whether the line holds a word that takes `shape` as a code.
bool holdsCode(const QString& cleaned, const CodeShape& shape);

} // namespace RecognisedRows
