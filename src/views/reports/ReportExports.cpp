#include "views/reports/ReportExports.h"

#include <algorithm>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace ReportExports {

namespace {

bool isDecimal(const QString& cell)
{
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    return decimal.match(cell).hasMatch();
}

bool isNumber(const QString& cell)
{
    static const QRegularExpression number(QStringLiteral("^-?\\d+([.,]\\d+)?$"));
    return number.match(cell).hasMatch();
}

QString xmlEscaped(const QString& text)
{
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QStringLiteral("&#10;"));
    return out;
}

} // namespace

QString csvCell(const QString& cell)
{
    QString out = cell;
    if (isDecimal(out)) {
        out.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!out.isEmpty() && formulaStarts.contains(out.front()) && !isNumber(out)) {
        out.prepend(QLatin1Char('\''));
    }
    if (out.contains(QLatin1Char(';')) || out.contains(QLatin1Char('"')) || out.contains(QLatin1Char('\n'))) {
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

QString fileToken(const QString& text)
{
    // Diacritics go with the marks of the decomposed form; "œ" and "æ" keep their letters.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString plain;
    plain.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        if (c == QLatin1Char('\'') || c == QChar(0x2019)) {
            continue;
        }
        plain.append(c);
    }
    static const QRegularExpression separators(QStringLiteral("[\\s/\\\\:*?\"<>|]+"));
    plain.replace(separators, QStringLiteral("-"));
    qsizetype start = 0;
    qsizetype end = plain.size();
    while (start < end && plain.at(start) == QLatin1Char('-')) {
        ++start;
    }
    while (end > start && plain.at(end - 1) == QLatin1Char('-')) {
        --end;
    }
    return plain.mid(start, end - start).normalized(QString::NormalizationForm_C);
}

QString fileName(const QString& kind, const std::optional<QString>& year, const QStringList& parts)
{
    QStringList tokens { fileToken(kind) };
    if (year) {
        tokens.append(fileToken(*year));
    }
    for (const QString& part : parts) {
        tokens.append(fileToken(part));
    }
    tokens.removeAll(QString());
    return tokens.join(QLatin1Char('_'));
}

QString sheetName(const std::optional<QString>& year)
{
    QString name = year && !year->isEmpty() ? *year : QStringLiteral("Toutes les années");
    static const QRegularExpression forbidden(QStringLiteral("[:\\\\/?*\\[\\]]"));
    name.replace(forbidden, QStringLiteral("-"));
    return name.left(31);
}

QString workbook(const QString& sheet, const ReportTable& table)
{
    QString out;
    out += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n");
    out += QStringLiteral("<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                          "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n");
    out += QStringLiteral("<Styles><Style ss:ID=\"header\"><Font ss:Bold=\"1\"/></Style></Styles>\n");
    out += QStringLiteral("<Worksheet ss:Name=\"%1\">\n<Table>\n").arg(xmlEscaped(sheet));
    const auto row = [&out](const QStringList& cells, bool header) {
        out += QStringLiteral("<Row>");
        for (const QString& cell : cells) {
            out += header ? QStringLiteral("<Cell ss:StyleID=\"header\">") : QStringLiteral("<Cell>");
            out += QStringLiteral("<Data ss:Type=\"String\">") + xmlEscaped(cell) + QStringLiteral("</Data></Cell>");
        }
        out += QStringLiteral("</Row>\n");
    };
    row(table.headers, true);
    for (const QStringList& cells : table.rows) {
        row(cells, false);
    }
    out += QStringLiteral("</Table>\n</Worksheet>\n</Workbook>\n");
    return out;
}

QSizeF defaultPaper()
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        const QPageSize size = printer.defaultPageSize();
        if (size.isValid()) {
            return size.size(QPageSize::Point);
        }
    }
    return QPageSize(QPageSize::A4).size(QPageSize::Point);
}

double columnShare(const QString& header, int column)
{
    if (header == QLatin1String("#")) {
        return 0.5;
    }
    if (header == QLatin1String("Nom") || header == QLatin1String("Prénom")) {
        return 2;
    }
    if (header == QLatin1String("Code") || header == QLatin1String("Groupe") || header == QLatin1String("Données")) {
        return 1.2;
    }
    return column == 0 ? 0.5 : 1.8;
}

std::optional<QByteArray> pdf(
    const QString& title, const QString& detail, const ReportTable& table, const std::optional<QSizeF>& paper)
{
    const QSizeF size = paper.value_or(defaultPaper());
    constexpr double margin = 50;
    const double printable = size.width() - 2 * margin;
    double shares = 0;
    for (int i = 0; i < table.headers.size(); ++i) {
        shares += columnShare(table.headers.at(i), i);
    }
    QList<double> widths;
    for (int i = 0; i < table.headers.size(); ++i) {
        widths.append(shares > 0 ? printable * columnShare(table.headers.at(i), i) / shares : 0);
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QString());
        writer.setTitle(title);
        writer.setPageLayout(QPageLayout(
            QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return std::nullopt;
        }
        QFont titleFont(QStringLiteral("Sans Serif"));
        titleFont.setPointSizeF(16);
        titleFont.setBold(true);
        QFont detailFont(QStringLiteral("Sans Serif"));
        detailFont.setPointSizeF(10);
        QFont cellFont(QStringLiteral("Sans Serif"));
        cellFont.setPointSizeF(9);
        QFont headerFont = cellFont;
        headerFont.setBold(true);
        const double lineHeight = QFontMetricsF(cellFont).height() + 6;

        double y = margin;
        const auto drawRow = [&](const QStringList& cells, const QFont& font) {
            painter.setFont(font);
            double x = margin;
            for (int i = 0; i < widths.size(); ++i) {
                const QString text = i < cells.size() ? cells.at(i) : QString();
                const QRectF cell(x + 2, y, widths.at(i) - 4, lineHeight);
                const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, cell.width());
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, shown);
                x += widths.at(i);
            }
            y += lineHeight;
        };
        const auto drawHeader = [&]() {
            drawRow(table.headers, headerFont);
            painter.setPen(QPen(Qt::black, 0.5));
            painter.drawLine(QPointF(margin, y), QPointF(margin + printable, y));
            y += 2;
        };

        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        const double titleHeight = QFontMetricsF(titleFont).height();
        painter.drawText(QRectF(margin, y, printable, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
        y += titleHeight + 4;
        painter.setFont(detailFont);
        const double detailHeight = QFontMetricsF(detailFont).height();
        painter.drawText(QRectF(margin, y, printable, detailHeight), Qt::AlignLeft | Qt::AlignVCenter, detail);
        y += detailHeight + 14;
        drawHeader();
        for (const QStringList& row : table.rows) {
            if (y + lineHeight > size.height() - margin) {
                if (!writer.newPage()) {
                    return std::nullopt;
                }
                y = margin;
                painter.setPen(Qt::black);
                drawHeader();
            }
            painter.setPen(Qt::black);
            drawRow(row, cellFont);
        }
        painter.end();
    }
    buffer.close();
    return bytes;
}

} // namespace ReportExports
