/*
 * Picks the screen from the given inputs alone, keeping no state: authentication is judged first,
 * then the database, then the presence of data.
 */
#include "app/RootRouting.h"

#include "models/common/TextRules.h"

namespace RootRouting {

bool showsDoors(const RootRoutingInputs& in)
{
    if (in.wizardLatched) {
        return true;
    }
    // Unknown presence counts as no doors, so they cannot flash up before the read ends.
    if (!in.hasStudentsOrCourses.has_value() || *in.hasStudentsOrCourses) {
        return false;
    }
    return TextRules::trimHorizontal(in.serverURL).isEmpty() && !in.setupDoorsDone;
}

RootRoute route(const RootRoutingInputs& in)
{
    switch (in.authState) {
    case AuthState::needsSetup:
        return RootRoute::setupPassword;
    case AuthState::locked:
        return RootRoute::lockScreen;
    case AuthState::unlocked:
        break;
    }
    // A ready database wins over a setup error still set.
    if (in.databaseReady) {
        if (!in.hasStudentsOrCourses.has_value()) {
            return RootRoute::opening;
        }
        return showsDoors(in) ? RootRoute::doors : RootRoute::mainWindow;
    }
    return in.hasSetupError ? RootRoute::databaseError : RootRoute::initialising;
}

} // namespace RootRouting
