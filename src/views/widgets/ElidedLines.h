#pragma once

#include <QFontMetricsF>
#include <QString>
#include <QStringList>

namespace ElidedLines {

// `text` laid on at most `maxLines` lines of `width`, broken between words; what does not
// fit ends the last line with "…", and so does a word wider than a whole line. Never a cut
// word without its mark.
QStringList of(const QString& text, const QFontMetricsF& metrics, double width, int maxLines);

} // namespace ElidedLines
