#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "models/attendance/AttendanceRecord.h"

class QPainter;
struct Student;

// A text colour of a PDF row, each channel from 0 to 1.
struct PdfColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const PdfColor&, const PdfColor&) = default;

    static PdfColor black() { return {}; }
    static PdfColor absent() { return { 0.78, 0.06, 0.04 }; }
    static PdfColor late() { return { 0.80, 0.38, 0.00 }; }
    static PdfColor excused() { return { 0.18, 0.38, 0.76 }; }
    // The colour of a status text: absent, late and excused their own, others black.
    static PdfColor ofStatus(const QString& status);
};

// One column of a styled table: its header (line feeds allowed), its width in
// points, whether its texts are centred and whether its body cells wrap.
struct PDFColumn
{
    QString header;
    double width = 0;
    bool centered = false;
    bool wraps = false;
};

// One body row: its cells in column order and the colour of all its texts.
struct PDFRow
{
    QStringList cells;
    PdfColor textColor;
};

// What a document is drawn on: the paper (in points, portrait) and the institution
// logo's file ("" for none). Read again at every export.
struct PdfSetup
{
    QSizeF paper;
    QString logoPath;

    // The paper of the installed source (the default printer's, see PrinterPaper), else
    // A4; the logo of "preferences.export.logoPath".
    static PdfSetup current();
    static QSizeF a4();
    // Where current() asks for the paper; none answers A4. The application installs the
    // default printer's at start.
    static void setPaperSource(std::function<std::optional<QSizeF>()> source);
    // The width a table may use: the paper's width less 100, its height less 100 in landscape.
    double printableWidth(bool landscape) const;
};

// A page drawn by someone else (a timetable page) to be joined to a document: its
// size in points and how to draw it (1 unit = 1 point, origin at the top left).
struct PdfPagePainter
{
    QSizeF size;
    std::function<void(QPainter& painter, const QSizeF& page)> draw;
};

// The one renderer of the tabular PDFs: logo, title, information lines and an
// optional date on the first page, a grey header row repeated on every page, rows in
// their colour with wrapping columns, thin grid lines, page numbers. 50-point margins.
namespace PDFRenderer {

// The PDF bytes; empty bytes when no PDF could be drawn. `dateString` (a stored day
// or an instant) is shown in short French form; present but empty still makes room.
QByteArray buildStyledPDF(const QString& title,
    const QStringList& metaLines,
    const std::optional<QString>& dateString,
    const QList<PDFColumn>& columns,
    const QList<PDFRow>& rows,
    bool landscape,
    const PdfSetup& setup = PdfSetup::current());

// "Relevé de présence" of one session: class, code, name, first name, status.
QByteArray buildStyledAttendancePDF(const QString& dateStr,
    const QString& className,
    const QString& courseCode,
    const QString& courseName,
    const QString& teacherName,
    const QList<Student>& students,
    const QHash<QString, AttendanceStatus>& statuses,
    const PdfSetup& setup = PdfSetup::current());

// One styled table of a combined document.
struct Section
{
    QString title;
    QStringList metaLines;
    std::optional<QString> dateString;
    QList<PDFColumn> columns;
    QList<PDFRow> rows;
    bool landscape = false;
};

// Several styled tables and pages drawn by others in one document, in order: each
// section's pages, then the pages after it. None when nothing could be drawn.
struct Part
{
    std::optional<Section> section;
    QList<PdfPagePainter> pages;
};
std::optional<QByteArray> buildDocument(const QList<Part>& parts, const PdfSetup& setup = PdfSetup::current());

// How the rows of a table fall on pages (tests and callers that size their tables):
// the row heights, the header row height, and the rows of each page.
struct Layout
{
    double headerHeight = 0;
    QList<double> rowHeights;
    QList<QList<int>> pages; // indexes into the rows, page by page
    double titleBlockHeight = 0;
};
Layout layout(const Section& section, const PdfSetup& setup = PdfSetup::current());

} // namespace PDFRenderer
