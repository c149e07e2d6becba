#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>

#include "models/rooms/Equipment.h"

class EditAccess;
class FormFooter;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class RoomsViewModel;

// The sheet of one equipment item: name, quantity, room and notes. An item that the
// store does not hold (none given, or a fresh record with preset fields) is new.
class EquipmentFormView : public QDialog
{
    Q_OBJECT

public:
    EquipmentFormView(RoomsViewModel& rooms,
        EditAccess& access,
        const std::optional<Equipment>& item,
        std::function<void()> onDeleted,
        QWidget* parent = nullptr);

    const Equipment& draft() const { return m_draft; }
    bool isNew() const { return m_isNew; }
    bool canSave() const;
    QString error() const;
    void save();
    void deleteConfirmed();
    QString deleteTitle() const;

    static EquipmentFormView* open(RoomsViewModel& rooms,
        EditAccess& access,
        const std::optional<Equipment>& item,
        std::function<void()> onDeleted,
        QWidget* parent);

private:
    bool allowed() const;
    void refresh();
    void fillRooms();

    RoomsViewModel& m_rooms;
    EditAccess& m_access;
    std::optional<Equipment> m_item;
    std::function<void()> m_onDeleted;
    Equipment m_draft;
    bool m_isNew = true;
    QLineEdit* m_name = nullptr;
    QLabel* m_quantityLabel = nullptr;
    QSpinBox* m_quantity = nullptr;
    QComboBox* m_room = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_error = nullptr;
    FormFooter* m_footer = nullptr;
};
