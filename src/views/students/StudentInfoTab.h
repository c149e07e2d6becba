#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include "models/students/EnrollmentHistoryItem.h"
#include "models/students/Student.h"
#include "services/core/LoadGuard.h"
#include "views/students/StudentRecordContext.h"

class QVBoxLayout;

// The "Informations" tab of the student record: profile, contact, address, the
// record's notes, the enrolments of every year with their outcome, and the system
// facts. Read only, but for enrolling the student in a further year.
class StudentInfoTab : public QWidget
{
    Q_OBJECT

public:
    StudentInfoTab(const StudentRecordContext& context, const Student& student, QWidget* parent = nullptr);

    // Redraws for the record; the enrolments load again when it is another student.
    void setStudent(const Student& student);
    const QList<EnrollmentHistoryItem>& enrollmentHistory() const { return m_history; }

Q_SIGNALS:
    void loaded();

private:
    void refresh();
    void openEnrollmentSheet();
    QCoro::Task<> load(QString studentId);

    StudentRecordContext m_context;
    Student m_student;
    LoadGuard m_loads;
    QList<EnrollmentHistoryItem> m_history;
    QVBoxLayout* m_column;
    QWidget* m_body = nullptr;
};
