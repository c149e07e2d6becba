#pragma once

#include <optional>

#include <QLocale>
#include <QString>

// The number texts of grade entry: reading what a teacher types, and the forms in
// which stored scores and scales are written back.
namespace ScoreText {

// A typed value: every "," becomes "." and the whole text must then be a decimal
// number in C notation (optional sign, digits, optional fraction, optional exponent:
// "1e1" is 10). No white space, no hexadecimal, no "nan" or "inf"; a result that is
// not finite does not read. The one reading of the sheet, the jury page and the
// groups' values.
std::optional<double> parse(const QString& text);

// A typed value as it is saved: trimmed of spaces and tabs at both ends, then read.
std::optional<double> parseTrimmed(const QString& text);

// A loaded score: an integral value as a plain integer ("12", "-3"), any other as the
// shortest decimal that reads back to the same number, with a point ("12.5").
QString shortest(double value);

// A loaded criterion score: an integral value as a plain integer, any other rounded
// to two decimals as "%.2f" rounds it, with a point and its trailing zeros trimmed
// ("12.5", "13.33"; 12.999 gives "13").
QString atMostTwoDecimals(double value);

// A number for display in the user's locale: at most three fraction digits, trailing
// zeros trimmed ("20", "12,5" in French).
QString display(double value, const QLocale& locale = QLocale());

// The form under which two typed values compare: trimmed of white space and line
// breaks (blank gives none); a text that reads as a number gives "#" and its
// shortest decimal (so "12,50", " 12.5" and "12.5" are equal); any other text itself.
std::optional<QString> comparisonForm(const QString& text);

} // namespace ScoreText
