#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// A piece of text found by recognition: its box in coordinates normalised to the
// image (0 to 1 on both axes, origin at the bottom-left corner, y growing upwards)
// and its text.
struct RecognizedPiece
{
    QRectF box;
    QString text;
};

// The rows of a recognised page: one text line per visual row, top to bottom, the
// pieces of a row joined with " | " left to right.
namespace TextRows {

// Two pieces whose vertical centres lie within this distance sit on one row, measured
// from the row's first (highest) piece.
constexpr double rowTolerance = 0.006;

// Pieces are taken by vertical centre, highest first; a piece more than the
// tolerance below the row's first piece starts a new row; each row is then read by
// left edge.
QStringList rows(QList<RecognizedPiece> pieces);

} // namespace TextRows
