/*
 * Exercises the backups pane from choosing a folder to writing an archive and preparing a restore,
 * on real files in a temporary folder. The fixture's m_nextChoice stands for the user's answer in
 * the next file panel, for folders and restore files alike, so it must be set before each choice.
 * Work that outlasts a click is followed through the backupFinished and restorePrepared signals,
 * which are emitted on failure as well as on success. Restore tests replace the preparer with one
 * that blocks on a semaphore, which lets them look at the pane in the middle of the work.
 */
#include <map>

#include <zip.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QTest>

#include "services/backup/BackupManifest.h"
#include "services/backup/BackupService.h"
#include "services/backup/RestoreService.h"
#include "views/preferences/BackupsPane.h"
#include "views/preferences/PreferencesFixture.h"
#include "views/style/Colours.h"
#include "views/widgets/PillColours.h"

namespace {

// Reads a whole archive into memory, keyed by entry name. An archive that cannot be opened gives
// an empty map, so callers check that an entry exists before using it.
std::map<QString, QByteArray> unzip(const QString& path)
{
    std::map<QString, QByteArray> entries;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // The buffer gets the entry's uncompressed size first, because zip_fread writes straight
        // into it.
        QByteArray bytes(qsizetype(stat.size), '\0');
        if (zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
            zip_fread(file, bytes.data(), stat.size);
            zip_fclose(file);
        }
        entries[QString::fromUtf8(stat.name)] = bytes;
    }
    zip_close(archive);
    return entries;
}

QStringList archives(const QString& folder)
{
    // Returns bare file names sorted by name; callers join them to the folder again.
    return QDir(folder).entryList({ QStringLiteral("*.qbbackup") }, QDir::Files, QDir::Name);
}

// Refuses every file once the test lets it go on.
class RefusingPreparer : public RestorePreparer
{
public:
    // Starts at zero, so prepare blocks until the test calls release once.
    QSemaphore release;
    RestoreCandidate prepare(const QUrl&) override
    {
        // The test releases this from its own thread after chooseRestoreFile has returned, so
        // prepare has to run on another thread.
        release.acquire();
        throw RestoreError(RestoreError::Kind::notQuillbrook);
    }
};

// Waits for the test, then hands back a candidate whose work folder is `scratch` (or
// refuses when there is none).
class SteppingPreparer : public RestorePreparer
{
public:
    QSemaphore release;
    // Set before the preparation starts and read by prepare once it is released. Left empty, it
    // makes the preparation end in an error.
    QString scratch;
    RestoreCandidate prepare(const QUrl&) override
    {
        release.acquire();
        if (scratch.isEmpty()) {
            throw RestoreError(RestoreError::Kind::damaged);
        }
        RestoreCandidate candidate;
        candidate.id = QStringLiteral("c1");
        // Both folders point at the same place, as the test only watches whether it gets removed.
        candidate.scratchDir = QUrl::fromLocalFile(scratch);
        candidate.contentDir = QUrl::fromLocalFile(scratch);
        return candidate;
    }
};

class BackupsPaneTest : public PreferencesFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the tests build their panes from the services it
        // prepares.
        PreferencesFixture::SetUp();
        ASSERT_TRUE(m_target.isValid());
    }

    bool runBackup(BackupsPane& pane)
    {
        // The spy exists before the click, so even a backup that ends at once is noticed. True
        // means that the backup ended, not that it succeeded; callers read the pane's status for
        // that.
        QSignalSpy finished(&pane, &BackupsPane::backupFinished);
        QTest::mouseClick(find<QPushButton>(pane, QStringLiteral("prefs.backups.run")), Qt::LeftButton);
        return TestSupport::waitUntil([&]() { return finished.count() > 0; });
    }

    // Destination of the backups, deleted with its content when the fixture is destroyed.
    QTemporaryDir m_target;
};

TEST_F(BackupsPaneTest, WithoutAFolderNothingCanBeWrittenOrRestored)
{
    BackupsPane pane(services());
    pane.show();
    EXPECT_EQ(find<QLabel>(pane, QStringLiteral("prefs.backups.folder"))->text(),
        QStringLiteral("Aucun dossier sélectionné"));
    EXPECT_FALSE(find<QPushButton>(pane, QStringLiteral("prefs.backups.run"))->isEnabled());
    EXPECT_FALSE(find<QPushButton>(pane, QStringLiteral("prefs.backups.restore"))->isEnabled());
    EXPECT_TRUE(find<QRadioButton>(pane, QStringLiteral("prefs.backups.schedule.never"))->isChecked());
    EXPECT_EQ(find<QSpinBox>(pane, QStringLiteral("prefs.backups.max-copies"))->value(), 5);

    // Cancelling the panel changes nothing; a folder that cannot be kept says so.
    QTest::mouseClick(find<QPushButton>(pane, QStringLiteral("prefs.backups.choose-folder")), Qt::LeftButton);
    // No choice was prepared, which counts as a cancelled panel: neither a folder nor a message
    // may appear.
    EXPECT_FALSE(pane.folderPath());
    EXPECT_FALSE(pane.status());
    // This folder is never created, so the pane has nothing it can remember and must report the
    // failure.
    m_nextChoice = m_target.filePath(QStringLiteral("absent"));
    BackupsPane failing(services());
    failing.chooseBackupFolder();
    EXPECT_EQ(failing.status(), QStringLiteral("✗ Impossible d'enregistrer le dossier"));
    EXPECT_FALSE(failing.folderPath());
}

// A remembered folder that no longer exists is named as not found, and the pane offers
// to choose another; choosing one puts the pane back in order.
TEST_F(BackupsPaneTest, AMissingFolderIsNamedAndAnotherCanBeChosen)
{
    const QString gone = m_target.filePath(QStringLiteral("Sauvegardes de l'école"));
    ASSERT_TRUE(QDir().mkpath(gone));
    // The bookmark is saved while the folder still exists, and the folder is removed afterwards.
    // This order gives a remembered folder that has gone missing.
    BackupService::saveBookmark(gone, QStringLiteral("preferences.backup.destinationBookmark"), m_settings);
    ASSERT_TRUE(QDir(gone).removeRecursively());

    BackupsPane pane(services());
    pane.show();
    auto* path = find<QLabel>(pane, QStringLiteral("prefs.backups.folder"));
    // Named by its path, shortened in the middle when long.
    EXPECT_TRUE(path->text().startsWith(QStringLiteral("Dossier introuvable : /"))) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("Sauvegardes de l'école"))) << path->text().toStdString();
    // The label may be shortened, so the tooltip carries the full path.
    EXPECT_EQ(path->toolTip(), QDir(gone).absolutePath());
    EXPECT_EQ(path->palette().color(QPalette::WindowText), Colours::named(Colours::Named::Red, pane.palette()));
    auto* choose = find<QPushButton>(pane, QStringLiteral("prefs.backups.choose-folder"));
    EXPECT_TRUE(choose->isEnabled());
    EXPECT_EQ(choose->text(), QStringLiteral("Choisir un autre dossier…"));
    EXPECT_FALSE(find<QPushButton>(pane, QStringLiteral("prefs.backups.run"))->isEnabled());
    // A missing folder counts as no folder at all, even though its path is still displayed.
    EXPECT_FALSE(pane.folderPath());

    m_nextChoice = m_target.path();
    QTest::mouseClick(choose, Qt::LeftButton);
    EXPECT_EQ(pane.folderPath(), QDir(m_target.path()).absolutePath());
    // The label created before the new choice is updated in place, as is the button checked next.
    EXPECT_EQ(path->text(), QDir(m_target.path()).absolutePath());
    EXPECT_EQ(choose->text(), QStringLiteral("Choisir…"));
    EXPECT_TRUE(find<QPushButton>(pane, QStringLiteral("prefs.backups.run"))->isEnabled());
}

// The pane's help captions and secondary texts read on their section's ground (at least
// 4.5:1) in both themes, also in a pane built before the theme changed.
TEST_F(BackupsPaneTest, CaptionsReadOnTheirSectionInBothThemesAlsoAfterASwitch)
{
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette before = QApplication::palette();
    const QPalette light = QApplication::style()->standardPalette();
    const QPalette dark = Colours::darkPalette();
    // The lowest contrast of the secondary texts against the ground drawn beside them.
    const auto lowest = [](BackupsPane& pane) {
        // Lets pending palette and layout events reach the widgets before the picture is taken.
        QApplication::processEvents();
        const QImage shot = pane.grab().toImage();
        // 21:1 is the highest contrast there can be, so any measured label can only lower it.
        double low = 21;
        int measured = 0;
        for (QLabel* label : pane.findChildren<QLabel*>()) {
            const bool secondary = label->objectName() == QLatin1String("prefs.backups.folder")
                || label->text().startsWith(QStringLiteral("Chaque sauvegarde"))
                || label->text().startsWith(QStringLiteral("Choisissez d'abord"));
            if (!secondary || !label->isVisible()) {
                continue;
            }
            // Three pixels left of the label at half its height: this point shows the ground
            // behind the text and none of its letters.
            const QPoint beside = label->mapTo(&pane, QPoint(-3, label->height() / 2));
            low = std::min(
                low, PillColours::contrast(label->palette().color(QPalette::WindowText), shot.pixelColor(beside)));
            ++measured;
        }
        // Without this count, a caption that was renamed or hidden would drop out of the loop, and
        // with no label at all the result would stay at 21 and pass.
        EXPECT_EQ(measured, 3);
        return low;
    };
    QApplication::setPalette(light);
    BackupsPane lightPane(services());
    lightPane.resize(700, 700);
    lightPane.show();
    EXPECT_GE(lowest(lightPane), 4.5) << "light";
    QApplication::setPalette(dark);
    // The same pane as before, not a new one: colours worked out once at construction would fail
    // here.
    EXPECT_GE(lowest(lightPane), 4.5) << "dark, after the switch";
    BackupsPane darkPane(services());
    darkPane.resize(700, 700);
    darkPane.show();
    EXPECT_GE(lowest(darkPane), 4.5) << "dark";
    QApplication::setPalette(light);
    EXPECT_GE(lowest(darkPane), 4.5) << "light, after the switch";
    QApplication::setPalette(before);
}

TEST_F(BackupsPaneTest, ABackupOnDemandGoesIntoTheChosenFolderAndAChoiceClearsAFailure)
{
    BackupsPane pane(services());
    pane.show();
    auto* copies = find<QSpinBox>(pane, QStringLiteral("prefs.backups.max-copies"));
    copies->setValue(25);
    // 25 is brought back to the maximum of 20, and that is also the value stored.
    EXPECT_EQ(copies->value(), 20);
    EXPECT_EQ(m_settings.intValue(QStringLiteral("preferences.backup.maxCopies")), 20);

    m_nextChoice = m_target.path();
    pane.chooseBackupFolder();
    ASSERT_EQ(pane.folderPath(), QDir(m_target.path()).absolutePath());
    ASSERT_TRUE(runBackup(pane));
    EXPECT_EQ(pane.status(), QStringLiteral("✓ Sauvegarde réussie"));
    EXPECT_EQ(archives(m_target.path()).size(), 1);

    // The folder went away: the backup is refused, and a new choice clears the line.
    QTemporaryDir other;
    m_nextChoice = other.path();
    pane.chooseBackupFolder();
    // Removed after the pane has accepted it, so the backup itself has to discover that the folder
    // is gone.
    ASSERT_TRUE(other.remove());
    // True here as well, since a refused backup also reports that it has finished.
    ASSERT_TRUE(runBackup(pane));
    EXPECT_EQ(pane.status(), QStringLiteral("✗ Dossier de destination introuvable"));
    // The failure must not appear in the green used for success.
    EXPECT_NE(find<QLabel>(pane, QStringLiteral("prefs.backups.status"))->palette().color(QPalette::WindowText),
        Colours::named(Colours::Named::Green, pane.palette()));
    m_nextChoice = m_target.path();
    pane.chooseBackupFolder();
    // Choosing a folder clears the old message without a new backup being run.
    EXPECT_FALSE(pane.status());
}

TEST_F(BackupsPaneTest, CopiesThatCannotGoToTheTrashStayAndThePaneSaysSo)
{
    // Two empty files named like older backups. Only their names matter here, as their content is
    // never read.
    for (const char* old : { "quillbrook_2020-01-01_080000.qbbackup", "quillbrook_2020-01-02_080000.qbbackup" }) {
        QFile file(QDir(m_target.path()).filePath(QString::fromLatin1(old)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // With one copy allowed, the new archive makes three and leaves the two old ones in excess,
    // the number named in the message below.
    m_settings.setInt(QStringLiteral("preferences.backup.maxCopies"), 1);
    PreferencesServices s = services();
    // Answers that nothing could be moved. The pane must then keep the files instead of deleting
    // them for good.
    s.backup.moveToTrash = [](const QString&) { return false; };
    BackupsPane pane(s);
    m_nextChoice = m_target.path();
    pane.chooseBackupFolder();
    ASSERT_TRUE(runBackup(pane));
    // Copies that could not be cleared away do not turn a written backup into a failure; they are
    // reported on a separate line.
    EXPECT_EQ(pane.status(), QStringLiteral("✓ Sauvegarde réussie"));
    EXPECT_EQ(archives(m_target.path()).size(), 3); // nothing deleted
    auto* kept = find<QLabel>(pane, QStringLiteral("prefs.backups.kept"));
    EXPECT_FALSE(kept->isHidden());
    EXPECT_EQ(kept->text(), QStringLiteral("Corbeille indisponible : 2 anciennes copies restent dans le dossier."));
}

TEST_F(BackupsPaneTest, AScheduleSetInThePaneMakesTheBackupAtUnlockAndItsArchiveReadsBack)
{
    m_settings.setString(QStringLiteral("preferences.institution.name"), QStringLiteral("École des arts"));
    BackupsPane pane(services());
    pane.show();
    QTest::mouseClick(find<QRadioButton>(pane, QStringLiteral("prefs.backups.schedule.daily")), Qt::LeftButton);
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.backup.schedule")), QStringLiteral("daily"));
    EXPECT_FALSE(find<QRadioButton>(pane, QStringLiteral("prefs.backups.schedule.never"))->isChecked());
    // From the keyboard: the arrows move from the chosen frequency to the next and choose it.
    QApplication::setActiveWindow(&pane);
    // QApplication::focusWidget looks in the active window, which is why the pane was activated
    // before the focus is set.
    find<QRadioButton>(pane, QStringLiteral("prefs.backups.schedule.daily"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.backup.schedule")), QStringLiteral("weekly"));
    // The focus is asked for again because the previous arrow moved it to the weekly button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(m_settings.stringValue(QStringLiteral("preferences.backup.schedule")), QStringLiteral("daily"));
    m_nextChoice = m_target.path();
    pane.chooseBackupFolder();

    // What the unlock path runs.
    BackupEnvironment environment = services().backup;
    // Points the scheduled check at the settings the pane has just written, so the schedule and
    // the folder come from the choices made above.
    environment.settings = &m_settings;
    const std::optional<BackupService::ScheduledBackupFailure> failure
        = TestSupport::await(BackupService::checkScheduledBackup(environment));
    EXPECT_FALSE(failure);
    const QStringList written = archives(m_target.path());
    // Fatal, because the first name in the list is used next.
    ASSERT_EQ(written.size(), 1);
    const std::map<QString, QByteArray> entries = unzip(QDir(m_target.path()).filePath(written.first()));
    // Entries sit in a folder inside the archive that has the archive's name without its
    // extension, so this prefix goes before every entry name.
    const QString base = written.first().chopped(QStringLiteral(".qbbackup").size()) + QLatin1Char('/');
    // Checked fatally before the calls to at() below, which throw for a key that is not in the
    // map.
    ASSERT_TRUE(entries.count(base + BackupFiles::manifestEntry()));
    ASSERT_TRUE(entries.count(base + BackupFiles::databaseEntry()));
    const std::optional<BackupManifest> manifest
        = BackupManifest::fromJson(entries.at(base + BackupFiles::manifestEntry()));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->schoolName, QStringLiteral("École des arts"));
    EXPECT_GT(entries.at(base + BackupFiles::databaseEntry()).size(), 0);

    // Not due again the same day.
    EXPECT_FALSE(TestSupport::await(BackupService::checkScheduledBackup(environment)));
    // The second check made no further archive, and its empty result shows that skipping is not
    // reported as a failure.
    EXPECT_EQ(archives(m_target.path()).size(), 1);
}

TEST_F(BackupsPaneTest, ABackupOnDemandShowsThatItRunsAndCannotStartTwice)
{
    PreferencesServices s = services();
    // The hook has to be in the services before the pane is built from them, so it reaches the
    // pane through this pointer, filled in right after construction and before any backup starts.
    BackupsPane* watched = nullptr;
    // Shared between the test and the hook, which is copied along with the services.
    auto seenWhileRunning = std::make_shared<QList<bool>>();
    s.backup.snapshotTaken = [&watched, seenWhileRunning]() {
        seenWhileRunning->append(watched->isBackingUp());
        seenWhileRunning->append(!find<QWidget>(*watched, QStringLiteral("prefs.backups.running"))->isHidden());
        // Recorded as false when all is well: the button must be disabled while the backup runs.
        seenWhileRunning->append(find<QPushButton>(*watched, QStringLiteral("prefs.backups.run"))->isEnabled());
        // A second start while the first runs does nothing.
        watched->runBackup();
    };
    BackupsPane pane(s);
    watched = &pane;
    pane.show();
    m_nextChoice = m_target.path();
    pane.chooseBackupFolder();
    EXPECT_TRUE(find<QWidget>(pane, QStringLiteral("prefs.backups.running"))->isHidden());
    QSignalSpy finished(&pane, &BackupsPane::backupFinished);
    ASSERT_TRUE(runBackup(pane));
    // Running, indicator visible, button disabled. Exactly three entries also show that the hook
    // ran once, so the second start never got as far as a snapshot.
    EXPECT_EQ(*seenWhileRunning, (QList<bool> { true, true, false }));
    // This spy is separate from the one inside runBackup and covers the whole test, so a second
    // backup ending in that time would be counted.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(archives(m_target.path()).size(), 1);
    EXPECT_TRUE(find<QWidget>(pane, QStringLiteral("prefs.backups.running"))->isHidden());
    EXPECT_TRUE(find<QPushButton>(pane, QStringLiteral("prefs.backups.run"))->isEnabled());
}

// "Vérification…" shows for the whole of a preparation, whatever step it is at.
TEST_F(BackupsPaneTest, ARestorePreparationSaysVerifyingUntilItEnds)
{
    PreferencesServices s = services();
    auto preparer = std::make_shared<SteppingPreparer>();
    s.restore = preparer;
    BackupsPane pane(s);
    pane.show();
    m_nextChoice = m_target.path();
    pane.chooseBackupFolder();
    // The choice now answers the restore panel instead of the folder panel. The file need not
    // exist, as the stepping preparer ignores the URL it is given.
    m_nextChoice = m_target.filePath(QStringLiteral("quillbrook_2025-03-01_101500.qbbackup"));
    QSignalSpy prepared(&pane, &BackupsPane::restorePrepared);
    pane.chooseRestoreFile();
    auto* step = find<QLabel>(pane, QStringLiteral("prefs.backups.step"));
    // The condition is never true, so this simply lets 100 ms pass with the preparation still
    // blocked. A caption that changed too early would be caught below.
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(step->text(), QStringLiteral("Vérification…"));
    EXPECT_FALSE(find<QWidget>(pane, QStringLiteral("prefs.backups.verifying"))->isHidden());
    EXPECT_FALSE(find<QPushButton>(pane, QStringLiteral("prefs.backups.restore"))->isEnabled());
    // No work folder was set, so the preparation ends in an error, and the indicator must
    // disappear in that case too.
    preparer->release.release();
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return prepared.count() > 0; }));
    EXPECT_TRUE(find<QWidget>(pane, QStringLiteral("prefs.backups.verifying"))->isHidden());
}

// A preparation that ends after its pane has gone leaves no work folder behind.
TEST_F(BackupsPaneTest, APaneClosedDuringAPreparationDropsItsCandidate)
{
    PreferencesServices s = services();
    auto preparer = std::make_shared<SteppingPreparer>();
    preparer->scratch = m_target.filePath(QStringLiteral("restore-work/restore-A"));
    // The folder has to exist beforehand, or its absence at the end would prove nothing.
    ASSERT_TRUE(QDir().mkpath(preparer->scratch));
    s.restore = preparer;
    // Held by pointer so that it can be destroyed in the middle of the preparation.
    auto pane = std::make_unique<BackupsPane>(s);
    m_nextChoice = m_target.path();
    pane->chooseBackupFolder();
    m_nextChoice = m_target.filePath(QStringLiteral("ancienne.zip"));
    pane->chooseRestoreFile();
    // The pane goes first and the preparer is released after it, so the candidate arrives when no
    // pane is left to take it.
    pane.reset();
    preparer->release.release();
    // Waits rather than checking once, because the folder is removed only after the blocked
    // preparation has returned.
    EXPECT_TRUE(TestSupport::waitUntil([&]() { return !QFileInfo::exists(preparer->scratch); }));
}

TEST_F(BackupsPaneTest, ARefusedRestoreFileShowsItsMessageAndCancellingClearsIt)
{
    PreferencesServices s = services();
    auto preparer = std::make_shared<RefusingPreparer>();
    s.restore = preparer;
    BackupsPane pane(s);
    pane.show();
    m_nextChoice = m_target.path();
    pane.chooseBackupFolder();
    m_nextChoice = m_target.filePath(QStringLiteral("ancienne.zip"));
    QSignalSpy prepared(&pane, &BackupsPane::restorePrepared);
    pane.chooseRestoreFile();
    // True as soon as the choice is made, with the preparer still waiting on its semaphore.
    EXPECT_TRUE(pane.isPreparingRestore());
    EXPECT_FALSE(find<QPushButton>(pane, QStringLiteral("prefs.backups.restore"))->isEnabled());
    EXPECT_FALSE(find<QWidget>(pane, QStringLiteral("prefs.backups.verifying"))->isHidden());
    preparer->release.release();
    // The signal marks the end of the preparation, also when the file was refused.
    ASSERT_TRUE(TestSupport::waitUntil([&]() { return prepared.count() > 0; }));
    auto* error = find<QLabel>(pane, QStringLiteral("prefs.backups.restore-error"));
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), QStringLiteral("Ce fichier n'est pas une sauvegarde Quillbrook."));
    // A refusal gives the button back, so another file can be tried.
    EXPECT_TRUE(find<QPushButton>(pane, QStringLiteral("prefs.backups.restore"))->isEnabled());

    // An empty choice stands for a cancelled panel. Opening the panel again clears the old error
    // even though no file is chosen.
    m_nextChoice.reset();
    pane.chooseRestoreFile();
    EXPECT_TRUE(error->isHidden());
}

} // namespace
