/*
 * Edits one equipment item in a dialog working on a draft copy. Whether the item is new is decided
 * once, at construction, by looking its id up in the store; that answer sets the title, the delete
 * button and the way the edit right is asked. Field signals keep the draft current, and saving or
 * confirmed removal checks the right before passing the store's task to the shared finishing
 * helper. The caller's deletion callback travels with the removal only.
 */
#include "views/rooms/EquipmentFormView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "models/common/TextRules.h"
#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/rooms/RoomFormParts.h"
#include "views/widgets/FormFooter.h"
#include "views/widgets/GrowingText.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/TestId.h"

// A given item is not enough to make this an edit: a record with a preset room but an id unknown
// to the store still counts as new, and its preset fields fill the form.
EquipmentFormView::EquipmentFormView(RoomsViewModel& rooms,
    EditAccess& access,
    const std::optional<Equipment>& item,
    std::function<void()> onDeleted,
    QWidget* parent)
    : QDialog(parent)
    , m_rooms(rooms)
    , m_access(access)
    , m_item(item)
    , m_onDeleted(std::move(onDeleted))
    , m_draft(item.value_or(Equipment {}))
    , m_isNew(!item || !rooms.item(item->id))
{
    TestId::set(this, QStringLiteral("rooms.equipment-form"));
    setWindowTitle(m_isNew ? QStringLiteral("Nouvel équipement") : QStringLiteral("Modifier l'équipement"));
    setMinimumSize(420, 300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* body = new QWidget(this);
    auto* form = new QFormLayout(body);
    form->setContentsMargins(16, 16, 16, 16);
    m_name = TestId::set(new QLineEdit(m_draft.name, body), QStringLiteral("rooms.equipment-form.name"));
    form->addRow(QStringLiteral("Nom *"), m_name);
    m_quantity = TestId::set(new QSpinBox(body), QStringLiteral("rooms.equipment-form.quantity"));
    m_quantity->setRange(1, 999);
    m_quantity->setValue(m_draft.quantity);
    m_quantityLabel = new QLabel(body);
    m_quantityLabel->setBuddy(m_quantity);
    form->addRow(m_quantityLabel, m_quantity);
    m_room = TestId::set(new QComboBox(body), QStringLiteral("rooms.equipment-form.room"));
    PickerTypeAhead::install(m_room);
    // Needs the draft, whose room it selects, and the combo box created just above.
    fillRooms();
    form->addRow(QStringLiteral("Local"), m_room);
    m_notes = TestId::set(
        new QPlainTextEdit(m_draft.notes.value_or(QString()), body), QStringLiteral("rooms.equipment-form.notes"));
    // Tab moves on to the next field instead of inserting a tab character in the notes.
    m_notes->setTabChangesFocus(true);
    GrowingText::follow(m_notes);
    form->addRow(QStringLiteral("Notes"), m_notes);
    m_error = RoomFormParts::errorLine(QStringLiteral("rooms.equipment-form.error"), body);
    form->addRow(m_error);
    column->addWidget(body, 1);

    FormFooter::Options footer;
    footer.testIdPrefix = QStringLiteral("rooms.equipment-form");
    footer.withDelete = !m_isNew;
    footer.deleteHelp = QStringLiteral("Retirer cet équipement de l'inventaire");
    m_footer = new FormFooter(footer, this);
    column->addWidget(m_footer);
    connect(m_footer, &FormFooter::cancelRequested, this, &QDialog::reject);
    connect(m_footer, &FormFooter::saveRequested, this, &EquipmentFormView::save);
    connect(m_footer, &FormFooter::deleteRequested, this, [this]() {
        RoomFormParts::confirmDeletion(this,
            deleteTitle(),
            QString(),
            QStringLiteral("Retirer"),
            QStringLiteral("rooms.equipment-form.delete-confirm.confirm"),
            [this]() { deleteConfirmed(); });
    });
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_draft.name = text;
        refresh();
    });
    connect(m_quantity, &QSpinBox::valueChanged, this, [this](int value) {
        m_draft.quantity = value;
        refresh();
    });
    // activated is emitted for the user's choices only, so selecting a row from code never changes
    // the draft. "Non placé" carries an empty id, which becomes no room.
    connect(m_room, &QComboBox::activated, this, [this]() {
        const QString id = m_room->currentData().toString();
        m_draft.roomId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });
    // Emptied notes are stored as no notes, not as an empty string.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this]() {
        const QString text = m_notes->toPlainText();
        m_draft.notes = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
    refresh();
}

// Lists "Non placé" first, then for each building a separator, its title and its rooms. With a
// first building of two rooms, row 0 is "Non placé", 1 the separator, 2 the title, 3 and 4 the
// rooms; the next building starts at row 5.
void EquipmentFormView::fillRooms()
{
    // Adding the first row and selecting another both change the current index; the blocker keeps
    // the combo box from announcing it until the method returns.
    const QSignalBlocker block(m_room);
    m_room->clear();
    m_room->addItem(QStringLiteral("Non placé"), QString());
    auto* model = qobject_cast<QStandardItemModel*>(m_room->model());
    for (const Building& building : m_rooms.buildings()) {
        m_room->insertSeparator(m_room->count());
        m_room->addItem(building.label());
        if (model) {
            // The title was just appended, so it is the last row. Disabling it keeps a building
            // from being picked as if it were a room.
            model->item(m_room->count() - 1)->setEnabled(false);
        }
        for (const Room& room : m_rooms.rooms()) {
            if (room.buildingId == building.id) {
                m_room->addItem(room.name, room.id);
                // Attaches the room's code to the row as a type-ahead key, since the row itself
                // shows only the name.
                m_room->setItemData(m_room->count() - 1, QStringList { room.code }, PickerTypeAhead::KeysRole);
            }
        }
    }
    // findData gives -1 for a room that is not in the list; row 0, "Non placé", is then shown.
    const int at = m_draft.roomId ? m_room->findData(*m_draft.roomId) : 0;
    m_room->setCurrentIndex(at < 0 ? 0 : at);
}

// A name made only of spaces is refused. The trimming serves this test alone: the draft keeps the
// name as typed.
bool EquipmentFormView::canSave() const
{
    return !TextRules::trimHorizontal(m_draft.name).isEmpty();
}

QString EquipmentFormView::error() const
{
    return m_error->text();
}

QString EquipmentFormView::deleteTitle() const
{
    return QStringLiteral("Retirer « ") + m_draft.name + QStringLiteral(" » de l'inventaire ?");
}

// A new item is asked about without an id, even when its record already carries one, because the
// store does not know it.
bool EquipmentFormView::allowed() const
{
    return m_access.canEditShared(
        QStringLiteral("equipment"), m_isNew ? std::nullopt : std::optional<QString>(m_draft.id));
}

void EquipmentFormView::refresh()
{
    m_quantityLabel->setText(QStringLiteral("Quantité : ") + QString::number(m_draft.quantity));
    m_footer->setCanSave(canSave());
}

void EquipmentFormView::save()
{
    if (!canSave()) {
        return;
    }
    if (!allowed()) {
        RoomFormParts::showError(m_error, RoomFormParts::refusal());
        return;
    }
    RoomFormParts::finish(this, m_error, m_rooms.save(m_draft), QStringLiteral("Enregistrement impossible : "));
}

void EquipmentFormView::deleteConfirmed()
{
    // An item that the store did not hold when the form opened has nothing to remove.
    if (m_isNew) {
        return;
    }
    if (!allowed()) {
        RoomFormParts::showError(m_error, RoomFormParts::refusal());
        return;
    }
    // The empty string stands for the closing text, so that the deletion callback can be passed
    // after it.
    RoomFormParts::finish(
        this, m_error, m_rooms.remove(m_draft), QStringLiteral("Retrait impossible : "), QString(), m_onDeleted);
}

EquipmentFormView* EquipmentFormView::open(RoomsViewModel& rooms,
    EditAccess& access,
    const std::optional<Equipment>& item,
    std::function<void()> onDeleted,
    QWidget* parent)
{
    auto* form = new EquipmentFormView(rooms, access, item, std::move(onDeleted), parent);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    // Qualified because the static open() hides the inherited one. The form deletes itself when
    // closed.
    form->QDialog::open();
    return form;
}
