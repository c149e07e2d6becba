/*
 * Checks the sheets that restore a backup and reset the application's data. The text tests call
 * static functions with values built in memory, so they need neither a widget nor a database. The
 * view tests show a real sheet over a temporary folder, find its widgets by object name and click
 * them as a user would. The restore sheet learns the state of this computer after it is shown, so
 * its tests wait until current() holds a value before they go on. Expected texts are the French
 * wording itself, so a change of wording in a sheet has to be made here too.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include "models/common/NumberTexts.h"
#include "platform/Settings.h"
#include "services/core/DatabaseService.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"
#include "views/preferences/ResetDataSheet.h"
#include "views/preferences/RestoreBackupSheet.h"
#include "views/style/Colours.h"
#include "views/widgets/MessageBoxes.h"

namespace {

// Baseline for the restore tests: an archive with a manifest, but with no backupDate, no scratch
// folder and no counts set, so each test sets or resets just the fields its branch needs. The
// address ends with a slash on purpose useful to the server comparison, and createdAt is in UTC,
// which matters wherever the date is displayed.
RestoreCandidate archiveCandidate()
{
    RestoreCandidate candidate;
    candidate.fileName = QStringLiteral("quillbrook_2025-03-14_093012.qbbackup");
    candidate.includesFiles = true;
    BackupManifest manifest;
    manifest.kind = BackupManifest::backupKind();
    manifest.createdAt = QStringLiteral("2025-03-14T08:30:12Z");
    manifest.server = QStringLiteral("https://ecole.example/");
    manifest.schoolName = QStringLiteral("Lycée Ampère");
    candidate.manifest = manifest;
    return candidate;
}

// Walks down the sources of the subtitle by removing one at a time: backupDate first, then the
// manifest's createdAt, then nothing but the file name.
TEST(RestoreBackupSheetTexts, SubtitleTakesTheNameDateThenTheManifestDate)
{
    RestoreCandidate candidate = archiveCandidate();
    // 1 March differs from the manifest's 14 March, so the expected text shows which of the two
    // dates was taken.
    candidate.backupDate = QDateTime(QDate(2025, 3, 1), QTime(10, 15));
    EXPECT_EQ(RestoreBackupSheet::subtitle(candidate),
        QStringLiteral("Lycée Ampère — Sauvegarde du 1 mars 2025 à 10:15 — quillbrook_2025-03-14_093012.qbbackup"));
    candidate.backupDate.reset();
    candidate.fileName = QStringLiteral("copie.qbbackup");
    // The manifest holds UTC while the subtitle shows local time, so the expected text is
    // converted here instead of being written out. In a zone one hour ahead, 08:30:12Z reads
    // 09:30; with a fixed literal the test would pass in some time zones and fail in others.
    const QString fromManifest = QLocale(QLocale::French)
                                     .toString(QDateTime(QDate(2025, 3, 14), QTime(8, 30, 12), Qt::UTC).toLocalTime(),
                                         QStringLiteral("d MMMM yyyy 'à' HH:mm"));
    EXPECT_EQ(RestoreBackupSheet::subtitle(candidate),
        QStringLiteral("Lycée Ampère — Sauvegarde du ") + fromManifest + QStringLiteral(" — copie.qbbackup"));
    // The school name comes from the manifest too, so losing it leaves the file name alone,
    // without any dash before it.
    candidate.manifest.reset();
    EXPECT_EQ(RestoreBackupSheet::subtitle(candidate), QStringLiteral("copie.qbbackup"));
}

TEST(RestoreBackupSheetTexts, ServerNoteComparesTheManifestWithThisComputer)
{
    const RestoreCandidate candidate = archiveCandidate();
    struct Case
    {
        QString current;
        QString firstNoteStart; // empty: no server note
    };
    const QList<Case> cases = {
        { QString(), QStringLiteral("Établissement : sauvegarde faite avec le serveur https://ecole.example/.") },
        { QStringLiteral("  \t"), QStringLiteral("Établissement :") },
        { QStringLiteral("HTTPS://ECOLE.example///"), QString() },
        { QStringLiteral("https://autre.example"),
            QStringLiteral("⚠︎ Autre établissement ? Cette sauvegarde a été faite avec "
                           "le serveur https://ecole.example/, cet ordinateur se "
                           "synchronise avec https://autre.example.") },
    };
    for (const Case& c : cases) {
        const QStringList notes = RestoreBackupSheet::notes(candidate, c.current, false);
        // When no server note is due, the safety backup note must move up to first place and the
        // total must be three. Checking the size as well catches a server note that was added
        // further down the list.
        if (c.firstNoteStart.isEmpty()) {
            EXPECT_EQ(notes.size(), 3) << c.current.toStdString();
            EXPECT_TRUE(notes.constFirst().startsWith(QStringLiteral("L'état actuel est sauvegardé d'abord")));
        } else {
            EXPECT_TRUE(notes.constFirst().startsWith(c.firstNoteStart)) << notes.constFirst().toStdString();
        }
    }
    // A bare .db candidate has no manifest, hence no server to compare, and its first note says it
    // is the old format. The last argument, true here and false above, says that this computer
    // holds no data yet, which replaces the note on the safety backup.
    RestoreCandidate bare;
    bare.fileName = QStringLiteral("old.db");
    const QStringList notes = RestoreBackupSheet::notes(bare, QString(), true);
    // Asserted, not just expected, because at(0) and at(1) below are out of range on a shorter
    // list.
    ASSERT_EQ(notes.size(), 4);
    EXPECT_TRUE(notes.at(0).startsWith(QStringLiteral("Ancienne sauvegarde (.db)")));
    EXPECT_TRUE(notes.at(1).startsWith(QStringLiteral("Cet ordinateur ne contient encore aucune donnée")));
}

TEST(RestoreBackupSheetTexts, ConfirmationAndFailureTexts)
{
    EXPECT_EQ(RestoreBackupSheet::confirmationMessage(true, false),
        QStringLiteral("Cet ordinateur ne contient encore aucune donnée : rien n'est à sauvegarder avant. La base de "
                       "données sont ensuite remplacés par ceux de la sauvegarde, et l'application redémarre."));
    // The first flag tells whether there is nothing to save beforehand; the second adds the
    // photos, the documents and the logo to what gets replaced. Here both are the reverse of the
    // call above, so the safety backup is announced first.
    EXPECT_EQ(RestoreBackupSheet::confirmationMessage(false, true),
        QStringLiteral("L'état actuel est d'abord sauvegardé dans votre dossier de sauvegarde. La base de données, les "
                       "photos, les documents et le logo sont ensuite remplacés par ceux de la sauvegarde, et "
                       "l'application redémarre."));
    // The middle of the expected text is taken from message(), so this check pins the sentences
    // placed around an error and leaves the error's own wording free to change.
    const RestoreError plain(RestoreError::Kind::noBackupFolder);
    EXPECT_EQ(RestoreBackupSheet::failureText(plain),
        QStringLiteral("La restauration n'a pas eu lieu : ") + plain.message()
            + QStringLiteral(" Vos données actuelles sont intactes."));
    // The sentence before "Vos données actuelles sont intactes." always ends; a full
    // disk is said in French, its technical words kept apart.
    const RestoreError unfinished(RestoreError::Kind::failed, QStringLiteral("Disque plein"));
    // The message given has no full stop and the sentence shown has one: "Disque plein" becomes
    // "Disque plein." before the reassurance follows.
    EXPECT_EQ(RestoreBackupSheet::failureText(unfinished),
        QStringLiteral("La restauration n'a pas eu lieu : Disque plein. Vos données actuelles sont intactes."));
    EXPECT_FALSE(RestoreBackupSheet::failureDetail(unfinished).has_value());
    // Of the two arguments, the path appears nowhere in the expected text, and the English system
    // message is returned by failureDetail() alone. The plain error above has no such detail, so
    // there the optional is empty.
    const BackupDiskFullError full(
        QStringLiteral("/sauvegardes/x.partial"), QStringLiteral("Write error: No space left on device"));
    EXPECT_EQ(RestoreBackupSheet::failureText(full),
        QStringLiteral("La restauration n'a pas eu lieu : Il n'y a plus assez d'espace sur le disque pour écrire la "
                       "sauvegarde. Vos données actuelles sont intactes."));
    EXPECT_EQ(RestoreBackupSheet::failureDetail(full), QStringLiteral("Write error: No space left on device"));

    RestoreError stuck(RestoreError::Kind::failed, QStringLiteral("Disque plein."));
    // Once a previous data folder is set, the failure text may no longer say that the current data
    // are intact. It has to name that folder and give its full path instead, so that the user can
    // find the data.
    stuck.setPreviousDataFolder(QStringLiteral("/data/restore-previous"));
    const QString text = RestoreBackupSheet::failureText(stuck);
    EXPECT_FALSE(text.contains(QStringLiteral("intactes")));
    EXPECT_TRUE(text.contains(QStringLiteral("« restore-previous » (/data/restore-previous)")));
}

// Covers the comparison table and the cancel path. The database has just been set up and is empty,
// so the "now" column is zero and the figures set on the candidate decide which rows differ.
TEST(RestoreBackupSheetView, ComparesNowWithTheBackupAndDropsTheCandidateWhenCancelled)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.dat")));
    DatabaseService database(dir.filePath(QStringLiteral("data/quillbrook.db")));
    TestSupport::await(database.setup());
    RestoreCandidate candidate = archiveCandidate();
    // Students are 0 on both sides and courses are 2 against 0. The bold checks below rely on this
    // pair: a backup figure is bold when it differs from the present one and plain when it is
    // equal.
    candidate.counts.students = 0;
    candidate.counts.courses = 2;
    candidate.counts.grades = 636584;
    candidate.counts.photos = 0;
    candidate.counts.documents = 0;
    candidate.counts.hasLogo = false;
    // The folder is really created, since checking that it is gone after the cancel would prove
    // nothing if it had never existed.
    const QString scratch = dir.filePath(QStringLiteral("data/restore-work/restore-X"));
    QDir().mkpath(scratch);
    candidate.scratchDir = QUrl::fromLocalFile(scratch);
    RestoreEnvironment env;
    env.settings = &settings;
    env.database = &database;
    env.applicationFolder = dir.filePath(QStringLiteral("data"));
    // The environment holds plain pointers to settings and database, so the sheet is deleted by
    // hand at the end, before the database is closed and before those locals go out of scope.
    auto* sheet = new RestoreBackupSheet(candidate, env);
    sheet->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->current().has_value(); }));
    // The result is ignored here because noSafetyBackup() is checked again further down; this call
    // just gives it time to become true.
    TestSupport::waitUntil([&] { return sheet->noSafetyBackup(); });
    auto cell = [&](const char* id) { return sheet->findChild<QLabel*>(QString::fromLatin1(id)); };
    ASSERT_NE(cell("prefs.restore.row.courses.backup"), nullptr);
    EXPECT_EQ(cell("prefs.restore.row.students.now")->text(), QStringLiteral("0"));
    EXPECT_FALSE(cell("prefs.restore.row.students.backup")->font().bold());
    EXPECT_TRUE(cell("prefs.restore.row.courses.backup")->font().bold());
    EXPECT_EQ(cell("prefs.restore.row.logo.backup")->text(), QStringLiteral("non"));
    // Counts are grouped as everywhere else in the application.
    EXPECT_EQ(cell("prefs.restore.row.grades.backup")->text(), NumberTexts::integer(636584));
    // The check above would still pass if NumberTexts itself changed its separator. This one fixes
    // it as U+202F, the narrow no-break space.
    EXPECT_EQ(cell("prefs.restore.row.grades.backup")->text(), QStringLiteral("636\u202F584"));
    EXPECT_TRUE(sheet->noSafetyBackup());
    // click() runs the handler before it returns, so the scratch folder can be checked on the next
    // line without waiting.
    sheet->findChild<QPushButton*>(QStringLiteral("prefs.restore.cancel"))->click();
    EXPECT_FALSE(QFileInfo::exists(scratch));
    delete sheet;
    database.close();
}

// While the restore runs (here: its safety backup) both buttons are disabled, the red
// one looks disabled, and the progress text is whole; the confirmation's default
// button is "Annuler".
TEST(RestoreBackupSheetView, WhileRestoringBothButtonsAreDisabledAndTheProgressTextIsWhole)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.dat")));
    DatabaseService database(dir.filePath(QStringLiteral("data/quillbrook.db")));
    TestSupport::await(database.setup());
    {
        // The backup to restore is a second database, set up and then closed, so its file is
        // complete on disk before prepare() reads it. The inner scope also destroys the service
        // before the sheet exists.
        DatabaseService backup(dir.filePath(QStringLiteral("files/ancienne.db")));
        TestSupport::await(backup.setup());
        backup.close();
    }
    // The hook that records the sheet's state runs from the safety backup. That backup needs a
    // destination which exists and is stored in the settings, so without these two lines there
    // would be nothing to observe.
    QDir().mkpath(dir.filePath(QStringLiteral("backups")));
    settings.setString(BackupService::destinationBookmarkKey(), dir.filePath(QStringLiteral("backups")));
    int relaunches = 0;
    RestoreEnvironment env;
    env.settings = &settings;
    env.database = &database;
    env.applicationFolder = dir.filePath(QStringLiteral("data"));
    // Counts the restarts instead of starting a process. The counter is captured by reference, so
    // it has to outlive the sheet.
    env.relaunch = [&relaunches]() { ++relaunches; };
    const RestoreCandidate candidate
        = RestoreService(env).prepare(QUrl::fromLocalFile(dir.filePath(QStringLiteral("files/ancienne.db"))));

    // Each flag starts at the opposite of what is expected below, so a field left unfilled makes
    // its check fail instead of passing by luck.
    struct Seen
    {
        bool restoring = false;
        bool cancelEnabled = true;
        bool confirmEnabled = true;
        QColor confirmText;
        QString progress;
        bool progressShown = false;
        bool wraps = false;
    };
    // The optional stays empty until the hook runs, which separates "the hook never ran" from "the
    // hook saw wrong values". The shared pointer is copied into the hook, so the storage lives as
    // long as either holder.
    auto seen = std::make_shared<std::optional<Seen>>();
    // The sheet takes the environment, hook included, in its constructor, so the hook cannot know
    // the sheet yet. It captures this pointer by reference, and the pointer has to be assigned
    // before the restore starts.
    RestoreBackupSheet* watched = nullptr;
    // The state is captured in the middle of the work, since restore() has already finished by the
    // time await() returns. The values are copied here and judged later in the test body.
    env.backup.snapshotTaken = [&watched, seen]() {
        auto* confirm = watched->findChild<QPushButton*>(QStringLiteral("prefs.restore.confirm"));
        auto* progress = watched->findChild<QLabel*>(QStringLiteral("prefs.restore.progress"));
        *seen = Seen { watched->isRestoring(),
            watched->findChild<QPushButton*>(QStringLiteral("prefs.restore.cancel"))->isEnabled(),
            confirm->isEnabled(),
            confirm->palette().color(QPalette::Disabled, QPalette::ButtonText),
            progress->text(),
            progress->isVisibleTo(watched),
            progress->wordWrap() };
    };
    auto* sheet = new RestoreBackupSheet(candidate, env);
    watched = sheet;
    sheet->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->current().has_value(); }));

    // Opening the box does not block, so the test can look it up and inspect it while it is open.
    // It is then rejected, and restore() is called directly for the part that follows.
    sheet->askConfirmation();
    QMessageBox* box = MessageBoxes::current(sheet);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Annuler"));
    box->reject();

    TestSupport::await(sheet->restore());
    ASSERT_TRUE(seen->has_value());
    EXPECT_TRUE((*seen)->restoring);
    EXPECT_FALSE((*seen)->cancelEnabled);
    EXPECT_FALSE((*seen)->confirmEnabled);
    // The colour was read from the palette's Disabled group. A button tinted red in every group
    // would still look active while disabled, and would fail here.
    EXPECT_NE((*seen)->confirmText, Colours::named(Colours::Named::Red, sheet->palette()));
    EXPECT_EQ((*seen)->progress, QStringLiteral("Sauvegarde de l'état actuel, puis restauration…"));
    EXPECT_TRUE((*seen)->progressShown);
    EXPECT_TRUE((*seen)->wraps);
    EXPECT_EQ(relaunches, 1);
    delete sheet;
}

// The restore's confirmation (a box without an icon) leaves its title and its message
// as much room on the right as on the left; a title too long for one line wraps
// within the same margins.
TEST(RestoreBackupSheetView, TheConfirmationsTextsStandClearOfItsEdges)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.dat")));
    DatabaseService database(dir.filePath(QStringLiteral("data/quillbrook.db")));
    TestSupport::await(database.setup());
    RestoreEnvironment env;
    env.settings = &settings;
    env.database = &database;
    env.applicationFolder = dir.filePath(QStringLiteral("data"));
    auto* sheet = new RestoreBackupSheet(archiveCandidate(), env);
    sheet->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sheet->current().has_value(); }));

    // The room left and right of a label's lines, as drawn in the box.
    const auto room = [](QMessageBox* box, const QString& name) {
        const auto* label = box->findChild<QLabel*>(name);
        // Measures the wrapped lines of text and not the label, which can be wider than its text.
        // Using contentsRect() as the limit makes the lines break at the label's own width.
        const QRect lines = label->fontMetrics().boundingRect(
            label->contentsRect(), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
        const int left = label->mapTo(box, lines.topLeft()).x();
        // A QRect's right edge is its last pixel, hence the extra 1. In a box 300 pixels wide with
        // lines ending at x = 279, the room left is 300 - 279 - 1 = 20.
        const int right = box->width() - label->mapTo(box, lines.topRight()).x() - 1;
        return std::make_pair(left, right);
    };
    sheet->askConfirmation();
    QMessageBox* box = MessageBoxes::current(sheet);
    ASSERT_NE(box, nullptr);
    // These are the object names Qt itself gives to the text and the informative text of a
    // QMessageBox; here they hold the title and the message.
    for (const QString& name : { QStringLiteral("qt_msgbox_label"), QStringLiteral("qt_msgbox_informativelabel") }) {
        const auto [left, right] = room(box, name);
        EXPECT_GE(right, left) << name.toStdString();
        // The comparison above would also hold with both margins at zero, so the left one needs a
        // minimum of its own.
        EXPECT_GE(left, 11) << name.toStdString();
    }
    box->reject();

    MessageBoxes::Request request;
    request.title = QStringLiteral("Quillbrook va se fermer puis se rouvrir pour restaurer la sauvegarde de "
                                   "l'École supérieure des arts appliqués de Bruxelles-Capitale");
    request.message = QStringLiteral("Un message.");
    box = MessageBoxes::open(sheet, request, {});
    ASSERT_NE(box, nullptr);
    const auto [left, right] = room(box, QStringLiteral("qt_msgbox_label"));
    EXPECT_GE(right, left);
    // Two line heights prove that the long title was broken. Had it stayed on one line, the margin
    // checks would say nothing about wrapping.
    EXPECT_GE(
        box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->height(), 2 * box->fontMetrics().lineSpacing())
        << "the title wraps";
    EXPECT_LE(box->width(), sheet->screen()->availableGeometry().width());
    box->reject();
    delete sheet;
    database.close();
}

TEST(ResetDataSheetTexts, CountsAndRecapListsFollowTheChoices)
{
    EXPECT_EQ(ResetDataSheet::chooserPhotos(1), QStringLiteral("1 photo d'étudiants et d'enseignants"));
    EXPECT_EQ(ResetDataSheet::chooserPhotos(1234), QStringLiteral("1234 photos d'étudiants et d'enseignants"));
    EXPECT_EQ(ResetDataSheet::chooserDocuments(1), QStringLiteral("1 document"));
    // In the recap the owner follows the number as well, "d'étudiant" then "d'étudiants", whereas
    // the chooser's photo text keeps its plural owners even for 1.
    EXPECT_EQ(ResetDataSheet::recapDocuments(1), QStringLiteral("1 document d'étudiant"));
    EXPECT_EQ(ResetDataSheet::recapDocuments(2), QStringLiteral("2 documents d'étudiants"));

    // This line opens both deletion lists below, even when no choice at all is made.
    const QString database
        = QStringLiteral("La base de données (étudiants, cours, présences, évaluations, enseignants, notes)");
    const QStringList tail { QStringLiteral("Vos sauvegardes, dans le dossier choisi"),
        QStringLiteral("Le mot de passe de l'application") };
    // Without a backup folder there are no backups to keep.
    const DataResetInventory empty;
    EXPECT_EQ(ResetDataSheet::deletedItems({}, empty), QStringList { database });
    EXPECT_EQ(ResetDataSheet::keptItems({}, empty),
        (QStringList { QStringLiteral("Les préférences"), QStringLiteral("Le mot de passe de l'application") }));

    // The first two values are the 3 photos and 2 documents seen in the texts below. The three
    // flags bring in the lines that the empty inventory lacks: the logo, the synchronisation
    // settings and the backups.
    const DataResetInventory full { 3, 2, true, true, true };
    // Choosing photos alone moves one line from kept to deleted; whatever else the inventory holds
    // has to appear among the kept items, in this exact order.
    DataResetChoices photosOnly;
    photosOnly.photos = true;
    EXPECT_EQ(ResetDataSheet::deletedItems(photosOnly, full), (QStringList { database, QStringLiteral("3 photos") }));
    EXPECT_EQ(ResetDataSheet::keptItems(photosOnly, full),
        (QStringList { QStringLiteral("2 documents d'étudiants"),
             QStringLiteral("Le logo des exports"),
             QStringLiteral("Les réglages de synchronisation (adresse et clé API)"),
             QStringLiteral("Les préférences") }
            + tail));
    const QStringList notes = ResetDataSheet::footnotes(photosOnly, full);
    ASSERT_EQ(notes.size(), 3);
    EXPECT_TRUE(notes.at(1).startsWith(QStringLiteral("Une réception depuis le serveur")));
    EXPECT_TRUE(
        notes.at(2).startsWith(QStringLiteral("Les documents conservés restent dans le dossier de Quillbrook")));
    // With nothing chosen, photos and documents both stay, so the last note names both; with
    // photos chosen it spoke of documents alone.
    EXPECT_TRUE(
        ResetDataSheet::footnotes({}, full).at(2).startsWith(QStringLiteral("Les photos et documents conservés")));
    // These choices bring the notes from three down to one, because the notes on kept files and on
    // receiving from the server depend on what is being deleted.
    EXPECT_EQ(ResetDataSheet::footnotes({ true, true, false, true, false }, full).size(), 1);
}

TEST(ResetDataSheetView, UnavailableRowsAreDisabledAndTheFinalButtonResetsThenQuits)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.dat")));
    settings.setString(QStringLiteral("preferences.backup.schedule"), QStringLiteral("daily"));
    DataResetEnvironment env;
    env.settings = &settings;
    env.applicationFolder = dir.filePath(QStringLiteral("data"));
    env.secrets = std::make_shared<MemorySecretStore>();
    QDir().mkpath(env.applicationFolder);
    // An empty file is enough, since the test checks that it disappears and never opens it as a
    // database. The same QFile is asked again at the end whether it still exists.
    QFile db(QDir(env.applicationFolder).filePath(QStringLiteral("quillbrook.db")));
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    int quits = 0;
    ResetDataSheet sheet(env, [&quits]() { ++quits; });
    sheet.show();
    // The condition is never true, so this simply runs the event loop for 50 ms to let the sheet
    // settle. Reaching the time limit is the normal end, hence the ignored result.
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    auto box = [&](const char* id) { return sheet.findChild<QCheckBox*>(QString::fromLatin1(id)); };
    // Two rows are disabled for different reasons: the database is checked because it is part of
    // any reset, while the photos row has nothing to delete and says so in its tooltip.
    EXPECT_FALSE(box("prefs.reset.choice.database")->isEnabled());
    EXPECT_TRUE(box("prefs.reset.choice.database")->isChecked());
    EXPECT_FALSE(box("prefs.reset.choice.photos")->isEnabled());
    EXPECT_EQ(box("prefs.reset.choice.photos")->toolTip(), QStringLiteral("Rien à supprimer"));
    // A click on a disabled box does nothing, so the test stops here rather than failing later on
    // for an unclear reason.
    ASSERT_TRUE(box("prefs.reset.choice.preferences")->isEnabled());
    box("prefs.reset.choice.preferences")->click();
    sheet.findChild<QPushButton*>(QStringLiteral("prefs.reset.continue"))->click();
    EXPECT_TRUE(sheet.showsRecap());
    sheet.findChild<QPushButton*>(QStringLiteral("prefs.reset.back"))->click();
    EXPECT_TRUE(box("prefs.reset.choice.preferences")->isChecked());
    // The recap is reached a second time through the setter; the earlier trip through the two
    // buttons showed that going back keeps the choices.
    sheet.setShowRecap(true);
    auto* confirm = sheet.findChild<QPushButton*>(QStringLiteral("prefs.reset.confirm"));
    EXPECT_EQ(confirm->palette().color(QPalette::ButtonText), Colours::named(Colours::Named::Red, sheet.palette()))
        << "the destructive button is tinted red";
    confirm->click();
    // The confirm button starts work that ends later. The quit callback is its last step, so once
    // it has been counted the file and the setting can be checked at once.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return quits == 1; }));
    EXPECT_FALSE(db.exists());
    EXPECT_FALSE(settings.contains(QStringLiteral("preferences.backup.schedule")));
}

// Each step takes the sheet's height: nothing blank under its buttons, whichever way
// the steps were walked.
TEST(ResetDataSheetView, EachStepEndsWithItsButtons)
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("settings.dat")));
    DataResetEnvironment env;
    env.settings = &settings;
    env.applicationFolder = dir.filePath(QStringLiteral("data"));
    env.secrets = std::make_shared<MemorySecretStore>();
    ResetDataSheet sheet(env, []() {});
    sheet.show();
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    // Changing step leaves layout work pending, so events are processed before measuring. The
    // result is the distance from the button's bottom edge to the sheet's: a sheet 400 high whose
    // button ends at 380 gives 20, within the 24 allowed.
    const auto blankUnder = [&sheet](const char* button) {
        QCoreApplication::processEvents();
        auto* last = sheet.findChild<QPushButton*>(QString::fromLatin1(button));
        return sheet.height() - last->mapTo(&sheet, QPoint(0, last->height())).y();
    };
    const int margin = 20;
    EXPECT_LE(blankUnder("prefs.reset.continue"), margin + 4);
    // A height kept from the step just left shows up only after moving back and forth, so both
    // directions are measured twice, and the trace names the failing round.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        sheet.setShowRecap(true);
        EXPECT_LE(blankUnder("prefs.reset.confirm"), margin + 4);
        sheet.setShowRecap(false);
        EXPECT_LE(blankUnder("prefs.reset.continue"), margin + 4);
    }
}

} // namespace
