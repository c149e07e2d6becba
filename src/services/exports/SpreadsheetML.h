#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// XML Spreadsheet 2003 workbooks, saved with the extension "xls": one worksheet per
// table, every cell a text exactly as the caller formatted it, headers in bold.
namespace SpreadsheetML {

struct Sheet
{
    QString name; // written as given (see ShareTables::sheetName for names from years)
    QStringList headers;
    QList<QStringList> rows; // rows may be shorter or longer than the headers
    friend bool operator==(const Sheet&, const Sheet&) = default;
};

// The whole document as one text without line breaks. Cannot fail.
QString workbook(const QList<Sheet>& sheets);
// A text escaped for the document: & < > " as entities, control characters other
// than tab, line feed and carriage return dropped (they have no place in XML).
QString escape(const QString& text);

} // namespace SpreadsheetML
