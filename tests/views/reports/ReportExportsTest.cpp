#include <gtest/gtest.h>

#include <poppler/qt6/poppler-qt6.h>

#include <QXmlStreamReader>

#include "views/reports/ReportExports.h"

namespace {

struct CellCase
{
    const char* cell;
    const char* written;
};

class CsvCellTest : public ::testing::TestWithParam<CellCase>
{
};

TEST_P(CsvCellTest, WritesTheCellAsASpreadsheetReadsIt)
{
    EXPECT_EQ(ReportExports::csvCell(QString::fromUtf8(GetParam().cell)), QString::fromUtf8(GetParam().written));
}

INSTANTIATE_TEST_SUITE_P(Cells,
    CsvCellTest,
    ::testing::Values(CellCase { "13.67", "13,67" },
        CellCase { "87.5", "87,5" },
        CellCase { "-0.50", "-0,50" },
        CellCase { "14", "14" },
        CellCase { "-3", "-3" },
        CellCase { "Q1", "Q1" },
        CellCase { "1.2.3", "1.2.3" },
        CellCase { "Dupont; Marie", "\"Dupont; Marie\"" },
        CellCase { "Le \"Grand\"", "\"Le \"\"Grand\"\"\"" },
        CellCase { "deux\nlignes", "\"deux\nlignes\"" },
        // A text that a spreadsheet would run as a formula is kept as text.
        CellCase { "=SOMME(A1:A9)", "'=SOMME(A1:A9)" },
        CellCase { "+33 6", "'+33 6" },
        CellCase { "@cmd", "'@cmd" },
        CellCase { "-x", "'-x" },
        CellCase { "=A1;B1", "\"'=A1;B1\"" },
        CellCase { "", "" }));

TEST(ReportExportsTest, CsvJoinsCellsWithSemicolonsAndLinesWithoutATrailingFeed)
{
    const ReportTable table { { "#", "Nom", "Note moyenne (pts)" },
        { { "1", "Dupont", "13.67" }, { "2", "Lé;a", "14" } } };
    EXPECT_EQ(ReportExports::csvText(table), QStringLiteral("#;Nom;Note moyenne (pts)\n1;Dupont;13,67\n2;\"Lé;a\";14"));
}

TEST(ReportExportsTest, FileNamesAreTokensJoinedWithUnderscores)
{
    EXPECT_EQ(ReportExports::fileToken(QStringLiteral("  Élève d'été : 2/3  ")), QStringLiteral("Eleve-dete-2-3"));
    EXPECT_EQ(ReportExports::fileName(QStringLiteral("Rapport"), QStringLiteral("2024-2025"), { "Top 10 Q1" }),
        QStringLiteral("Rapport_2024-2025_Top-10-Q1"));
    EXPECT_EQ(ReportExports::fileName(QStringLiteral("Rapport"), std::nullopt, { "Moyenne < 10" }),
        QStringLiteral("Rapport_Moyenne-10"));
    EXPECT_EQ(ReportExports::fileName(QStringLiteral("Rapport"), QString(), { "???" }), QStringLiteral("Rapport"));
}

TEST(ReportExportsTest, SheetNamesLoseForbiddenCharactersAndStopAt31)
{
    EXPECT_EQ(ReportExports::sheetName(std::nullopt), QStringLiteral("Toutes les années"));
    EXPECT_EQ(ReportExports::sheetName(QString()), QStringLiteral("Toutes les années"));
    EXPECT_EQ(ReportExports::sheetName(QStringLiteral("2024/2025 [Q1]: a*b?c\\d")),
        QStringLiteral("2024-2025 -Q1-- a-b-c-d"));
    EXPECT_EQ(ReportExports::sheetName(QString(40, QLatin1Char('x'))).size(), 31);
}

TEST(ReportExportsTest, TheWorkbookHoldsOneSheetOfTextCellsWithABoldHeader)
{
    const ReportTable table { { "#", "Nom" }, { { "1", "<Dupont & fils>" } } };
    QXmlStreamReader xml(ReportExports::workbook(QStringLiteral("2024-2025"), table));
    QStringList sheets;
    QStringList cells;
    QStringList types;
    QStringList styles;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == QLatin1String("Worksheet")) {
            sheets.append(xml.attributes().value(QStringLiteral("ss:Name")).toString());
        } else if (xml.name() == QLatin1String("Cell")) {
            styles.append(xml.attributes().value(QStringLiteral("ss:StyleID")).toString());
        } else if (xml.name() == QLatin1String("Data")) {
            types.append(xml.attributes().value(QStringLiteral("ss:Type")).toString());
            cells.append(xml.readElementText());
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(sheets, QStringList { "2024-2025" });
    EXPECT_EQ(cells, (QStringList { "#", "Nom", "1", "<Dupont & fils>" }));
    EXPECT_EQ(types, (QStringList { "String", "String", "String", "String" }));
    EXPECT_EQ(styles, (QStringList { "header", "header", "", "" }));
}

TEST(ReportExportsTest, ColumnSharesFollowTheHeaders)
{
    EXPECT_EQ(ReportExports::columnShare(QStringLiteral("#"), 0), 0.5);
    EXPECT_EQ(ReportExports::columnShare(QStringLiteral("Prénom"), 2), 2);
    EXPECT_EQ(ReportExports::columnShare(QStringLiteral("Données"), 6), 1.2);
    EXPECT_EQ(ReportExports::columnShare(QStringLiteral("Note moyenne (pts)"), 5), 1.8);
    EXPECT_EQ(ReportExports::columnShare(QStringLiteral("Autre"), 0), 0.5);
}

TEST(ReportExportsTest, ThePdfShowsTheTitleTheDetailAndEveryRowOnAsManyPagesAsNeeded)
{
    ReportTable table { { "#", "Nom", "Prénom", "Code", "Groupe" }, {} };
    for (int i = 1; i <= 120; ++i) {
        table.rows.append(
            { QString::number(i), QStringLiteral("Élève%1").arg(i), "Zoé", "C" + QString::number(i), "BAC2" });
    }
    const std::optional<QByteArray> bytes = ReportExports::pdf(
        QStringLiteral("Rapport — Moyenne < 10"), QStringLiteral("2024-2025 · 120 étudiants"), table, QSizeF(595, 842));
    ASSERT_TRUE(bytes);
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(*bytes);
    ASSERT_TRUE(document);
    ASSERT_GE(document->numPages(), 2);
    QString text;
    for (int i = 0; i < document->numPages(); ++i) {
        text += document->page(i)->text(QRectF()) + QLatin1Char('\n');
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Rapport — Moyenne < 10")));
    EXPECT_TRUE(text.contains(QStringLiteral("2024-2025 · 120 étudiants")));
    EXPECT_TRUE(text.contains(QStringLiteral("Élève1 ")) || text.contains(QStringLiteral("Élève1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Élève120")));
    // The header row starts every page.
    EXPECT_TRUE(document->page(1)->text(QRectF()).contains(QStringLiteral("Prénom")));
}

} // namespace
