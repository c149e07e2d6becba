#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/attendance/AttendanceRecord.h"
#include "models/students/Student.h"

class QLabel;
class QToolButton;
class QVBoxLayout;
class RollCallPortrait;
class StatusKeyButton;

// The page of the roll-call window that shows one student: the portrait between the
// arrows, the name and "n sur N", then the status buttons while marking is allowed
// (else the student's status or "Présences non relevées"), and the message of a
// failed write.
class RollCallPanel : public QWidget
{
    Q_OBJECT

public:
    // What the panel shows of the student at `index` (from 0) of `count`.
    struct Shown
    {
        int index = 0;
        int count = 0;
        std::optional<AttendanceStatus> flash;
        bool marking = false;
        bool anyStatus = false; // the session holds at least one status
        AttendanceStatus current = AttendanceStatus::Present;
        QString error;
    };

    explicit RollCallPanel(QWidget* parent);

    void showStudent(const Student& student, const Shown& shown);
    // The sizes, gaps and fonts for a window `scale` times the smallest one.
    void setScale(double scale);
    // Lays the rows out again after a change of scale.
    void activateLayouts();
    // The student's portrait, arrows, name and position, in the panel's coordinates.
    QRect identityArea() const;

Q_SIGNALS:
    void moveRequested(int delta);
    void statusChosen(AttendanceStatus status);

private:
    double m_scale = 1.0;
    QVBoxLayout* m_layout = nullptr;
    RollCallPortrait* m_portrait = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_buttonsRow = nullptr;
    QList<StatusKeyButton*> m_buttons;
    QWidget* m_readOnlyRow = nullptr; // the symbol and the label of the status, read only
    QLabel* m_readOnlySymbol = nullptr;
    QLabel* m_readOnly = nullptr;
    QLabel* m_notTaken = nullptr;
    QLabel* m_errorLabel = nullptr;
};
