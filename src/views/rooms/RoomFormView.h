#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>

#include "models/rooms/Room.h"

class EditAccess;
class FormFooter;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class RoomsViewModel;

// The sheet of one room, new (none given) or existing: name, code, building, level,
// type, capacity, workspace flag and notes. The capacity is read from its text when
// saving; an invalid capacity keeps Save disabled.
class RoomFormView : public QDialog
{
    Q_OBJECT

public:
    RoomFormView(RoomsViewModel& rooms,
        EditAccess& access,
        const std::optional<Room>& room,
        std::function<void()> onDeleted,
        QWidget* parent = nullptr);

    const Room& draft() const { return m_draft; }
    bool capacityIsValid() const;
    bool canSave() const;
    QString error() const;
    void save();
    void deleteConfirmed();
    QString deleteTitle() const;

    static RoomFormView* open(RoomsViewModel& rooms,
        EditAccess& access,
        const std::optional<Room>& room,
        std::function<void()> onDeleted,
        QWidget* parent);

private:
    bool allowed() const;
    void refresh();
    void fillBuildings();
    void fillTypes();

    RoomsViewModel& m_rooms;
    EditAccess& m_access;
    std::optional<Room> m_room;
    std::function<void()> m_onDeleted;
    Room m_draft;
    QString m_capacityText;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_code = nullptr;
    QComboBox* m_building = nullptr;
    QLabel* m_levelLabel = nullptr;
    QDoubleSpinBox* m_level = nullptr;
    QLineEdit* m_type = nullptr;
    QToolButton* m_types = nullptr;
    QLineEdit* m_capacity = nullptr;
    QLabel* m_capacityWarning = nullptr;
    QCheckBox* m_workspace = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_error = nullptr;
    FormFooter* m_footer = nullptr;
};
