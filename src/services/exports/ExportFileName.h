#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// Base names of exported files, made from the words that describe an export (kind,
// year, course code, names, period): diacritics folded, apostrophes dropped, every
// run of white space and of the characters refused by file systems and sharing
// services (" / \ : * ? < > |) turned into one "-". The extension is added on delivery.
namespace ExportFileName {

// One word's piece of a name; possibly empty. Hyphens at both ends are trimmed.
QString token(const QString& text);
// The kind, the year label (none: nothing) and the parts, as tokens joined with "_",
// empty tokens left out.
QString make(const QString& kind, const std::optional<QString>& year, const QStringList& parts);
// The names' tokens joined with "+" for a comparison of several people, else "_".
QString people(const QStringList& names, bool comparison);

} // namespace ExportFileName
