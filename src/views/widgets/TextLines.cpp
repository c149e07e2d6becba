/*
 * Breaks a text into a limited number of lines with Qt's own text layout and shortens the last
 * one. Both public functions share `layOut`, which records where the lines start; `upTo` returns
 * them one by one, `fitted` as one text.
 */
#include "views/widgets/TextLines.h"

#include <algorithm>

#include <QFontMetrics>
#include <QList>
#include <QTextLayout>
#include <QTextOption>

namespace TextLines {

namespace {

struct Layout
{
    QList<int> starts; // where each line allowed begins, and its length but for the last
    QList<int> lengths;
    bool more = false; // text is left beyond the lines allowed
};

Layout layOut(const QString& text, const QFont& font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    Layout result;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // One line more than allowed is created just to learn that text is left over; it isn't
        // recorded.
        if (result.starts.size() == maxLines) {
            result.more = true;
            break;
        }
        // The width decides how much text the line takes, so it must be set before the length is
        // read.
        line.setLineWidth(width);
        result.starts.append(line.textStart());
        result.lengths.append(line.textLength());
    }
    layout.endLayout();
    return result;
}

} // namespace

QStringList upTo(const QString& text, const QFont& font, int width, int maxLines)
{
    width = std::max(1, width);
    const Layout layout = layOut(text, font, width, maxLines);
    QStringList lines;
    for (int i = 0; i < layout.starts.size(); ++i) {
        if (i == maxLines - 1) {
            // Takes everything from this start, not just this line's length, so that the elision
            // shows that more follows.
            lines.append(QFontMetrics(font).elidedText(text.mid(layout.starts[i]).trimmed(), Qt::ElideRight, width));
        } else {
            lines.append(text.mid(layout.starts[i], layout.lengths[i]).trimmed());
        }
    }
    if (lines.isEmpty()) {
        lines.append(QString());
    }
    return lines;
}

QString fitted(const QString& text, const QFont& font, int width, int maxLines)
{
    width = std::max(1, width);
    const Layout layout = layOut(text, font, width, maxLines);
    if (!layout.more) {
        return text;
    }
    const int last = layout.starts.constLast();
    // The earlier lines stay untouched: with the last line starting at 12, the first 12 characters
    // are kept.
    return text.left(last) + QFontMetrics(font).elidedText(text.mid(last), Qt::ElideRight, width);
}

} // namespace TextLines
