#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// How a text is laid out on a few lines of a given width in a given font: wrapped at
// word boundaries (anywhere inside a word longer than the width), the last line allowed
// taking the rest of the text and ending in "…" when it does not fit.
namespace TextLines {

// The lines, trimmed, at most `maxLines`; never empty (an empty text is one empty line).
QStringList upTo(const QString& text, const QFont& font, int width, int maxLines);

// The same cut in one piece, for a label that wraps its text itself: `text` whole when it
// fits on `maxLines` lines, else the text of the lines before the last one allowed
// followed by that last line, elided.
QString fitted(const QString& text, const QFont& font, int width, int maxLines);

} // namespace TextLines
