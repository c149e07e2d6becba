#pragma once

#include <QString>

// The whole application's appearance, as the display settings choose it.
namespace Appearance {

// "light", "dark", anything else = the system's palette.
void apply(const QString& preference);

} // namespace Appearance
