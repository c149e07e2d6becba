#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "services/core/LoadGuard.h"
#include "services/exports/StudentAttendanceSheet.h"
#include "views/students/StudentRecordContext.h"

class EmptyState;
class MyCoursesSwitch;
class QLabel;
class QListView;
class QStackedWidget;
class StudentAttendanceListModel;

// The "Présences" tab of the student record: the student's marks of the shown year,
// newest first, with the attendance rate and the count of each status above them.
// Read only. "Mes cours" narrows the marks to the user's own courses.
class StudentAttendanceTab : public QWidget
{
    Q_OBJECT

public:
    StudentAttendanceTab(const StudentRecordContext& context,
        const QString& studentId,
        const std::optional<QString>& yearId,
        QWidget* parent = nullptr);

    // Loads again when the student or the year differs from the shown ones.
    void setInputs(const QString& studentId, const std::optional<QString>& yearId);

    bool isLoading() const { return m_loading; }
    const StudentAttendanceSheet& sheet() const { return m_sheet; }
    // The marks after the own-courses filter.
    QList<StudentAttendanceSheet::Line> records() const;
    StudentAttendanceListModel& model() const { return *m_model; }
    QString loadKey() const;

Q_SIGNALS:
    // A load finished and its result is on screen.
    void loaded();

private:
    void refresh();
    void reloadIfNeeded();
    QCoro::Task<> load(QString studentId, std::optional<QString> yearId, OptionFilter filter);

    StudentRecordContext m_context;
    QString m_studentId;
    std::optional<QString> m_yearId;
    QString m_loadedKey;
    LoadGuard m_loads;
    StudentAttendanceSheet m_sheet;
    bool m_loading = true;

    MyCoursesSwitch* m_switch;
    QWidget* m_switchLine;
    QStackedWidget* m_stack;
    QWidget* m_loadingPage;
    QWidget* m_listPage;
    QWidget* m_rateBlock;
    QLabel* m_rateTitle;
    QLabel* m_rate;
    QLabel* m_breakdown;
    QListView* m_list;
    StudentAttendanceListModel* m_model;
    EmptyState* m_noData;
    EmptyState* m_filteredAway;
};
