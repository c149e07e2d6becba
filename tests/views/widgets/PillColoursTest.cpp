#include <gtest/gtest.h>

#include <QPalette>

#include "views/style/Colours.h"
#include "views/widgets/PillColours.h"

namespace {

using Colours::Named;

QPalette selectionPalette(const QColor& highlight, const QColor& highlightedText)
{
    QPalette palette;
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, highlightedText);
    return palette;
}

// Off the selection a pill is its colour's tint; on it, every colour of the interface
// reads on the capsule, with a light and with a dark selection.
TEST(PillColours, APillReadsOnTheSelectionInEveryColour)
{
    const QPalette light = selectionPalette(QColor(0x30, 0x8c, 0xc6), Qt::white);
    const QPalette dark = selectionPalette(QColor(0x9a, 0xd0, 0xf5), QColor(0x10, 0x10, 0x10));
    const Named colours[] = { Named::Red,
        Named::Orange,
        Named::Yellow,
        Named::Green,
        Named::Mint,
        Named::Teal,
        Named::Cyan,
        Named::Blue,
        Named::Indigo,
        Named::Purple,
        Named::Pink,
        Named::Brown,
        Named::Grey };
    for (const QPalette& palette : { light, dark }) {
        for (const Named named : colours) {
            const QColor colour = Colours::named(named, palette);
            const PillColours off = PillColours::of(colour, 0.15, false, palette);
            EXPECT_EQ(off.text, colour);
            EXPECT_NEAR(off.fill.alphaF(), 0.15, 0.01);

            const PillColours on = PillColours::of(colour, 0.15, true, palette);
            SCOPED_TRACE(int(named));
            EXPECT_EQ(on.fill, palette.color(QPalette::HighlightedText));
            EXPECT_GE(PillColours::contrast(on.text, on.fill), 4.5) << colour.name().toStdString();
            // The capsule itself stands out of the selection colour.
            EXPECT_GE(PillColours::contrast(on.fill, palette.color(QPalette::Highlight)), 1.8);
        }
    }
    // A pill already in the selection's text colour ("local" on a selected course) still reads.
    const PillColours white = PillColours::of(Qt::white, 0.15, true, light);
    EXPECT_GE(PillColours::contrast(white.text, white.fill), 4.5);
}

TEST(PillColours, ContrastRunsFromOneToTwentyOne)
{
    EXPECT_NEAR(PillColours::contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(PillColours::contrast(Qt::red, Qt::red), 1.0, 0.001);
}

} // namespace
