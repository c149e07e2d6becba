/*
 * Computes a capsule's fill and text colours, using the contrast ratio from relative luminance to
 * judge legibility. `of` chooses the pair; on a selected row it relies on `readableOn` to adjust
 * the text and on `contrast` to check the result.
 */
#include "views/widgets/PillColours.h"

#include <algorithm>
#include <cmath>

#include <QPalette>

namespace {

double channel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Small medium-weight text wants at least this against its capsule.
constexpr double kReadable = 4.5;

} // namespace

double PillColours::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The order of the colours does not matter. The 0.05 keeps black from dividing by zero: white
    // on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

PillColours PillColours::of(const QColor& colour, double tint, bool onSelection, const QPalette& palette)
{
    if (!onSelection) {
        QColor fill = colour;
        // The tint multiplies the colour's own opacity: 0.2 on a colour at 0.5 gives 0.1.
        fill.setAlphaF(std::clamp(tint, 0.0, 1.0) * colour.alphaF());
        return { fill, colour };
    }
    const QColor capsule = palette.color(QPalette::HighlightedText);
    QColor text = readableOn(colour, capsule);
    // `readableOn` may stop short of the target, so the selection colour stands in for a text that
    // still reads badly.
    if (contrast(text, capsule) < kReadable) {
        text = palette.color(QPalette::Highlight);
    }
    return { capsule, text };
}

QColor PillColours::over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
        float(top.greenF() * a + bottom.greenF() * (1 - a)),
        float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QColor PillColours::readableOn(const QColor& text, const QColor& ground)
{
    QColor out = text;
    out.setAlpha(255);
    const bool lightGround = luminance(ground) > 0.5;
    // The limit ends the search where steps cannot help: `lighter` multiplies the brightness, so
    // black stays black.
    for (int step = 0; step < 12 && contrast(out, ground) < kReadable; ++step) {
        out = lightGround ? out.darker(115) : out.lighter(115);
    }
    return out;
}
