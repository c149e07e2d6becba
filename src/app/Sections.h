#pragma once

#include "views/shell/SidebarItem.h"

class QWidget;
struct AppEnvironment;

// The screens of the main window's sections. Each area adds its own screen here; a
// section without one shows its empty state.
namespace Sections {

// The screen of `item` over the environment's stores, made for `parent`; none when the
// section has no screen yet.
QWidget* make(SidebarItem item, const AppEnvironment& environment, QWidget* parent);

} // namespace Sections
