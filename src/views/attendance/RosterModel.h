#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include "models/attendance/AttendanceRecord.h"
#include "models/students/Student.h"

// The students of one session with their statuses, for the roster list and the
// portrait grid. The screen hands over the roster and the statuses; a status change
// becomes `dataChanged` on its row. Display names and badges are worked out once
// per roster, never while painting.
class RosterModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        InitialsRole,
        PhotoPathRole, // the stored portrait path, invalid when none
        StatusRole, // the status entry (int), invalid when the student has none
        ShownStatusRole, // the entry, present when none (int)
        StatusLabelRole, // the shown status's label, agreeing with the student
        ArchivedRole,
        BadgeTextRole, // the class group's short name, invalid without a group
        BadgeColorRole,
        NotTakenRole,
        EditableRole, // the statuses may be changed from this roster
        LockedRole, // the session is confirmed
        StatusHelpRole, // help of the list's status control
        CardHelpRole, // help of the grid's card
        // The identifiers of what the delegates paint, for tests and assistive tools:
        OpenStudentTestIdRole, // the name of a list row, "attendance.session.open-student.<id>"
        StatusTestIdRole, // the status control of a list row, "attendance.session.status.<id>"
        CardTestIdRole, // a grid card, "attendance.grid.status.<id>"
    };

    explicit RosterModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRoster(const QList<Student>& students, const QHash<QString, AttendanceStatus>& statuses);
    // Only the rows whose entry changed are announced.
    void setStatuses(const QHash<QString, AttendanceStatus>& statuses);
    // One student's entry; a student outside the roster is ignored. Returns whether it is
    // in the roster.
    bool setStatus(const QString& studentId, AttendanceStatus status);
    void setFlags(bool notTaken, bool editable, bool locked);

    const QList<Student>& students() const { return m_students; }
    const QHash<QString, AttendanceStatus>& statuses() const { return m_statuses; }
    int rowOf(const QString& studentId) const { return m_rowById.value(studentId, -1); }
    const Student* studentAt(int row) const;

private:
    struct Extras
    {
        QString displayName;
        std::optional<QString> badge;
        QColor badgeColor;
    };

    QList<Student> m_students;
    QList<Extras> m_extras;
    QHash<QString, int> m_rowById;
    QHash<QString, AttendanceStatus> m_statuses;
    bool m_notTaken = false;
    bool m_editable = false;
    bool m_locked = false;
};
