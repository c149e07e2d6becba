#pragma once

#include <optional>

#include <QString>

#include "services/auth/AuthenticationService.h"

// Which single screen fills a main window.
enum class RootRoute {
    setupPassword,
    lockScreen,
    opening,         // "Ouverture…": unlocked, database open, data presence not read yet
    doors,           // first-launch doors
    mainWindow,      // banners above the main navigation
    databaseError,
    initialising,    // "Initialisation de la base de données…"
};

struct RootRoutingInputs
{
    AuthState authState = AuthState::locked;
    bool databaseReady = false;
    bool hasSetupError = false;
    std::optional<bool> hasStudentsOrCourses;
    bool wizardLatched = false;
    QString serverURL;
    bool setupDoorsDone = false;
};

namespace RootRouting {

// Whether the first-launch doors are shown: while latched; never before the data
// presence is known; otherwise only on an empty computer with no server and the
// offline choice not made.
bool showsDoors(const RootRoutingInputs& in);

// The first rule that matches.
RootRoute route(const RootRoutingInputs& in);

} // namespace RootRouting
