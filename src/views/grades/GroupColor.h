#pragma once

#include <QColor>
#include <QList>
#include <QPalette>

#include "views/style/Colours.h"

// The eight colours of evaluation groups, shared by the group board and the
// evaluation sheet: blue, green, purple, pink, teal, indigo, brown, mint.
namespace GroupColor {

const QList<Colours::Named>& palette();
// The colour of the group numbered `number` (1-based): group 1 blue, group 9 blue
// again; a number below 1 counts as 1.
Colours::Named forNumber(int number);
QColor colour(int number, const QPalette& palette);

} // namespace GroupColor
