#pragma once

#include <QString>
#include <QtGlobal>

// Numbers as a French reader writes them, whatever the computer's language: the
// digits grouped by three from four digits on, with a narrow no-break space
// (U+202F), and a decimal comma ("77 788", "1 234,5").
namespace NumberTexts {

// U+202F, the French thousands separator.
QChar groupSeparator();

// An integer, grouped from four digits on ("7", "1 234", "-10 000 000").
QString integer(qint64 value);

// A number with at most three fraction digits, trailing zeros trimmed, a decimal comma
// and its integer part grouped as `integer` does ("20", "12,5", "10 000 000").
QString decimal(double value);

// `text` without the grouping spaces a French number may hold (U+202F, U+00A0,
// U+2009), ready to be read back as digits.
QString withoutGrouping(const QString& text);

} // namespace NumberTexts
