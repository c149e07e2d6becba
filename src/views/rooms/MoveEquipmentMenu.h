#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QToolButton>

#include "models/rooms/Equipment.h"
#include "views/rooms/RoomsContext.h"

// "Déplacer vers…": moves one item to another room, or out of every room, through the
// rooms store after asking the edit right on the item. A failure goes to `report`.
class MoveEquipmentMenu : public QToolButton
{
    Q_OBJECT

public:
    MoveEquipmentMenu(const RoomsContext& context,
        const Equipment& item,
        std::function<void(const QString&)> report,
        QWidget* parent = nullptr);

    // Moves the item into `roomId` (none: not placed).
    void move(const std::optional<QString>& roomId);

private:
    void fill();
    static QCoro::Task<> write(QPointer<MoveEquipmentMenu> menu, RoomsViewModel* rooms, Equipment moved);

    RoomsContext m_context;
    Equipment m_item;
    std::function<void(const QString&)> m_report;
};
