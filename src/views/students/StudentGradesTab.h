#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>

#include "services/exports/StudentGradeSheet.h"
#include "services/exports/StudentRecordReads.h"
#include "views/students/StudentSheetTab.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The "Cotations" tab of the student record: the student's grades of the shown year
// grouped by course, the weighted global average on 20, and the global jury grades.
// Read only. "Mes cours" narrows the grades to the user's own courses.
class StudentGradesTab : public StudentSheetTab
{
    Q_OBJECT

public:
    using JuryRow = StudentRecordReads::JuryRow;

    struct CourseGroup
    {
        QString courseId;
        QString courseName;
        QList<StudentGradeSheet::Line> grades;
    };

    StudentGradesTab(const StudentRecordContext& context,
        const QString& studentId,
        const std::optional<QString>& yearId,
        QWidget* parent = nullptr);

    const QList<StudentGradeSheet::Line>& grades() const { return m_grades; }
    const QList<JuryRow>& juryGrades() const { return m_jury; }
    QList<StudentGradeSheet::Line> shownGrades() const;
    // The user's own courses first, then by name (numbers by value).
    QList<CourseGroup> gradesByCourse() const;

    // Each grade brought to 20 and weighted by its coefficient. Lines whose maximum is
    // not above 0 have no share to give and stay out; none when nothing is left or
    // the coefficients add up to 0 or less.
    static std::optional<double> weightedAverage(const QList<StudentGradeSheet::Line>& lines);

private:
    void refresh() override;
    void reload(QString studentId, std::optional<QString> yearId, OptionFilter filter) override
    {
        load(std::move(studentId), std::move(yearId), std::move(filter));
    }
    void rebuildList(const QList<CourseGroup>& groups);
    QWidget* gradeRow(const StudentGradeSheet::Line& line, QWidget* parent) const;
    QWidget* juryRow(const JuryRow& row, QWidget* parent) const;
    QCoro::Task<> load(QString studentId, std::optional<QString> yearId, OptionFilter filter);

    QList<StudentGradeSheet::Line> m_grades;
    QList<JuryRow> m_jury;

    QWidget* m_averageBar;
    QWidget* m_averageLine;
    QLabel* m_average;
    QScrollArea* m_scroll;
    QWidget* m_listBody = nullptr;
};
