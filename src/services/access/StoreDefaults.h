#pragma once

#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/core/StoreLoads.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"

namespace StoreDefaults {

// Fills the services an area store's dependencies leave empty with the shared ones:
// the years, the shown options, the edit access, the settings and the store loads.
template <typename Dependencies> void fillShared(Dependencies& d)
{
    if (!d.years) {
        d.years = &YearService::shared();
    }
    if (!d.options) {
        d.options = &ActiveOptions::shared();
    }
    if (!d.access) {
        d.access = &EditAccess::shared();
    }
    if (!d.settings) {
        d.settings = &Settings::shared();
    }
    if (!d.loads) {
        d.loads = &StoreLoads::shared();
    }
}

} // namespace StoreDefaults
