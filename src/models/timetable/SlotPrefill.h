#pragma once

#include <optional>

#include <QString>
#include <QUuid>

// A request to open the slot form with some values chosen, made from a click in a
// week grid. Each request has its own id.
struct SlotPrefill
{
    QUuid id = QUuid::createUuid();
    std::optional<QString> periodId;
    std::optional<int> dayOfWeek; // 1 = Monday ... 7 = Sunday
    std::optional<int> startMinutes; // minutes after midnight
    int durationMinutes = 60; // used only with `startMinutes`

    friend bool operator==(const SlotPrefill&, const SlotPrefill&) = default;
};
