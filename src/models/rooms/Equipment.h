#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"

// One row of "equipment": one kind of item with its count, in a room or not placed.
// An item made in the program gets a fresh id and the current instant.
struct Equipment
{
    QString id = Uuid::generate();
    QString name;
    int quantity = 1;
    std::optional<QString> roomId;
    std::optional<QString> notes;
    QString createdAt = DateTexts::isoNow();

    static const RecordSchema<Equipment>& schema();

    bool operator==(const Equipment& other) const = default;
};
