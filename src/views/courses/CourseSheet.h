#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>

#include "models/courses/Course.h"
#include "services/courses/CoursesViewModel.h"

class CourseTeamEditor;
class FailureAlert;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// A compact course sheet for the courses list: the course's main fields and its team
// of the working year, saved in one write through the store. The full course form
// comes with the course record; its options and prerequisites are kept as stored.
class CourseSheet : public QDialog
{
    Q_OBJECT

public:
    CourseSheet(CoursesViewModel& store, const std::optional<Course>& course, QWidget* parent = nullptr);

    CourseTeamEditor* teamEditor() const { return m_team; }
    FailureAlert* failureAlert() const { return m_failure; }
    CourseDraft draft() const;
    void openTeacherPicker();

private:
    QCoro::Task<> load();
    QCoro::Task<> save();
    void refresh();

    CoursesViewModel& m_store;
    std::optional<Course> m_course;
    std::optional<QString> m_yearId;
    QList<CourseBranch> m_branches;
    QList<PrerequisiteTarget> m_prerequisites;
    bool m_loaded = false;
    bool m_saving = false;
    QLabel* m_refused;
    QLineEdit* m_name;
    QLineEdit* m_code;
    QComboBox* m_type;
    QComboBox* m_color;
    QComboBox* m_period;
    QComboBox* m_unit;
    QSpinBox* m_ects;
    QSpinBox* m_hours;
    CourseTeamEditor* m_team = nullptr;
    QPushButton* m_save;
    FailureAlert* m_failure;
};
