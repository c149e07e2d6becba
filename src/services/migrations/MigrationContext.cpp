/*
 * Supplies defaults for what the migrations take from outside: a context is copied and its unset
 * members are filled, so that injected ones are kept.
 */
#include "services/migrations/MigrationContext.h"

#include "platform/DateTexts.h"
#include "platform/Settings.h"
#include "platform/Uuid.h"

MigrationContext MigrationContext::standard()
{
    return MigrationContext{}.completed();
}

MigrationContext MigrationContext::completed() const
{
    MigrationContext c = *this;
    if (!c.settings) {
        c.settings = &Settings::shared();
    }
    if (!c.today) {
        c.today = []() { return DateTexts::today(); };
    }
    if (!c.newIdentifier) {
        c.newIdentifier = []() { return Uuid::generate(); };
    }
    return c;
}
