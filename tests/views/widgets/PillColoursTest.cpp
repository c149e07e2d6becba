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

// A timetable block lays the course's tint, then the pill's, over the window: the
// option's colour is made to read on what results, on a light and on a dark theme,
// and is kept as it is where it already reads.
TEST(PillColours, AnOptionsColourReadsOnATintedBlock)
{
    const QColor lightWindow(0xf0, 0xf0, 0xf0);
    const QColor darkWindow(0x1e, 0x1e, 0x1e);
    const char* options[] = { "#8C45D1", "#1A66E6", "#129970", "#C76114", "#D93380", "#5E852E", "#8E8E93" };
    for (const QColor& window : { lightWindow, darkWindow }) {
        for (const char* hex : options) {
            const QColor option(QString::fromLatin1(hex));
            QColor courseTint(0x1A, 0x66, 0xE6);
            courseTint.setAlphaF(0.18f);
            QColor pillTint = option;
            pillTint.setAlphaF(0.2f);
            const QColor ground = PillColours::over(pillTint, PillColours::over(courseTint, window));
            const QColor text = PillColours::readableOn(option, ground);
            EXPECT_GE(PillColours::contrast(text, ground), 4.5) << hex << " on " << window.name().toStdString();
        }
    }
    EXPECT_EQ(PillColours::readableOn(QColor(0x10, 0x10, 0x10), Qt::white), QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(PillColours::over(QColor(0, 0, 0, 0), Qt::white), QColor(Qt::white));
}

TEST(PillColours, ContrastRunsFromOneToTwentyOne)
{
    EXPECT_NEAR(PillColours::contrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(PillColours::contrast(Qt::red, Qt::red), 1.0, 0.001);
}

} // namespace
