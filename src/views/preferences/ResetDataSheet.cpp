/*
 * Asks in two steps which local data to delete, then deletes them and ends the application. The
 * constructor builds both pages, hides the recap and starts loadInventory, whose answer decides
 * which boxes can be ticked. Ticks are stored in m_choices, and static functions work out the
 * recap lists and footnotes from m_choices and m_inventory without touching a widget. setShowRecap
 * refreshes the page it is about to show and refits the height. confirm hands the choices to
 * DataResetService, then calls the quit function.
 */
#include "views/preferences/ResetDataSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "services/core/LoadGuard.h"
#include "views/preferences/PreferencesForm.h"
#include "views/style/Colours.h"
#include "views/widgets/ApplicationQuit.h"
#include "views/widgets/TestId.h"

namespace {

// Picks the singular for exactly 1: 1 gives "1 photo", 3 gives "3 photos". Zero would take the
// plural, but the sheet's own callers first test that there is at least one item.
QString countedNoun(qint64 count, const QString& singular, const QString& plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

// The title size follows the font the label inherits: a 10 point interface font gives a 12 point
// title.
QLabel* stepTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Shared by deletedItems and keptItems, so an item reads the same whichever list it lands in.
const QString kRecapLogo = QStringLiteral("Le logo des exports");
const QString kRecapSync = QStringLiteral("Les réglages de synchronisation (adresse et clé API)");
const QString kRecapPreferences = QStringLiteral("Les préférences");

} // namespace

// The order of construction matters. m_steps needs its layout before buildChooser adds a page to
// it, and both pages must exist before refreshChooser, fitHeight and loadInventory use them.
// loadInventory comes last because its coroutine starts running at once, and what it does after
// its wait touches both pages.
ResetDataSheet::ResetDataSheet(DataResetEnvironment environment, std::function<void()> quit, QWidget* parent)
    : QDialog(parent)
    , m_environment(environment.completed())
    , m_quit(std::move(quit))
{
    // Calling an empty std::function throws, and confirm calls its copy of m_quit without testing
    // it, so the default is put in here.
    if (!m_quit) {
        m_quit = []() { ApplicationQuit::terminateClosingSheets(); };
    }
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Réinitialiser les données"));
    TestId::set(this, QStringLiteral("prefs.reset.sheet"));
    // Only the width is fixed; fitHeight sets the height. With margins of 20 on each side, the
    // texts have 500 - 40 = 460 pixels in which to wrap.
    setFixedWidth(500);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    // The two steps in one column, only the current one shown: the sheet takes the
    // height of the step on screen, not of the taller one.
    m_steps = new QWidget(this);
    auto* steps = new QVBoxLayout(m_steps);
    steps->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_steps);
    buildChooser();

    auto* recap = new QWidget(m_steps);
    auto* recapColumn = new QVBoxLayout(recap);
    recapColumn->setContentsMargins(0, 0, 0, 0);
    recapColumn->setSpacing(14);
    recapColumn->addWidget(stepTitle(QStringLiteral("Vérifiez avant de supprimer"), recap));
    // Kept as a member because refreshRecap empties and refills this part alone, between the fixed
    // title above and the warning and buttons below.
    m_recapLists = new QVBoxLayout;
    m_recapLists->setSpacing(14);
    recapColumn->addLayout(m_recapLists);
    auto* warning = PreferencesForm::coloured(
        QStringLiteral("Cette action est irréversible. Quillbrook se fermera immédiatement."),
        Colours::named(Colours::Named::Red, palette()),
        recap);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    warning->setWordWrap(true);
    recapColumn->addWidget(warning);
    auto* recapButtons = new QHBoxLayout;
    auto* back = TestId::set(new QPushButton(QStringLiteral("Retour"), recap), QStringLiteral("prefs.reset.back"));
    // A push button in a dialog is auto-default unless told otherwise. It is turned off for all
    // three recap buttons so that Return does not press one of them, least of all the one that
    // deletes.
    back->setAutoDefault(false);
    // m_choices is not cleared on the way back, so the chooser shows the same ticks again.
    connect(back, &QPushButton::clicked, this, [this]() { setShowRecap(false); });
    recapButtons->addWidget(back);
    recapButtons->addStretch(1);
    auto* recapCancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), recap), QStringLiteral("prefs.reset.recap-cancel"));
    recapCancel->setAutoDefault(false);
    // Leaving from here deletes nothing: only confirm calls the reset service.
    connect(recapCancel, &QPushButton::clicked, this, &QDialog::reject);
    recapButtons->addWidget(recapCancel);
    auto* confirmButton = TestId::set(
        new QPushButton(QStringLiteral("Supprimer et quitter"), recap), QStringLiteral("prefs.reset.confirm"));
    confirmButton->setAutoDefault(false);
    PreferencesForm::setTextColour(confirmButton, Colours::named(Colours::Named::Red, palette()));
    // The returned task is dropped; the coroutine carries on by itself and quits at its end.
    connect(confirmButton, &QPushButton::clicked, this, [this]() { confirm(); });
    recapButtons->addWidget(confirmButton);
    recapColumn->addLayout(recapButtons);
    recapColumn->addStretch(1);
    steps->addWidget(recap);
    m_recapPage = recap;
    // The chooser is the first step; from here on setShowRecap swaps the two pages.
    recap->hide();

    // A first fill from the inventory as constructed, so that the sheet has captions and a height
    // before the real figures arrive.
    refreshChooser();
    fitHeight();
    loadInventory();
}

// Creates the rows once, with empty captions; refreshChooser supplies their texts, ticks and
// enabled states. The page is added to the layout of m_steps, which must therefore be set
// beforehand.
void ResetDataSheet::buildChooser()
{
    auto* chooser = new QWidget(m_steps);
    auto* column = new QVBoxLayout(chooser);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(stepTitle(QStringLiteral("Que voulez-vous supprimer ?"), chooser));
    QLabel* intro = PreferencesForm::secondary(
        QStringLiteral("Cochez ce qui doit être supprimé. Ce qui n'est pas coché est conservé."), chooser);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(10);
    // A pointer to member ties each row to one flag of DataResetChoices, so the same slot and the
    // same refresh loop serve every row. A null field marks a row that is not a choice and gets no
    // slot.
    auto addRow = [&](const QString& title, const QString& id, bool DataResetChoices::*field) {
        auto* line = new QWidget(chooser);
        auto* lineColumn = new QVBoxLayout(line);
        lineColumn->setContentsMargins(0, 0, 0, 0);
        lineColumn->setSpacing(1);
        auto* box = TestId::set(new QCheckBox(title, line), id);
        lineColumn->addWidget(box);
        QLabel* caption = PreferencesForm::caption(QString(), line);
        caption->setWordWrap(true);
        caption->setContentsMargins(24, 0, 0, 0);
        lineColumn->addWidget(caption);
        rows->addWidget(line);
        m_rows.append(Row { box, caption, field });
        if (field) {
            connect(box, &QCheckBox::toggled, this, [this, field, box](bool on) {
                // A disabled box is shown unticked because there is nothing to delete; that
                // display state must not overwrite the stored choice.
                if (box->isEnabled()) {
                    m_choices.*field = on;
                }
            });
        }
    };
    // No flag for the database: it goes in every reset, so refreshChooser shows this box ticked
    // and locked.
    addRow(QStringLiteral("Base de données"), QStringLiteral("prefs.reset.choice.database"), nullptr);
    addRow(QStringLiteral("Photos"),
        TestId::id({ QStringLiteral("prefs.reset.choice"), QStringLiteral("photos") }),
        &DataResetChoices::photos);
    addRow(QStringLiteral("Documents des étudiants"),
        TestId::id({ QStringLiteral("prefs.reset.choice"), QStringLiteral("documents") }),
        &DataResetChoices::documents);
    addRow(QStringLiteral("Logo des exports"),
        TestId::id({ QStringLiteral("prefs.reset.choice"), QStringLiteral("logo") }),
        &DataResetChoices::logo);
    addRow(QStringLiteral("Réglages de synchronisation"),
        TestId::id({ QStringLiteral("prefs.reset.choice"), QStringLiteral("sync-settings") }),
        &DataResetChoices::syncSettings);
    addRow(QStringLiteral("Préférences"),
        TestId::id({ QStringLiteral("prefs.reset.choice"), QStringLiteral("preferences") }),
        &DataResetChoices::preferences);
    column->addLayout(rows);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel
        = TestId::set(new QPushButton(QStringLiteral("Annuler"), chooser), QStringLiteral("prefs.reset.cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    auto* next
        = TestId::set(new QPushButton(QStringLiteral("Continuer…"), chooser), QStringLiteral("prefs.reset.continue"));
    // Return may move on from this step, since the recap that follows still deletes nothing.
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, [this]() { setShowRecap(true); });
    buttons->addWidget(next);
    column->addLayout(buttons);
    column->addStretch(1);
    m_steps->layout()->addWidget(chooser);
    m_chooserPage = chooser;
}

// Brings the rows in line with m_inventory and m_choices. It runs at construction, when the
// inventory arrives and on each return from the recap, so it sets every state afresh and relies on
// nothing left from an earlier call.
void ResetDataSheet::refreshChooser()
{
    const QString help = QStringLiteral("Cocher pour supprimer : ");
    for (const Row& row : std::as_const(m_rows)) {
        // Without the blocker, setChecked would emit toggled and the slot made in buildChooser
        // could change m_choices during a mere refresh. It is released at the end of each pass, so
        // later clicks are heard.
        const QSignalBlocker blocker(row.box);
        if (!row.field) {
            row.box->setChecked(true);
            row.box->setEnabled(false);
            row.caption->setText(
                QStringLiteral("Étudiants, cours, présences, évaluations, enseignants et notes — toujours supprimée"));
            continue;
        }
        bool available = true;
        QString caption;
        // The row is recognised by comparing its pointer to member. A new flag needs a branch of
        // its own here, or it falls into the last one and gets the caption of the preferences.
        if (row.field == &DataResetChoices::photos) {
            available = m_inventory.photoCount >= 1;
            caption = available ? chooserPhotos(m_inventory.photoCount) : QStringLiteral("aucune");
        } else if (row.field == &DataResetChoices::documents) {
            available = m_inventory.documentCount >= 1;
            caption = available ? chooserDocuments(m_inventory.documentCount) : QStringLiteral("aucun");
        } else if (row.field == &DataResetChoices::logo) {
            available = m_inventory.hasLogo;
            caption = available ? QStringLiteral("Le logo imprimé sur les PDF") : QStringLiteral("aucun");
        } else if (row.field == &DataResetChoices::syncSettings) {
            available = m_inventory.hasSyncSettings;
            caption = available ? QStringLiteral("Adresse du serveur et clé API") : QStringLiteral("aucun");
        } else {
            // Preferences have no entry to test in the inventory, so available stays true and this
            // box can be ticked at any time.
            caption = QStringLiteral(
                "Affichage, couleurs, Options actives, seuils d'alerte, sauvegardes automatiques, exports");
        }
        row.box->setEnabled(available);
        // The tick needs both the choice and something to delete. If photos is chosen but the
        // count is 0, the box is unticked while m_choices.photos stays true; should a later
        // inventory report 4 photos, the tick comes back.
        row.box->setChecked(available && m_choices.*row.field);
        // The tooltip reuses the title in lower case: "Photos" gives "Cocher pour supprimer :
        // photos".
        row.box->setToolTip(available ? help + row.box->text().toLower() : QStringLiteral("Rien à supprimer"));
        row.caption->setText(caption);
    }
}

// Only the counted noun varies; the ending stays plural even for "1 photo d'étudiants et
// d'enseignants".
QString ResetDataSheet::chooserPhotos(qint64 count)
{
    return countedNoun(count, QStringLiteral("photo"), QStringLiteral("photos"))
        + QStringLiteral(" d'étudiants et d'enseignants");
}

QString ResetDataSheet::chooserDocuments(qint64 count)
{
    return countedNoun(count, QStringLiteral("document"), QStringLiteral("documents"));
}

QString ResetDataSheet::recapPhotos(qint64 count)
{
    return countedNoun(count, QStringLiteral("photo"), QStringLiteral("photos"));
}

// The whole phrase is given in both forms because two words change with the count: "1 document
// d'étudiant", "2 documents d'étudiants".
QString ResetDataSheet::recapDocuments(qint64 count)
{
    return countedNoun(count, QStringLiteral("document d'étudiant"), QStringLiteral("documents d'étudiants"));
}

// Apart from the database and the preferences, an item is listed only if it is both chosen and
// present, so a choice that outlived its item announces no deletion. With photos and logo chosen,
// 3 photos and no logo, the result is the database line and "3 photos".
QStringList ResetDataSheet::deletedItems(const DataResetChoices& choices, const DataResetInventory& inventory)
{
    QStringList items { QStringLiteral(
        "La base de données (étudiants, cours, présences, évaluations, enseignants, notes)") };
    if (choices.photos && inventory.photoCount > 0) {
        items.append(recapPhotos(inventory.photoCount));
    }
    if (choices.documents && inventory.documentCount > 0) {
        items.append(recapDocuments(inventory.documentCount));
    }
    if (choices.logo && inventory.hasLogo) {
        items.append(kRecapLogo);
    }
    if (choices.syncSettings && inventory.hasSyncSettings) {
        items.append(kRecapSync);
    }
    if (choices.preferences) {
        items.append(kRecapPreferences);
    }
    return items;
}

// The mirror of deletedItems: given the same arguments, a present item covered by a choice lands
// in exactly one of the two lists, and an absent one in neither. When a condition changes in one
// function, its counterpart here must change too.
QStringList ResetDataSheet::keptItems(const DataResetChoices& choices, const DataResetInventory& inventory)
{
    QStringList items;
    if (!choices.photos && inventory.photoCount > 0) {
        items.append(recapPhotos(inventory.photoCount));
    }
    if (!choices.documents && inventory.documentCount > 0) {
        items.append(recapDocuments(inventory.documentCount));
    }
    if (!choices.logo && inventory.hasLogo) {
        items.append(kRecapLogo);
    }
    if (!choices.syncSettings && inventory.hasSyncSettings) {
        items.append(kRecapSync);
    }
    if (!choices.preferences) {
        items.append(kRecapPreferences);
    }
    // No choice covers the backups or the password, so what is ticked has no bearing on these two
    // lines. The backups are named only if the inventory knows of a folder for them.
    if (inventory.hasBackupFolder) {
        items.append(QStringLiteral("Vos sauvegardes, dans le dossier choisi"));
    }
    items.append(QStringLiteral("Le mot de passe de l'application"));
    return items;
}

// Gives one to three notes: the first is unconditional, the others depend on what is present and
// not chosen.
QStringList ResetDataSheet::footnotes(const DataResetChoices& choices, const DataResetInventory& inventory)
{
    QStringList notes { QStringLiteral("Les données du serveur de synchronisation ne sont pas touchées.") };
    // Tied to the settings being kept, because without an address and a key there is no server
    // left to receive from.
    if (!choices.syncSettings && inventory.hasSyncSettings) {
        notes.append(QStringLiteral(
            "Une réception depuis le serveur retéléchargera les étudiants, cours, présences et évaluations."));
    }
    // Same tests as in keptItems, so the note speaks of photos or documents only when the list
    // above it does. With 3 photos kept and the documents chosen for deletion, it starts with "Les
    // photos conservées restent"; with both kept, one sentence covers the two.
    const bool photosStay = !choices.photos && inventory.photoCount > 0;
    const bool documentsStay = !choices.documents && inventory.documentCount > 0;
    if (photosStay || documentsStay) {
        const QString start = photosStay && documentsStay ? QStringLiteral("Les photos et documents conservés restent")
            : photosStay                                  ? QStringLiteral("Les photos conservées restent")
                                                          : QStringLiteral("Les documents conservés restent");
        notes.append(start
            + QStringLiteral(" dans le dossier de Quillbrook, mais l'application ne les rattachera plus à personne, "
                             "même après une réception depuis le serveur."));
    }
    return notes;
}

void ResetDataSheet::refreshRecap()
{
    // takeAt hands over the layout item but leaves its widget alive under the page, so both are
    // deleted. Deleting the widget at once also keeps the old lists off the page when fitHeight
    // measures it right afterwards.
    while (QLayoutItem* item = m_recapLists->takeAt(0)) {
        if (item->widget()) {
            delete item->widget();
        }
        delete item;
    }
    QWidget* host = m_recapPage;
    auto addList = [&](const QString& title,
                       const QString& symbol,
                       const QColor& colour,
                       const QStringList& items,
                       const QString& id) {
        auto* list = TestId::set(new QWidget(host), id);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QWidget* header = PreferencesForm::symbolRow(symbol, title, list, 6, colour);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        // A label that has a font of its own does not take over all of its parent's, so each one
        // is set bold directly.
        for (QLabel* label : header->findChildren<QLabel*>()) {
            label->setFont(bold);
        }
        column->addWidget(header);
        for (const QString& item : items) {
            auto* line = new QLabel(QStringLiteral("• ") + item, list);
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            line->setContentsMargins(22, 0, 0, 0);
            column->addWidget(line);
        }
        m_recapLists->addWidget(list);
    };
    addList(QStringLiteral("Sera supprimé"),
        QStringLiteral("trash"),
        Colours::named(Colours::Named::Red, palette()),
        deletedItems(m_choices, m_inventory),
        QStringLiteral("prefs.reset.deleted"));
    addList(QStringLiteral("Sera conservé"),
        QStringLiteral("checkmark.circle"),
        Colours::named(Colours::Named::Green, palette()),
        keptItems(m_choices, m_inventory),
        QStringLiteral("prefs.reset.kept"));
    auto* notes = TestId::set(new QWidget(host), QStringLiteral("prefs.reset.footnotes"));
    auto* notesColumn = new QVBoxLayout(notes);
    notesColumn->setContentsMargins(0, 0, 0, 0);
    notesColumn->setSpacing(4);
    for (const QString& note : footnotes(m_choices, m_inventory)) {
        QLabel* label = PreferencesForm::secondary(note, notes);
        label->setWordWrap(true);
        notesColumn->addWidget(label);
    }
    m_recapLists->addWidget(notes);
}

// The page is refreshed before it appears, so the recap matches the ticks of this moment.
// fitHeight must come last: a layout leaves hidden widgets out, so it can only measure the right
// step once visibility has been switched.
void ResetDataSheet::setShowRecap(bool recap)
{
    m_showRecap = recap;
    if (recap) {
        refreshRecap();
    } else {
        refreshChooser();
    }
    m_chooserPage->setVisible(!recap);
    m_recapPage->setVisible(recap);
    fitHeight();
}

// Layouts cache their sizes, so the inner one is invalidated first, then the outer one that builds
// on it. Only after activate do the totals read below describe the step now shown.
void ResetDataSheet::fitHeight()
{
    // The wrapped captions decide the height at the sheet's own width, not at the
    // narrower width their size hints assume.
    QLayout* column = layout();
    // The step just hidden leaves the heights kept for it behind.
    m_steps->layout()->invalidate();
    m_steps->updateGeometry();
    column->invalidate();
    column->activate();
    // Once a visible label wraps, the height depends on the width and is asked for at the current
    // one; otherwise the plain size hint is enough.
    resize(
        width(), column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : column->totalSizeHint().height());
}

QCoro::Task<> ResetDataSheet::loadInventory()
{
    // The sheet can be destroyed while the inventory is being read. After the wait, no member may
    // be used until the ticket has confirmed that the sheet still exists.
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    const DataResetInventory inventory = co_await DataResetInventory::load(m_environment);
    if (!alive.ownerAlive()) {
        co_return;
    }
    m_inventory = inventory;
    refreshChooser();
    // The user may have reached the recap before the figures came in; its lists were then built
    // from the earlier inventory and have to be redone.
    if (m_showRecap) {
        refreshRecap();
    }
    fitHeight();
    Q_EMIT inventoryLoaded();
}

QCoro::Task<> ResetDataSheet::confirm()
{
    // m_deleting is not set back, so a second click while the deletion runs, or after it, starts
    // nothing.
    if (m_deleting) {
        co_return;
    }
    m_deleting = true;
    const LoadGuard::Ticket alive = LoadGuard::watch(this);
    // Copied into the coroutine so that it can still be called if the sheet is destroyed during
    // the deletion, when m_quit would be gone with it.
    const std::function<void()> quit = m_quit;
    co_await DataResetService::perform(m_choices, m_environment);
    // Only the signal needs the sheet. The quit below happens either way, because the application
    // must not go on running over data that have just been deleted.
    if (alive.ownerAlive()) {
        Q_EMIT resetDone();
    }
    quit();
}
