/*
 * Builds dotted identifiers from parts, and turns display text into slugs of a-z, 0-9 and single
 * dashes. `slug` folds case and accents first, then walks the text by grapheme, so that a
 * character made of several code units counts as one.
 */
#include "views/widgets/TestId.h"

#include <QTextBoundaryFinder>

namespace TestId {

QString id(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        // Empty parts leave no double dot: "a", "", "b" gives "a.b".
        if (!part.isEmpty()) {
            kept.append(part);
        }
    }
    return kept.join(QLatin1Char('.'));
}

namespace {

// Case and diacritic folding that depends on no locale: canonical decomposition,
// combining marks dropped, full case folding, then recomposition.
QString folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing) {
            continue;
        }
        bare.append(c);
    }
    return bare.toCaseFolded().toLower().normalized(QString::NormalizationForm_C);
}

bool isKept(QStringView cluster)
{
    // A cluster of several code units can't be a plain letter or digit.
    if (cluster.size() != 1) {
        return false;
    }
    const char16_t c = cluster.at(0).unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString slug(const QString& displayText)
{
    const QString text = folded(displayText);
    QString out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 when it has no further boundary; taking the rest of the text ends
        // the loop.
        if (end <= start) {
            end = text.size();
        }
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (isKept(cluster)) {
            out.append(cluster);
        } else if (!out.endsWith(QLatin1Char('-'))) {
            out.append(QLatin1Char('-'));
        }
        start = end;
    }
    while (out.startsWith(QLatin1Char('-'))) {
        out.remove(0, 1);
    }
    while (out.endsWith(QLatin1Char('-'))) {
        out.chop(1);
    }
    // Empty when the text holds no letter or digit that can be kept.
    return out;
}

} // namespace TestId
