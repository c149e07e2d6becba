/*
 * Drives the transfer pane over a real import service and the fixture's database. A typical test
 * writes a file, loads it, reads the preview, presses the import button, waits for importFinished,
 * then compares the result labels with SQL counts. Choices of files and folders are answered from
 * m_nextChoice, so no file dialog opens. The signal spy is created before the click that starts
 * the work, and widgets are found by object name, so renaming one breaks these tests.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "services/core/AppNotifications.h"
#include "services/transfer/ImportService.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/preferences/TransferPane.h"

class TransferPaneTest : public PreferencesFixture
{
protected:
    // The base set-up comes first because the service borrows the queue, access and years it
    // creates. The year is added before loadYears(), otherwise the loaded list would not contain
    // it.
    void SetUp() override
    {
        PreferencesFixture::SetUp();
        addYear(QStringLiteral("2025-2026"), true);
        TestSupport::await(m_years->loadYears());
        ImportService::Collaborators c;
        c.queue = fixedQueue(*m_queue);
        c.access = m_access.get();
        c.years = m_years.get();
        c.settings = &m_settings;
        c.notifications = &m_notifications;
        m_imports = std::make_unique<ImportService>(c);
    }

    // Replaces the save dialog with one that records its options and returns m_nextChoice at once;
    // an empty choice plays the part of a cancelled dialog. The callback captures the fixture,
    // which outlives the panes because they are locals of the test bodies.
    PreferencesServices paneServices()
    {
        PreferencesServices s = services();
        s.chooseSaveFile = [this](QWidget*, const FileDialogs::Options& options) {
            m_proposedName = options.proposedName;
            m_lastDialog = options;
            return m_nextChoice;
        };
        return s;
    }

    // Opening with WriteOnly truncates, so writing the same name again replaces the file, which
    // some tests depend on. The QFile closes on return, so the bytes are on disk before the path
    // is used.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_appFolder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QString text(QWidget& root, const QString& id)
    {
        auto* label = root.findChild<QLabel*>(id);
        return label ? label->text() : QStringLiteral("<none>");
    }

    AppNotifications m_notifications;
    // Declared after m_notifications, and in the derived class, so it is destroyed before the
    // notifications and the base's members whose pointers it was given.
    std::unique_ptr<ImportService> m_imports;
    QString m_proposedName;
};

TEST_F(TransferPaneTest, PreviewsImportsAndShowsTheResultOfACsvFile)
{
    TransferPane pane(paneServices(), *m_imports);
    pane.show();
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.preview")->isVisible());
    m_nextChoice = writeFile(QStringLiteral("classe.CSV"),
        "internal_code,last_name,first_name,class_group\nE1,Dubois,Léa,BAC1A\nE2,,Tom,BAC1\nE3,Roy,Tom,BAC1\n");
    find<QPushButton>(pane, "prefs.transfer.import-choose")->click();
    EXPECT_EQ(text(pane, "prefs.transfer.import-file"), QStringLiteral("classe.CSV"));
    EXPECT_TRUE(find<QWidget>(pane, "prefs.transfer.preview")->isVisible());
    EXPECT_EQ(text(pane, "prefs.transfer.count.students"), QStringLiteral("2"));
    EXPECT_EQ(text(pane, "prefs.transfer.count.teachers"), QStringLiteral("0"));
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.preferences-included")->isVisible());
    EXPECT_EQ(text(pane, "prefs.transfer.skipped-lines"),
        QStringLiteral("Ligne ignorée (valeur obligatoire manquante) : 3."));

    QSignalSpy finished(&pane, &TransferPane::importFinished);
    auto* progress = find<QWidget>(pane, "prefs.transfer.importing");
    EXPECT_FALSE(progress->isVisible());
    // The import only starts here and finishes once the event loop runs again, so the lines before
    // wait() see the pane while it is working.
    find<QPushButton>(pane, "prefs.transfer.import-run")->click();
    // While it runs, the progress covers the middle of the pane and "Importer" waits.
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->parentWidget(), &pane);
    EXPECT_TRUE(pane.rect().contains(progress->geometry().center()));
    // Both centres are in the pane's coordinates, since the progress is its direct child. One
    // pixel is tolerated because centres are rounded to whole pixels.
    EXPECT_LE(std::abs(progress->geometry().center().y() - pane.rect().center().y()), 1);
    EXPECT_FALSE(find<QPushButton>(pane, "prefs.transfer.import-run")->isEnabled());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.preview")->isVisible());
    EXPECT_TRUE(find<QWidget>(pane, "prefs.transfer.result")->isVisible());
    EXPECT_EQ(text(pane, "prefs.transfer.result.students"), QStringLiteral("2"));
    // The line left out by the preview is not counted as skipped by the import: that label must be
    // absent, not merely zero, and the errors stay hidden.
    EXPECT_EQ(text(pane, "prefs.transfer.result.skipped"), QStringLiteral("<none>"));
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.errors")->isVisible());
    // Each imported student gets one enrollment although the file has no year column; the only
    // year available is the one added in SetUp().
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 2);

    find<QPushButton>(pane, "prefs.transfer.import-new")->click();
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.result")->isVisible());
    EXPECT_EQ(text(pane, "prefs.transfer.import-file"), QStringLiteral("Aucun fichier sélectionné"));
}

// Counts of four digits and more are grouped as French does, in the preview and in the
// result, and the result still names the line the preview said was left out.
TEST_F(TransferPaneTest, ALargeFileShowsGroupedCountsAndTheResultKeepsItsSkippedLine)
{
    QByteArray csv = "internal_code,last_name,first_name,class_group\n";
    // One row out of 1001 is left out, which gives 1000, the smallest count with a group
    // separator. For i = 12 the text is "E12,,Léa,BAC1A", with nothing between the first two
    // commas.
    for (int i = 1; i <= 1001; ++i) {
        // Line 13 (the file's 13th line, its 12th student) has no last name.
        csv += "E" + QByteArray::number(i) + (i == 12 ? QByteArray(",") : ",Nom" + QByteArray::number(i))
            + ",Léa,BAC1A\n";
    }
    TransferPane pane(paneServices(), *m_imports);
    pane.show();
    pane.loadImportFile(writeFile(QStringLiteral("grande.csv"), csv));
    const QString thousand = QStringLiteral("1") + QChar(0x202F) + QStringLiteral("000");
    EXPECT_EQ(text(pane, "prefs.transfer.count.students"), thousand);
    const QString skipped = QStringLiteral("Ligne ignorée (valeur obligatoire manquante) : 13.");
    EXPECT_EQ(text(pane, "prefs.transfer.skipped-lines"), skipped);

    QSignalSpy finished(&pane, &TransferPane::importFinished);
    find<QPushButton>(pane, "prefs.transfer.import-run")->click();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(text(pane, "prefs.transfer.result.students"), thousand);
    // The same label is checked again after the second import, so it has to be hidden and reused,
    // not deleted, for this pointer to remain valid.
    auto* kept = find<QLabel>(pane, "prefs.transfer.result-skipped-lines");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isVisible());
    EXPECT_EQ(kept->text(), skipped);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 1000);

    // A file with no line left out says nothing of the kind in its result.
    find<QPushButton>(pane, "prefs.transfer.import-new")->click();
    pane.loadImportFile(writeFile(QStringLiteral("petite.csv"), "internal_code,last_name,first_name\nF1,Roy,Tom\n"));
    find<QPushButton>(pane, "prefs.transfer.import-run")->click();
    // wait() looks for a signal emitted after it is called, so the one already recorded from the
    // first import does not satisfy it.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(kept->isVisible());
}

// The parse error and its alert go together: the message is readable while the box is open and is
// cleared when the box is dismissed, while the chosen file's name stays in view.
TEST_F(TransferPaneTest, AnUnreadableFileShowsTheAlertAndNoPreview)
{
    TransferPane pane(paneServices(), *m_imports);
    pane.show();
    // A header with no row under it counts as an empty file, so this is an error and not a preview
    // with zeros.
    pane.loadImportFile(writeFile(QStringLiteral("seul.csv"), "first_name,last_name\n"));
    EXPECT_EQ(pane.importParseError(), QStringLiteral("Le fichier est vide ou ne contient pas de données."));
    QMessageBox* box = MessageBoxes::current(&pane);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), QStringLiteral("prefs.transfer.invalid-file"));
    // Falls back on the first button when the box has no standard OK button, so the test does not
    // depend on how the alert builds it.
    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->buttons().front()->click();
    EXPECT_EQ(pane.importParseError(), std::nullopt);
    EXPECT_EQ(text(pane, "prefs.transfer.import-file"), QStringLiteral("seul.csv"));
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.preview")->isVisible());

    // JSON content in a .txt file is reported as an invalid preset and not as a faulty CSV, so
    // this path does not need a .json extension.
    pane.loadImportFile(writeFile(QStringLiteral("preset.txt"), "{\"teachers\": 3}"));
    EXPECT_TRUE(pane.importParseError()->startsWith(QStringLiteral("Préréglage invalide : ")))
        << pane.importParseError()->toStdString();
}

TEST_F(TransferPaneTest, ASemicolonFileImportsAndAPreviewWithNothingCannotBe)
{
    TransferPane pane(paneServices(), *m_imports);
    pane.show();
    auto* run = find<QPushButton>(pane, "prefs.transfer.import-run");
    // Combines a UTF-8 byte order mark, semicolons and CRLF line ends. If the mark were kept it
    // would become part of the first column's name, and internal_code would not be recognised. The
    // empty phone of E2 does not cause its line to be left out.
    pane.loadImportFile(writeFile(QStringLiteral("élèves.csv"),
        "\xEF\xBB\xBFinternal_code;last_name;first_name;phone\r\nE1;Dubois;Léa;+32 488 63 51 10\r\n"
        "E2;Roy;Tom;\r\n"));
    EXPECT_EQ(pane.importParseError(), std::nullopt);
    EXPECT_EQ(text(pane, "prefs.transfer.count.students"), QStringLiteral("2"));
    EXPECT_TRUE(run->isEnabled());

    // The header is valid but the only row lacks its first name. That is not a parse error: the
    // preview opens with a count of zero, and the import button stays disabled because there is
    // nothing to write.
    pane.loadImportFile(writeFile(QStringLiteral("vide.csv"), "first_name;last_name\n;Roy\n"));
    EXPECT_TRUE(find<QWidget>(pane, "prefs.transfer.preview")->isVisible());
    EXPECT_EQ(text(pane, "prefs.transfer.count.teachers"), QStringLiteral("0"));
    EXPECT_FALSE(run->isEnabled());

    const struct
    {
        const char* name;
        // A QByteArray can carry the zero bytes of the .xlsx sample; that entry passes its length
        // of 8, since a plain C string would end at the first zero.
        QByteArray bytes;
        const char* message;
    } refused[] = {
        { "colonnes.csv",
            "Nom\tPrénom\nDubois\tLéa\n",
            "Le fichier ne contient pas les colonnes attendues (séparateur « , » ou « ; »)." },
        { "latin1.csv",
            "first_name;last_name\nL\xE9"
            "a;Dubois\n",
            "Impossible de lire le fichier (encodage invalide). Voir ligne 2, colonne 2. Enregistrez-le au format "
            "CSV UTF-8." },
        { "classe.xlsx",
            QByteArray("PK\x03\x04\x14\0\0\0", 8),
            "Seuls les fichiers CSV (UTF-8) et les préréglages (JSON) peuvent être importés. Enregistrez la feuille "
            "au format CSV UTF-8." },
    };
    for (const auto& c : refused) {
        // Loading raises the alert, so its answer has to be queued beforehand; one is pushed for
        // each file.
        MessageBoxes::pushNextAnswer(QMessageBox::AcceptRole);
        pane.loadImportFile(writeFile(QString::fromUtf8(c.name), c.bytes));
        EXPECT_EQ(pane.importParseError(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.preview")->isVisible()) << c.name;
    }
}

TEST_F(TransferPaneTest, ALineWhoseQuoteStaysOpenIsRefusedAndTheResultSaysSo)
{
    TransferPane pane(paneServices(), *m_imports);
    pane.show();
    pane.loadImportFile(writeFile(QStringLiteral("bac1.csv"),
        "internal_code,first_name,last_name,email,gender,class_group,branch,academic_year\n"
        "E1,Léa,Dubois,lea@x.be,female,BAC1A,,2025-2026\n"
        "E2,\"Lucas,Wouters,lucas@x.be,male,BAC1A,,2025-2026\n"
        "E3,Emma,Martin,emma@x.be,female,BAC1A,,2025-2026\n"));
    EXPECT_EQ(text(pane, "prefs.transfer.count.students"), QStringLiteral("2"));
    EXPECT_EQ(
        text(pane, "prefs.transfer.skipped-lines"), QStringLiteral("Ligne refusée : guillemet non fermé, ligne 3."));

    QSignalSpy finished(&pane, &TransferPane::importFinished);
    find<QPushButton>(pane, "prefs.transfer.import-run")->click();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(text(pane, "prefs.transfer.result.students"), QStringLiteral("2"));
    // A refused line is carried into the result as an error, unlike a line with a missing value,
    // which leaves the error list hidden.
    EXPECT_TRUE(find<QWidget>(pane, "prefs.transfer.errors")->isVisible());
    EXPECT_TRUE(find<QLabel>(pane, "prefs.transfer.error-lines")
                    ->text()
                    .contains(QStringLiteral("Ligne refusée : guillemet non fermé, ligne 3")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 2);
    // Looks for the refused line by code, first name and last name, because a badly split row
    // could have been stored with its values in the wrong columns.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students WHERE internal_code = 'E2' OR first_name LIKE "
                                   "'%Lucas%' OR last_name LIKE '%Wouters%'")),
        0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM student_enrollments")), 2);
}

TEST_F(TransferPaneTest, AFailedPresetWriteIsReported)
{
    TransferPane pane(paneServices(), *m_imports);
    QSignalSpy failed(&pane, &TransferPane::actionFailed);
    QSignalSpy exported(&pane, &TransferPane::presetExported);
    // The parent folders do not exist, so the file cannot be opened for writing and the export has
    // to fail.
    m_nextChoice = m_appFolder.filePath(QStringLiteral("absent/sous-dossier/quillbrook-preset.json"));
    pane.exportPreset();
    // presetExported marks the end of an attempt and not its success: it also arrives after this
    // failure and after a cancelled dialog. Success is told by actionFailed, whose count must not
    // grow.
    ASSERT_TRUE(exported.wait(5000));
    EXPECT_EQ(m_proposedName, QStringLiteral("quillbrook-preset.json"));
    // Before any export the save panel starts in the home folder.
    EXPECT_EQ(m_lastDialog.folder, QDir::homePath());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.front().front().toString().startsWith(QStringLiteral("Préréglage non enregistré : ")));

    m_nextChoice = m_appFolder.filePath(QStringLiteral("quillbrook-preset.json"));
    pane.exportPreset();
    ASSERT_TRUE(exported.wait(5000));
    EXPECT_EQ(failed.count(), 1);
    QFile written(*m_nextChoice);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("\"teaching_units\""));
    // The next one starts where this one went.
    m_nextChoice.reset();
    // With no choice the dialog is cancelled, yet it has already recorded the folder it was
    // offered. That folder is compared as a QDir, so two spellings of the same path are equal.
    pane.exportPreset();
    ASSERT_TRUE(exported.wait(5000));
    EXPECT_EQ(QDir(m_lastDialog.folder), QDir(m_appFolder.path()));
}

// Covers controls that appear when another is changed: the status toggles once the full export is
// turned off, then the folder button once a fixed location is asked for.
TEST_F(TransferPaneTest, StatusTogglesShowWhileEverythingIsNotExported)
{
    TransferPane pane(paneServices(), *m_imports);
    pane.show();
    auto* full = find<QAbstractButton>(pane, "prefs.transfer.attendance-full");
    EXPECT_TRUE(full->isChecked());
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.attendance-late")->isVisible());
    full->click();
    auto* late = find<QAbstractButton>(pane, "prefs.transfer.attendance-late");
    EXPECT_TRUE(late->isVisible());
    late->click();
    // Both settings are read straight after the clicks, so each toggle has to store its value at
    // once, without any save step.
    EXPECT_EQ(m_settings.boolValue(QStringLiteral("preferences.attendance.export.includeLate")), true);
    EXPECT_EQ(m_settings.boolValue(QStringLiteral("preferences.attendance.export.fullExport")), false);
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.choose-export-folder")->isVisible());
    find<QAbstractButton>(pane, "prefs.transfer.fixed-location")->click();
    m_nextChoice = m_appFolder.path();
    find<QPushButton>(pane, "prefs.transfer.choose-export-folder")->click();
    EXPECT_EQ(text(pane, "prefs.transfer.export-folder"), m_appFolder.path());
    EXPECT_TRUE(m_settings.contains(QStringLiteral("preferences.export.destinationBookmark")));
}

// "Importer" writes the rows the preview counted: a file saved again, then removed,
// after its preview brings in none of its later rows.
TEST_F(TransferPaneTest, TheImportWritesTheRowsThePreviewCountedWhateverBecomesOfTheFile)
{
    // The rows have to be kept from the moment of the preview. Reading the file again at import
    // time would bring in the later rows, or fail once the file is gone.
    TransferPane pane(paneServices(), *m_imports);
    pane.show();
    const QString path = writeFile(QStringLiteral("classe.csv"),
        "internal_code,last_name,first_name,class_group\nE1,Dubois,Léa,BAC1A\nE2,Roy,Tom,BAC1\n");
    pane.loadImportFile(path);
    EXPECT_EQ(text(pane, "prefs.transfer.count.students"), QStringLiteral("2"));
    // Same name, other content: three rows with codes X1 to X3 against two with E1 and E2, so both
    // the count and the codes reveal a second reading.
    writeFile(QStringLiteral("classe.csv"),
        "internal_code,last_name,first_name,class_group\nX1,Autre,Ana,BAC2\nX2,Autre,Bob,BAC2\nX3,Autre,Cy,BAC2\n");
    QSignalSpy finished(&pane, &TransferPane::importFinished);
    find<QPushButton>(pane, "prefs.transfer.import-run")->click();
    // Removed after the click but before wait() runs the event loop, so the file disappears while
    // the import is still under way.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(text(pane, "prefs.transfer.result.students"), QStringLiteral("2"));
    EXPECT_FALSE(find<QWidget>(pane, "prefs.transfer.errors")->isVisible());
    EXPECT_EQ(strings(QStringLiteral("SELECT internal_code FROM students ORDER BY 1")), (QStringList { "E1", "E2" }));
    // The card counted the rows as they were written, up to the file's whole.
    EXPECT_EQ(text(pane, "prefs.transfer.importing.rows"), QStringLiteral("2 lignes écrites sur 2"));
}

// A write that fails as a whole says why in the result, in French, in view at once.
TEST_F(TransferPaneTest, AFullDiskShowsItsReasonInTheResult)
{
    TransferPane pane(paneServices(), *m_imports);
    pane.show();
    // The lambda is called on the spot to build 3000 rows, enough to outgrow the few pages left to
    // the database below.
    pane.loadImportFile(writeFile(QStringLiteral("gros.csv"), [] {
        QByteArray bytes = "internal_code,last_name,first_name,class_group\n";
        for (int i = 0; i < 3000; ++i) {
            bytes += "E" + QByteArray::number(i) + ",Nom,Prénom,BAC1\n";
        }
        return bytes;
    }()));
    // Imitates a full disk by capping the database at four pages more than it has now: with 60
    // pages in use the limit would be 64. SQLite then refuses to grow the file in the middle of
    // the import.
    exec(QStringLiteral("PRAGMA max_page_count = %1").arg(count(QStringLiteral("PRAGMA page_count")) + 4));
    QSignalSpy finished(&pane, &TransferPane::importFinished);
    find<QPushButton>(pane, "prefs.transfer.import-run")->click();
    ASSERT_TRUE(finished.wait(5000));
    auto* failure = find<QLabel>(pane, "prefs.transfer.failure");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(),
        QStringLiteral("Le disque est plein : rien n'a été enregistré. Libérez de l'espace, puis réessayez."));
    // SQLite's own English message contains the word "full"; it must not reach the list of errors
    // beside the French text.
    EXPECT_FALSE(find<QLabel>(pane, "prefs.transfer.error-lines")->text().contains(QStringLiteral("full")));
    // Zero, and not the number of rows that still fitted, shows that the import is undone as a
    // whole.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), 0);
}

// A file of any kind counts its rows as they are written against the file's whole, one
// row in the singular.
TEST_F(TransferPaneTest, TheCardCountsTheRowsWrittenOfAFileOfAnyKind)
{
    // created is the count expected both in the preview and in the result, and rows is the text of
    // the progress card. The cases share one database, so the second courses file uses a new code,
    // C4, and creates a course instead of meeting C1 to C3 again; its single row tests the
    // singular.
    const struct
    {
        const char* kind;
        QByteArray bytes;
        const char* created;
        const char* rows;
    } cases[] = {
        { "courses",
            "code,name,type,color,teaching_unit_code\nC1,Dessin,atelier,#D94F3D,\nC2,Croquis,atelier,#3D7FD9,\n"
            "C3,Couleur,cours,#3DD96B,\n",
            "3",
            "3 lignes écrites sur 3" },
        { "courses",
            "code,name,type,color,teaching_unit_code\nC4,Gravure,atelier,#D94F3D,\n",
            "1",
            "1 ligne écrite sur 1" },
        { "teachers",
            "first_name,last_name,email\nAnne,Prof,anne@x.be\nMarc,Autre,marc@x.be\n",
            "2",
            "2 lignes écrites sur 2" },
        { "units", "code,name,study_level\nUE1,Unité 1,BAC1\nUE2,Unité 2,BAC2\n", "2", "2 lignes écrites sur 2" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh pane for each case starts without the previous file's preview or result, while
        // the service and the database carry over.
        TransferPane pane(paneServices(), *m_imports);
        pane.show();
        pane.loadImportFile(writeFile(QStringLiteral("fichier.csv"), c.bytes));
        EXPECT_EQ(text(pane, QStringLiteral("prefs.transfer.count.") + QString::fromLatin1(c.kind)),
            QString::fromLatin1(c.created));
        QSignalSpy finished(&pane, &TransferPane::importFinished);
        find<QPushButton>(pane, "prefs.transfer.import-run")->click();
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_EQ(text(pane, QStringLiteral("prefs.transfer.result.") + QString::fromLatin1(c.kind)),
            QString::fromLatin1(c.created));
        // The card is hidden once the import ends, but its label keeps the last text, and text()
        // reads it whether or not it is visible.
        EXPECT_EQ(text(pane, "prefs.transfer.importing.rows"), QString::fromUtf8(c.rows));
    }
}
