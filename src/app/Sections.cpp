#include "app/Sections.h"

#include "app/AppEnvironment.h"

namespace Sections {

QWidget* make(SidebarItem item, const AppEnvironment& environment, QWidget* parent)
{
    Q_UNUSED(environment);
    Q_UNUSED(parent);
    switch (item) {
    default:
        return nullptr;
    }
}

} // namespace Sections
