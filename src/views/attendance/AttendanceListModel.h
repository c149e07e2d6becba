#pragma once

#include <optional>

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>

#include "models/attendance/AttendanceRules.h"
#include "views/lists/CalendarRecord.h"

// The rows of the sessions list: one per session of the filtered groups, in the
// groups' order (courses by name, sessions by day). The calendar list lays them out
// by day from `calendarRecords`; each row widget reads its session through `rowOf`.
class AttendanceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DateRole,
        CourseIdRole,
        CourseNameRole,
        LabelRole,
        IsExamRole,
        IsConfirmedRole,
        IsLocalOnlyRole,
        ToneRole, // AttendanceRules::SessionTone as int
    };

    struct Row
    {
        AttendanceSession session;
        Course course;
        bool isLocalOnly = false;
        AttendanceRules::SessionTone tone = AttendanceRules::SessionTone::Pending;
    };

    explicit AttendanceListModel(QObject* parent = nullptr);

    // Replaces every row.
    void setGroups(const QList<CourseSessions>& groups, const QSet<QString>& localOnlyIds, const QString& today);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    std::optional<Row> rowOf(const QString& sessionId) const;
    const QList<Row>& rows() const { return m_rows; }

    // One calendar record per session of `groups`: its day, marked in its course's
    // colour (orange when that is no colour), ordered within a day by course name.
    static QList<CalendarRecord> calendarRecords(const QList<CourseSessions>& groups);
    // The colour of a row's icon.
    static QColor toneColour(AttendanceRules::SessionTone tone, const QPalette& palette);

private:
    QList<Row> m_rows;
    QHash<QString, qsizetype> m_index;
};
