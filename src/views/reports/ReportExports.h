#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

// The table that every export of a report result carries: its header row and one
// line of texts per student, in the order of the screen.
struct ReportTable
{
    QStringList headers;
    QList<QStringList> rows;

    bool operator==(const ReportTable&) const = default;
};

// The files written from a report table: CSV, an XML Spreadsheet 2003 workbook and a
// PDF, with the names they are saved under. Pure functions of their inputs.
namespace ReportExports {

// One CSV cell: a decimal number written with a point gets a comma ("13.67" gives
// "13,67", "14" stays); a text that a spreadsheet would read as a formula (it begins
// with "=", "+", "-", "@", a tab or a carriage return and is no number) gets a
// leading apostrophe; a cell holding ";", a double quote or a line feed is quoted,
// its double quotes doubled.
QString csvCell(const QString& cell);
// The header line and one line per row, cells joined with ";", lines with a line
// feed, none after the last line.
QString csvText(const ReportTable& table);

// A file-name token: diacritics removed, apostrophes removed, each run of white space
// or of / \ : * ? " < > | replaced by one "-", "-" trimmed at both ends.
QString fileToken(const QString& text);
// The kind, the year when given and the parts as tokens, empty ones dropped, joined with "_".
QString fileName(const QString& kind, const std::optional<QString>& year, const QStringList& parts);

// The worksheet name: the year label, or "Toutes les années" when absent or empty, with
// : \ / ? * [ ] replaced by "-", cut to 31 characters.
QString sheetName(const std::optional<QString>& year);
// An XML Spreadsheet 2003 workbook with one worksheet: the header row in bold, every
// cell written as text.
QString workbook(const QString& sheet, const ReportTable& table);

// The paper of the default printer, else A4, in points.
QSizeF defaultPaper();
// The share of the printable width given to a column by its header.
double columnShare(const QString& header, int column);
// A PDF with the title, the detail on a line under it and the table with its header
// row, rows in black, on as many pages as it needs. None when it cannot be drawn.
std::optional<QByteArray> pdf(const QString& title,
    const QString& detail,
    const ReportTable& table,
    const std::optional<QSizeF>& paper = std::nullopt);

} // namespace ReportExports
