/*
 * Maps a group number onto a fixed cycle of named colours and resolves that name to a QColor for
 * the palette given.
 */
#include "views/grades/GroupColor.h"

#include <algorithm>

namespace GroupColor {

const QList<Colours::Named>& palette()
{
    static const QList<Colours::Named> colours {
        Colours::Named::Blue,
        Colours::Named::Green,
        Colours::Named::Purple,
        Colours::Named::Pink,
        Colours::Named::Teal,
        Colours::Named::Indigo,
        Colours::Named::Brown,
        Colours::Named::Mint,
    };
    return colours;
}

Colours::Named forNumber(int number)
{
    const QList<Colours::Named>& colours = palette();
    // Number 10 gives (10 - 1) % 8 = 1, green; raising the number to 1 first keeps the index from
    // going negative.
    return colours.at((std::max(number, 1) - 1) % colours.size());
}

QColor colour(int number, const QPalette& palette)
{
    return Colours::named(forNumber(number), palette);
}

} // namespace GroupColor
