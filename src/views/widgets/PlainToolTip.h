#pragma once

#include <QString>

// Tooltips are shown as rich text when they look like HTML; user text must not
// be. Returns `text` unchanged when Qt would show it plainly anyway, else an
// escaped form that shows the same characters.
namespace PlainToolTip {

QString from(const QString& text);

} // namespace PlainToolTip
