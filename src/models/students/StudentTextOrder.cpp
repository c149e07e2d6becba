/*
 * Holds three text rules: an order, a search test and a key for matching names.
 */
#include "models/students/StudentTextOrder.h"

#include "models/common/TextRules.h"

namespace StudentTextOrder {

// UTF-16 units would put U+1F600 before U+FF5E, as its surrogates start at D83D; the UTF-8 bytes
// put it after.
bool codePointLess(const QString& a, const QString& b)
{
    // UTF-8 byte order is code-point order.
    return a.toUtf8() < b.toUtf8();
}

bool containsIgnoringCase(const QString& text, const QString& search)
{
    return text.contains(search, Qt::CaseInsensitive);
}

QString nameKey(const QString& text)
{
    const QString folded = TextRules::foldDiacritics(text).toCaseFolded();
    QString key;
    key.reserve(folded.size());
    // Spaces, hyphens and apostrophes drop out here, so "Jean-Luc" and "jean luc" both give
    // "jeanluc".
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit) {
            key.append(QString::fromUcs4(&c, 1));
        }
    }
    return key;
}

} // namespace StudentTextOrder
