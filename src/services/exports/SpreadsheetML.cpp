/*
 * Writes tables as one XML text by appending fixed markup and escaped content in document order.
 * workbook passes each sheet name, header and cell through escape, which keeps their characters
 * from being read as markup. The result is a QString whose header declares UTF-8, so whoever
 * stores it must encode it that way.
 */
#include "services/exports/SpreadsheetML.h"

namespace SpreadsheetML {

QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    // Works on one input character at a time, so an entity just written is not escaped again. Text
    // that already holds an entity is: "&lt;" becomes "&amp;lt;".
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        // Quotes matter because the sheet name is written inside a quoted attribute.
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            out += c;
            break;
        default:
            // Characters outside the 16-bit range arrive as two surrogates, and both pass this
            // test, so the pair stays whole.
            if (c.unicode() >= 0x20 && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) {
                out += c;
            }
        }
    }
    return out;
}

QString workbook(const QList<Sheet>& sheets)
{
    // The bold style "H" is declared once here and must keep the ID that the header cells refer
    // to.
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><?mso-application progid=\"Excel.Sheet\"?>"
                                 "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                                 "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
                                 "<Styles><Style ss:ID=\"H\"><Font ss:Bold=\"1\"/></Style></Styles>");
    for (const Sheet& sheet : sheets) {
        out += QLatin1String("<Worksheet ss:Name=\"");
        out += escape(sheet.name);
        out += QLatin1String("\"><Table><Row>");
        for (const QString& header : sheet.headers) {
            out += QLatin1String("<Cell ss:StyleID=\"H\"><Data ss:Type=\"String\">");
            out += escape(header);
            out += QLatin1String("</Data></Cell>");
        }
        out += QLatin1String("</Row>");
        for (const QStringList& row : sheet.rows) {
            out += QLatin1String("<Row>");
            // An empty text still gets its cell, which keeps the following ones in their columns.
            // The String type keeps a code such as "007" from turning into the number 7.
            for (const QString& cell : row) {
                out += QLatin1String("<Cell><Data ss:Type=\"String\">");
                out += escape(cell);
                out += QLatin1String("</Data></Cell>");
            }
            out += QLatin1String("</Row>");
        }
        out += QLatin1String("</Table></Worksheet>");
    }
    out += QLatin1String("</Workbook>");
    return out;
}

} // namespace SpreadsheetML
