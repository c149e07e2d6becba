/*
 * Writes a table of awkward cells as a CSV file, has LibreOffice Calc read it back and compares
 * what Calc shows with the expected text. This checks the escaping through the program that would
 * evaluate a formula, not just through the bytes written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "services/core/ExportDocument.h"
#include "services/exports/ExportReaders.h"
#include "services/exports/ExportService.h"

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Each cell we write and what LibreOffice Calc shows of it: phone numbers and
// numbers as they are, formulas as text that keeps its apostrophe.
const struct
{
    const char* cell;
    const char* shown;
} cells[] = {
    { "+32 488 63 51 10", "+32 488 63 51 10" },
    { "+33 (0)6 12 34 56 78", "+33 (0)6 12 34 56 78" },
    { "0488/63.51.10", "0488/63.51.10" },
    { "-3", "-3" },
    { "=1+1", "'=1+1" },
    { "=HYPERLINK(\"http://x\";\"y\")", "'=HYPERLINK(\"http://x\";\"y\")" },
    { "@SUM(A1:A2)", "'@SUM(A1:A2)" },
    { "+A1", "'+A1" },
    { "-1e5", "'-1e5" },
    { "-2+3", "'-2+3" },
};

TEST(CsvReadBackTest, CalcShowsPhoneNumbersWithoutApostropheAndFormulasAsText)
{
    ExportService::Table table { { u8("Cellule") }, {} };
    for (const auto& c : cells) {
        table.rows.append({ u8(c.cell) });
    }
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(u8("cellules.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ExportDocument::fromCsv(ExportService::buildCSV(table)).data);
    // Closing flushes the data, so Calc finds the complete file.
    file.close();

    QString failure;
    const std::optional<QList<QStringList>> read = ExportReaders::calcReadCsv(path, &failure);
    ASSERT_TRUE(read.has_value()) << failure.toStdString();
    // The header takes the first row, so cell i is expected at row i + 1.
    ASSERT_EQ(read->size(), std::size(cells) + 1);
    EXPECT_EQ(read->front(), QStringList { u8("Cellule") });
    for (size_t i = 0; i < std::size(cells); ++i) {
        EXPECT_EQ(read->at(qsizetype(i) + 1), QStringList { u8(cells[i].shown) }) << cells[i].cell;
    }
}

} // namespace
