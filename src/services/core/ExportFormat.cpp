/*
 * Maps each export format to its raw text, file extension and MIME type, and raw text back to a
 * format. rawValue is the base: fromRawValue searches with it and fileExtension reuses it for all
 * but Xlsx.
 */
#include "services/core/ExportFormat.h"

#include <QMimeDatabase>

namespace ExportFormats {

QList<ExportFormat> all()
{
    return { ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Pdf };
}

QString rawValue(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    }
    // Reached only by a value outside the enumerators, for instance a cast integer.
    return {};
}

std::optional<ExportFormat> fromRawValue(const QString& raw)
{
    // Only formats listed in all() can be found, so a new one must be added there too.
    for (const ExportFormat format : all()) {
        if (rawValue(format) == raw) {
            return format;
        }
    }
    return std::nullopt;
}

QString fileExtension(ExportFormat format)
{
    return format == ExportFormat::Xlsx ? QStringLiteral("xls") : rawValue(format);
}

QMimeType contentType(ExportFormat format)
{
    const QMimeDatabase database;
    switch (format) {
    case ExportFormat::Csv:
        return database.mimeTypeForName(QStringLiteral("text/csv"));
    case ExportFormat::Xlsx: {
        // Matched on the name alone; no such file needs to exist.
        const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("export.xls"));
        if (!types.isEmpty()) {
            return types.constFirst();
        }
        return database.mimeTypeForName(QStringLiteral("application/octet-stream"));
    }
    case ExportFormat::Pdf:
        return database.mimeTypeForName(QStringLiteral("application/pdf"));
    }
    return database.mimeTypeForName(QStringLiteral("application/octet-stream"));
}

} // namespace ExportFormats
