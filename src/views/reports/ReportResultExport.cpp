#include "views/reports/ReportResultExport.h"

#include <algorithm>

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
    if (state.running) {
        return { std::nullopt, runningMessage() };
    }
    if (state.rows.isEmpty()) {
        return { std::nullopt, QStringLiteral("Le rapport ne renvoie aucun étudiant : rien n'a été copié.") };
    }
    return { ReportResultTexts::table(state.report.metricType, state.rows), QString() };
}

File make(const State& state, ExportFormat format, const std::optional<QSizeF>& paper)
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
    out.baseName = ReportExports::fileName(QStringLiteral("Rapport"), state.yearLabel, { state.report.name });
    switch (format) {
    case ExportFormat::Pdf:
        if (const std::optional<QByteArray> bytes = ReportExports::pdf(title(state), detail(state), table, paper)) {
            out.document = ExportDocument { *bytes };
        } else {
            out.message = QStringLiteral("Le PDF n'a pas pu être créé.");
        }
        break;
    case ExportFormat::Xlsx:
        out.document
            = ExportDocument { ReportExports::workbook(ReportExports::sheetName(state.yearLabel), table).toUtf8() };
        break;
    case ExportFormat::Csv:
        out.document = ExportDocument::fromCsv(ReportExports::csvText(table));
        break;
    }
    return out;
}

} // namespace ReportResultExport
