/*
 * Shows and changes the backup settings, runs a backup on demand and prepares a chosen file for
 * restoring. The schedule and the number of copies live in the settings and are read back by
 * showStoredSettings; the folder, the messages and the two busy flags are members, which showState
 * turns into texts, colours and enabled buttons. Code that changes such a member calls showState
 * afterwards. The backup and the restore preparation are coroutines, so each holds a LoadGuard
 * ticket across its wait and tests it before touching members again.
 */
#include "views/preferences/BackupsPane.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

#include <QButtonGroup>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/core/LongWrites.h"
#include "services/preferences/PreferenceKeys.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/widgets/FileDialogs.h"
#include "views/widgets/TestId.h"

namespace {

// A small bar that moves while work of unknown length runs.
QProgressBar* busyBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // A minimum and maximum both at 0 put QProgressBar in its busy mode, with no percentage to
    // compute.
    bar->setRange(0, 0);
    bar->setMaximumWidth(60);
    bar->setTextVisible(false);
    return bar;
}

} // namespace

// The index in this list is also the button id in m_schedule, while the settings store the raw
// text. Reordering the entries therefore keeps stored schedules valid, but changing a raw text
// would leave an already stored value without a match. The list is static, so references to its
// entries stay valid.
const QList<BackupsPane::ScheduleChoice>& BackupsPane::scheduleChoices()
{
    static const QList<ScheduleChoice> choices = {
        { "Jamais", "never" },
        { "Quotidienne", "daily" },
        { "Hebdomadaire", "weekly" },
        { "Mensuelle", "monthly" },
    };
    return choices;
}

BackupsPane::BackupsPane(const PreferencesServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    TestId::set(this, QStringLiteral("prefs.pane.2"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);

    QGroupBox* planning = PreferencesForm::section(QStringLiteral("Planification"), this);
    auto* scheduleRow = new QHBoxLayout;
    scheduleRow->addWidget(new QLabel(QStringLiteral("Fréquence"), planning));
    auto* choices = TestId::set(new QWidget(planning), QStringLiteral("prefs.backups.schedule"));
    auto* radios = new QHBoxLayout(choices);
    radios->setContentsMargins(0, 0, 0, 0);
    m_schedule = new QButtonGroup(this);
    for (int i = 0; i < scheduleChoices().size(); ++i) {
        const ScheduleChoice& choice = scheduleChoices().at(i);
        // The title needs fromUtf8 because this field holds UTF-8; the raw value is plain ASCII
        // and also ends the test id.
        auto* radio = TestId::set(new QRadioButton(QString::fromUtf8(choice.title), choices),
            { QStringLiteral("prefs.backups.schedule"), QString::fromLatin1(choice.raw) });
        m_schedule->addButton(radio, i);
        radios->addWidget(radio);
    }
    scheduleRow->addWidget(choices);
    scheduleRow->addStretch(1);
    PreferencesForm::column(planning)->addLayout(scheduleRow);
    // idClicked comes from a click and not from a button being checked in code, so this handler
    // needs no m_applying test. Reading the settings back afterwards makes the buttons show what
    // is really stored.
    connect(m_schedule, &QButtonGroup::idClicked, this, [this](int id) {
        m_services.settings->setString(
            QString::fromLatin1(PreferenceKeys::backupSchedule), QString::fromLatin1(scheduleChoices().at(id).raw));
        showStoredSettings();
    });
    page->addWidget(planning);

    QGroupBox* destination = PreferencesForm::section(QStringLiteral("Destination"), this);
    auto* folderRow = new QHBoxLayout;
    m_path = TestId::set(PreferencesForm::secondary(QString(), destination), QStringLiteral("prefs.backups.folder"));
    m_path->setMinimumWidth(80);
    // With an Ignored horizontal policy the length of the path does not widen the pane; the label
    // takes the room the row leaves, down to the minimum of 80.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderRow->addWidget(m_path, 1);
    m_choose = TestId::set(
        new QPushButton(QStringLiteral("Choisir…"), destination), QStringLiteral("prefs.backups.choose-folder"));
    m_choose->setToolTip(QStringLiteral("Choisir le dossier où enregistrer les sauvegardes"));
    connect(m_choose, &QPushButton::clicked, this, &BackupsPane::chooseBackupFolder);
    folderRow->addWidget(m_choose);
    PreferencesForm::column(destination)->addLayout(folderRow);
    auto* copiesForm = new QFormLayout;
    m_copies = TestId::set(new QSpinBox(destination), QStringLiteral("prefs.backups.max-copies"));
    // The range is set before valueChanged is connected, so the step from the spin box's initial 0
    // to 1 is not written to the settings.
    m_copies->setRange(1, 20);
    m_copies->setMaximumWidth(90);
    copiesForm->addRow(QStringLiteral("Copies à conserver : "), m_copies);
    PreferencesForm::column(destination)->addLayout(copiesForm);
    connect(m_copies, &QSpinBox::valueChanged, this, [this](int value) {
        // valueChanged also fires when showStoredSettings calls setValue. Writing then would store
        // a value the user did not enter, so those changes are skipped.
        if (!m_applying) {
            m_services.settings->setInt(QString::fromLatin1(PreferenceKeys::backupMaxCopies), value);
        }
    });
    page->addWidget(destination);

    auto* manual = new QGroupBox(this);
    auto* manualColumn = new QVBoxLayout(manual);
    auto* runRow = new QHBoxLayout;
    m_run = TestId::set(
        new QPushButton(QStringLiteral("Sauvegarder maintenant"), manual), QStringLiteral("prefs.backups.run"));
    m_run->setToolTip(QStringLiteral("Créer une sauvegarde maintenant dans le dossier choisi"));
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // The outcome comes back through the members and backupFinished.
    connect(m_run, &QPushButton::clicked, this, [this]() { runBackup(); });
    m_run->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    runRow->addWidget(m_run);
    // The bar and its text share one parent widget, so showState shows or hides both with a single
    // call.
    m_runningIndicator = TestId::set(new QWidget(manual), QStringLiteral("prefs.backups.running"));
    auto* runningRow = new QHBoxLayout(m_runningIndicator);
    runningRow->setContentsMargins(0, 0, 0, 0);
    runningRow->addWidget(busyBar(m_runningIndicator));
    runningRow->addWidget(PreferencesForm::secondary(QStringLiteral("Sauvegarde en cours…"), m_runningIndicator));
    runRow->addWidget(m_runningIndicator);
    m_statusLabel = TestId::set(new QLabel(manual), QStringLiteral("prefs.backups.status"));
    // The status can carry the text of an exception. Plain text keeps characters such as < in it
    // from being read as markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setWordWrap(true);
    runRow->addWidget(m_statusLabel, 1);
    runRow->addStretch(0);
    manualColumn->addLayout(runRow);
    m_keptLabel = TestId::set(PreferencesForm::caption(QString(), manual), QStringLiteral("prefs.backups.kept"));
    manualColumn->addWidget(m_keptLabel);
    manualColumn->addWidget(PreferencesForm::caption(
        QStringLiteral("Chaque sauvegarde est un fichier .qbbackup contenant la base de données, les photos, les "
                       "documents des étudiants et le logo ; un double-clic dessus propose de la restaurer. Les "
                       "préférences et la clé de synchronisation n'y figurent pas. Les copies au-delà du nombre à "
                       "conserver sont placées dans la Corbeille."),
        manual));
    page->addWidget(manual);

    QGroupBox* restore = PreferencesForm::section(QStringLiteral("Restauration"), this);
    auto* restoreRow = new QHBoxLayout;
    m_restore = TestId::set(
        new QPushButton(QStringLiteral("Restaurer une sauvegarde…"), restore), QStringLiteral("prefs.backups.restore"));
    m_restore->setToolTip(QStringLiteral(
        "Remplacer les données actuelles par celles d'une sauvegarde — un récapitulatif précède la restauration"));
    connect(m_restore, &QPushButton::clicked, this, &BackupsPane::chooseRestoreFile);
    m_restore->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    restoreRow->addWidget(m_restore);
    m_verifying = TestId::set(new QWidget(restore), QStringLiteral("prefs.backups.verifying"));
    auto* verifyingRow = new QHBoxLayout(m_verifying);
    verifyingRow->setContentsMargins(0, 0, 0, 0);
    verifyingRow->addWidget(busyBar(m_verifying));
    m_stepLabel = TestId::set(PreferencesForm::secondary(QString(), m_verifying), QStringLiteral("prefs.backups.step"));
    verifyingRow->addWidget(m_stepLabel);
    restoreRow->addWidget(m_verifying);
    m_restoreErrorLabel
        = TestId::set(PreferencesForm::coloured(QString(), Colours::named(Colours::Named::Red, palette()), restore),
            QStringLiteral("prefs.backups.restore-error"));
    m_restoreErrorLabel->setWordWrap(true);
    restoreRow->addWidget(m_restoreErrorLabel, 1);
    restoreRow->addStretch(0);
    PreferencesForm::column(restore)->addLayout(restoreRow);
    m_restoreFooter = PreferencesForm::caption(QString(), restore);
    PreferencesForm::column(restore)->addWidget(m_restoreFooter);
    page->addWidget(restore);
    page->addStretch(1);

    // Changes made to the settings elsewhere reach the pane here. Writes from its own controls
    // come back the same way, and the m_applying flag keeps that from looping.
    connect(m_services.settings, &Settings::changed, this, &BackupsPane::onSettingChanged);
    showStoredSettings();
    // Must come after all widgets exist, since it ends in showState, which uses nearly all of them
    // without a null test.
    refreshPath();
}

// Reacts to the two keys whose controls mirror the settings directly. A change of the backup
// folder is not followed here; refreshPath has to be called for it.
void BackupsPane::onSettingChanged(const QString& key)
{
    if (key == QLatin1String(PreferenceKeys::backupSchedule) || key == QLatin1String(PreferenceKeys::backupMaxCopies)) {
        showStoredSettings();
    }
}

// Copies the stored schedule and number of copies into the controls. m_applying is set around it
// so that the spin box does not write back what it is being given. With 50 stored, for instance,
// the box limits the value to 20 and emits valueChanged(20), yet the setting stays at 50.
void BackupsPane::showStoredSettings()
{
    m_applying = true;
    const QString schedule = m_services.settings->stringValue(QString::fromLatin1(PreferenceKeys::backupSchedule))
                                 .value_or(QStringLiteral("never"));
    // A stored text that matches no choice leaves -1, so no listed schedule is presented as the
    // stored one. An absent setting counts as "never", which gives index 0.
    int chosen = -1;
    for (int i = 0; i < scheduleChoices().size(); ++i) {
        if (schedule == QLatin1String(scheduleChoices().at(i).raw)) {
            chosen = i;
        }
    }
    PreferencesForm::checkChoice(m_schedule, chosen);
    m_copies->setValue(PreferenceKeys::intValue(*m_services.settings, PreferenceKeys::backupMaxCopies));
    m_applying = false;
}

void BackupsPane::refreshPath()
{
    const QString key = QString::fromLatin1(PreferenceKeys::backupDestination);
    if (const std::optional<QString> folder = BackupService::resolveBookmark(key, *m_services.settings)) {
        m_folderPath = *folder;
        m_missingFolder.reset();
    } else if (!m_folderPath) {
        m_missingFolder = BackupService::bookmarkedPath(key, *m_services.settings);
    }
    showState();
}

// Rebuilds the visible state from the members and changes none of them, so it can be called at any
// time and as often as needed.
void BackupsPane::showState()
{
    const bool chosen = m_folderPath.has_value();
    if (chosen) {
        // The middle is cut out, so that both the start of the path and the last folder name stay
        // readable within 420 pixels. The tooltip holds the full path.
        m_path->setText(QFontMetrics(m_path->font()).elidedText(*m_folderPath, Qt::ElideMiddle, 420));
        m_path->setToolTip(*m_folderPath);
    } else if (m_missingFolder) {
        const QString said = QStringLiteral("Dossier introuvable : ");
        const QFontMetrics metrics(m_path->font());
        // The prefix is not shortened; its width is taken from the 420 pixels instead. If it takes
        // 130, the path gets 290.
        m_path->setText(
            said + metrics.elidedText(*m_missingFolder, Qt::ElideMiddle, 420 - metrics.horizontalAdvance(said)));
        m_path->setToolTip(*m_missingFolder);
    } else {
        m_path->setText(QStringLiteral("Aucun dossier sélectionné"));
        m_path->setToolTip(QString());
    }
    const bool missing = !chosen && m_missingFolder;
    PreferencesForm::setTextColour(
        m_path, missing ? Colours::named(Colours::Named::Red, palette()) : Colours::secondary(palette()));
    m_choose->setText(missing ? QStringLiteral("Choisir un autre dossier…") : QStringLiteral("Choisir…"));
    // Each of the two actions depends on its own flag: m_running blocks a new backup, m_preparing
    // a new restore. Both need a resolved folder, the restore because the current state is saved
    // there first.
    m_run->setEnabled(chosen && !m_running);
    m_runningIndicator->setVisible(m_running);
    // The result of the previous backup is hidden while another runs, so that it is not taken for
    // the result of the current one.
    m_statusLabel->setVisible(m_status.has_value() && !m_running);
    if (m_status) {
        m_statusLabel->setText(*m_status);
        // The leading sign of the text decides the colour. A new status message must therefore
        // begin with ✓ to be green; anything else is shown in red.
        const bool success = m_status->startsWith(QStringLiteral("✓"));
        PreferencesForm::setTextColour(
            m_statusLabel, Colours::named(success ? Colours::Named::Green : Colours::Named::Red, palette()));
    }
    m_keptLabel->setVisible(m_keptNote.has_value());
    m_keptLabel->setText(m_keptNote.value_or(QString()));
    m_restore->setEnabled(chosen && !m_preparing);
    m_verifying->setVisible(m_preparing);
    m_restoreErrorLabel->setVisible(m_restoreError.has_value());
    m_restoreErrorLabel->setText(m_restoreError.value_or(QString()));
    m_restoreFooter->setText(chosen
            ? QStringLiteral(
                "Accepte les sauvegardes .qbbackup, ainsi que les anciennes sauvegardes .zip et .db. L'état "
                "actuel est sauvegardé avant la restauration, puis Quillbrook redémarre.")
            : QStringLiteral("Choisissez d'abord un dossier de sauvegarde : l'état actuel y est sauvegardé avant toute "
                             "restauration."));
}

void BackupsPane::chooseBackupFolder()
{
    FileDialogs::Options options;
    options.acceptLabel = QStringLiteral("Choisir");
    options.title = QStringLiteral("Choisissez le dossier de destination pour les sauvegardes");
    options.folder = m_folderPath.value_or(QString());
    const std::optional<QString> folder = m_services.chooseFolder(this, options);
    // A cancelled dialog gives no folder, or an empty one; the folder and the messages then stay
    // as they were.
    if (!folder || folder->isEmpty()) {
        return;
    }
    // The bookmark is saved before the members change. If saving throws, m_folderPath still names
    // the previous folder and only the status reports the failure.
    try {
        BackupService::saveBookmark(
            *folder, QString::fromLatin1(PreferenceKeys::backupDestination), *m_services.settings);
    } catch (const std::exception&) {
        m_status = QStringLiteral("✗ Impossible d'enregistrer le dossier");
        showState();
        return;
    }
    m_folderPath = QFileInfo(*folder).absoluteFilePath();
    m_missingFolder.reset();
    // Both messages speak of a backup into the previous folder and would mislead beside the new
    // one.
    m_status.reset();
    m_keptNote.reset();
    showState();
}

// Resolves the folder anew, checks access, waits for the backup and then publishes its result. A
// folder that fails the checks ends with backupFinished too, but a call made while a backup runs
// returns without a signal, as does a backup whose ticket is no longer current.
QCoro::Task<> BackupsPane::runBackup()
{
    // One backup at a time from this pane.
    if (m_running) {
        co_return;
    }
    // Taken before the wait, so that it can tell afterwards whether the pane still wants the
    // result.
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // The stored bookmark is resolved again rather than trusting m_folderPath, because the folder
    // may have gone since it was shown.
    const std::optional<QString> folder
        = BackupService::resolveBookmark(QString::fromLatin1(PreferenceKeys::backupDestination), *m_services.settings);
    if (!folder) {
        m_status = QStringLiteral("✗ Dossier de destination introuvable");
        showState();
        Q_EMIT backupFinished();
        co_return;
    }
    const QFileInfo info(*folder);
    // On Unix a folder needs the execute permission as well, since without it the files inside
    // cannot be reached.
    if (!info.isReadable() || !info.isWritable() || !info.isExecutable()) {
        m_status = QStringLiteral("✗ Accès au dossier refusé");
        showState();
        Q_EMIT backupFinished();
        co_return;
    }
    // Set before the first suspension, so a second click finds the flag. The early returns above
    // come before it and need not clear it.
    m_running = true;
    showState();
    // The result is gathered in locals, because the members may be written only once the ticket
    // has been tested.
    std::optional<QString> status;
    std::optional<QString> kept;
    try {
        const BackupService::BackupOutcome outcome = co_await BackupService::performBackupReporting(*folder,
            PreferenceKeys::intValue(*m_services.settings, PreferenceKeys::backupMaxCopies),
            m_services.backup);
        status = QStringLiteral("✓ Sauvegarde réussie");
        // The backup itself succeeded here, but old copies over the limit could not be moved away.
        // They are reported in a separate note and the status stays green: 1 gives "1 ancienne
        // copie reste", 3 gives "3 anciennes copies restent".
        if (!outcome.keptOverLimit.isEmpty()) {
            const qsizetype n = outcome.keptOverLimit.size();
            kept = QStringLiteral("Corbeille indisponible : ") + QString::number(n)
                + (n > 1 ? QStringLiteral(" anciennes copies restent dans le dossier.")
                         : QStringLiteral(" ancienne copie reste dans le dossier."));
        }
    } catch (const std::exception& error) {
        status = QStringLiteral("✗ ") + AppError::messageOf(error);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_running = false;
    m_status = status;
    m_keptNote = kept;
    showState();
    // Emitted after showState, so that a listener finds the members and the widgets already up to
    // date.
    Q_EMIT backupFinished();
}

// Asks for a backup file and starts its preparation. An earlier restore error is cleared first,
// even if the dialog is then cancelled.
void BackupsPane::chooseRestoreFile()
{
    m_restoreError.reset();
    showState();
    if (m_preparing) {
        return;
    }
    FileDialogs::Options options;
    options.acceptLabel = QStringLiteral("Restaurer");
    options.title
        = QStringLiteral("Choisissez une sauvegarde Quillbrook (.qbbackup, ou ancienne sauvegarde .zip ou .db)");
    options.filters = { FileDialogs::Filters::backups() };
    // The backups are looked for where they are written.
    options.folder = m_folderPath.value_or(QString());
    const std::optional<QString> file = m_services.chooseFile(this, options);
    if (!file || file->isEmpty()) {
        return;
    }
    m_preparing = true;
    m_stepLabel->setText(QStringLiteral("Vérification…"));
    showState();
    // The file is passed by value because the coroutine outlives this function and its local
    // variable.
    prepareRestore(*file, LoadGuard::watch(this));
}

namespace {

// Carries the result from the worker thread. Without a candidate the preparation has failed, and
// error then holds the text to show.
struct Prepared
{
    std::optional<RestoreCandidate> candidate;
    QString error;
};

} // namespace

QCoro::Task<> BackupsPane::prepareRestore(QString file, LoadGuard::Ticket ticket)
{
    // The worker gets its own copies of this pointer and of the file name. It does not capture the
    // pane, which may be closed while the work runs.
    std::shared_ptr<RestorePreparer> preparer = m_services.restore;
    // Unpacking and checking the backup runs off the GUI thread, "Vérification…" shown
    // for the whole of it. The end of the run does not wait for it: its work folder is
    // emptied then.
    const LongWrites::Leaving leaving;
    const Prepared outcome = co_await QtConcurrent::run([preparer, file]() {
        Prepared prepared;
        // Exceptions become text on the worker, so a failed preparation comes back as an ordinary
        // result and the lines after the wait, which clear m_preparing, still run.
        try {
            prepared.candidate = preparer->prepare(QUrl::fromLocalFile(file));
        } catch (const std::exception& error) {
            prepared.error = AppError::messageOf(error);
        }
        return prepared;
    });
    if (!ticket.isCurrent()) {
        // Nobody will show it: its work folder goes now.
        if (outcome.candidate) {
            RestoreService::discard(*outcome.candidate);
        }
        co_return;
    }
    m_preparing = false;
    if (outcome.candidate) {
        // Stored before it is presented and kept until the callback reports the end. The callback
        // takes a ticket of its own, since it may be called after the pane has gone.
        m_candidate = outcome.candidate;
        if (m_services.presentRestore) {
            m_services.presentRestore(this, *m_candidate, [this, guard = LoadGuard::watch(this)]() {
                if (guard.isCurrent()) {
                    m_candidate.reset();
                }
            });
        } else {
            m_candidate.reset();
        }
    } else {
        m_restoreError = outcome.error;
    }
    showState();
    Q_EMIT restorePrepared();
}
