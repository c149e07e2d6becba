#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "models/programme/StudyLevel.h"

// The codes of teaching units: the option number, the level digit, "UE" and a serial
// number of at least two digits ("22UE04").
namespace TeachingUnitCodes {

// "22UE" for option 2 and BAC2.
QString prefix(int branch, StudyLevel level);

// The prefix followed by one more than the greatest serial found after the prefix in
// `codes` (the prefix compared without regard to ASCII case; a rest that is not a
// whole number is ignored), or 1; at least two digits.
QString next(const QString& prefix, const QStringList& codes);

// The digits of a code, in order ("22UE04" gives "2204").
QString digits(const QString& code);

} // namespace TeachingUnitCodes
