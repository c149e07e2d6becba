/*
 * Round trip through a real spreadsheet program: sheets are written as SpreadsheetML into a
 * temporary directory, LibreOffice Calc reads the files back in one call, and the cells are
 * compared with the source sheets. The expected side is not the raw input, because expectedCells
 * first passes each cell through asRead. As asRead starts from SpreadsheetML::escape, the expected
 * text follows whatever the writer drops.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "services/exports/ExportReaders.h"
#include "services/exports/ShareTables.h"
#include "services/exports/SpreadsheetML.h"

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Returns the path so that a call can sit inside the calcRead request. The QFile closes when it
// goes out of scope, so the content is on disk before Calc looks for it.
QString written(const QString& path, const QList<SpreadsheetML::Sheet>& sheets)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SpreadsheetML::workbook(sheets).toUtf8());
    return path;
}

// What a spreadsheet holds of a cell we wrote: the text without the control
// characters, carriage returns read as line feeds (XML reads line ends so).
QString asRead(QString cell)
{
    cell = SpreadsheetML::escape(cell);
    cell.replace(u8("&amp;"), u8("&"))
        .replace(u8("&lt;"), u8("<"))
        .replace(u8("&gt;"), u8(">"))
        .replace(u8("&quot;"), u8("\""));
    // The pair goes first: replacing lone carriage returns before it would turn one "\r\n" into
    // two line feeds.
    cell.replace(u8("\r\n"), u8("\n")).replace(u'\r', u'\n');
    return cell;
}

// The headers become row 0, ahead of the data rows, and padding comes last, over the whole table.
QList<QStringList> expectedCells(const SpreadsheetML::Sheet& sheet)
{
    QList<QStringList> rows { sheet.headers };
    rows.append(sheet.rows);
    for (QStringList& row : rows) {
        for (QString& cell : row) {
            cell = asRead(cell);
        }
    }
    return ExportReaders::padded(rows);
}

// Every spreadsheet kind we write, opened by LibreOffice Calc and compared cell by cell.
TEST(SpreadsheetReadBackTest, CalcReadsEveryCellAsWritten)
{
    QTemporaryDir dir;
    // Cells that a spreadsheet could take for something else: formula starts (=, +, -, @), numbers
    // whose text must survive ("0012" keeps its zeros), control characters, and rows shorter and
    // longer than the headers. The literal is split after \x01 because "\x01b" would be read as a
    // single hex escape. The null character is appended apart since u8 stops at the first one.
    const SpreadsheetML::Sheet hostile { u8("Feuille1"),
        { u8("Code"), u8("Nom"), u8("Note") },
        { { u8("=SOMME(A1:A9)"), u8("dit \"oui\" & <non>"), u8("12.5") },
            { u8("+33 6 12"), u8("deux\nlignes"), u8("-0.75") },
            { u8("@cmd"),
                u8("a\x01"
                   "b\x1F"
                   "c")
                    + QChar(0),
                u8("0012") },
            { u8("\tcaché"), u8("שלום עולם"), u8("🎓 Élève") },
            { u8("court") },
            { u8("a;b,c"), u8("l'apostrophe"), u8("R&D, 5 < 6"), u8("en trop") } } };

    const TeacherSheet teacher { u8("Ana Zorn"),
        u8("ana@x.be"),
        QString(),
        { { u8("c1"),
            u8("GRA1"),
            u8("Gravure"),
            u8("GR BAC1"),
            u8("5"),
            u8("titulaire, du 01/09/2024 au 30/06/2025") } },
        { { u8("c1"), u8("Q1"), u8("Lundi"), u8("08:00"), u8("10:00"), u8("GRA1"), u8("BAC 1A"), u8("A12") } } };
    const QList<SpreadsheetML::Sheet> teachers = ShareTables::teacherSheets(
        { teacher, { u8("Bo Lind"), u8("bo@x.be"), u8("01/02/2025"), {}, {} } }, u8("2024-2025"));

    const ShareTable courses { ShareTables::courseHeaders(u8("2024-2025")),
        ShareTables::courseRows({ { u8("GRA1"),
            u8("Gravure"),
            u8("GR BAC1"),
            u8("atelier"),
            u8("A (titulaire)"),
            u8("5"),
            u8("60"),
            u8("UE1") } }) };
    // The slash may not stay in the sheet name: the request below looks for "2024-2025".
    const SpreadsheetML::Sheet courseSheet { ShareTables::sheetName(u8("2024/2025")), courses.headers, courses.rows };

    QString failure;
    // Results are indexed by file, then by sheet, in the order asked for here, so at(1).at(2) is
    // "Horaire".
    const auto read = ExportReaders::calcRead(
        { { written(dir.filePath(u8("hostile.xls")), { hostile }), { u8("Feuille1") } },
            { written(dir.filePath(u8("teachers.xls")), teachers), { u8("Contacts"), u8("Cours"), u8("Horaire") } },
            { written(dir.filePath(u8("courses.xls")), { courseSheet }), { u8("2024-2025") } } },
        &failure);
    ASSERT_TRUE(read.has_value()) << failure.toStdString();
    ASSERT_EQ(read->size(), 3);
    EXPECT_EQ(read->at(0).at(0), expectedCells(hostile));
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(read->at(1).at(s), expectedCells(teachers.at(s))) << teachers.at(s).name.toStdString();
    }
    EXPECT_EQ(read->at(2).at(0), expectedCells(courseSheet));
}

} // namespace
