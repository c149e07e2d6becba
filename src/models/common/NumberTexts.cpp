/*
 * Writes numbers in French form by editing the digits of Qt's locale-independent text. Integers
 * only need grouping; decimals are rounded to three places, trimmed, then given their comma and
 * grouping by `french`.
 */
#include "models/common/NumberTexts.h"

#include <algorithm>
#include <cmath>

namespace NumberTexts {

namespace {

// Groups a run of digits by three from the right.
QString grouped(const QString& digits)
{
    if (digits.size() < 4) {
        return digits;
    }
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    // With "1234567" the lead is 1, so separators go before indexes 1 and 4. With six digits the
    // lead is 0, and the test on i keeps a separator from coming first.
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0) {
            out.append(groupSeparator());
        }
        out.append(digits.at(i));
    }
    return out;
}

} // namespace

QChar groupSeparator()
{
    return QChar(0x202F);
}

QString integer(qint64 value)
{
    const QString digits = QString::number(value);
    // The sign is set aside so that it does not count as a digit: "-123" must stay ungrouped.
    if (digits.startsWith(QLatin1Char('-'))) {
        return QLatin1Char('-') + grouped(digits.mid(1));
    }
    return grouped(digits);
}

namespace {

// "-1234.50" as "-1 234,50": grouped integer part, decimal comma; "-0" reads "0".
QString french(QString text)
{
    // A small negative such as -0.0001 rounds to "-0.000" and arrives here as "-0".
    if (text.startsWith(QLatin1Char('-')) && std::all_of(text.begin() + 1, text.end(), [](QChar c) {
            return c == QLatin1Char('0') || c == QLatin1Char('.');
        })) {
        text.remove(0, 1);
    }
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString unsignedText = negative ? text.mid(1) : text;
    const qsizetype point = unsignedText.indexOf(QLatin1Char('.'));
    QString out = grouped(point < 0 ? unsignedText : unsignedText.left(point));
    if (point >= 0) {
        out += QLatin1Char(',') + unsignedText.mid(point + 1);
    }
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace

QString decimal(double value)
{
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    // 12.5 goes from "12.500" to "12.5", and 20 from "20.000" to "20." and then "20"; stopping at
    // the point protects the zeros of the integer part.
    QString text = QString::number(value, 'f', 3);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return french(text);
}

QString withoutGrouping(const QString& text)
{
    QString out = text;
    out.remove(QChar(0x202F));
    out.remove(QChar(0x00A0));
    out.remove(QChar(0x2009));
    return out;
}

} // namespace NumberTexts
