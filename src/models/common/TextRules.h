#pragma once

#include <QString>
#include <QStringList>

// Text helpers shared by the naming, code and comment rules of the records.
namespace TextRules {

// Space separators (Zs) and the tab.
bool isHorizontalSpace(char32_t c);
// Space separators, the tab and the line breaks (LF, VT, FF, CR, NEL, LS, PS).
bool isSpaceOrNewline(char32_t c);

// Trims space separators and tabs at both ends; line breaks stay.
QString trimHorizontal(const QString& text);
// Trims white space and line breaks at both ends.
QString trimSpaceAndNewlines(const QString& text);

// The user-perceived characters (extended grapheme clusters) of a text.
QStringList graphemes(const QString& text);
// The first user-perceived character, or the empty text.
QString firstGrapheme(const QString& text);
// The first `count` user-perceived characters.
QString leadingGraphemes(const QString& text, int count);
int graphemeCount(const QString& text);

// The Unicode upper-case mapping, independent of any locale (ß becomes SS).
QString upper(const QString& text);
// Letters lose their accents and other diacritic marks; case is kept.
QString foldDiacritics(const QString& text);

} // namespace TextRules
