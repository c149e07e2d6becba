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

} // namespace TextStyles
