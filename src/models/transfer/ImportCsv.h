#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/transfer/ImportError.h"
#include "models/transfer/ImportPayload.h"

// The CSV files the import reads: UTF-8 text (a byte-order mark is dropped), one
// row per line, one kind of record per file told by its header row, fields
// separated by "," (or by ";" when the header line holds ";" and no ","), lists
// inside a field separated by ";". A field may be enclosed in double quotes, which
// then hold separators and doubled quotes; a line feed always ends the row, and a
// quote left open runs to the end of its line. The column names are the preset keys
// of the same record.
namespace ImportCsv {

struct Reading
{
    // One list filled, no preferences.
    ImportPayload payload;
    // The file lines (from 1) of the rows left out for lack of a required value.
    QList<qsizetype> skippedLines;
};

// Reads a whole file. Throws ImportError: bytes that are not UTF-8, or text holding
// NUL characters (UTF-16 and other binary files), `InvalidEncoding` with the place
// of the first fault; fewer than two non-empty rows `EmptyFile`; a header row
// without every column its kind requires `MissingColumns`. Quotes never fail.
Reading read(const QByteArray& bytes);
ImportPayload parseCSV(const QByteArray& bytes);

// The fields of one row: outside quotes a double quote opens quoting (and is not
// kept) and the separator closes the field; inside, two double quotes give one and
// a single one closes quoting. The last field is always added, also when quoting is
// still open; nothing is trimmed.
QStringList parseCSVRow(QStringView line, QChar separator = QLatin1Char(','));

// The value of the first column named `name` in `row`, trimmed of spaces and tabs;
// none when the column is missing or the value blank.
std::optional<QString> field(const QStringList& headers, const QStringList& row, const QString& name);

// An optional sign followed by decimal digits, within 64 bits; none otherwise.
std::optional<qint64> integer(const QString& text);

// A courses row; none when "code", "name", "type" or "color" has no value.
std::optional<ImportCourse> parseCourseRow(const QStringList& headers, const QStringList& values);

} // namespace ImportCsv
