#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include "services/exports/StudentAttendanceSheet.h"
#include "views/students/StudentSheetTab.h"

class QLabel;
class QListView;
class StudentAttendanceListModel;

// The "Présences" tab of the student record: the student's marks of the shown year,
// newest first, with the attendance rate and the count of each status above them.
// Read only. "Mes cours" narrows the marks to the user's own courses.
class StudentAttendanceTab : public StudentSheetTab
{
    Q_OBJECT

public:
    StudentAttendanceTab(const StudentRecordContext& context,
        const QString& studentId,
        const std::optional<QString>& yearId,
        QWidget* parent = nullptr);

    const StudentAttendanceSheet& sheet() const { return m_sheet; }
    // The marks after the own-courses filter.
    QList<StudentAttendanceSheet::Line> records() const;
    StudentAttendanceListModel& model() const { return *m_model; }

private:
    void refresh() override;
    void reload(QString studentId, std::optional<QString> yearId, OptionFilter filter) override
    {
        load(std::move(studentId), std::move(yearId), std::move(filter));
    }
    QCoro::Task<> load(QString studentId, std::optional<QString> yearId, OptionFilter filter);

    StudentAttendanceSheet m_sheet;

    QWidget* m_rateBlock;
    QLabel* m_rateTitle;
    QLabel* m_rate;
    QLabel* m_breakdown;
    QListView* m_list;
    StudentAttendanceListModel* m_model;
};
