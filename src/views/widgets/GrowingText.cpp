/*
 * Keeps a QPlainTextEdit as tall as its text by recomputing a fixed height whenever the document
 * layout reports a new size. The height is set and read back through the same allowance for
 * margins and frame, so both directions agree on the line count.
 */
#include "views/widgets/GrowingText.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace GrowingText {

namespace {

int chrome(const QPlainTextEdit* field)
{
    return int(2 * field->document()->documentMargin()) + 2 * field->frameWidth() + 2;
}

void fit(QPlainTextEdit* field, int fewest, int most)
{
    // The plain-text layout measures its document in lines.
    const qreal lines = field->document()->documentLayout()->documentSize().height();
    // With bounds 1 and 5, a seven-line text gives 5 and the rest scrolls.
    const int shown = std::clamp(int(lines + 0.5), fewest, most);
    field->setFixedHeight(shown * field->fontMetrics().lineSpacing() + chrome(field));
}

} // namespace

void follow(QPlainTextEdit* field, int fewest, int most)
{
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Bound to the layout the document has now, so a document must be set on the field before this
    // call.
    QObject::connect(field->document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged,
        field,
        [field, fewest, most]() { fit(field, fewest, most); });
    fit(field, fewest, most);
}

int shownLines(const QPlainTextEdit* field)
{
    return (field->height() - chrome(field)) / std::max(1, field->fontMetrics().lineSpacing());
}

} // namespace GrowingText
