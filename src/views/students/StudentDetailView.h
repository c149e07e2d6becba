#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include "models/programme/AcademicYear.h"
#include "models/students/EnrollmentHistoryItem.h"
#include "models/students/Student.h"
#include "models/students/StudentEnrollment.h"
#include "services/core/LoadGuard.h"
#include "views/students/StudentHeader.h"
#include "views/students/StudentRecordContext.h"

class FailureAlert;
class QLabel;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class StudentAttendanceTab;
class StudentDocumentsTab;
class StudentGradesTab;
class StudentInfoTab;
class StudentNotesTab;
class StudentRecordActions;
class StudentYearBar;
class StudentYearOutcome;

// The record of one student in the detail column of the students section: header,
// year bar, outcome of the shown year, the five tabs and the creation date. It writes
// only through the students store. Another student keeps the screen (and its tab);
// the host builds a new screen when the data change under it.
class StudentDetailView : public QWidget
{
    Q_OBJECT

public:
    // What the screen shows, reported to the host after each change.
    struct Pane
    {
        QString studentId;
        int tab = 0;
        std::optional<QString> yearId;
        QString yearLabel;

        bool operator==(const Pane&) const = default;
    };

    struct Callbacks
    {
        std::function<void()> onDeleted;
        std::function<void(const Pane&)> onPaneChange;
        // Opens the student form on the record (the list's edit form).
        std::function<void(const Student&)> onEdit;
    };

    StudentDetailView(const StudentRecordContext& context,
        const QString& studentId,
        Callbacks callbacks = {},
        QWidget* parent = nullptr);
    ~StudentDetailView() override;

    const QString& studentId() const { return m_studentId; }
    // Another student: the tab stays, the picked year goes.
    void setStudentId(const QString& studentId);

    int selectedTab() const;
    void setSelectedTab(int tab);
    const std::optional<QString>& profileYearId() const { return m_profileYearId; }
    // A year chosen in the year bar; the default year clears the choice.
    void chooseYear(const QString& yearId);
    std::optional<QString> shownYearId() const;
    QString profileYearLabel() const;
    QList<AcademicYear> enrolledYears() const;
    const QList<EnrollmentHistoryItem>& enrollmentHistory() const { return m_history; }
    std::optional<Student> student() const;
    std::optional<Pane> lastPane() const { return m_lastPane; }

    FailureAlert& failure() const { return *m_failure; }
    StudentHeader* header() const { return m_header; }
    StudentYearBar* yearBar() const { return m_yearBar; }
    StudentYearOutcome* outcome() const { return m_outcome; }
    QTabWidget* tabs() const { return m_tabs; }
    StudentInfoTab* infoTab() const { return m_info; }
    StudentAttendanceTab* attendanceTab() const { return m_attendance; }
    StudentGradesTab* gradesTab() const { return m_grades; }
    StudentDocumentsTab* documentsTab() const { return m_documents; }
    StudentNotesTab* notesTab() const { return m_notes; }

    // The actions of the header and of the outcome section.
    StudentRecordActions& actions() const { return *m_actions; }

    QString displayName(const Student& student) const;
    static QString footerText(const Student& student);

Q_SIGNALS:
    // The enrolment history arrived.
    void historyLoaded();

private:
    void refresh();
    void buildContent();
    std::optional<QString> defaultYearId() const;
    StudentHeader::Inputs headerInputs(const Student& student) const;
    StudentHeader::PathCounts pathCounts(const QString& yearId) const;
    void reloadComment();
    QCoro::Task<> loadHistory(QString studentId);

    StudentRecordContext m_context;
    Callbacks m_callbacks;
    QString m_studentId;
    std::optional<QString> m_profileYearId;
    QList<EnrollmentHistoryItem> m_history;
    LoadGuard m_historyLoads;
    std::optional<QString> m_lastStoredComment;
    std::optional<Pane> m_lastPane;
    bool m_refreshing = false;

    FailureAlert* m_failure;
    StudentRecordActions* m_actions;
    QStackedWidget* m_stack;
    QWidget* m_notFound;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_headerSlot = nullptr;
    QVBoxLayout* m_yearSlot = nullptr;
    StudentHeader* m_header = nullptr;
    StudentYearBar* m_yearBar = nullptr;
    StudentYearOutcome* m_outcome = nullptr;
    QWidget* m_outcomeLine = nullptr;
    QTabWidget* m_tabs = nullptr;
    StudentInfoTab* m_info = nullptr;
    StudentAttendanceTab* m_attendance = nullptr;
    StudentGradesTab* m_grades = nullptr;
    StudentDocumentsTab* m_documents = nullptr;
    StudentNotesTab* m_notes = nullptr;
    QLabel* m_footer = nullptr;
};
