/*
 * Lists the options with a checkbox that shows or hides each on this computer, and with commands
 * to edit, archive or delete an option for those with the right to do so. rebuild() redraws the
 * rows and the footer from the catalogue and the services; changes are sent to the services, whose
 * signals lead to a redraw. Switching an option on takes effect at once, whereas switching it off
 * passes through requestDeactivation(), which counts what would vanish and asks first.
 * loadOptionsInUse() fills m_inUse, and the context menu offers deletion only for options missing
 * from that set.
 */
#include "views/preferences/OptionsSection.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/programme/BranchCatalog.h"
#include "platform/AppError.h"
#include "platform/Settings.h"
#include "services/access/CurrentTeacher.h"
#include "services/access/EditAccess.h"
#include "services/core/LoadGuard.h"
#include "services/preferences/PreferencesStore.h"
#include "services/programme/ActiveOptions.h"
#include "services/programme/Branches.h"
#include "services/programme/YearService.h"
#include "services/sync/SyncService.h"
#include "views/preferences/BranchFormSheet.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/style/Icons.h"
#include "views/widgets/MessageBoxes.h"
#include "views/widgets/TestId.h"

namespace {

// EditAccess is asked about this table with an option's id for its row, and without one for adding
// an option, so the two answers may differ.
const QString kBranchesTable = QStringLiteral("branches");

} // namespace

QString OptionsSection::infoText()
{
    return QStringLiteral(
        "Désactiver une option la masque partout dans l'application : ses étudiants, ses cours, leurs présences, "
        "évaluations et jurys, les enseignants qui n'enseignent que dans cette option, et les chiffres du tableau de "
        "bord, des alertes et des rapports. Dans un cours partagé avec une option active, seuls ses étudiants "
        "disparaissent. Rien n'est supprimé : les données restent synchronisées et sauvegardées, et réapparaissent "
        "dès que l'option est réactivée. Sans aucune option active, tout est affiché.");
}

QString OptionsSection::deactivationMessage(const std::optional<OptionImpact>& impact)
{
    if (!impact) {
        return QStringLiteral("Impossible de calculer ce qui sera masqué. Aucune donnée n'est supprimée.");
    }
    return impact->sentence();
}

OptionsSection::OptionsSection(const PreferencesServices& services, QWidget* parent)
    : QGroupBox(parent)
    , m_services(services)
{
    TestId::set(this, QStringLiteral("prefs.options"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Options"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    auto* info = TestId::set(new QToolButton(this), QStringLiteral("prefs.options.info"));
    info->setIcon(Icons::drawn(QStringLiteral("info.circle"), Colours::secondary(palette())));
    info->setAutoRaise(true);
    info->setCursor(Qt::PointingHandCursor);
    info->setToolTip(infoText());
    header->addWidget(info);
    header->addStretch(1);
    column->addLayout(header);

    // A child for ownership, yet a window of its own through Qt::Popup, which is why it is moved
    // in screen coordinates below.
    m_infoPopup = TestId::set(new QFrame(this, Qt::Popup), QStringLiteral("prefs.options.info-text"));
    m_infoPopup->setFrameShape(QFrame::StyledPanel);
    // A press on the button while the text is open only closes it (the press that
    // closes a popup is not handed on to the button, which would show it again).
    m_infoPopup->setAttribute(Qt::WA_NoMouseReplay);
    auto* popupLayout = new QVBoxLayout(m_infoPopup);
    auto* popupText = new QLabel(infoText(), m_infoPopup);
    popupText->setTextFormat(Qt::PlainText);
    popupText->setWordWrap(true);
    popupText->setFixedWidth(360);
    popupLayout->addWidget(popupText);
    connect(info, &QToolButton::clicked, this, [this, info]() {
        if (m_infoPopup->isVisible()) {
            m_infoPopup->hide();
            return;
        }
        m_infoPopup->adjustSize();
        m_infoPopup->move(info->mapToGlobal(QPoint(0, info->height())));
        m_infoPopup->show();
    });

    auto* rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(rows);
    m_footer = new QWidget(this);
    column->addWidget(m_footer);

    // The catalogue may have gained, lost or changed options, so the rows, the set of used options
    // and an open form are all brought up to date. The rows do not wait for the set, since only
    // the context menu reads it.
    connect(m_services.branches, &Branches::revisionChanged, this, [this]() {
        rebuild();
        loadOptionsInUse();
        if (m_form) {
            m_form->refresh();
        }
    });
    // Queued: the change may come from a toggle of a row that the rebuild replaces.
    connect(m_services.options, &ActiveOptions::branchesChanged, this, &OptionsSection::rebuild, Qt::QueuedConnection);
    connect(m_services.access, &EditAccess::contextChanged, this, &OptionsSection::rebuild);
    connect(m_services.access, &EditAccess::snapshotChanged, this, &OptionsSection::rebuild);
    rebuild();
}

void OptionsSection::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // The queries behind m_inUse wait for the first display instead of being started by the
    // constructor; later showings do not repeat them.
    if (!m_shownOnce) {
        m_shownOnce = true;
        loadOptionsInUse();
    }
}

void OptionsSection::rebuild()
{
    // The items do not own their widgets, so each widget is deleted separately. This destroys the
    // row controls at once, including one whose signal is still running if the call came directly
    // from it.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const BranchInfo& option : BranchCatalog::current().sorted()) {
        m_rows->addWidget(row(option));
    }

    // The old layout must go first, as a widget accepts no second one; deleting it leaves its
    // widgets, which are removed next. Only direct children are collected, because a grandchild
    // dies with its parent and would otherwise be deleted twice.
    delete m_footer->layout();
    qDeleteAll(m_footer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(6);
    if (m_services.access->canEditShared(kBranchesTable)) {
        auto* add = TestId::set(
            new QPushButton(QStringLiteral("Ajouter une option…"), m_footer), QStringLiteral("prefs.options.add"));
        add->setToolTip(QStringLiteral("Créer une nouvelle option"));
        connect(add, &QPushButton::clicked, this, [this]() { openForm(std::nullopt); });
        footer->addWidget(add, 0, Qt::AlignLeft);
    } else {
        footer->addWidget(TestId::set(PreferencesForm::symbolRow(QStringLiteral("lock.fill"),
                                          QStringLiteral("Les options sont définies par l'administrateur de "
                                                         "l'établissement."),
                                          m_footer),
            QStringLiteral("prefs.options.locked")));
    }
    footer->addWidget(
        PreferencesForm::secondary(QStringLiteral("Les modifications s'appliquent immédiatement."), m_footer));
}

QWidget* OptionsSection::row(const BranchInfo& option)
{
    // Built without a parent; m_rows takes it over when rebuild() adds it.
    auto* line = TestId::set(new QWidget, { QStringLiteral("prefs.options.row"), option.id });
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(TestId::set(PreferencesForm::colourDot(BranchCatalog::current().info(option.number).color, line),
        { QStringLiteral("prefs.options.dot"), option.id }));
    auto* name = new QLabel(option.label, line);
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
    layout->addWidget(PreferencesForm::secondary(QStringLiteral("(") + option.code + QStringLiteral(")"), line));
    if (option.isArchived()) {
        QLabel* badge = PreferencesForm::caption(QStringLiteral("archivée"), line);
        badge->setWordWrap(false);
        badge->setObjectName(TestId::id({ QStringLiteral("prefs.options.archived"), option.id }));
        badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(128,128,128,0.15); border-radius: 7px; "
                                            "padding: 2px 6px; }"));
        layout->addWidget(badge);
    }
    layout->addStretch(1);
    // Governs the edit button and the context menu alone; the checkbox below does not depend on
    // it, as it only sets what this computer shows.
    const bool editable = m_services.access->canEditShared(kBranchesTable, option.id);
    if (editable) {
        auto* edit = TestId::set(
            new QPushButton(QStringLiteral("Modifier…"), line), { QStringLiteral("prefs.options.edit"), option.id });
        edit->setToolTip(QStringLiteral("Modifier le nom, le code, la couleur ou l'ordre de l'option"));
        // The option is captured by value: the list that rebuild() loops over may be gone when the
        // click comes.
        connect(edit, &QPushButton::clicked, this, [this, option]() { openForm(option); });
        layout->addWidget(edit);
        line->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(line, &QWidget::customContextMenuRequested, this, [this, option, line](const QPoint& at) {
            showContextMenu(option, line, at);
        });
    }
    auto* shown = TestId::set(new QCheckBox(line), { QStringLiteral("prefs.options.shown"), option.id });
    shown->setAccessibleName(option.label);
    const Branch branch { option.number };
    shown->setChecked(m_services.options->filter().shows(option.number));
    // The last option still shown has its checkbox disabled, so the user cannot switch them all
    // off from here.
    const bool last = m_services.options->isLastShown(branch);
    shown->setEnabled(!last);
    shown->setToolTip(last ? QStringLiteral("Au moins une option reste affichée")
                           : QStringLiteral("Afficher l'option sur cet ordinateur"));
    // clicked, unlike toggled, is not sent by setChecked(), so neither the initial state nor the
    // reset below comes back here. The argument is the state after the click.
    connect(shown, &QCheckBox::clicked, this, [this, option, shown](bool on) {
        if (!on) {
            // Switching off only asks; the toggle stays on until the hiding is confirmed.
            shown->setChecked(true);
        }
        onToggle(option, on);
    });
    layout->addWidget(shown);
    return line;
}

void OptionsSection::showContextMenu(const BranchInfo& option, QWidget* row, const QPoint& at)
{
    // popup() returns at once, so the menu lives on the heap and deletes itself when closed. As a
    // child of the row it also goes if the row is rebuilt.
    auto* menu = new QMenu(row);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* edit = menu->addAction(QStringLiteral("Modifier…"));
    edit->setObjectName(TestId::id({ QStringLiteral("prefs.options.menu-edit"), option.id }));
    connect(edit, &QAction::triggered, this, [this, option]() { openForm(option); });
    if (option.isArchived()) {
        QAction* restore = menu->addAction(QStringLiteral("Réactiver"));
        restore->setObjectName(TestId::id({ QStringLiteral("prefs.options.menu-reactivate"), option.id }));
        connect(restore, &QAction::triggered, this, [this, option]() { setArchived(option, false); });
    } else {
        QAction* archive = menu->addAction(QStringLiteral("Archiver"));
        archive->setObjectName(TestId::id({ QStringLiteral("prefs.options.menu-archive"), option.id }));
        connect(archive, &QAction::triggered, this, [this, option]() { setArchived(option, true); });
    }
    // Until loadOptionsInUse() has finished once, m_inUse holds no set and deletion is not
    // offered: an unknown use is treated like a use.
    if (m_inUse && !m_inUse->contains(option.number)) {
        menu->addSeparator();
        QAction* remove = menu->addAction(QStringLiteral("Supprimer…"));
        remove->setObjectName(TestId::id({ QStringLiteral("prefs.options.menu-delete"), option.id }));
        connect(remove, &QAction::triggered, this, [this, option]() { askDeletion(option); });
    }
    menu->popup(row->mapToGlobal(at));
}

void OptionsSection::onToggle(const BranchInfo& option, bool on)
{
    if (on) {
        m_services.options->setActive(Branch { option.number }, true);
        return;
    }
    requestDeactivation(Branch { option.number });
}

void OptionsSection::openForm(const std::optional<BranchInfo>& editing)
{
    auto* sheet = new BranchFormSheet(
        editing ? BranchFormSheet::Mode::edit : BranchFormSheet::Mode::create, editing.value_or(BranchInfo()), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet is not closed here: saveForm() accepts it after a successful save and otherwise
    // hands it the error.
    connect(
        sheet, &BranchFormSheet::submitted, this, [this, sheet](const BranchInfo& draft, std::optional<int> position) {
            saveForm(draft, position, QPointer<BranchFormSheet>(sheet));
        });
    m_form = sheet;
    sheet->open();
}

// The draft and position are copies because a reference could dangle once the coroutine is
// suspended. The sheet deletes itself on closing, which may happen during the save; the QPointer
// is then null and only settled() is sent.
QCoro::Task<> OptionsSection::saveForm(BranchInfo draft, std::optional<int> position, QPointer<BranchFormSheet> sheet)
{
    std::optional<QString> failure;
    try {
        co_await m_services.branches->save(draft, position);
    } catch (const std::exception& error) {
        failure = AppError::messageOf(error);
    }
    if (sheet) {
        if (failure) {
            sheet->saveFailed(*failure);
        } else {
            sheet->accept();
        }
    }
    Q_EMIT settled();
}

void OptionsSection::askDeletion(const BranchInfo& option)
{
    MessageBoxes::open(this,
        { QStringLiteral("Supprimer l'option ") + option.label + QStringLiteral(" ?"),
            QStringLiteral("Aucun étudiant, aucune unité ni aucun cours ne l'utilise."),
            { { QStringLiteral("Supprimer"),
                  QMessageBox::DestructiveRole,
                  QStringLiteral("prefs.options.delete-confirm") },
                { QStringLiteral("Annuler"), QMessageBox::RejectRole, QStringLiteral("prefs.options.delete-cancel") } },
            QMessageBox::Warning },
        [this, option](QMessageBox::ButtonRole role) {
            // Any other answer leaves the option alone.
            if (role == QMessageBox::DestructiveRole) {
                deleteOption(option);
            }
        });
}

// Asks for one option after another and gathers the numbers in a local set, which replaces m_inUse
// only when complete. With options 1, 2 and 3 of which only 2 is used, the set is {2} and the menu
// can offer deletion for 1 and 3. If the ticket lapses midway, the former set stays.
QCoro::Task<> OptionsSection::loadOptionsInUse()
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    QSet<int> inUse;
    for (const BranchInfo& option : BranchCatalog::current().sorted()) {
        const bool used = co_await m_services.branches->isInUse(option.number);
        if (!ticket.isCurrent()) {
            co_return;
        }
        if (used) {
            inUse.insert(option.number);
        }
    }
    m_inUse = inUse;
    Q_EMIT settled();
}

QCoro::Task<> OptionsSection::requestDeactivation(Branch branch)
{
    // One question at a time: m_inFlight is set from the count onwards and m_pendingDeactivation
    // while the message box is open, so further requests are ignored until dismissDeactivation()
    // clears both.
    if (m_inFlight || m_pendingDeactivation) {
        co_return;
    }
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    m_inFlight = true;
    const OptionFilter current = m_services.options->filter();
    // The filter as it would be without this option. If there is none, no question is asked, and
    // the flag is released so that a later request can pass.
    const std::optional<OptionFilter> reduced = m_services.options->filter(branch);
    if (!reduced) {
        m_inFlight = false;
        co_return;
    }
    // The filters, the year and the teacher are all read before the wait, so the count describes
    // the state at the time of the request.
    const std::optional<QString> yearId = m_services.years->yearOnScreenId();
    const QString personal = CurrentTeacher::id(*m_services.sync, *m_services.settings).value_or(QString());
    std::optional<OptionImpact> impact;
    try {
        impact = co_await m_services.store->optionHidingImpact(current, *reduced, yearId, personal);
    } catch (const std::exception&) {
        // A failed count does not prevent the hiding; the question is still asked, and
        // deactivationMessage() gives its general text for the missing impact.
        impact.reset();
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    // Kept as a member because the answer arrives through the callback, which takes the branch
    // from here.
    m_pendingDeactivation = branch;
    const QString label = BranchCatalog::current().info(branch.number).label;
    Q_EMIT settled();
    MessageBoxes::open(this,
        { QStringLiteral("Désactiver l'option ") + label + QStringLiteral(" ?"),
            deactivationMessage(impact),
            { { QStringLiteral("Désactiver"),
                  QMessageBox::DestructiveRole,
                  QStringLiteral("prefs.options.deactivate-confirm") },
                { QStringLiteral("Annuler"),
                    QMessageBox::RejectRole,
                    QStringLiteral("prefs.options.deactivate-cancel") } },
            QMessageBox::Warning },
        [this](QMessageBox::ButtonRole role) {
            // hide() must come before dismissDeactivation(), which resets the branch it reads.
            if (role == QMessageBox::DestructiveRole && m_pendingDeactivation) {
                m_services.options->hide(*m_pendingDeactivation);
            }
            // Runs for a refusal as well; otherwise the next request would be dropped by the check
            // at the start of requestDeactivation().
            dismissDeactivation();
        });
}

void OptionsSection::dismissDeactivation()
{
    m_pendingDeactivation.reset();
    m_inFlight = false;
    // Redraws the checkboxes from the filter in force, whichever answer was given.
    rebuild();
}

QCoro::Task<> OptionsSection::deleteOption(BranchInfo option)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    try {
        co_await m_services.branches->remove(option.number);
    } catch (const std::exception& error) {
        if (ticket.isCurrent()) {
            Q_EMIT actionFailed(QStringLiteral("Option non supprimée : ") + AppError::messageOf(error));
        }
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    // Placed outside the handler, where co_await is not allowed, and so also reached after a
    // failed removal. The set is read again in both cases, and settled() is sent from there.
    co_await loadOptionsInUse();
}

QCoro::Task<> OptionsSection::setArchived(BranchInfo option, bool archived)
{
    const LoadGuard::Ticket ticket = LoadGuard::watch(this);
    std::optional<QString> failure;
    // The rows are not touched by this method: they are redrawn when Branches reports a new
    // revision.
    try {
        if (archived) {
            co_await m_services.branches->archive(option.number);
        } else {
            co_await m_services.branches->reactivate(option.number);
        }
    } catch (const std::exception& error) {
        failure = (archived ? QStringLiteral("Option non archivée : ") : QStringLiteral("Option non réactivée : "))
            + AppError::messageOf(error);
    }
    if (!ticket.isCurrent()) {
        co_return;
    }
    if (failure) {
        Q_EMIT actionFailed(*failure);
    }
    // Sent after success and failure alike, and after actionFailed() where there is one.
    Q_EMIT settled();
}
