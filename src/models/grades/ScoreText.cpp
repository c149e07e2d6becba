/*
 * Converts between typed score texts and doubles. Reading goes through a strict grammar check
 * before Qt converts the text, so the accepted forms are decided here. Writing has three forms,
 * which treat whole numbers, rounding and trailing zeros differently but avoid showing a negative
 * zero. The comparison form joins both directions: it reads a text, then writes the number back in
 * its shortest form.
 */
#include "models/grades/ScoreText.h"

#include <cmath>

#include "models/common/TextRules.h"

namespace ScoreText {

namespace {

// C notation: an optional sign, then digits with an optional fraction, or a fraction
// alone, then an optional exponent ("e" or "E", an optional sign, digits).
bool isCDecimal(const QString& text)
{
    int i = 0;
    const int n = static_cast<int>(text.size());
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        ++i;
    }
    // Digits on both sides of the point share this count, so "12." and ".5" pass while "." and "+"
    // fail.
    int digits = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            ++i;
        }
        int exponentDigits = 0;
        while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    // Anything left over refuses the text: "12.5a" stops at the "a", and "1.2.3" at the second
    // point.
    return i == n;
}

bool isIntegral(double value)
{
    // The finite test is needed because truncating an infinity gives the same infinity, which
    // would pass as integral.
    return std::isfinite(value) && value == std::trunc(value);
}

QString integerText(double value)
{
    // Negative zero equals 0.0, so it takes the first branch and never prints as "-0".
    return value == 0.0 ? QStringLiteral("0") : QString::number(value, 'f', 0);
}

} // namespace

std::optional<double> parse(const QString& text)
{
    QString dotted = text;
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    // Qt's own conversion also takes words such as "nan" and "inf", so the grammar is checked
    // first. A text with both marks, "1,234.5", becomes "1.234.5" here and is refused.
    if (!isCDecimal(dotted)) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(dotted, &ok);
    // "1e999" fits the grammar but exceeds the range of a double, so it ends here.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseTrimmed(const QString& text)
{
    return parse(TextRules::trimHorizontal(text));
}

QString shortest(double value)
{
    if (isIntegral(value)) {
        return integerText(value);
    }
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString atMostTwoDecimals(double value)
{
    if (isIntegral(value)) {
        return integerText(value);
    }
    QString text = QString::asprintf("%.2f", value);
    // The text of a finite number has two fraction digits at this point, so the loop stops at the
    // point at the latest: 100.001 gives "100.00", then "100.", and the zeros of 100 stay.
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    // A small negative rounds to zero but keeps its sign: -0.001 gives "-0.00", which is trimmed
    // to "-0".
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString display(double value, const QLocale& locale)
{
    QString text = locale.toString(value, 'f', 3);
    const QString point = locale.decimalPoint();
    const int at = static_cast<int>(text.lastIndexOf(point));
    if (at >= 0) {
        int end = static_cast<int>(text.size());
        // In French, 12.5 starts as "12,500" and is cut to "12,5". For 20, "20,000" loses its
        // three zeros, end reaches at + 1, and the separator is dropped too.
        while (end > at + 1 && text[end - 1] == locale.zeroDigit()[0]) {
            --end;
        }
        if (end == at + 1) {
            end = at;
        }
        text.truncate(end);
    }
    if (text == QStringLiteral("-") + locale.zeroDigit()) {
        text = locale.zeroDigit();
    }
    return text;
}

std::optional<QString> comparisonForm(const QString& text)
{
    const QString trimmed = TextRules::trimSpaceAndNewlines(text);
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // This builds the same key as comparisonKey in GroupGrade.cpp; changing one alone would make
    // the two disagree on which values are equal.
    if (const std::optional<double> value = parse(trimmed)) {
        return QStringLiteral("#") + shortest(*value);
    }
    return trimmed;
}

} // namespace ScoreText
