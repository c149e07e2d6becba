#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include "services/core/LoadGuard.h"
#include "services/rooms/RoomsViewModel.h"
#include "views/rooms/RoomsContext.h"

class QVBoxLayout;

// The detail pane of one room: its facts, the courses held there in the year on
// screen, and its equipment with their move menus and forms. It reads the rooms store
// at every change; it writes only the room's "offered for courses" flag and the
// items' rooms, after asking the edit rights.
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
    void rebuild();
    void followYear();
    void setError(const QString& message);
    QWidget* makeContent();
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
    QWidget* m_content = nullptr;
};
