#pragma once

#include <QWidget>

class CoursesViewModel;
class TeachingUnitDetailView;
class TeachingUnitsView;

// The teaching-units section of the main window: the list, and beside it the page of
// the selected unit.
class TeachingUnitsSection : public QWidget
{
    Q_OBJECT

public:
    explicit TeachingUnitsSection(CoursesViewModel& store, QWidget* parent = nullptr);

    TeachingUnitsView* list() const { return m_list; }
    TeachingUnitDetailView* detail() const { return m_detail; }

private:
    void onSelectionChanged();

    CoursesViewModel& m_store;
    TeachingUnitsView* m_list;
    QWidget* m_detailHolder;
    TeachingUnitDetailView* m_detail = nullptr;
};
