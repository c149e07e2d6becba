#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "views/rooms/RoomsContext.h"

class QVBoxLayout;

// The detail pane of one equipment item: quantity, room and notes, with its form and
// its move menu when the edit right on the item allows them. It follows the store.
class EquipmentDetailView : public QWidget
{
    Q_OBJECT

public:
    EquipmentDetailView(
        const RoomsContext& context, QString equipmentId, std::function<void()> onDeleted, QWidget* parent = nullptr);

    const std::optional<QString>& error() const { return m_error; }

private:
    void rebuild();
    QWidget* makeContent();

    RoomsContext m_context;
    QString m_equipmentId;
    std::function<void()> m_onDeleted;
    std::optional<QString> m_error;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
};
