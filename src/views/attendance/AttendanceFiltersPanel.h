#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QWidget>

#include "models/attendance/AttendanceRules.h"
#include "models/courses/Course.h"

class QCheckBox;
class QComboBox;
class QFrame;

// The content of the attendance list's filters popover: the course picker under its
// group headers, "Mes cours uniquement" (shown only with a current teacher) and
// "À confirmer uniquement". It shows the filters it is given and reports what the
// user picks; the list keeps the filters.
class AttendanceFiltersPanel : public QWidget
{
    Q_OBJECT

public:
    // The picker's groups: a header title, then its courses.
    using CourseGroups = QList<std::pair<QString, QList<Course>>>;

    explicit AttendanceFiltersPanel(QWidget* parent = nullptr);

    // Fills the picker ("Tous les cours" first) and selects `selectedId` (else "Tous les cours").
    void setCourseGroups(const CourseGroups& groups, const QString& selectedId);
    void showFilters(const AttendanceRules::SessionListFilters& filters, bool teacherKnown);

Q_SIGNALS:
    void courseChosen(const QString& courseId); // empty: every course
    void myCoursesOnlyToggled(bool on);
    void toConfirmOnlyToggled(bool on);

private:
    QComboBox* m_courseFilter = nullptr;
    QCheckBox* m_mine = nullptr;
    QFrame* m_mineDivider = nullptr;
    QCheckBox* m_toConfirm = nullptr;
    bool m_updating = false;
};
