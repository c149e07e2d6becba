#pragma once

#include <QString>

// One promotion chosen in the year menu: the students of the source year go into the
// target year. Its identity is the target year's id.
struct PromotionTarget
{
    QString id; // the target year
    QString sourceYearId;
    QString sourceLabel;
    QString targetLabel;

    bool operator==(const PromotionTarget&) const = default;
};
