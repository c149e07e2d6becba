#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QWidget>

#include "models/programme/AcademicYear.h"
#include "models/students/Student.h"

class PortraitCache;
class QCheckBox;
class QComboBox;
class QLabel;
class QStackedLayout;
class QStandardItemModel;
class QTreeView;
class Settings;

// The "Étudiants" tab of a teacher's page: the past-years switch and year picker,
// the count, and the students of the teacher's courses. The page keeps the choice
// and loads the students; the tab shows them and says what the user picked.
class TeacherStudentsTab : public QWidget
{
    Q_OBJECT

public:
    TeacherStudentsTab(Settings& settings, QWidget* parent);

    // "0 étudiant", "2 étudiants": the tab's count, for tests and the tab alike.
    static QString studentCount(int count);

    QTreeView* tree() const { return m_tree; }
    QStandardItemModel* model() const { return m_model; }
    void setShowPast(bool on);
    void setStudents(const QList<Student>& students,
        const QList<AcademicYear>& years,
        bool showPast,
        const std::optional<QString>& studentYearId);

Q_SIGNALS:
    void showPastToggled(bool on);
    void yearPicked(const std::optional<QString>& yearId);

private:
    Settings& m_settings;

    QCheckBox* m_pastStudents;
    QComboBox* m_studentYear;
    QLabel* m_studentCount;
    QStackedLayout* m_stack;
    QLabel* m_emptyText;
    QTreeView* m_tree;
    QStandardItemModel* m_model;
    std::shared_ptr<PortraitCache> m_portraits; // kept by the rows too
};
