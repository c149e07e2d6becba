#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "models/courses/TeacherAvatar.h"
#include "models/timetable/GridSlot.h"
#include "views/timetable/WeekGridGeometry.h"

class CoursesViewModel;
class EditAccess;
class QMenu;
class QScrollArea;
class WeekGridBody;

// The Monday-to-Friday grid of weekly slots: an hour axis, one column per weekday and
// each slot a coloured block, overlapping slots side by side. It reads and writes
// nothing: the screen gives the slots and reacts to the callbacks. From the keyboard,
// Tab reaches each block (Return opens it, the menu key offers its actions) and the
// grid itself, whose arrows walk the half hours and Return creates a slot on a free one.
class WeekGridView : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void(const GridSlot&)> onOpen;
        std::function<void(const GridSlot&)> onOpenCourse;
        std::function<void(const GridSlot&)> onDelete;
        // Day (1 = Monday), start in minutes after midnight, duration in minutes.
        std::function<void(int day, int start, int duration)> onCreate;
    };

    // `access` and `courses` (which may be null: no cohort pills) must outlive the grid.
    WeekGridView(EditAccess& access,
        CoursesViewModel* courses,
        Callbacks callbacks,
        int hourHeight = 48,
        int axisWidth = 44,
        QWidget* parent = nullptr);

    void setSlots(const QList<GridSlot>& slots);
    void setTeachersByCourseId(const QHash<QString, QList<TeacherAvatar>>& teachers);
    void setReadOnly(bool readOnly);
    void setCanCreate(bool canCreate);

    const QList<GridSlot>& gridSlots() const { return m_slots; }
    const WeekGridGeometry::Grid& grid() const { return m_grid; }
    bool isReadOnly() const { return m_readOnly; }
    bool canCreate() const { return m_canCreate; }
    int hourHeight() const { return m_hourHeight; }
    int axisWidth() const { return m_axisWidth; }

    // A block may be edited from here: not read-only, one of the user's slots, and the
    // course's timetable open to the user.
    bool isEditable(const GridSlot& slot) const;
    // Dimmed: a colleague's slot on the user's own editable grid.
    bool isDimmed(const GridSlot& slot) const { return !m_readOnly && !slot.isMine; }
    bool hasPills(const GridSlot& slot) const;
    QString toolTipOf(const GridSlot& slot) const;
    // The block's actions, as its context menu offers them; the caller owns the menu.
    QMenu* menuFor(const GridSlot& slot, QWidget* parent) const;
    // The scrolling row that holds the axis, the day columns and the blocks.
    WeekGridBody* body() const { return m_body; }

    // Tests and screens: what a click at the half hour starting at `start` of `day` does.
    void clickCell(int day, int start);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class WeekGridBody;
    friend class WeekGridBlock;

    void rebuild();
    const QList<TeacherAvatar>& teachersOf(const QString& courseId) const;

    EditAccess& m_access;
    CoursesViewModel* m_courses;
    Callbacks m_callbacks;
    int m_hourHeight;
    int m_axisWidth;
    QList<GridSlot> m_slots;
    QHash<QString, QList<TeacherAvatar>> m_teachers;
    bool m_readOnly = false;
    bool m_canCreate = false;
    WeekGridGeometry::Grid m_grid;
    QScrollArea* m_scroll;
    WeekGridBody* m_body;
};
