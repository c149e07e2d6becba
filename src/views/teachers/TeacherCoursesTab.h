#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include "models/teachers/TeacherActivity.h"

class QStackedLayout;
class QStandardItemModel;
class QTreeView;

// The "Cours" tab of a teacher's page: the courses of the current year, then those
// of the other years under one disclosure, or an empty state when there are none.
class TeacherCoursesTab : public QWidget
{
    Q_OBJECT

public:
    explicit TeacherCoursesTab(QWidget* parent);

    QTreeView* tree() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }
    void setCourses(const QList<TeacherYearCourses>& courseYears, const std::optional<QString>& currentYearId);

private:
    QStackedLayout* m_stack;
    QTreeView* m_tree;
    QStandardItemModel* m_model;
};
