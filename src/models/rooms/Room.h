#pragma once

#include <optional>

#include <QString>

#include "db/Record.h"
#include "platform/DateTexts.h"
#include "platform/Uuid.h"

// One row of "rooms". A room made in the program gets a fresh id and the current
// instant; decoding takes both from the row.
struct Room
{
    QString id = Uuid::generate();
    QString buildingId;
    QString code;
    QString name;
    double level = 0.0;
    std::optional<QString> type;
    std::optional<qint64> capacity;
    bool isWorkspace = false;
    bool offeredForCourses = true;
    std::optional<QString> notes;
    QString createdAt = DateTexts::isoNow();

    static const RecordSchema<Room>& schema();

    // "Niveau " and the level: whole levels without decimals, others in their
    // shortest decimal form with a point (Niveau 0, Niveau -1, Niveau 1.5).
    static QString levelLabel(double level);

    bool operator==(const Room& other) const = default;
};
