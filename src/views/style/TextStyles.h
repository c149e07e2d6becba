#pragma once

#include <QFont>

// The text sizes that sit between the body text and the captions.
namespace TextStyles {

// The callout text: 12 points where the body text has 13.
inline QFont callout(QFont base)
{
    base.setPointSizeF(base.pointSizeF() * 12.0 / 13.0);
    return base;
}

// True when every digit of `font` is as wide as the others (tabular figures).
bool hasEqualDigits(const QFont& font);

// `base` for texts whose digits must line up (times, counts in columns): itself when its
// digits already share one width, else the system's fixed-width family at the same size
// and weight. Qt offers no switch to a font's tabular figures here, and a style hint does
// nothing once a family is set.
QFont monospacedDigits(QFont base);

} // namespace TextStyles
