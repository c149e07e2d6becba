/*
 * Classifies, trims, splits and folds Unicode text. Trimming and folding work on whole code
 * points, so surrogate pairs are not split, while the grapheme functions walk the boundaries found
 * by QTextBoundaryFinder.
 */
#include "models/common/TextRules.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace TextRules {

bool isHorizontalSpace(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isSpaceOrNewline(char32_t c)
{
    // These need listing because their categories are control, line separator or paragraph
    // separator, none of which the space test accepts, apart from its tab.
    switch (c) {
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return isHorizontalSpace(c);
    }
}

namespace {

template <typename Pred> QString trimBy(const QString& text, Pred pred)
{
    const QList<uint> codes = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = codes.size();
    while (begin < end && pred(char32_t(codes.at(begin)))) {
        ++begin;
    }
    // On text made only of spaces, the first loop has already brought begin up to end, so this one
    // does not run and the result is empty.
    while (end > begin && pred(char32_t(codes.at(end - 1)))) {
        --end;
    }
    if (begin == 0 && end == codes.size()) {
        return text;
    }
    const QList<uint> kept = codes.mid(begin, end - begin);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

} // namespace

QString trimHorizontal(const QString& text)
{
    return trimBy(text, isHorizontalSpace);
}

QString trimSpaceAndNewlines(const QString& text)
{
    return trimBy(text, isSpaceOrNewline);
}

QStringList graphemes(const QString& text)
{
    QStringList out;
    if (text.isEmpty()) {
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (true) {
        // The finder starts at position 0, so the first call gives the end of the first grapheme;
        // -1 means the text is used up.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        out.append(text.mid(start, next - start));
        start = next;
    }
    return out;
}

QString firstGrapheme(const QString& text)
{
    return leadingGraphemes(text, 1);
}

QString leadingGraphemes(const QString& text, int count)
{
    if (text.isEmpty() || count <= 0) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // A text with fewer graphemes than `count` is returned whole, as `end` stays at the last
        // boundary reached.
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

int graphemeCount(const QString& text)
{
    if (text.isEmpty()) {
        return 0;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

QString upper(const QString& text)
{
    return text.toUpper();
}

QString foldDiacritics(const QString& text)
{
    // Decomposition splits "é" into "e" and a combining accent, which the loop drops. Letters with
    // no decomposition, such as "ø", stay as they are.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QList<uint> kept;
    kept.reserve(decomposed.size());
    for (uint c : decomposed.toUcs4()) {
        if (QChar::category(char32_t(c)) != QChar::Mark_NonSpacing) {
            kept.append(c);
        }
    }
    // Recomposing joins again what decomposition split without producing a non-spacing mark, such
    // as Hangul syllables.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size())
        .normalized(QString::NormalizationForm_C);
}

} // namespace TextRules
