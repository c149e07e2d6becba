#pragma once

#include <QString>

// The text orders of the students area, one helper per rule. Names sort by the
// French collation of every list (models/common/FrenchCollation.h); the database's
// own binary order and its NOCASE comparison stay in the SQL that uses them.
namespace StudentTextOrder {

// Plain text order by Unicode code point (year labels).
bool codePointLess(const QString& a, const QString& b);

// Case-insensitive containment, accents kept (the list's search).
bool containsIgnoringCase(const QString& text, const QString& search);

// The key under which two spellings of a name are the same person: case and
// diacritics folded as in fr_BE, then only letters and decimal digits kept.
QString nameKey(const QString& text);

} // namespace StudentTextOrder
