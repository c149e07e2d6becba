#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/transfer/ImportError.h"
#include "models/transfer/ImportPayload.h"

class QIODevice;

// The CSV files the import reads: UTF-8 text (a byte-order mark is dropped), one
// row per line, one kind of record per file told by its header row, fields
// separated by "," (or by ";" when the header line holds ";" and no ","), lists
// inside a field separated by ";". A field may be enclosed in double quotes, which
// then hold separators and doubled quotes; a quoted field may hold line breaks when
// its closing quote, on a later line, ends the field (followed by a separator or the
// end of that line). A quote still open at the end of its line otherwise makes that
// line a refused row, and the lines after it are read as rows of their own. The
// column names are the preset keys of the same record.
namespace ImportCsv {

struct Reading
{
    // One list filled, no preferences.
    ImportPayload payload;
    // The file lines (from 1) of the rows left out for lack of a required value.
    QList<qsizetype> skippedLines;
    // The rows refused for what they hold, in file order, each as its French
    // reason and line: "guillemet non fermé, ligne 3", a text above its field's limit.
    QStringList refusedLines;
};

// Reads a file row by row, holding one row at a time (and, while a quoted field runs
// over several lines, those lines), so that a large file is read in bounded memory.
class Reader
{
public:
    // Reads up to the first data row. Throws ImportError as `read` does.
    explicit Reader(QIODevice& device);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads the next row into `into`: its record appended to the list of the
    // file's kind, or its line noted as skipped or refused. False at the end of the
    // file. Throws ImportError on bytes that are not UTF-8.
    bool next(Reading& into);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// What a file holds, counted without keeping its records (a preview of a file of any
// size): the records of its kind, and the lines skipped and refused as `read` gives them.
struct Survey
{
    qsizetype teachingUnits = 0;
    qsizetype teachers = 0;
    qsizetype courses = 0;
    qsizetype students = 0;
    QList<qsizetype> skippedLines;
    QStringList refusedLines;
};

// Throws ImportError as `read` does.
Survey survey(QIODevice& device);

// Reads a whole file. Throws ImportError: bytes that are not UTF-8, or text holding
// NUL characters (UTF-16 and other binary files), `InvalidEncoding` with the place
// of the first fault; fewer than two non-empty rows `EmptyFile`; a header row
// without every column its kind requires `MissingColumns`. Quotes never fail the
// file: a row whose quote stays open is refused alone.
Reading read(const QByteArray& bytes);
Reading read(QIODevice& device);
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
