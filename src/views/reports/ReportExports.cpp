/*
 * Turns a report table into semicolon-separated text: csvText passes the headers and each row
 * through csvCell, which rewrites a single cell and quotes it where needed.
 */
#include "views/reports/ReportExports.h"

#include <QRegularExpression>

#include "models/common/SpreadsheetCells.h"

namespace ReportExports {

namespace {

bool isDecimal(const QString& cell)
{
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    return decimal.match(cell).hasMatch();
}

} // namespace

QString csvCell(const QString& cell)
{
    QString out = cell;
    if (isDecimal(out)) {
        out.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    // Runs before the quoting below, so that it sees the cell's own first character and not an
    // added quote.
    out = SpreadsheetCells::guardFormula(out);
    if (out.contains(QLatin1Char(';')) || out.contains(QLatin1Char('"')) || out.contains(QLatin1Char('\n'))) {
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too: a"b becomes "a""b".
        out.replace(QLatin1String("\""), QLatin1String("\"\""));
        out = QLatin1Char('"') + out + QLatin1Char('"');
    }
    return out;
}

QString csvText(const ReportTable& table)
{
    const auto line = [](const QStringList& cells) {
        QStringList out;
        out.reserve(cells.size());
        for (const QString& cell : cells) {
            out.append(csvCell(cell));
        }
        return out.join(QLatin1Char(';'));
    };
    QStringList lines { line(table.headers) };
    for (const QStringList& row : table.rows) {
        lines.append(line(row));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace ReportExports
