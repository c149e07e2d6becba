#pragma once

#include <optional>

#include <QList>
#include <QMimeType>
#include <QString>

// The file formats a screen can export. `Xlsx` is a SpreadsheetML 2003 workbook,
// saved with the extension "xls" although its raw text is "xlsx".
enum class ExportFormat {
    Csv,
    Xlsx,
    Pdf,
};

namespace ExportFormats {

// Csv, Xlsx, Pdf, in that order.
QList<ExportFormat> all();
// "csv", "xlsx", "pdf".
QString rawValue(ExportFormat format);
// Exact, case-sensitive match of a raw text.
std::optional<ExportFormat> fromRawValue(const QString& raw);
// The extension used when saving: "csv", "xls", "pdf".
QString fileExtension(ExportFormat format);
// The file type: text/csv, the type registered for "xls" (generic data when the
// system knows none), application/pdf.
QMimeType contentType(ExportFormat format);

} // namespace ExportFormats
