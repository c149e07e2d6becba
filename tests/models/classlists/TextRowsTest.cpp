#include <gtest/gtest.h>

#include <algorithm>

#include "models/classlists/TextRows.h"

namespace {

// A piece whose box is centred at height `centre`, from `left`, 0.1 wide and 0.01 high.
RecognizedPiece piece(double left, double centre, const char* text)
{
    return RecognizedPiece { QRectF(left, centre - 0.005, 0.1, 0.01), QString::fromUtf8(text) };
}

} // namespace

TEST(TextRowsTest, PiecesOfOnePrintedLineJoinLeftToRightWhateverTheirOrder)
{
    QList<RecognizedPiece> pieces { piece(0.6, 0.801, "BAC 1A"),
        piece(0.05, 0.8, "12"),
        piece(0.15, 0.8055, "AB1234 - DUPONT Jean"),
        piece(0.15, 0.7, "AB1235 - MARTIN Léa"),
        piece(0.05, 0.698, "13") };
    const QStringList expected { QStringLiteral("12 | AB1234 - DUPONT Jean | BAC 1A"),
        QStringLiteral("13 | AB1235 - MARTIN Léa") };
    std::sort(pieces.begin(), pieces.end(), [](const RecognizedPiece& a, const RecognizedPiece& b) {
        return a.text < b.text;
    });
    do {
        EXPECT_EQ(TextRows::rows(pieces), expected);
    } while (std::next_permutation(pieces.begin(),
        pieces.end(),
        [](const RecognizedPiece& a, const RecognizedPiece& b) { return a.text < b.text; }));
}

TEST(TextRowsTest, RowsAreMeasuredFromTheirFirstPieceNotFromTheirNeighbour)
{
    // On a slanted scan each piece is 0.004 below its left neighbour: the third lies
    // 0.008 below the row's first piece and starts a row of its own.
    const QStringList rows = TextRows::rows(
        { piece(0.1, 0.500, "a"), piece(0.3, 0.496, "b"), piece(0.5, 0.492, "c"), piece(0.7, 0.488, "d") });
    EXPECT_EQ(rows, (QStringList { QStringLiteral("a | b"), QStringLiteral("c | d") }));
}

TEST(TextRowsTest, NearlyEqualCentresInAnyOrderGiveOneConsistentAnswer)
{
    // Centres a few thousandths apart, chained: a comparator with a tolerance would not
    // be an order here; the reading must still be the same for every input order.
    QList<RecognizedPiece> pieces;
    for (int i = 0; i < 40; ++i) {
        pieces.append(piece((i * 37 % 40) / 40.0, 0.9 - i * 0.0035, QByteArray::number(i).constData()));
    }
    const QStringList first = TextRows::rows(pieces);
    int rowPieces = 0;
    for (const QString& row : first) {
        rowPieces += int(row.count(QStringLiteral(" | "))) + 1;
    }
    EXPECT_EQ(rowPieces, 40);
    for (int turn = 0; turn < 20; ++turn) {
        std::rotate(pieces.begin(), pieces.begin() + 7, pieces.end());
        std::reverse(pieces.begin() + turn, pieces.end());
        EXPECT_EQ(TextRows::rows(pieces), first);
    }
}

TEST(TextRowsTest, NothingGivesNoRowAndPiecesWithoutPlaceAreLeftOut)
{
    EXPECT_TRUE(TextRows::rows({}).isEmpty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(
        TextRows::rows({ RecognizedPiece { QRectF(0, nan, 0.1, 0.1), QStringLiteral("x") }, piece(0.1, 0.5, "y") }),
        QStringList { QStringLiteral("y") });
}
