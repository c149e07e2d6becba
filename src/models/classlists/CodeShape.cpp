#include "models/classlists/CodeShape.h"

#include <QHash>

namespace {

bool isCapital(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

std::optional<QChar> digitFor(QChar c)
{
    switch (c.unicode()) {
    case u'O':
        return QChar(u'0');
    case u'I':
    case u'L':
        return QChar(u'1');
    case u'A':
        return QChar(u'4');
    case u'S':
        return QChar(u'5');
    case u'B':
        return QChar(u'8');
    case u'Z':
        return QChar(u'2');
    case u'G':
        return QChar(u'6');
    default:
        return std::nullopt;
    }
}

std::optional<QChar> letterFor(QChar c)
{
    switch (c.unicode()) {
    case u'0':
        return QChar(u'O');
    case u'1':
        return QChar(u'I');
    case u'4':
        return QChar(u'A');
    case u'5':
        return QChar(u'S');
    case u'8':
        return QChar(u'B');
    case u'2':
        return QChar(u'Z');
    case u'6':
        return QChar(u'G');
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QChar> CodeShape::asLetter(QChar c)
{
    return isCapital(c) ? std::optional<QChar>(c) : letterFor(c);
}

std::optional<QChar> CodeShape::asDigit(QChar c)
{
    return isDigit(c) ? std::optional<QChar>(c) : digitFor(c);
}

std::optional<CodeShape> CodeShape::of(const QString& code)
{
    qsizetype letters = 0;
    while (letters < code.size() && isCapital(code.at(letters))) {
        ++letters;
    }
    qsizetype digits = 0;
    while (letters + digits < code.size() && isDigit(code.at(letters + digits))) {
        ++digits;
    }
    if (letters == 0 || digits == 0 || letters + digits != code.size()) {
        return std::nullopt;
    }
    return CodeShape { int(letters), int(digits) };
}

std::optional<CodeShape> CodeShape::dominant(const QStringList& codes)
{
    QHash<int, int> counts; // letters * 100 + digits
    for (const QString& code : codes) {
        if (const auto shape = of(code)) {
            ++counts[shape->letters * 100 + shape->digits];
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= 3 && 2 * qsizetype(it.value()) > codes.size()) {
            return CodeShape { it.key() / 100, it.key() % 100 };
        }
    }
    return std::nullopt;
}

QString CodeShape::fitted(const QString& code) const
{
    if (code.size() != letters + digits) {
        return code;
    }
    QString out = code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (i < letters) {
            if (isCapital(c)) {
                continue;
            }
            const auto letter = letterFor(c);
            if (!letter) {
                return code;
            }
            out[i] = *letter;
        } else {
            if (isDigit(c)) {
                continue;
            }
            const auto digit = digitFor(c);
            if (!digit) {
                return code;
            }
            out[i] = *digit;
        }
    }
    return out;
}

QStringList CodeShape::withoutDoubled(const QString& code)
{
    QStringList out;
    for (qsizetype i = 0; i + 1 < code.size(); ++i) {
        const std::optional<QChar> a = asDigit(code.at(i));
        const std::optional<QChar> b = asDigit(code.at(i + 1));
        if (a && b && *a == *b && code.at(i) != code.at(i + 1)) {
            out.append(QString(code).remove(i, 1));
            out.append(QString(code).remove(i + 1, 1));
        }
    }
    return out;
}

QString CodeShape::read(const QString& code) const
{
    const QString direct = fitted(code);
    if (of(direct) == *this || code.size() != letters + digits + 1) {
        return direct;
    }
    for (const QString& shorter : withoutDoubled(code)) {
        const QString candidate = fitted(shorter);
        if (of(candidate) == *this) {
            return candidate;
        }
    }
    return direct;
}
