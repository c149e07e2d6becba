/*
 * Compares small rules with exact expected values: which relative paths resolve below the data
 * folder, how class codes become labels, how export formats map to raw names, extensions and
 * content types, and which bytes a CSV document holds. The tests share no fixture and can run in
 * any order. Only the first touches process-wide state, an environment variable that it removes
 * again.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "services/core/ApplicationFolder.h"
#include "views/widgets/ClassGroupText.h"
#include "views/widgets/ExportDocument.h"
#include "views/widgets/ExportFormat.h"

namespace {

TEST(ApplicationFolderTest, BuildsLocationsInsideTheDataFolder)
{
    QTemporaryDir dir;
    qputenv("QUILLBROOK_DATA_DIR", dir.path().toUtf8());
    EXPECT_EQ(
        ApplicationFolder::fileFor(QStringLiteral("photos/abc.png")), dir.path() + QStringLiteral("/photos/abc.png"));
    EXPECT_EQ(ApplicationFolder::portraitFile(QStringLiteral("photos/teacher_1.jpg")),
        dir.path() + QStringLiteral("/photos/teacher_1.jpg"));
    // Only a plain file name directly below "photos/" is accepted. Dot names, an empty name,
    // subfolders, backslashes, absolute paths, other folders and another letter case all give an
    // empty optional.
    for (const char* refused : { "photos/../quillbrook.db",
             "photos/..",
             "photos/.",
             "photos/",
             "photos/a/b.png",
             "photos/a\\b.png",
             "/etc/passwd",
             "attachments/x.pdf",
             "Photos/x.png",
             "" }) {
        EXPECT_FALSE(ApplicationFolder::portraitFile(QString::fromLatin1(refused)).has_value()) << refused;
    }
    // Reached even after a failed check, since EXPECT macros carry on; an ASSERT above would
    // return early and leave the variable pointing to a deleted folder.
    qunsetenv("QUILLBROOK_DATA_DIR");
}

TEST(ClassGroupTextTest, NamesAndSuffixes)
{
    EXPECT_EQ(ClassGroupText::displayName(QStringLiteral("BAC1")), QStringLiteral("BAC 1"));
    EXPECT_EQ(ClassGroupText::displayName(QStringLiteral("BAC2A")), QStringLiteral("BAC 2 — Groupe A"));
    EXPECT_EQ(ClassGroupText::displayName(QStringLiteral("BAC2I")), QStringLiteral("BAC2I"));
    EXPECT_EQ(ClassGroupText::cohortSuffix(2, QStringLiteral("BAC2C")), QStringLiteral("2C"));
    EXPECT_EQ(ClassGroupText::cohortSuffix(2, QStringLiteral("BAC2")), QStringLiteral("2"));
    // Without a year, the digit is taken from the code itself: "BAC1B" gives "1B". With neither
    // year nor code the suffix is empty.
    EXPECT_EQ(ClassGroupText::cohortSuffix(std::nullopt, QStringLiteral("BAC1B")), QStringLiteral("1B"));
    EXPECT_EQ(ClassGroupText::cohortSuffix(std::nullopt, std::nullopt), QString());
}

TEST(ExportFormatTest, RawValuesListingAndExtensions)
{
    EXPECT_EQ(ExportFormats::all(), (QList<ExportFormat> { ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Pdf }));
    EXPECT_EQ(ExportFormats::fromRawValue(QStringLiteral("xlsx")), ExportFormat::Xlsx);
    // Raw values match exactly, without trimming or case folding. "xls" is the file extension of
    // Xlsx, not its raw value.
    for (const char* unknown : { "XLSX", "xls", "Csv", "", "pdf " }) {
        EXPECT_FALSE(ExportFormats::fromRawValue(QString::fromLatin1(unknown)).has_value()) << unknown;
    }
    EXPECT_EQ(ExportFormats::fileExtension(ExportFormat::Xlsx), QStringLiteral("xls"));
    EXPECT_EQ(ExportFormats::contentType(ExportFormat::Csv).name(), QStringLiteral("text/csv"));
    EXPECT_EQ(ExportFormats::contentType(ExportFormat::Pdf).name(), QStringLiteral("application/pdf"));
    EXPECT_TRUE(ExportFormats::contentType(ExportFormat::Xlsx).isValid());
}

TEST(ExportDocumentTest, CsvStartsWithTheByteOrderMark)
{
    // The three-byte mark is written even for an empty text; spreadsheets use it to recognise
    // UTF-8.
    EXPECT_EQ(ExportDocument::fromCsv(QString()).data, QByteArray("\xEF\xBB\xBF", 3));
    EXPECT_EQ(
        ExportDocument::fromCsv(QStringLiteral("é;è;à")).data, QByteArray("\xEF\xBB\xBF\xC3\xA9;\xC3\xA8;\xC3\xA0"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    const ExportDocument document = ExportDocument::fromCsv(QStringLiteral("Nom;Prénom\n"));
    ASSERT_TRUE(document.writeTo(path));
    EXPECT_EQ(ExportDocument::fromFile(path).data, document.data);
    // A file that cannot be read gives empty data, not an error, so callers have to check for it.
    EXPECT_TRUE(ExportDocument::fromFile(dir.filePath(QStringLiteral("absent"))).data.isEmpty());
}

} // namespace
