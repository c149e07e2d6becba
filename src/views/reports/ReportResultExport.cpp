/*
 * Packages a report's result for sharing: a State becomes a table to copy or a PDF, spreadsheet or
 * CSV document, or else a message that says why there is none. provider() computes the key, title
 * and detail at once from the State it is given, but its actions ask `current` for a new State
 * when they run. They pass it to copyNow or makeNow, which wrap copy() and make() as coroutines.
 * Copies and files start from the same table, built by ReportResultTexts.
 */
#include "views/reports/ReportResultExport.h"

#include <algorithm>

#include <QPointer>

#include "services/exports/ExportFileName.h"
#include "services/exports/ExportPDFs.h"
#include "services/exports/ShareTables.h"
#include "services/exports/SpreadsheetML.h"
#include "views/reports/ReportResultTexts.h"

namespace ReportResultExport {

QString runningMessage()
{
    return QStringLiteral("Calcul en cours… Réessayez dans un instant.");
}

QString title(const State& state)
{
    return QStringLiteral("Rapport — ") + state.report.name;
}

QString detail(const State& state)
{
    return state.yearLabel.value_or(QStringLiteral("Toutes les années")) + QStringLiteral(" · ")
        + ReportResultTexts::studentCount(state.rows.size());
}

QString key(const State& state)
{
    QList<int> numbers;
    for (const Branch& branch : state.shownOptions) {
        numbers.append(branch.number);
    }
    // A QSet has no fixed iteration order, so the numbers are sorted: otherwise equal sets such as
    // {1, 3} and {3, 1} could give different keys.
    std::sort(numbers.begin(), numbers.end());
    QStringList options;
    for (int number : numbers) {
        options.append(QString::number(number));
    }
    return QStringList { QStringLiteral("rapports"),
        state.report.id,
        state.report.name,
        state.yearLabel.value_or(QStringLiteral("-")),
        QString::number(state.rows.size()),
        state.running ? QStringLiteral("true") : QStringLiteral("false"),
        state.report.criteriaJSON,
        QLatin1Char('[') + options.join(QStringLiteral(", ")) + QLatin1Char(']') }
        .join(QLatin1Char('|'));
}

QList<ExportFormat> formats()
{
    return { ExportFormat::Pdf, ExportFormat::Xlsx, ExportFormat::Csv };
}

Copy copy(const State& state)
{
    // Tested before the rows, since a State taken during a run can still hold the rows of the run
    // before.
    if (state.running) {
        return { std::nullopt, runningMessage() };
    }
    if (state.rows.isEmpty()) {
        return { std::nullopt, QStringLiteral("Le rapport ne renvoie aucun étudiant : rien n'a été copié.") };
    }
    return { ReportResultTexts::table(state.report.metricType, state.rows), QString() };
}

// The format is set first, so that a refusal carries it too. `setup` is read for the PDF alone.
File make(const State& state, ExportFormat format, const PdfSetup& setup)
{
    File out;
    out.format = format;
    if (state.running) {
        out.message = runningMessage();
        return out;
    }
    if (state.rows.isEmpty()) {
        out.message = QStringLiteral("Le rapport ne renvoie aucun étudiant. Aucun fichier n'a été créé.");
        return out;
    }
    const ReportTable table = ReportResultTexts::table(state.report.metricType, state.rows);
    out.baseName = ExportFileName::make(QStringLiteral("Rapport"), state.yearLabel, { state.report.name });
    switch (format) {
    case ExportFormat::Pdf: {
        const QByteArray bytes = ExportService::reportPDF(title(state), detail(state), table, setup);
        // Empty bytes count as a failure: the document stays unset, and makeNow then returns the
        // message instead of a file.
        if (bytes.isEmpty()) {
            out.message = QStringLiteral("Le PDF n'a pas pu être créé.");
        } else {
            out.document = ExportDocument { bytes };
        }
        break;
    }
    case ExportFormat::Xlsx:
        out.document = ExportDocument { SpreadsheetML::workbook(
            { SpreadsheetML::Sheet { ShareTables::sheetName(state.yearLabel), table.headers, table.rows } })
                                            .toUtf8() };
        break;
    case ExportFormat::Csv:
        out.document = ExportDocument::fromCsv(ReportExports::csvText(table));
        break;
    }
    return out;
}

namespace {

// Takes its arguments by value, because a coroutine can outlive those of its caller. Without a
// state it copies nothing and sets no message. The centre is tested because the QPointer turns
// null once the share centre is destroyed.
QCoro::Task<std::optional<ShareTable>> copyNow(std::optional<State> state, QPointer<ShareCenter> center)
{
    if (!state) {
        co_return std::nullopt;
    }
    Copy out = copy(*state);
    if (!out.table && center) {
        center->setEmptyMessage(out.message);
    }
    co_return out.table;
}

QCoro::Task<ShareOutput> makeNow(std::optional<State> state, ExportFormat format)
{
    if (!state) {
        co_return ShareOutput::empty(QStringLiteral("Le rapport n'est plus affiché. Aucun fichier n'a été créé."));
    }
    File out = make(*state, format);
    if (!out.document) {
        co_return ShareOutput::empty(out.message);
    }
    co_return ShareOutput::file(*out.document, out.baseName, format);
}

} // namespace

ShareProvider provider(const State& state, std::function<std::optional<State>()> current, ShareCenter& center)
{
    ShareProvider out;
    out.key = key(state);
    out.title = title(state);
    out.detail = detail(state);
    out.formats = formats();
    QPointer<ShareCenter> centre(&center);
    out.copyTable = [current, centre]() { return copyNow(current(), centre); };
    out.make = [current](ExportFormat format, std::optional<QString>) { return makeNow(current(), format); };
    return out;
}

} // namespace ReportResultExport
