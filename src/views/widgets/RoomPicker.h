#pragma once

#include <optional>

#include <QComboBox>
#include <QString>

class RoomsViewModel;

// A pop-up that chooses one room, or none, among the rooms offered for courses, under
// their building. The room chosen stays among the choices even when it is no longer
// offered. The caller names the no-room entry and the identifier; the picker loads
// the rooms store when it holds no room yet.
class RoomPicker : public QComboBox
{
    Q_OBJECT

public:
    RoomPicker(RoomsViewModel& rooms, const QString& noneLabel, const QString& testId, QWidget* parent = nullptr);

    std::optional<QString> roomId() const { return m_roomId; }
    void setRoomId(const std::optional<QString>& roomId);
    void setNoneLabel(const QString& noneLabel);

Q_SIGNALS:
    // The user chose another entry.
    void roomIdChanged(const std::optional<QString>& roomId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void onActivated(int index);

    RoomsViewModel& m_store;
    QString m_noneLabel;
    std::optional<QString> m_roomId;
};
