#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>

#include "models/programme/Branch.h"
#include "models/reports/Report.h"
#include "models/reports/ReportEngine.h"
#include "services/core/ExportDocument.h"
#include "services/core/ExportFormat.h"
#include "services/exports/PDFRenderer.h"
#include "views/reports/ReportExports.h"

// What the result of a report offers to the share panel: the copied table and the
// files, from the screen's state when they are asked for.
namespace ReportResultExport {

// The screen's state that the outputs read.
struct State
{
    Report report;
    std::optional<QString> yearLabel;
    QList<ReportRow> rows;
    bool running = false;
    QSet<Branch> shownOptions;
};

// "Calcul en cours… Réessayez dans un instant."
QString runningMessage();
// "Rapport — " and the report's name.
QString title(const State& state);
// The year label (or "Toutes les années") and the number of students, joined with " · ".
QString detail(const State& state);
// Changes whenever what the share panel shows of the provider changes.
QString key(const State& state);
// The formats offered, in order: PDF, spreadsheet, CSV.
QList<ExportFormat> formats();

// The table to copy, or the message said instead.
struct Copy
{
    std::optional<ReportTable> table;
    QString message;
};
Copy copy(const State& state);

// A file, or the message said instead of one.
struct File
{
    std::optional<ExportDocument> document;
    QString baseName; // without extension
    ExportFormat format = ExportFormat::Pdf;
    QString message;
};
File make(const State& state, ExportFormat format, const PdfSetup& setup = PdfSetup::current());

// The share panel's provider of the result, registered under "rapports". Its actions
// ask `state` for the screen's state when they run; the copy action tells the share
// centre why nothing was copied.
ShareProvider provider(const State& state, std::function<std::optional<State>()> current, ShareCenter& center);

} // namespace ReportResultExport
