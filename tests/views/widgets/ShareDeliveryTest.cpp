/*
 * Runs ShareDelivery with a ShareCenter, a Settings object and a temporary folder, then checks
 * what reaches the disk, the clipboard and the center. A test writes its preferences first,
 * delivers with a fresh context() and reads the outcome from the center or from the save dialog
 * under the window. Outcomes stay in the center, so tests that deliver repeatedly clear them
 * between steps. The last test leaves delivery aside and follows a ShareProviderRegistration while
 * its screen is shown and hidden, until the registration is deleted.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/Settings.h"
#include "services/preferences/PreferenceKeys.h"
#include "support/TestSupport.h"
#include "views/widgets/ShareDelivery.h"
#include "views/widgets/ShareProviderRegistration.h"

namespace {

// Decodes as UTF-8 so that accents in the literals arrive intact; read as Latin-1, the two bytes
// of "é" would become two characters.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

class ShareDeliveryTest : public ::testing::Test
{
protected:
    // The context points into the fixture, so it must not outlive the test. The share folder is
    // only named here, not created.
    ShareDelivery::Context context()
    {
        ShareDelivery::Context c;
        c.center = &center;
        c.settings = &settings;
        c.window = &window;
        c.shareFolder = dir.filePath(u8("share"));
        return c;
    }

    // Both preferences have to be set before delivering: the flag with an empty or missing folder
    // still leads to the save dialog.
    void useFixedFolder(const QString& folder)
    {
        settings.setBool(QString::fromLatin1(PreferenceKeys::exportUseFixedLocation), true);
        settings.setString(QString::fromLatin1(PreferenceKeys::exportDestination), folder);
    }

    // Searches the window's descendants by object name, so null means that no such dialog exists,
    // and one that is merely closed but not yet deleted would still be found.
    QFileDialog* saveDialog() { return window.findChild<QFileDialog*>(u8("share.save")); }

    // Members are destroyed in reverse order: the window goes first with any dialog left under it,
    // then the center and the settings, and the folder is removed last.
    QTemporaryDir dir;
    Settings settings;
    ShareCenter center;
    QWidget window;
};

TEST_F(ShareDeliveryTest, FixedFolderTakesTheNextFreeName)
{
    const QString folder = dir.filePath(u8("exports"));
    QDir().mkpath(folder);
    // With "Liste.csv" and "Liste (2).csv" taken, the numbering, which starts at 2 and not at 1,
    // has to move on to "Liste (3).csv".
    for (const char* name : { "Liste.csv", "Liste (2).csv" }) {
        QFile file(QDir(folder).filePath(u8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    useFixedFolder(folder);
    ShareDelivery::deliver(
        ShareOutput::file(ExportDocument::fromCsv(u8("a;b")), u8("Liste"), ExportFormat::Csv), context());
    ASSERT_TRUE(center.fixedResult().has_value());
    EXPECT_EQ(center.fixedResult()->kind, FixedExportResult::Kind::saved);
    EXPECT_EQ(QFileInfo(center.fixedResult()->path).fileName(), u8("Liste (3).csv"));
    // A usable fixed folder means that the user is not asked at all.
    EXPECT_EQ(saveDialog(), nullptr);

    // Without this reset, the next has_value() check would pass on the result of the first
    // delivery.
    center.setFixedResult(std::nullopt);
    // The folder is the one that just worked, yet a base name of ".." has to end in a failed
    // result with a message.
    ShareDelivery::deliver(ShareOutput::file({ "x" }, u8(".."), ExportFormat::Xlsx), context());
    ASSERT_TRUE(center.fixedResult().has_value());
    EXPECT_EQ(center.fixedResult()->kind, FixedExportResult::Kind::failed);
    EXPECT_FALSE(center.fixedResult()->failure.isEmpty());
}

TEST_F(ShareDeliveryTest, WithoutAUsableFolderTheSaveDialogProposesTheName)
{
    // The first row has an existing folder but the flag off; the others have the flag on with an
    // empty path or a folder that does not exist. They must all fall back to the dialog.
    const struct
    {
        const char* name;
        bool fixed;
        QString folder;
    } cases[] = {
        { "setting off", false, dir.path() },
        { "no folder", true, QString() },
        { "missing folder", true, dir.filePath(u8("nowhere")) },
    };
    for (const auto& c : cases) {
        settings.setBool(QString::fromLatin1(PreferenceKeys::exportUseFixedLocation), c.fixed);
        settings.setString(QString::fromLatin1(PreferenceKeys::exportDestination), c.folder);
        ShareDelivery::deliver(ShareOutput::file({ "x" }, u8("Notes"), ExportFormat::Xlsx), context());
        QFileDialog* dialog = saveDialog();
        ASSERT_NE(dialog, nullptr) << c.name;
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->nameFilters().join(u' ').contains(u8("*.xls"))) << c.name;
        // Falling back to the dialog is not an error, so nothing may be reported before the user
        // has chosen a file.
        EXPECT_FALSE(center.fixedResult().has_value()) << c.name;
        EXPECT_FALSE(center.failure().has_value()) << c.name;
        // Confirming writes the bytes; a write that fails is reported as a failed export.
        const QString target = dir.filePath(u8("Notes.xls"));
        // Emitting the signal stands in for the user's confirmation. The file is read back on the
        // next line, so the bytes must be written before the emission returns.
        Q_EMIT dialog->fileSelected(target);
        EXPECT_EQ(ExportDocument::fromFile(target).data, QByteArray("x"));
        // The parent folders do not exist, so the write fails. It goes through the same dialog,
        // whose handler must therefore still answer after a first selection.
        Q_EMIT dialog->fileSelected(dir.filePath(u8("absent/folder/Notes.xls")));
        ASSERT_TRUE(center.failure().has_value());
        EXPECT_TRUE(center.failure()->startsWith(u8("Export impossible : "))) << c.name;
        // The next case expects no failure before its own selection, so this one must not linger.
        center.setFailure(std::nullopt);
        dialog->close();
        // Deleted at once, because the next case looks its dialog up by the same name under the
        // same window and could otherwise get this one.
        delete dialog;
    }
}

TEST_F(ShareDeliveryTest, TheSaveDialogNamesItsFilterInFrenchAndStartsWhereTheLastExportWent)
{
    settings.setBool(QString::fromLatin1(PreferenceKeys::exportUseFixedLocation), false);
    ShareDelivery::deliver(ShareOutput::file({ "a;b" }, u8("Liste"), ExportFormat::Csv), context());
    QFileDialog* dialog = saveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList { u8("Document CSV (*.csv)") });
    // Nothing has been exported in this fixture yet, so the dialog opens in the home folder.
    EXPECT_EQ(QDir(dialog->directory()), QDir(QDir::homePath()));
    const QString folder = dir.filePath(u8("exports"));
    QDir().mkpath(folder);
    // Confirming a file makes its folder the starting point of the next dialog.
    Q_EMIT dialog->fileSelected(QDir(folder).filePath(u8("Liste.csv")));
    delete dialog;

    // Another name and another format: the remembered folder is shared between formats, while the
    // filter follows the new one.
    ShareDelivery::deliver(ShareOutput::file({ "x" }, u8("Notes"), ExportFormat::Xlsx), context());
    dialog = saveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList { u8("Classeur (*.xls)") });
    EXPECT_EQ(QDir(dialog->directory()), QDir(folder));
    delete dialog;
}

TEST_F(ShareDeliveryTest, EmptyOutputsTemporaryPdfsAndTheProbe)
{
    // An empty output carries only a message, which goes to the center without opening a dialog.
    ShareDelivery::deliver(ShareOutput::empty(u8("Aucun étudiant. Aucun fichier n'a été créé.")), context());
    EXPECT_EQ(center.emptyMessage(), u8("Aucun étudiant. Aucun fichier n'a été créé."));
    EXPECT_EQ(saveDialog(), nullptr);

    // A caller of temporaryPDF needs a path, so an output without a file throws instead of
    // returning an empty string.
    EXPECT_THROW(ShareDelivery::temporaryPDF(ShareOutput::empty(u8("x")), context()), ShareDelivery::NoFile);
    EXPECT_EQ(ShareDelivery::NoFile().message(), u8("aucun fichier n'a été produit."));
    // The slash and the colon each become a hyphen and the space stays, so "2024/25: Cours" gives
    // "2024-25- Cours.pdf" and the slash cannot create a subfolder.
    const QString path = ShareDelivery::temporaryPDF(
        ShareOutput::file({ "%PDF" }, u8("2024/25: Cours"), ExportFormat::Pdf), context());
    EXPECT_EQ(path, QDir(dir.filePath(u8("share"))).filePath(u8("2024-25- Cours.pdf")));
    EXPECT_EQ(ShareDelivery::probePDF(context()), QDir(dir.filePath(u8("share"))).filePath(u8("apercu.pdf")));
}

TEST_F(ShareDeliveryTest, CopyPutsHtmlAndTextAndShowsTheMarkForTwoSeconds)
{
    // Seeds the clipboard with another text, so that the checks below can only pass on what copy()
    // puts there.
    QApplication::clipboard()->setText(u8("avant"));
    // The task is given the addresses of both variables; declared before it, they are also
    // destroyed after it.
    bool finished = false;
    std::exception_ptr error;
    auto task = TestSupport::Detail::driveVoid(
        ShareDelivery::copy({ u8("Nom"), u8("Note") }, { { u8("A & B"), u8("=1+1") } }, context()), &error, &finished);
    // Checked without waiting, so the mark must already be set when the call that starts the task
    // returns.
    EXPECT_TRUE(center.didCopy());
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Cells are separated by tabs and rows by newlines. "=1+1" gets a leading apostrophe so that a
    // spreadsheet takes it as text and not as a formula; "A & B" stays as it is here and is
    // escaped only in the HTML.
    EXPECT_EQ(data->text(), u8("Nom\tNote\nA & B\t'=1+1"));
    EXPECT_TRUE(data->hasHtml());
    EXPECT_TRUE(data->html().contains(u8("<td style=\"border:1px solid #ccc;padding:5px 12px;\">A &amp; B</td>")));
    // The limit is well above the two seconds of the mark, which leaves room for a slow machine.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return finished; }, std::chrono::seconds(10)));
    EXPECT_FALSE(center.didCopy());
}

TEST_F(ShareDeliveryTest, RegistrationFollowsTheScreen)
{
    QWidget screen;
    auto* registration = new ShareProviderRegistration(&screen, u8("rapports"), &center);
    ShareProvider provider;
    provider.key = u8("report");
    // A provider set while the screen is hidden is kept back and enters the center only on show().
    registration->setProvider(provider);
    EXPECT_TRUE(center.entries().isEmpty()) << "not shown yet";
    screen.show();
    ASSERT_EQ(center.entries().size(), 1);
    EXPECT_EQ(center.entries().first().token, registration->token());
    // Created after the first show, so it counts only the announcements caused by the updates
    // below.
    QSignalSpy announced(&center, &ShareCenter::providerChanged);
    // toggleScope is not part of the signature, so changing it announces nothing; the title is, so
    // changing that announces once.
    provider.toggleScope = u8("list");
    registration->setProvider(provider);
    EXPECT_EQ(announced.count(), 0) << "the signature did not change";
    provider.title = u8("Résultat");
    registration->setProvider(provider);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(center.provider()->title, u8("Résultat"));
    screen.hide();
    EXPECT_TRUE(center.entries().isEmpty());
    // Showing the screen again brings the entry back without another setProvider() call.
    screen.show();
    EXPECT_EQ(center.entries().size(), 1);
    // The screen is still visible here, so it is the deletion itself that has to withdraw the
    // entry.
    delete registration;
    EXPECT_TRUE(center.entries().isEmpty());
}

} // namespace
