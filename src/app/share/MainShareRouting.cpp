/*
 * Picks the share provider for the section on screen by handing the same context and state to that
 * section's own `make`. A case first checks the view models its provider relies on. When one of
 * them is missing, no section is set, or the section has no exporter, control reaches one shared
 * exit that returns an unavailable provider.
 */
#include "app/share/MainShareRouting.h"

#include "app/share/CoursesShareProvider.h"
#include "app/share/EvaluationShareProvider.h"
#include "app/share/SessionShareProvider.h"
#include "app/share/StudentsShareProvider.h"
#include "app/share/TeachersShareProvider.h"

namespace MainShareRouting {

QString nothingHere()
{
    return QStringLiteral("Rien à exporter sur cet écran");
}

ShareProvider provider(const MainShareContext& context, const MainShareState& state)
{
    if (state.section) {
        switch (*state.section) {
        case SidebarItem::students:
            if (context.students) {
                return StudentsShareProvider::make(context, state);
            }
            break;
        case SidebarItem::teachers:
            if (context.teachers && context.courses) {
                return TeachersShareProvider::make(context, state);
            }
            break;
        case SidebarItem::courses:
            if (context.courses) {
                return CoursesShareProvider::make(context, state);
            }
            break;
        case SidebarItem::attendance:
            if (context.attendance) {
                return SessionShareProvider::make(context, state);
            }
            break;
        case SidebarItem::grades:
            if (context.grades) {
                return EvaluationShareProvider::make(context, state);
            }
            break;
        default:
            break;
        }
    }
    // The key carries the section's raw value, so it tells which screen had nothing to offer;
    // without a section it is just "main|".
    const QString section = state.section ? SidebarItems::rawValue(*state.section) : QString();
    return ShareProvider::unavailable(QStringLiteral("main|") + section, nothingHere());
}

} // namespace MainShareRouting
