#pragma once

#include <optional>

#include <QWidget>

#include "views/grades/GradesBrowserRules.h"

class CoursesViewModel;
class FiltersButton;
class GradesViewModel;
class QCheckBox;
class QComboBox;
class QFrame;
class SegmentedPicker;
class Settings;
class YearService;

// The control bar of the evaluations and juries browser: the filters button with
// its popover (the course, my courses only) and the mode picker. The filters are
// settings; a change of the viewed year clears the course filter.
class GradesFilterBar : public QWidget
{
    Q_OBJECT

public:
    using Mode = GradesBrowserRules::Mode;

    GradesFilterBar(
        GradesViewModel& store, CoursesViewModel& courses, YearService& years, Settings& settings, QWidget* parent);

    static QString courseFilterKey(); // "filter.grades.courseId"
    static QString myCoursesOnlyKey(); // "filter.grades.myOnly"

    std::optional<QString> courseFilter() const;
    bool myCoursesOnly() const;
    void clearCourseFilter();

    // The mode the picker shows.
    void showMode(Mode mode);
    // The filters button's mark and the popover's choices, from the stores and settings.
    void refresh();

Q_SIGNALS:
    void modePicked(Mode mode);

private:
    QWidget* makePopover();
    void refreshPopover();
    void onYearChanged();

    GradesViewModel& m_store;
    CoursesViewModel& m_courses;
    YearService& m_years;
    Settings& m_settings;

    std::optional<QString> m_watchedYear;
    FiltersButton* m_filters;
    QComboBox* m_courseFilter = nullptr;
    QFrame* m_mineDivider = nullptr;
    QCheckBox* m_mine = nullptr;
    SegmentedPicker* m_modePicker;
};
