#pragma once

#include <QWidget>

#include "models/attendance/AttendanceSession.h"

class HoverRevealButton;
class QBoxLayout;
class QLabel;

// The header of the session screen: the coloured tile with the session's symbol,
// the title above the course, date, exam and "local" chips, and the actions on the
// right (edit, delete, confirm, unlock, settings). The screen decides which actions
// are shown and what a click does. In a narrow column the tile gets smaller, the texts
// wrap and the actions go under them in a row.
class SessionDetailHeader : public QWidget
{
    Q_OBJECT

public:
    explicit SessionDetailHeader(QWidget* parent);

    // The tile, the title and the chips of `session`; `future` when its day is after today.
    void setSession(const AttendanceSession& session, const QString& courseName, bool future, bool localOnly);
    void setActionsShown(bool edit, bool remove, bool confirm, bool unlock);

Q_SIGNALS:
    void editRequested();
    void deleteRequested();
    void confirmRequested();
    void unlockRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followWidth();
    void placeParts();

    QBoxLayout* m_row = nullptr;
    QBoxLayout* m_below = nullptr;
    QBoxLayout* m_identity = nullptr;
    QWidget* m_actionsBox = nullptr;
    bool m_narrow = false;
    QWidget* m_tile = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_courseChip = nullptr;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_examChip = nullptr;
    QLabel* m_localBadge = nullptr;
    HoverRevealButton* m_edit = nullptr;
    HoverRevealButton* m_delete = nullptr;
    HoverRevealButton* m_confirm = nullptr;
    HoverRevealButton* m_unlock = nullptr;
};
