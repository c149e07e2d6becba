#pragma once

#include <functional>

#include <QString>

class Settings;

// What the migrations take from outside the database: the settings store read by
// "v30", today's date read by "v54", and new row identifiers. Tests inject fixed ones.
struct MigrationContext
{
    Settings* settings = nullptr;            // the shared store when null
    std::function<QString()> today;          // "yyyy-MM-dd", local calendar day
    std::function<QString()> newIdentifier;  // lower-case UUID

    // The production context: shared settings, the local day, random UUIDs.
    static MigrationContext standard();
    // Fills the missing members with the production ones.
    MigrationContext completed() const;
};
