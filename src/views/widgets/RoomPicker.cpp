/*
 * Fills a combo box from the rooms store and keeps the chosen room's id as the real state, the
 * current index being derived from it. Store changes, a new id and the user's choice all go
 * through `rebuild`, which makes the whole list again. Only a choice by the user is announced with
 * `roomIdChanged`; `setRoomId` stays silent.
 */
#include "views/widgets/RoomPicker.h"

#include <QSignalBlocker>
#include <QStandardItemModel>

#include "models/rooms/RoomsListing.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/widgets/PickerTypeAhead.h"
#include "views/widgets/TestId.h"

RoomPicker::RoomPicker(RoomsViewModel& rooms, const QString& noneLabel, const QString& testId, QWidget* parent)
    : QComboBox(parent)
    , m_store(rooms)
    , m_noneLabel(noneLabel)
{
    TestId::set(this, testId);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(&m_store, &RoomsViewModel::roomsChanged, this, &RoomPicker::rebuild);
    connect(&m_store, &RoomsViewModel::buildingsChanged, this, &RoomPicker::rebuild);
    connect(this, &QComboBox::activated, this, &RoomPicker::onActivated);
    PickerTypeAhead::install(this);
    rebuild();
}

void RoomPicker::setRoomId(const std::optional<QString>& roomId)
{
    if (roomId != m_roomId) {
        m_roomId = roomId;
        rebuild();
    }
}

void RoomPicker::setNoneLabel(const QString& noneLabel)
{
    if (noneLabel != m_noneLabel) {
        m_noneLabel = noneLabel;
        // The no-room entry is added first by `rebuild`, so it can be renamed in place at index 0.
        setItemText(0, noneLabel);
    }
}

void RoomPicker::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    if (m_store.rooms().isEmpty()) {
        m_store.load();
    }
}

void RoomPicker::rebuild()
{
    // Clearing and refilling move the current index; blocking keeps the combo box from signalling
    // those passing values.
    const QSignalBlocker block(this);
    clear();
    addItem(m_noneLabel, QString());
    // Stays on the no-room entry when no choice matches `m_roomId`, which itself is left as it is.
    int current = 0;
    auto* model = qobject_cast<QStandardItemModel*>(this->model());
    for (const auto& section : RoomsListing::roomChoices(m_store.buildings(), m_store.rooms(), m_roomId)) {
        insertSeparator(count());
        addItem(section.building.label());
        if (model) {
            // The building's name is only a heading: disabled, it can't be chosen.
            model->item(count() - 1)->setEnabled(false);
        }
        for (const Room& room : section.rooms) {
            addItem(room.name, room.id);
            setItemData(count() - 1, QStringList { room.code }, PickerTypeAhead::KeysRole);
            if (room.id == m_roomId) {
                current = count() - 1;
            }
        }
    }
    setCurrentIndex(current);
}

void RoomPicker::onActivated(int index)
{
    // The no-room entry carries an empty id, which becomes `nullopt` here.
    const QString id = itemData(index).toString();
    const std::optional<QString> chosen = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    if (chosen != m_roomId) {
        // Set before `rebuild`, which reads it to build the choices and find the current entry.
        m_roomId = chosen;
        // A room no longer offered leaves the list once another entry is chosen.
        rebuild();
        Q_EMIT roomIdChanged(m_roomId);
    }
}
