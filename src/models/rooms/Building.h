#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"

// One row of "buildings". A building made in the program gets a fresh id and the
// current instant; decoding takes both from the row.
struct Building
{
    QString id = Uuid::generate();
    QString code;
    QString name;
    std::optional<QString> designation;
    int sortOrder = 0;
    QString createdAt = DateTexts::isoNow();

    static const RecordSchema<Building>& schema();

    // The name and the designation, those present and not empty, joined by " — ".
    QString label() const;

    bool operator==(const Building& other) const = default;
};
