/*
 * Edits a draft copy of a room in a dialog and hands it to the store on saving. Field signals
 * write into the draft, and those that affect validity or the level label call refresh(), which
 * updates the warning and the save button. Saving and deleting check the edit right first, then
 * pass the store's task to RoomFormParts::finish(), which closes the sheet or shows the failure.
 * The static open() creates the dialog and gives it its lifetime.
 */
#include "views/rooms/RoomFormView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "models/rooms/RoomsListing.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/rooms/RoomFormParts.h"
#include "views/style/Colours.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/GrowingText.h"
#include "views/widgets/TestId.h"

// A `room` means editing and none means creating; this choice sets the title, the starting draft
// and whether the footer offers deletion. `m_room` keeps the room as it was on opening, while
// changes go to `m_draft`.
RoomFormView::RoomFormView(RoomsViewModel& rooms,
    EditAccess& access,
    const std::optional<Room>& room,
    std::function<void()> onDeleted,
    QWidget* parent)
    : QDialog(parent)
    , m_rooms(rooms)
    , m_access(access)
    , m_room(room)
    , m_onDeleted(std::move(onDeleted))
    , m_draft(room.value_or(Room {}))
{
    if (!room) {
        // If the store has no building the identifier stays empty, and canSave() then refuses the
        // new room.
        m_draft.buildingId.clear();
        // A new room goes into the first building until the user picks another.
        if (!m_rooms.buildings().isEmpty()) {
            m_draft.buildingId = m_rooms.buildings().constFirst().id;
        }
    }
    // Capacity is edited as text so that an entry which is not a number can stay in the field with
    // its warning. It becomes a number in save().
    m_capacityText = m_draft.capacity ? QString::number(*m_draft.capacity) : QString();
    TestId::set(this, QStringLiteral("rooms.room-form"));
    setWindowTitle(room ? QStringLiteral("Modifier le local") : QStringLiteral("Nouveau local"));
    setMinimumSize(460, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget(this);
    auto* form = new QFormLayout(body);
    form->setContentsMargins(16, 16, 16, 16);
    m_name = TestId::set(new QLineEdit(m_draft.name, body), QStringLiteral("rooms.room-form.name"));
    form->addRow(QStringLiteral("Nom *"), m_name);
    m_code = TestId::set(new QLineEdit(m_draft.code, body), QStringLiteral("rooms.room-form.code"));
    form->addRow(QStringLiteral("Code *"), m_code);
    m_building = TestId::set(new QComboBox(body), QStringLiteral("rooms.room-form.building"));
    fillBuildings();
    form->addRow(QStringLiteral("Bâtiment"), m_building);
    m_level = TestId::set(new QDoubleSpinBox(body), QStringLiteral("rooms.room-form.level"));
    m_level->setDecimals(1);
    m_level->setSingleStep(0.5);
    // The range is set before the value because a spin box clamps to its current range, which
    // starts at 0 by default: a level of -1 would become 0.
    m_level->setRange(-1e6, 1e6);
    m_level->setValue(m_draft.level);
    m_levelLabel = new QLabel(body);
    // The label's text is written by refresh() from the current level, so it is a widget of its
    // own here and is linked to the field by hand.
    m_levelLabel->setBuddy(m_level);
    form->addRow(m_levelLabel, m_level);

    auto* typeRow = new QWidget(body);
    typeRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* typeLine = new QHBoxLayout(typeRow);
    typeLine->setContentsMargins(0, 0, 0, 0);
    m_type
        = TestId::set(new QLineEdit(m_draft.type.value_or(QString()), typeRow), QStringLiteral("rooms.room-form.type"));
    typeLine->addWidget(m_type, 1);
    m_types = TestId::set(new QToolButton(typeRow), QStringLiteral("rooms.room-form.types-menu"));
    m_types->setText(QStringLiteral("Types existants"));
    m_types->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the button is made the menu's parent.
    m_types->setMenu(new QMenu(m_types));
    typeLine->addWidget(m_types);
    fillTypes();
    form->addRow(QStringLiteral("Type"), typeRow);

    m_capacity = TestId::set(new QLineEdit(m_capacityText, body), QStringLiteral("rooms.room-form.capacity"));
    form->addRow(QStringLiteral("Capacité (places)"), m_capacity);
    m_capacityWarning = TestId::set(
        new QLabel(QStringLiteral("La capacité est un nombre entier de places (par exemple 20), ou vide si elle est "
                                  "inconnue."),
            body),
        QStringLiteral("rooms.room-form.capacity-warning"));
    m_capacityWarning->setWordWrap(true);
    QFont small = m_capacityWarning->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_capacityWarning->setFont(small);
    QPalette orange = m_capacityWarning->palette();
    orange.setColor(QPalette::WindowText, Colours::named(Colours::Named::Orange, orange));
    m_capacityWarning->setPalette(orange);
    form->addRow(m_capacityWarning);
    m_workspace = TestId::set(
        new QCheckBox(
            QStringLiteral("Espace de travail (les étudiants peuvent y travailler en dehors des cours)"), body),
        QStringLiteral("rooms.room-form.workspace"));
    m_workspace->setChecked(m_draft.isWorkspace);
    form->addRow(m_workspace);
    m_notes = TestId::set(
        new QPlainTextEdit(m_draft.notes.value_or(QString()), body), QStringLiteral("rooms.room-form.notes"));
    // Tab moves on to the next field, as in the rest of the form, and is not typed into the notes.
    m_notes->setTabChangesFocus(true);
    GrowingText::follow(m_notes);
    form->addRow(QStringLiteral("Notes"), m_notes);
    m_error = RoomFormParts::errorLine(QStringLiteral("rooms.room-form.error"), body);
    form->addRow(m_error);
    column->addWidget(body, 1);

    FormFooter::Options footer;
    footer.testIdPrefix = QStringLiteral("rooms.room-form");
    footer.withDelete = room.has_value();
    footer.deleteHelp = QStringLiteral("Supprimer ce local — ses équipements deviennent « Non placé »");
    m_footer = new FormFooter(footer, this);
    column->addWidget(m_footer);
    connect(m_footer, &FormFooter::cancelRequested, this, &QDialog::reject);
    connect(m_footer, &FormFooter::saveRequested, this, &RoomFormView::save);
    connect(m_footer, &FormFooter::deleteRequested, this, [this]() {
        RoomFormParts::confirmDeletion(this,
            deleteTitle(),
            QStringLiteral("Ses équipements resteront dans l'inventaire, « Non placé »."),
            QStringLiteral("Supprimer"),
            QStringLiteral("rooms.room-form.delete-confirm.confirm"),
            [this]() { deleteConfirmed(); });
    });
    // textEdited fires for typing and not for setText(), which is enough here since nothing else
    // writes to this field.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.name = text;
        refresh();
    });
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.code = text;
        refresh();
    });
    // activated reports a choice made by the user, not an index set by code.
    connect(m_building, &QComboBox::activated, this, [this]() {
        m_draft.buildingId = m_building->currentData().toString();
        refresh();
    });
    connect(m_level, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        m_draft.level = value;
        refresh();
    });
    // Uses textChanged, unlike the name and code, because the menu of existing types fills the
    // field with setText(), which does not emit textEdited. An empty field is stored as no type.
    // The type plays no part in canSave(), so no refresh follows.
    connect(m_type, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_draft.type = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
    connect(m_capacity, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_capacityText = text;
        refresh();
    });
    connect(m_workspace, &QCheckBox::toggled, this, [this](bool on) { m_draft.isWorkspace = on; });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this]() {
        const QString text = m_notes->toPlainText();
        m_draft.notes = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
    // Brings the level label, the warning and the save button into line with the starting draft,
    // before any signal has fired.
    refresh();
}

// Signals are blocked while the list is rebuilt, since clearing and adding items move the current
// index. An identifier that matches no building gives -1, which leaves the box without a
// selection.
void RoomFormView::fillBuildings()
{
    const QSignalBlocker block(m_building);
    m_building->clear();
    for (const Building& building : m_rooms.buildings()) {
        m_building->addItem(building.label(), building.id);
    }
    m_building->setCurrentIndex(m_building->findData(m_draft.buildingId));
}

// Choosing an entry writes into the field, whose textChanged handler then updates the draft. The
// type is captured by value because the loop variable is gone by the time an action runs. With no
// types the button is disabled, so it cannot open an empty menu.
void RoomFormView::fillTypes()
{
    QMenu* menu = m_types->menu();
    menu->clear();
    const QStringList types = m_rooms.roomTypes();
    for (const QString& type : types) {
        QAction* action = menu->addAction(type);
        action->setObjectName(TestId::id({ QStringLiteral("rooms.room-form.type-existing"), TestId::slug(type) }));
        connect(action, &QAction::triggered, this, [this, type]() { m_type->setText(type); });
    }
    m_types->setEnabled(!types.isEmpty());
}

bool RoomFormView::capacityIsValid() const
{
    return RoomsListing::capacity(m_capacityText).valid;
}

// A name or code made of spaces counts as empty. The trimming serves this test alone; the draft
// keeps the text as typed.
bool RoomFormView::canSave() const
{
    return !TextRules::trimHorizontal(m_draft.name).isEmpty() && !TextRules::trimHorizontal(m_draft.code).isEmpty()
        && !m_draft.buildingId.isEmpty() && capacityIsValid();
}

QString RoomFormView::error() const
{
    return m_error->text();
}

QString RoomFormView::deleteTitle() const
{
    return QStringLiteral("Supprimer « ") + m_draft.name + QStringLiteral(" » ?");
}

// Asks about the room itself when editing, and about rooms in general for a new one, which has no
// stored identifier to ask about. It is called at the moment of writing, so a right lost while the
// sheet was open is noticed.
bool RoomFormView::allowed() const
{
    return m_access.canEditShared(QStringLiteral("rooms"), m_room ? std::optional<QString>(m_room->id) : std::nullopt);
}

// Depends on the draft and the capacity text, so a handler must store its new value before calling
// this.
void RoomFormView::refresh()
{
    m_levelLabel->setText(Room::levelLabel(m_draft.level));
    m_capacityWarning->setVisible(!capacityIsValid());
    m_footer->setCanSave(canSave());
}

// canSave() is tested here too, so the rule holds even when the call does not come from the
// enabled button. A refusal leaves the sheet open with the user's entries intact.
void RoomFormView::save()
{
    if (!canSave()) {
        return;
    }
    if (!allowed()) {
        RoomFormParts::showError(m_error, RoomFormParts::refusal());
        return;
    }
    // The text has passed capacityIsValid() through canSave(), so its parsed value can go into the
    // draft just before the write.
    m_draft.capacity = RoomsListing::capacity(m_capacityText).value;
    // The task outlives this method; finish() holds guarded pointers to the sheet and its label. A
    // failure reads as the question about the code, with the error's message in brackets, and the
    // sheet stays open for correction.
    RoomFormParts::finish(this,
        m_error,
        m_rooms.save(m_draft),
        QStringLiteral("Enregistrement impossible — ce code est-il déjà utilisé ? ("),
        QStringLiteral(")"));
}

// Reached after the confirmation. A form for a new room has nothing stored to remove and stops at
// the first test.
void RoomFormView::deleteConfirmed()
{
    if (!m_room) {
        return;
    }
    if (!allowed()) {
        RoomFormParts::showError(m_error, RoomFormParts::refusal());
        return;
    }
    // Removes the room as it was given on opening, not the edited draft. `m_onDeleted` runs after
    // a successful removal and before the sheet closes.
    RoomFormParts::finish(
        this, m_error, m_rooms.remove(*m_room), QStringLiteral("Suppression impossible : "), QString(), m_onDeleted);
}

// The dialog deletes itself on closing, so the returned pointer must not be kept beyond that.
RoomFormView* RoomFormView::open(RoomsViewModel& rooms,
    EditAccess& access,
    const std::optional<Room>& room,
    std::function<void()> onDeleted,
    QWidget* parent)
{
    auto* form = new RoomFormView(rooms, access, room, std::move(onDeleted), parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    // The static open() hides the one inherited from QDialog, so the base class has to be named.
    // The call returns at once and does not wait for the dialog to close.
    form->QDialog::open();
    return form;
}
