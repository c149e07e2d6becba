/*
 * A tool button whose menu moves one equipment item to another room, or to none. The menu is
 * filled at construction and again at each opening, with the rooms grouped under their buildings.
 * Choosing an entry checks the edit right, then saves a copy of the item with its new room in a
 * coroutine; a refusal or a failed save goes back through the report callback.
 */
#include "views/rooms/MoveEquipmentMenu.h"

#include <algorithm>

#include <QFontMetrics>
#include <QMenu>
#include <QStyle>

#include "platform/AppError.h"
#include "services/access/EditAccess.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/rooms/RoomFormParts.h"
#include "views/style/Icons.h"
#include "views/widgets/ClickableCursor.h"
#include "views/widgets/PlainToolTip.h"
#include "views/widgets/TestId.h"

MoveEquipmentMenu::MoveEquipmentMenu(
    const RoomsContext& context, const Equipment& item, std::function<void(const QString&)> report, QWidget* parent)
    : QToolButton(parent)
    , m_context(context)
    , m_item(item)
    , m_report(std::move(report))
{
    TestId::set(this, { QStringLiteral("rooms.equipment.move"), item.id });
    setText(QStringLiteral("Déplacer vers…"));
    setIcon(Icons::icon(QStringLiteral("arrow.right.square")));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(
        PlainToolTip::from(QStringLiteral("Déplacer « ") + item.name + QStringLiteral(" » vers un autre local")));
    ClickableCursor::apply(this);
    // The button does not take ownership in setMenu(), so the menu is given it as parent.
    setMenu(new QMenu(this));
    fill();
    // The rooms as they are when the menu opens: the pane keeps this button while other
    // rooms change.
    connect(menu(), &QMenu::aboutToShow, this, &MoveEquipmentMenu::fill);
}

void MoveEquipmentMenu::fill()
{
    QMenu* list = menu();
    // Clearing deletes the old actions and with them their connections, so refilling never makes
    // one click move the item twice.
    list->clear();
    QAction* none = list->addAction(QStringLiteral("Non placé"));
    none->setObjectName(TestId::id({ QStringLiteral("rooms.equipment.move-to"), m_item.id + QStringLiteral(":none") }));
    // The item's present place cannot be chosen: an unplaced item has this entry disabled, a
    // placed one has its own room disabled below.
    none->setEnabled(m_item.roomId.has_value());
    connect(none, &QAction::triggered, this, [this]() { move(std::nullopt); });
    // A section's title counts for nothing in the width the menu takes for itself: the
    // menu is made wide enough for the longest building's title.
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const Building& building : m_context.rooms->buildings()) {
        widest = std::max(widest, metrics.horizontalAdvance(building.label()));
        list->addSection(building.label());
        for (const Room& room : m_context.rooms->rooms()) {
            if (room.buildingId != building.id) {
                continue;
            }
            QAction* entry = list->addAction(room.name);
            entry->setObjectName(
                TestId::id({ QStringLiteral("rooms.equipment.move-to"), m_item.id + QLatin1Char(':') + room.id }));
            entry->setEnabled(m_item.roomId != room.id);
            // The action fires long after the loop, so it holds its own copy of the id.
            const QString id = room.id;
            connect(entry, &QAction::triggered, this, [this, id]() { move(id); });
        }
    }
    const QStyle* style = list->style();
    const int frame = 2
        * (style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, list)
            + style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, list));
    // With a widest title of 180 pixels, no horizontal margin and a panel width of 1, the minimum
    // is 180 + 2 + 24 = 206.
    list->setMinimumWidth(widest + frame + 24);
}

void MoveEquipmentMenu::move(const std::optional<QString>& roomId)
{
    // Asked at the moment of the click, since the right may have changed after the menu was
    // filled.
    if (!m_context.access->canEditShared(QStringLiteral("equipment"), m_item.id)) {
        m_report(RoomFormParts::refusal());
        return;
    }
    Equipment moved = m_item;
    moved.roomId = roomId;
    write(this, m_context.rooms, moved);
}

// The item is taken by value because the caller's local copy is gone once the coroutine suspends.
// The guarded pointer tells, after the wait, whether the button still exists.
QCoro::Task<> MoveEquipmentMenu::write(QPointer<MoveEquipmentMenu> menu, RoomsViewModel* rooms, Equipment moved)
{
    // The report belongs to the pane, which may be rebuilt by the reload: keep a copy.
    const std::function<void(const QString&)> report = menu ? menu->m_report : nullptr;
    try {
        co_await rooms->save(moved);
    } catch (const std::exception& error) {
        // A failure is reported only while the button is alive; the exception goes no further than
        // here.
        if (menu && report) {
            report(AppError::messageOf(error));
        }
    }
}
