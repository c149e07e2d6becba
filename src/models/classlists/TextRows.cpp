/*
 * Turns the scattered pieces of a recognised page into lines of text. Pieces are sorted by height,
 * cut into rows in a single pass, and each row is then ordered by left edge before joining.
 */
#include "models/classlists/TextRows.h"

#include <algorithm>
#include <cmath>

namespace TextRows {

QStringList rows(QList<RecognizedPiece> pieces)
{
    // A NaN compares false with everything, which would break the strict ordering std::stable_sort
    // requires.
    pieces.removeIf(
        [](const RecognizedPiece& p) { return !std::isfinite(p.box.center().y()) || !std::isfinite(p.box.left()); });
    // A strict order on the centres alone; the tolerance is applied afterwards, row by
    // row, from each row's first piece.
    std::stable_sort(pieces.begin(), pieces.end(), [](const RecognizedPiece& a, const RecognizedPiece& b) {
        return a.box.center().y() > b.box.center().y();
    });
    QList<QList<const RecognizedPiece*>> grouped;
    double anchor = 0;
    for (const RecognizedPiece& piece : pieces) {
        const double centre = piece.box.center().y();
        // Centres 0.500, 0.496 and 0.492 give two rows: the third is 0.008 from the anchor, though
        // only 0.004 below its neighbour.
        if (grouped.isEmpty() || std::abs(centre - anchor) > rowTolerance) {
            grouped.emplaceBack();
            anchor = centre;
        }
        grouped.last().append(&piece);
    }
    QStringList out;
    out.reserve(grouped.size());
    for (QList<const RecognizedPiece*>& row : grouped) {
        std::stable_sort(row.begin(), row.end(), [](const RecognizedPiece* a, const RecognizedPiece* b) {
            return a->box.left() < b->box.left();
        });
        QStringList texts;
        for (const RecognizedPiece* piece : row) {
            texts.append(piece->text);
        }
        out.append(texts.join(QStringLiteral(" | ")));
    }
    return out;
}

} // namespace TextRows
