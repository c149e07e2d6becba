#pragma once

#include <QWidget>

#include "views/attendance/AttendanceListModel.h"
#include "views/widgets/CohortPills.h"

class CourseTitleBadges;

// The row of one session in the sessions list: its icon (calendar, or clipboard for
// an exam, on a square coloured by the session's tone), the course's title with its
// cohort pills, the label below it, and the local-only and exam badges. The date is
// not repeated: the calendar list's day layout carries it.
class AttendanceListRow : public QWidget
{
    Q_OBJECT

public:
    AttendanceListRow(const AttendanceListModel::Row& row,
        const CohortPills::Cohort& cohort,
        const CohortPills::OptionLookup& lookup,
        QWidget* parent = nullptr);

    const AttendanceListModel::Row& row() const { return m_row; }
    QColor iconColour() const;
    CourseTitleBadges* title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AttendanceListModel::Row m_row;
    CourseTitleBadges* m_title;
};
