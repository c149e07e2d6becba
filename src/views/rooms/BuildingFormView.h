#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>

#include "models/rooms/Building.h"

class EditAccess;
class FormFooter;
class QLabel;
class QLineEdit;
class QSpinBox;
class RoomsViewModel;

// The sheet of one building, new (none given) or existing: name, code, designation
// and display order. It saves and deletes through the rooms store after asking the
// edit rights; it closes on success and shows the failure at its foot otherwise.
class BuildingFormView : public QDialog
{
    Q_OBJECT

public:
    BuildingFormView(
        RoomsViewModel& rooms, EditAccess& access, const std::optional<Building>& building, QWidget* parent = nullptr);

    const Building& draft() const { return m_draft; }
    bool canSave() const;
    QString error() const;
    void save();
    // The destructive choice of the confirmation.
    void deleteConfirmed();
    QString deleteTitle() const;

    static BuildingFormView* open(
        RoomsViewModel& rooms, EditAccess& access, const std::optional<Building>& building, QWidget* parent);

private:
    bool allowed() const;
    void refresh();

    RoomsViewModel& m_rooms;
    EditAccess& m_access;
    std::optional<Building> m_building;
    Building m_draft;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_designation = nullptr;
    QSpinBox* m_order = nullptr;
    QLabel* m_orderLabel = nullptr;
    QLabel* m_error = nullptr;
    FormFooter* m_footer = nullptr;
};
