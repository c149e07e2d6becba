/*
 * Shows one equipment item and rebuilds its whole content whenever rooms, buildings, equipment or
 * edit rights change. Only the item's id is kept, so each rebuild looks the record up again and
 * falls back to a "not found" pane when it is gone. The edit form and the move menu are offered
 * only with the edit right; a message reported by the menu is stored in the pane and drawn by the
 * next rebuild.
 */
#include "views/rooms/EquipmentDetailView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "services/access/EditAccess.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/rooms/EquipmentFormView.h"
#include "views/rooms/MoveEquipmentMenu.h"
#include "views/rooms/RoomFormParts.h"
#include "views/widgets/EditAccessFollowing.h"
#include "views/widgets/TestId.h"

EquipmentDetailView::EquipmentDetailView(
    const RoomsContext& context, QString equipmentId, std::function<void()> onDeleted, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_equipmentId(std::move(equipmentId))
    , m_onDeleted(std::move(onDeleted))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_context.rooms, &RoomsViewModel::roomsChanged, this, &EquipmentDetailView::rebuild);
    connect(m_context.rooms, &RoomsViewModel::buildingsChanged, this, &EquipmentDetailView::rebuild);
    connect(m_context.rooms, &RoomsViewModel::equipmentChanged, this, &EquipmentDetailView::rebuild);
    EditAccessFollowing::refreshOnPublication(*m_context.access, this, &EquipmentDetailView::rebuild);
    rebuild();
}

void EquipmentDetailView::rebuild()
{
    // A rebuild can be started from inside the old content, as when the move menu reports a
    // message, so that content must outlive the current call: it is deleted later. Hiding it first
    // stops it from taking up room in the layout beside its replacement.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = makeContent();
    m_layout->addWidget(m_content);
}

QWidget* EquipmentDetailView::makeContent()
{
    const std::optional<Equipment> found = m_context.rooms->item(m_equipmentId);
    if (!found) {
        return RoomFormParts::paneNotFound(QStringLiteral("shippingbox"),
            QStringLiteral("Équipement introuvable"),
            QStringLiteral("rooms.equipment-detail.not-found"),
            this);
    }
    const Equipment item = *found;
    const bool canEdit = m_context.access->canEditShared(QStringLiteral("equipment"), m_equipmentId);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    // Stays empty without the edit right; the title receives it either way.
    std::function<void()> edit;
    if (canEdit) {
        // The item is captured by value because the local copy is gone by the time the user
        // clicks. The form's parent is the window, not this pane, so a rebuild or removal of the
        // pane does not take the open form with it.
        edit = [this, item]() {
            EquipmentFormView::open(*m_context.rooms, *m_context.access, item, m_onDeleted, window());
        };
    }
    column->addLayout(RoomFormParts::paneTitle(item.name,
        QStringLiteral("rooms.equipment-detail"),
        QStringLiteral("Modifier l'équipement"),
        std::move(edit),
        page));
    auto* facts = new QFormLayout;
    const auto value = [page](const QString& text, const QString& testId) {
        auto* label = TestId::set(new QLabel(text, page), testId);
        // Names and notes are free text: without this, QLabel would render anything that looks
        // like markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        return label;
    };
    facts->addRow(QStringLiteral("Quantité"),
        value(QString::number(item.quantity), QStringLiteral("rooms.equipment-detail.quantity")));
    // An item without a room and one whose room the store does not find both read "Non placé".
    // Otherwise a room named Labo with code B12 gives "Labo (B12)".
    const std::optional<Room> room = m_context.rooms->room(item.roomId);
    facts->addRow(QStringLiteral("Local"),
        value(room ? room->name + QStringLiteral(" (") + room->code + QLatin1Char(')') : QStringLiteral("Non placé"),
            QStringLiteral("rooms.equipment-detail.room")));
    if (item.notes && !item.notes->isEmpty()) {
        facts->addRow(QStringLiteral("Notes"), value(*item.notes, QStringLiteral("rooms.equipment-detail.notes")));
    }
    if (canEdit) {
        facts->addRow(QString(),
            new MoveEquipmentMenu(
                m_context,
                item,
                [this](const QString& message) {
                    // The message must be stored before the rebuild, which reads it to draw the
                    // error line.
                    m_error = message;
                    rebuild();
                },
                page));
    }
    column->addLayout(facts);
    RoomFormParts::addPaneError(column, QStringLiteral("rooms.equipment-detail.error"), m_error, page);
    column->addStretch(1);
    return page;
}
