#pragma once

class QPlainTextEdit;

// A multi-line text field that grows downward with its text, from `fewest` to `most`
// lines, then scrolls.
namespace GrowingText {

void follow(QPlainTextEdit* field, int fewest = 3, int most = 10);

// The number of lines the field shows at its current height.
int shownLines(const QPlainTextEdit* field);

} // namespace GrowingText
