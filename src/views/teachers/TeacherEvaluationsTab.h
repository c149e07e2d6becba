#pragma once

#include <optional>

#include <QList>
#include <QWidget>

#include "models/programme/AcademicYear.h"
#include "models/teachers/TeacherActivity.h"

class QStackedLayout;
class QStandardItemModel;
class QTreeView;

// The "Évaluations" tab of a teacher's page: the evaluations of the teacher's courses
// this year, then those of other years under one disclosure, or an empty state.
class TeacherEvaluationsTab : public QWidget
{
    Q_OBJECT

public:
    explicit TeacherEvaluationsTab(QWidget* parent);

    QTreeView* tree() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }
    // `opensOtherYears`: an evaluation of another year opens in its year (its row
    // carries the year and says so in its tooltip); the course of a row is looked up
    // in `courseYears`.
    void setEvaluations(const QList<Evaluation>& current,
        const QList<TeacherEvaluations::Other>& others,
        const QList<TeacherYearCourses>& courseYears,
        bool opensOtherYears,
        const QList<AcademicYear>& years);

private:
    static QString yearLabel(const QList<AcademicYear>& years, const std::optional<QString>& yearId);

    QStackedLayout* m_stack;
    QTreeView* m_tree;
    QStandardItemModel* m_model;
};
