#pragma once

#include "app/share/MainShareContext.h"

// The one provider the main window offers: the one of the section on screen and
// what is selected in it; the sections that export nothing offer an unavailable one.
namespace MainShareRouting {

// "Rien à exporter sur cet écran"
QString nothingHere();

ShareProvider provider(const MainShareContext& context, const MainShareState& state);

} // namespace MainShareRouting
