#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

class FiltersButton;
class Settings;
class StudentsViewModel;

// The control bar above the students list: the sort menu and the "Filtres" button
// with its popover (the class groups of the viewed year, "Mes étudiants uniquement"
// for a known teacher). Every choice is written to the list settings, which the
// list follows; the popover shows the settings, the roster and the teacher as they
// are each time it opens and while it is open.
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
    // Puts the popover's chips and checkbox back in line with the state of now.
    void refillFilters();

    StudentsViewModel& m_students;
    Settings& m_settings;
    std::function<std::optional<QString>()> m_currentTeacherId;
    FiltersButton* m_filters = nullptr;
    QPointer<QWidget> m_filtersBox; // the popover's content, once built
};
