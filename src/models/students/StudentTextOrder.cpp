#include "models/students/StudentTextOrder.h"

#include <QCollator>
#include <QLocale>

#include "models/common/TextRules.h"

namespace StudentTextOrder {

namespace {

const QCollator& collator()
{
    static const QCollator c = []() {
        QCollator made(QLocale(QLocale::French, QLocale::Belgium));
        made.setCaseSensitivity(Qt::CaseSensitive);
        made.setNumericMode(false);
        return made;
    }();
    return c;
}

} // namespace

bool codePointLess(const QString& a, const QString& b)
{
    // UTF-8 byte order is code-point order.
    return a.toUtf8() < b.toUtf8();
}

QCollatorSortKey nameSortKey(const QString& name)
{
    return collator().sortKey(name);
}

int compareNames(const QString& a, const QString& b)
{
    return collator().compare(a, b);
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
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit) {
            key.append(QString::fromUcs4(&c, 1));
        }
    }
    return key;
}

} // namespace StudentTextOrder
