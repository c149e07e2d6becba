/*
 * Checks the dialogs that FileDialogs::create builds, reading their filters, start folder and file
 * list without running them, and the export folder kept in Settings. Each dialog is created with a
 * null parent, so the unique_ptr is its sole owner. Tests that need files or folders make them in
 * a QTemporaryDir, which removes them at the end of the test.
 */
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>

#include "platform/Settings.h"
#include "support/TestSupport.h"
#include "views/widgets/FileDialogs.h"

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(FileDialogsTest, FiltersAreNamedInFrench)
{
    // csv, xls and pdf have names of their own. The other two show the general pattern, with the
    // extension in capitals: odt gives "Fichiers ODT (*.odt)".
    const struct
    {
        const char* extension;
        const char* filter;
    } cases[] = {
        { "csv", "Document CSV (*.csv)" },
        { "xls", "Classeur (*.xls)" },
        { "pdf", "Document PDF (*.pdf)" },
        { "json", "Fichiers JSON (*.json)" },
        { "odt", "Fichiers ODT (*.odt)" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileDialogs::Filters::forExtension(u8(c.extension)), u8(c.filter)) << c.extension;
    }
    std::unique_ptr<QFileDialog> dialog(FileDialogs::create(nullptr,
        FileDialogs::Kind::SaveFile,
        { u8("Exporter"), { FileDialogs::Filters::forExtension(u8("xls")) }, {}, {}, u8("Notes.xls"), u8("xls") }));
    EXPECT_EQ(dialog->nameFilters(), QStringList { u8("Classeur (*.xls)") });
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), u8("xls"));
    // The file list test below reads the dialog's proxy model, which belongs to Qt's own dialog
    // and not to a native one.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->locale().language(), QLocale::French);
}

TEST(FileDialogsTest, StartsInTheNamedFolderElseTheHomeFolderNeverTheWorkingOne)
{
    QTemporaryDir dir;
    const QString elsewhere = QDir(dir.path()).filePath(u8("travail"));
    QDir().mkpath(elsewhere);
    const QString before = QDir::currentPath();
    // The working folder exists and differs from each expected folder, so a dialog that fell back
    // to it would fail the comparison.
    QDir::setCurrent(elsewhere);
    const struct
    {
        const char* name;
        QString wanted;
        QString expected;
    } cases[] = {
        { "existing folder", dir.path(), QFileInfo(dir.path()).absoluteFilePath() },
        { "none", QString(), QDir::homePath() },
        { "missing folder", QDir(dir.path()).filePath(u8("absent")), QDir::homePath() },
        { "a file", QDir(dir.path()).filePath(u8("x.csv")), QDir::homePath() },
    };
    // The last case needs a path that exists but is not a folder. The temporary QFile closes at
    // the end of this statement and leaves an empty file behind.
    QFile(QDir(dir.path()).filePath(u8("x.csv"))).open(QIODevice::WriteOnly);
    for (const auto& c : cases) {
        for (const FileDialogs::Kind kind :
            { FileDialogs::Kind::OpenFile, FileDialogs::Kind::SaveFile, FileDialogs::Kind::Folder }) {
            FileDialogs::Options options;
            options.folder = c.wanted;
            std::unique_ptr<QFileDialog> dialog(FileDialogs::create(nullptr, kind, options));
            // Canonical paths resolve symbolic links, so the same folder reached by two routes
            // still compares equal.
            EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                QFileInfo(c.expected).canonicalFilePath())
                << c.name;
        }
    }
    // Restored before the QTemporaryDir is destroyed, so the process is not left inside a removed
    // folder and later tests start where they expect.
    QDir::setCurrent(before);
}

TEST(FileDialogsTest, TheLastExportFolderIsRemembered)
{
    QTemporaryDir dir;
    Settings settings(QDir(dir.path()).filePath(u8("settings.dat")));
    EXPECT_EQ(FileDialogs::lastExportFolder(settings), QDir::homePath());
    const QString folder = QDir(dir.path()).filePath(u8("exports"));
    QDir().mkpath(folder);
    // A file path goes in and its folder is kept: ".../exports/Liste.csv" gives ".../exports". The
    // file itself does not have to exist.
    FileDialogs::rememberExportFolder(settings, QDir(folder).filePath(u8("Liste.csv")));
    EXPECT_EQ(FileDialogs::lastExportFolder(settings), folder);
    // A folder removed since is as good as none.
    QDir(folder).removeRecursively();
    EXPECT_EQ(FileDialogs::lastExportFolder(settings), QDir::homePath());
}

TEST(FileDialogsTest, TheFileListShowsFrenchTypesDatesAndSizes)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(u8("Exports"));
    QFile file(QDir(dir.path()).filePath(u8("Liste.csv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'a'));
    // Closing flushes the 2048 bytes, so the size read from disk is the full one.
    file.close();
    FileDialogs::Options options;
    options.folder = dir.path();
    std::unique_ptr<QFileDialog> dialog(FileDialogs::create(nullptr, FileDialogs::Kind::OpenFile, options));
    QAbstractProxyModel* list = dialog->proxyModel();
    ASSERT_NE(list, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(list->sourceModel());
    ASSERT_NE(files, nullptr);
    // Returns the text the list shows for an entry. The path is looked up in the file system
    // model, then mapped through the proxy, because the dialog displays the proxy's data. Columns
    // are those of QFileSystemModel: 1 is size, 2 type and 3 modification date.
    const auto cell = [&](const QString& name, int column) {
        const QModelIndex index = list->mapFromSource(files->index(QDir(dir.path()).filePath(name), column));
        return list->data(index, Qt::DisplayRole).toString();
    };
    // The folder's entries are read on another thread.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return cell(u8("Exports"), 2) == u8("Dossier"); }))
        << cell(u8("Exports"), 2).toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return cell(u8("Liste.csv"), 2) == u8("Document CSV"); }))
        << cell(u8("Liste.csv"), 2).toStdString();
    // Expected dates and sizes come from the same QLocale functions, so the test does not fix Qt's
    // exact French format.
    const QLocale french(QLocale::French, QLocale::France);
    EXPECT_EQ(
        cell(u8("Liste.csv"), 3), french.toString(QFileInfo(file.fileName()).lastModified(), QLocale::ShortFormat));
    EXPECT_EQ(cell(u8("Liste.csv"), 1), french.formattedDataSize(2048));
    EXPECT_EQ(cell(u8("Exports"), 1), QString());
}

} // namespace
