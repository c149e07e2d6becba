#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/rooms/Building.h"
#include "models/rooms/Equipment.h"
#include "models/rooms/Room.h"
#include "services/core/LoadGuard.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/rooms/RoomsContext.h"

class QLabel;
class QVBoxLayout;

// The detail pane of one room: its facts, the courses held there in the year on
// screen, and its equipment with their move menus and forms. It follows the rooms
// store at every change, updating in place only what it shows that changed; it writes
// only the room's "offered for courses" flag and the items' rooms, after asking the
// edit rights.
class RoomDetailView : public QWidget
{
    Q_OBJECT

public:
    RoomDetailView(
        const RoomsContext& context, QString roomId, std::function<void()> onDeleted, QWidget* parent = nullptr);

    const QList<RoomCourse>& courses() const { return m_courses; }
    const std::optional<QString>& error() const { return m_error; }
    // The year the courses are counted for: the viewed year, else the active one.
    std::optional<QString> yearId() const;
    // Switches the flag through the store (nothing when the right is refused).
    void setOfferedForCourses(bool offered);

private:
    // What the head of the pane (title and facts) shows, and what its controls depend on.
    struct Head
    {
        Room room;
        std::optional<Building> building;
        bool canEditRoom = false;
        bool canEditBuilding = false;
        bool operator==(const Head&) const = default;
    };
    // What one equipment row shows.
    struct ItemRow
    {
        Equipment item;
        bool canEdit = false;
        bool operator==(const ItemRow&) const = default;
    };
    struct ItemShown
    {
        ItemRow shown;
        QWidget* row = nullptr;
    };

    // Brings what the pane shows up to the store: only the parts whose content changed
    // are touched, the others (an open menu, the focused control) stay as they are.
    void refresh();
    void followYear();
    void setError(const QString& message);
    void showNotFound();
    void buildPage();
    void refreshHead();
    QWidget* makeHead(const Head& head);
    void fillHead(const Head& head);
    void refreshCourses();
    QWidget* makeCourses() const;
    void refreshItems();
    QWidget* makeItemRow(const ItemRow& row, QWidget* parent);
    void replace(QWidget*& part, QWidget* with);
    static QCoro::Task<> loadCourses(QPointer<RoomDetailView> pane,
        RoomsViewModel* rooms,
        LoadGuard::Ticket ticket,
        QString roomId,
        std::optional<QString> yearId);
    static QCoro::Task<> writeFlag(QPointer<RoomDetailView> pane, RoomsViewModel* rooms, Room room);

    RoomsContext m_context;
    QString m_roomId;
    std::function<void()> m_onDeleted;
    QList<RoomCourse> m_courses;
    std::optional<QString> m_error;
    QString m_coursesKey;
    LoadGuard m_loads;
    QVBoxLayout* m_layout = nullptr;
    // The page, or the "Local introuvable" state.
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_head = nullptr;
    std::optional<Head> m_headShown;
    QWidget* m_coursesBox = nullptr;
    std::optional<QList<RoomCourse>> m_coursesShown;
    QWidget* m_itemsBox = nullptr;
    QVBoxLayout* m_itemsColumn = nullptr;
    QList<ItemShown> m_items;
    QWidget* m_noItem = nullptr;
    QWidget* m_addItem = nullptr;
    QLabel* m_errorLine = nullptr;
};
