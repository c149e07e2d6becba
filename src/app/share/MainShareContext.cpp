/*
 * Resolves the viewed year and the option filter for the share providers, and holds the helpers
 * they have in common for building documents, wording errors and offering scopes. A provider's
 * make calls formats and, for a list, setListScopes; its export later passes a ShareTable to
 * document, which picks the bytes for the format.
 */
#include "app/share/MainShareContext.h"

#include "models/common/NumberTexts.h"
#include "models/programme/OptionFilter.h"
#include "platform/AppError.h"
#include "services/exports/ExportService.h"
#include "services/exports/SpreadsheetML.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/YearService.h"

QString MainShareContext::yearId() const
{
    if (!years) {
        return {};
    }
    // The viewed year wins over the active one; an empty id means that neither is known.
    if (years->viewingYearId()) {
        return *years->viewingYearId();
    }
    return years->activeYear() ? years->activeYear()->id : QString();
}

QString MainShareContext::yearLabel() const
{
    if (!years) {
        return {};
    }
    const std::optional<AcademicYear> year = years->viewingYear();
    return year ? year->label : QString();
}

OptionFilter MainShareContext::optionFilter() const
{
    return options ? options->filter() : OptionFilter();
}

namespace MainShare {

QByteArray workbookBytes(const ShareTable& table)
{
    SpreadsheetML::Sheet sheet;
    sheet.name = QStringLiteral("Feuille1");
    sheet.headers = table.headers;
    sheet.rows = table.rows;
    return SpreadsheetML::workbook({ sheet }).toUtf8();
}

ExportDocument document(ExportFormat format, const ShareTable& table, const QByteArray& pdf)
{
    switch (format) {
    case ExportFormat::Csv:
        return ExportDocument::fromCsv(ExportService::buildCSV(table));
    case ExportFormat::Xlsx:
        return ExportDocument { workbookBytes(table) };
    case ExportFormat::Pdf:
        return ExportDocument { pdf };
    }
    return {};
}

QString counted(int count, const QString& one, const QString& many)
{
    // French keeps the singular for 0 and 1, so the plural starts at 2.
    return NumberTexts::integer(count) + QLatin1Char(' ') + (count < 2 ? one : many);
}

QString describe(const std::exception& error)
{
    // An AppError gives its message as a QString; any other what() is bytes, read in the local
    // encoding.
    if (const auto* app = dynamic_cast<const AppError*>(&error)) {
        return app->message();
    }
    return QString::fromLocal8Bit(error.what());
}

QList<ExportFormat> formats()
{
    return { ExportFormat::Pdf, ExportFormat::Xlsx, ExportFormat::Csv };
}

void setListScopes(ShareProvider& provider, const QString& oneId, const QString& oneLabel, int chosen, int total)
{
    provider.scopes.clear();
    if (chosen == 1) {
        provider.scopes.append({ oneId, oneLabel });
    } else if (chosen > 1) {
        provider.scopes.append(
            { QStringLiteral("selection"), QStringLiteral("La sélection (%1)").arg(NumberTexts::integer(chosen)) });
    }
    // The whole list is offered unless the selection already covers it: 1 of 20 gives two scopes,
    // 20 of 20 only the selection, 0 of 20 only the list.
    if (chosen < total || provider.scopes.isEmpty()) {
        provider.scopes.append(
            { QStringLiteral("list"), QStringLiteral("Toute la liste (%1)").arg(NumberTexts::integer(total)) });
    }
    // The default is taken before a lone scope is cleared: no choice is left to offer, but the id
    // still tells what to export.
    provider.defaultScope = provider.scopes.first().id;
    if (provider.scopes.size() == 1) {
        provider.scopes.clear();
    }
}

} // namespace MainShare
