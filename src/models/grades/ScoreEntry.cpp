/*
 * Sorts a typed cell text into one of four outcomes, testing blank, unreadable and too high in
 * that order.
 */
#include "models/grades/ScoreEntry.h"

#include "models/common/TextRules.h"
#include "models/grades/ScoreText.h"

namespace ScoreEntry {

Reading read(const QString& typed, std::optional<double> maximum)
{
    const QString text = TextRules::trimHorizontal(typed);
    // This must come before parsing: an empty text is no number either and would otherwise read as
    // Unreadable instead of Blank.
    if (text.isEmpty()) {
        return { Kind::Blank, 0.0 };
    }
    const std::optional<double> value = ScoreText::parse(text);
    if (!value) {
        return { Kind::Unreadable, 0.0 };
    }
    // With a maximum of 20, "20" goes on to Number while "20,5" stops here and still carries 20.5.
    if (maximum && isAboveMaximum(*value, *maximum)) {
        return { Kind::AboveMaximum, *value };
    }
    return { Kind::Number, *value };
}

bool isAboveMaximum(double value, double maximum)
{
    return value > maximum;
}

} // namespace ScoreEntry
