#include "models/common/FrenchCollation.h"

#include <QCollator>
#include <QLocale>

namespace FrenchCollation {

namespace {

// One collator per thread: stores sort on the database thread as well as on the
// GUI thread, and a collator prepares itself on first use.
const QCollator& collator()
{
    thread_local const QCollator c = []() {
        QCollator made(QLocale(QLocale::French, QLocale::Belgium));
        made.setCaseSensitivity(Qt::CaseSensitive);
        made.setNumericMode(true);
        made.setIgnorePunctuation(false);
        return made;
    }();
    return c;
}

// A decomposed accent (as pasted from some systems) is the same text as its
// composed form; the collator does not see that by itself.
QString composed(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

int compare(const QString& a, const QString& b)
{
    return collator().compare(composed(a), composed(b));
}

bool less(const QString& a, const QString& b)
{
    return compare(a, b) < 0;
}

QCollatorSortKey sortKey(const QString& text)
{
    return collator().sortKey(composed(text));
}

} // namespace FrenchCollation
