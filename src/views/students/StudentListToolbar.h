#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class FiltersButton;
class Settings;
class StudentsViewModel;

// The control bar above the students list: the sort menu and the "Filtres" button
// with its popover (the class groups of the viewed year, "Mes étudiants uniquement"
// for a known teacher). Every choice is written to the list settings, which the
// list follows.
class StudentListToolbar : public QWidget
{
    Q_OBJECT

public:
    StudentListToolbar(StudentsViewModel& students,
        Settings& settings,
        std::function<std::optional<QString>()> currentTeacherId,
        QWidget* parent);

    // Marks the button when a filter is set.
    void refreshFiltersButton();

private:
    QWidget* buildFilters();

    StudentsViewModel& m_students;
    Settings& m_settings;
    std::function<std::optional<QString>()> m_currentTeacherId;
    FiltersButton* m_filters = nullptr;
};
