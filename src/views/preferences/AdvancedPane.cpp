/*
 * Builds a settings page and keeps its controls in step with stored settings, edit access and two
 * counts. User changes in the spin box and combo box are written to the settings, while
 * showStoredSettings copies stored values back under the m_applying flag so that they are not
 * written again. The counts start empty and are filled by coroutines; showCounts turns them and
 * the edit lock into the visible page of each stack. Destructive buttons first open a
 * confirmation, then run a coroutine that does the work, reports a failure and counts again.
 */
#include "views/preferences/AdvancedPane.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "models/common/NumberTexts.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/EditAccess.h"
#include "services/auth/AuthenticationService.h"
#include "services/core/LoadGuard.h"
#include "services/preferences/PreferenceKeys.h"
#include "services/preferences/PreferencesStore.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// A title and its explanation on the left, one control on the right.
QWidget* maintenanceRow(const QString& title, const QString& explanation, QWidget* control, QWidget* parent)
{
    // Adding the control to the layout makes this row its parent, so the control lives and dies
    // with the row, whichever parent it was created with.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    auto* heading = new QLabel(title, row);
    heading->setTextFormat(Qt::PlainText);
    texts->addWidget(heading);
    texts->addWidget(PreferencesForm::caption(explanation, row));
    layout->addLayout(texts, 1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// Returns a button without text: the reset button gets its label in the constructor, the other two
// in showCounts. The parent must not be null, as the red is picked from its palette.
QPushButton* destructive(const QString& id, QWidget* parent)
{
    auto* button = TestId::set(new QPushButton(parent), id);
    PreferencesForm::setTextColour(button, Colours::named(Colours::Named::Red, parent->palette()));
    QPalette tinted = button->palette();
    tinted.setColor(QPalette::ButtonText, Colours::named(Colours::Named::Red, parent->palette()));
    button->setPalette(tinted);
    return button;
}

} // namespace

const QList<AdvancedPane::AutoLockChoice>& AdvancedPane::autoLockChoices()
{
    // The seconds serve both as the stored value and as the key findData looks up, so two entries
    // must not share a value. "Jamais" is stored as 0.
    static const QList<AutoLockChoice> choices = {
        { "1 minute", 60 },
        { "5 minutes", 300 },
        { "15 minutes", 900 },
        { "30 minutes", 1800 },
        { "1 heure", 3600 },
        { "Jamais", 0 },
    };
    return choices;
}

QString AdvancedPane::deadlineLabel(int days)
{
    // The singular covers everything below 2, so 1 gives "1 jour" and 2 gives "2 jours".
    return QStringLiteral("Rappeler les listes non confirmées après ") + QString::number(days)
        + (days < 2 ? QStringLiteral(" jour") : QStringLiteral(" jours"));
}

// The services struct is copied, but settings, access, auth and store are used without a null
// check and must outlive the pane. Only presentReset may be empty.
AdvancedPane::AdvancedPane(const PreferencesServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    TestId::set(this, QStringLiteral("prefs.pane.5"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);

    QGroupBox* attendance = PreferencesForm::section(QStringLiteral("Présences"), this);
    auto* deadlineRow = new QHBoxLayout;
    m_deadlineLabel = TestId::set(new QLabel(attendance), QStringLiteral("prefs.advanced.confirm-deadline.label"));
    m_deadlineLabel->setTextFormat(Qt::PlainText);
    m_deadline = TestId::set(new QSpinBox(attendance), QStringLiteral("prefs.advanced.confirm-deadline"));
    // Moves the spin box from its default 0 to 1, which emits valueChanged. The handler is
    // connected further down, so this does not overwrite the stored deadline with 1.
    m_deadline->setRange(1, 60);
    m_deadlineLabel->setBuddy(m_deadline);
    deadlineRow->addWidget(m_deadlineLabel);
    deadlineRow->addWidget(m_deadline);
    deadlineRow->addStretch(1);
    PreferencesForm::column(attendance)->addLayout(deadlineRow);
    PreferencesForm::column(attendance)
        ->addWidget(PreferencesForm::caption(
            QStringLiteral("Une liste de présence encore non confirmée après ce délai est comptée dans le badge orange "
                           "de « Présences »."),
            attendance));
    // The label follows every change, but only a change by the user is stored; while
    // showStoredSettings runs, m_applying blocks the write.
    connect(m_deadline, &QSpinBox::valueChanged, this, [this](int days) {
        m_deadlineLabel->setText(deadlineLabel(days));
        if (!m_applying) {
            m_services.settings->setInt(QString::fromLatin1(PreferenceKeys::confirmDeadlineDays), days);
        }
    });
    page->addWidget(attendance);

    QGroupBox* security = PreferencesForm::section(QStringLiteral("Sécurité"), this);
    auto* form = new QFormLayout;
    m_autoLock = TestId::set(new QComboBox(security), QStringLiteral("prefs.advanced.auto-lock"));
    for (const AutoLockChoice& choice : autoLockChoices()) {
        m_autoLock->addItem(QString::fromUtf8(choice.label), choice.seconds);
    }
    form->addRow(QStringLiteral("Verrouillage automatique"), m_autoLock);
    PreferencesForm::column(security)->addLayout(form);
    // Connected after the loop because adding the first item to an empty combo box selects it and
    // emits currentIndexChanged. Connected earlier, building the pane would store 60 seconds.
    connect(m_autoLock, &QComboBox::currentIndexChanged, this, &AdvancedPane::onAutoLockPicked);
    PreferencesForm::column(security)->addWidget(PreferencesForm::caption(
        QStringLiteral("Durée d'inactivité avant que l'application se verrouille automatiquement."), security));
    auto* passwordRow = new QHBoxLayout;
    auto* change = TestId::set(new QPushButton(QStringLiteral("Changer le mot de passe…"), security),
        QStringLiteral("prefs.advanced.change-password"));
    connect(change, &QPushButton::clicked, this, &AdvancedPane::passwordChangeRequested);
    passwordRow->addWidget(change);
    const QColor green = Colours::named(Colours::Named::Green, palette());
    m_passwordChangedMark = TestId::set(
        PreferencesForm::symbolRow(
            QStringLiteral("checkmark.circle.fill"), QStringLiteral("Mot de passe modifié"), security, 4, green),
        QStringLiteral("prefs.advanced.password-changed"));
    // Stays hidden until markPasswordChanged is called; a click on the button only emits
    // passwordChangeRequested.
    m_passwordChangedMark->setVisible(false);
    passwordRow->addWidget(m_passwordChangedMark);
    passwordRow->addStretch(1);
    PreferencesForm::column(security)->addLayout(passwordRow);
    page->addWidget(security);

    QGroupBox* maintenance = PreferencesForm::section(QStringLiteral("Maintenance"), this);
    // showCounts selects the pages by number, so the order of the addWidget calls matters: 0
    // locked, 1 check, 2 delete, 3 none.
    m_orphanControl = new QStackedWidget(maintenance);
    m_orphanControl->addWidget(TestId::set(
        PreferencesForm::symbolRow(
            QStringLiteral("lock.fill"), QStringLiteral("Suppression réservée à l'administration"), m_orphanControl),
        QStringLiteral("prefs.advanced.orphans-locked")));
    auto* orphanCheck = TestId::set(
        new QPushButton(QStringLiteral("Vérifier"), m_orphanControl), QStringLiteral("prefs.advanced.orphans-check"));
    orphanCheck->setToolTip(QStringLiteral("Compter les étudiants sans inscription"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, and the result arrives through showCounts.
    connect(orphanCheck, &QPushButton::clicked, this, [this]() { loadOrphanedStudentCount(); });
    m_orphanControl->addWidget(orphanCheck);
    m_orphanDelete = destructive(QStringLiteral("prefs.advanced.orphans-delete"), m_orphanControl);
    connect(m_orphanDelete, &QPushButton::clicked, this, &AdvancedPane::confirmDeleteOrphans);
    m_orphanControl->addWidget(m_orphanDelete);
    m_orphanControl->addWidget(TestId::set(PreferencesForm::secondary(QStringLiteral("Aucun"), m_orphanControl),
        QStringLiteral("prefs.advanced.orphans-none")));
    PreferencesForm::column(maintenance)
        ->addWidget(maintenanceRow(QStringLiteral("Étudiants sans inscription"),
            QStringLiteral("Étudiants présents en base mais sans inscription dans aucune année académique (données de "
                           "démonstration non supprimées, imports orphelins…)."),
            m_orphanControl,
            maintenance));

    // The page order is 0 check, 1 purge, 2 none. There is no locked page here, so the numbers are
    // one lower than in the orphan stack.
    m_tombstoneControl = new QStackedWidget(maintenance);
    auto* tombstoneCheck = TestId::set(
        new QPushButton(QStringLiteral("Vérifier"), m_tombstoneControl), QStringLiteral("prefs.sync.tombstones-check"));
    tombstoneCheck->setToolTip(QStringLiteral("Compter les marqueurs de suppression en attente"));
    connect(tombstoneCheck, &QPushButton::clicked, this, [this]() { loadTombstoneCount(); });
    m_tombstoneControl->addWidget(tombstoneCheck);
    m_tombstonePurge = destructive(QStringLiteral("prefs.sync.tombstones-purge"), m_tombstoneControl);
    connect(m_tombstonePurge, &QPushButton::clicked, this, &AdvancedPane::confirmClearTombstones);
    m_tombstoneControl->addWidget(m_tombstonePurge);
    m_tombstoneControl->addWidget(TestId::set(PreferencesForm::secondary(QStringLiteral("Aucun"), m_tombstoneControl),
        QStringLiteral("prefs.sync.tombstones-none")));
    PreferencesForm::column(maintenance)
        ->addWidget(maintenanceRow(QStringLiteral("Marqueurs de suppression"),
            QStringLiteral(
                "Enregistrements en attente d'être supprimés sur le serveur lors du prochain envoi. À purger "
                "si des suppressions accidentelles ont eu lieu et que le serveur est toujours à jour."),
            m_tombstoneControl,
            maintenance));
    page->addWidget(maintenance);

    QGroupBox* danger = PreferencesForm::section(QStringLiteral("Zone de danger"), this);
    QLabel* warning = PreferencesForm::secondary(
        QStringLiteral("Supprime définitivement la base de données de Quillbrook : étudiants, cours, présences, "
                       "évaluations, enseignants et notes. Vous choisirez ensuite si les photos, documents, logo, "
                       "réglages de synchronisation et préférences doivent l'être aussi. L'application se fermera "
                       "immédiatement."),
        danger);
    warning->setWordWrap(true);
    PreferencesForm::column(danger)->addWidget(warning);
    QPushButton* reset = destructive(QStringLiteral("prefs.advanced.reset"), danger);
    reset->setText(QStringLiteral("Réinitialiser les données…"));
    reset->setToolTip(QStringLiteral(
        "Supprimer la base de données, et au choix d'autres éléments — un récapitulatif précède la suppression"));
    // The reset itself is done by whoever supplied presentReset; without it the button only shows
    // a notice.
    connect(reset, &QPushButton::clicked, this, [this]() {
        if (m_services.presentReset) {
            m_services.presentReset(this);
        } else {
            MessageBoxes::open(this,
                { QStringLiteral("Réinitialiser les données"),
                    QStringLiteral("La réinitialisation des données arrive dans une prochaine version de Quillbrook."),
                    { { QStringLiteral("OK"), QMessageBox::AcceptRole } },
                    QMessageBox::Information },
                [](QMessageBox::ButtonRole) {});
        }
    });
    PreferencesForm::column(danger)->addWidget(reset, 0, Qt::AlignLeft);
    page->addWidget(danger);
    page->addStretch(1);

    connect(m_services.settings, &Settings::changed, this, &AdvancedPane::onSettingChanged);
    // A change of access can lock or unlock the orphan row, so both signals redraw it from the
    // counts already held, without asking the store again.
    connect(m_services.access, &EditAccess::contextChanged, this, &AdvancedPane::showCounts);
    connect(m_services.access, &EditAccess::snapshotChanged, this, &AdvancedPane::showCounts);
    // Both calls need all the controls to exist, so they come last. They give the label its first
    // text and each stack its first page and size.
    showStoredSettings();
    showCounts();
}

// Copies the stored values into the controls. m_applying has to be set around the whole copy,
// because setValue and setCurrentIndex emit the same signals as a user's change.
void AdvancedPane::showStoredSettings()
{
    m_applying = true;
    const int days = PreferenceKeys::intValue(*m_services.settings, PreferenceKeys::confirmDeadlineDays);
    m_deadline->setValue(days);
    // Set by hand because setValue emits nothing when the value stays the same: with a stored
    // deadline of 1 the spin box is already at 1 and the label would stay empty. Reading the value
    // back also respects the range, so a stored 90 shows as 60.
    m_deadlineLabel->setText(deadlineLabel(m_deadline->value()));
    const int seconds = PreferenceKeys::intValue(*m_services.settings, PreferenceKeys::autoLockTimeout);
    // A stored value that is not among the choices, such as 120, makes findData return -1 and
    // leaves the combo box without a selection; the stored value is kept.
    m_autoLock->setCurrentIndex(m_autoLock->findData(seconds));
    m_applying = false;
}

void AdvancedPane::onSettingChanged(const QString& key)
{
    // Other settings do not appear on this pane, so their changes are ignored.
    if (key == QLatin1String(PreferenceKeys::autoLockTimeout)
        || key == QLatin1String(PreferenceKeys::confirmDeadlineDays)) {
        showStoredSettings();
    }
}

void AdvancedPane::onAutoLockPicked(int index)
{
    // Skips changes made by showStoredSettings, and the index -1 that stands for no selection.
    if (m_applying || index < 0) {
        return;
    }
    // The item data holds the seconds from autoLockChoices, so picking "30 minutes" at index 3
    // gives 1800.
    const int seconds = m_autoLock->itemData(index).toInt();
    m_services.settings->setInt(QString::fromLatin1(PreferenceKeys::autoLockTimeout), seconds);
    // The running service is told as well as the settings, and it gets the new timeout before the
    // timer is started. The timer is started only when unlocked; in other states just the timeout
    // is passed on.
    m_services.auth->setInactivityTimeout(seconds);
    if (m_services.auth->authState() == AuthState::unlocked) {
        m_services.auth->startInactivityTimer();
    }
}

void AdvancedPane::markPasswordChanged()
{
    // Nothing in this class clears the flag again, so the mark stays for the life of the pane.
    m_passwordChanged = true;
    m_passwordChangedMark->setVisible(true);
}

// Derives both stacks from the lock and the two counts alone, so it can be called at any time and
// in any order. An empty count means not counted yet or failed, which differs from 0: empty offers
// the check button, 0 shows "Aucun".
void AdvancedPane::showCounts()
{
    // The lock is tested first and hides even a known count. The count itself is kept, so the
    // delete button can come back when the lock goes.
    if (m_services.access->locksAnything()) {
        m_orphanControl->setCurrentIndex(0);
    } else if (!m_orphans) {
        m_orphanControl->setCurrentIndex(1);
    } else if (*m_orphans > 0) {
        // With a count of 12 the button reads "12 à supprimer…" and page 2 is shown.
        m_orphanDelete->setText(QString::number(*m_orphans) + QStringLiteral(" à supprimer…"));
        m_orphanControl->setCurrentIndex(2);
    } else {
        m_orphanControl->setCurrentIndex(3);
    }
    // The edit lock plays no part in this stack.
    if (!m_tombstones) {
        m_tombstoneControl->setCurrentIndex(0);
    } else if (*m_tombstones > 0) {
        m_tombstonePurge->setText(QString::number(*m_tombstones) + QStringLiteral(" à purger…"));
        m_tombstoneControl->setCurrentIndex(1);
    } else {
        m_tombstoneControl->setCurrentIndex(2);
    }
    // A stacked widget is as tall as its tallest page; only the current one counts here.
    for (QStackedWidget* stack : { m_orphanControl, m_tombstoneControl }) {
        // Must run after the texts are set, because the size hint of a button grows with its
        // label. The size is fixed, so each later change of page or text has to pass through here.
        stack->setFixedSize(stack->currentWidget()->sizeHint());
    }
}

// Keeps the result in a local until the ticket has been checked, because the pane's state may have
// moved on during the wait. Members are touched only after that check.
QCoro::Task<> AdvancedPane::loadOrphanedStudentCount()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<int> count;
    try {
        count = co_await m_services.store->orphanedStudentCount();
    } catch (const std::exception&) {
        // A failed count is not reported; it leaves the value empty, which brings the check button
        // back and lets the user try again.
        count.reset();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_orphans = count;
    showCounts();
    Q_EMIT countsChanged();
}

// Deletes, reports a failure and then counts again, so the row shows what the store holds rather
// than an assumed 0.
QCoro::Task<> AdvancedPane::deleteOrphanedStudents()
{
    // Checked again here because the lock may have changed while the confirmation was open.
    if (m_services.access->locksAnything()) {
        co_return;
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    // The message is kept until after the ticket check, so a stale run ends without emitting
    // actionFailed.
    std::optional<QString> failure;
    try {
        co_await m_services.store->deleteOrphanedStudents();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Étudiants non supprimés : ") + AppError::messageOf(error);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (failure) {
        Q_EMIT actionFailed(*failure);
    }
    // Runs after a failure too, since the old count may no longer be right.
    co_await loadOrphanedStudentCount();
}

QCoro::Task<> AdvancedPane::loadTombstoneCount()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<int> count;
    try {
        count = co_await m_services.store->pendingDeletionCount();
    } catch (const std::exception&) {
        // As with the orphans, an empty count returns the row to its check button.
        count.reset();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    m_tombstones = count;
    showCounts();
    Q_EMIT countsChanged();
}

// Same sequence as deleteOrphanedStudents, without the access check: clear, check the ticket,
// report a failure, count again.
QCoro::Task<> AdvancedPane::clearTombstones()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    try {
        co_await m_services.store->clearPendingDeletions();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Marqueurs non supprimés : ") + AppError::messageOf(error);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (failure) {
        Q_EMIT actionFailed(*failure);
    }
    // After a successful purge this normally finds 0 and the row changes to "Aucun".
    co_await loadTombstoneCount();
}

void AdvancedPane::confirmDeleteOrphans()
{
    // Used only for the button text. The deletion takes no number, so it acts on what the store
    // finds at that moment, even if that differs from the count shown.
    const int count = m_orphans.value_or(0);
    MessageBoxes::open(this,
        { QStringLiteral("Supprimer les étudiants sans inscription ?"),
            QStringLiteral("Ces étudiants n'apparaissent dans aucune liste de l'application. Cette action est "
                           "irréversible."),
            { { QStringLiteral("Supprimer ") + NumberTexts::integer(count) + QStringLiteral(" étudiant(s)"),
                  QMessageBox::DestructiveRole,
                  QStringLiteral("prefs.advanced.orphans-confirm") },
                { QStringLiteral("Annuler"),
                    QMessageBox::RejectRole,
                    QStringLiteral("prefs.advanced.orphans-cancel") } },
            QMessageBox::Warning },
        [this](QMessageBox::ButtonRole role) {
            // Only the confirming button has this role; cancelling ends here and leaves the data
            // and the count as they were.
            if (role == QMessageBox::DestructiveRole) {
                deleteOrphanedStudents();
            }
        });
}

void AdvancedPane::confirmClearTombstones()
{
    // The purge button is shown only for a count above 0, so the fallback 0 merely covers a
    // missing value.
    const int count = m_tombstones.value_or(0);
    MessageBoxes::open(this,
        { QStringLiteral("Purger les marqueurs de suppression ?"),
            QStringLiteral("Ces suppressions ne seront plus envoyées au serveur lors du prochain envoi. À utiliser "
                           "uniquement si le serveur est déjà à jour."),
            { { QStringLiteral("Purger ") + NumberTexts::integer(count) + QStringLiteral(" marqueur(s)"),
                  QMessageBox::DestructiveRole,
                  QStringLiteral("prefs.sync.tombstones-confirm") },
                { QStringLiteral("Annuler"),
                    QMessageBox::RejectRole,
                    QStringLiteral("prefs.sync.tombstones-cancel") } },
            QMessageBox::Warning },
        [this](QMessageBox::ButtonRole role) {
            if (role == QMessageBox::DestructiveRole) {
                // The task is not awaited; the outcome reaches the user through actionFailed or
                // the new count.
                clearTombstones();
            }
        });
}
