#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QHash>

#include "models/programme/ClassGroup.h"
#include "models/programme/StudyLevel.h"
#include "views/students/StudentRecordContext.h"

class FailureAlert;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The annual path (PAE) of one student in one year: the courses by level, each ticked
// or not, filled from one level in one step, or withdrawn altogether. Every change is
// written at once through the students store and shown as the store holds it; a
// failed deactivation is said in the sheet's failure alert and the sheet stays open.
class PathEditorView : public QDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString studentId;
        QString yearId;
        std::optional<ClassGroup> studentGroup; // in that year; only its level counts
        QString studentName;
        QString emptyPathMessage;
        // The group the enrolment had before an activation made just now: deactivating
        // gives it back.
        std::optional<ClassGroup> groupBeforeActivation;
    };

    PathEditorView(const StudentRecordContext& context, Inputs inputs, QWidget* parent = nullptr);

    QCheckBox* courseToggle(const QString& courseId) const { return m_toggles.value(courseId); }
    QComboBox* prefillLevelPicker() const { return m_prefillLevel; }
    QPushButton* prefillButton() const { return m_prefill; }
    QPushButton* deactivateButton() const { return m_deactivate; }
    QPushButton* doneButton() const { return m_done; }
    QLabel* countLabel() const { return m_count; }
    FailureAlert& failure() const { return *m_failure; }

    // Asks for confirmation, then withdraws the path.
    void requestDeactivation();
    QCoro::Task<> toggle(QString courseId, bool included);
    QCoro::Task<> prefill(StudyLevel level);
    QCoro::Task<> deactivate();

private:
    bool canEdit() const;
    QSet<QString> path() const;
    void rebuild();
    void refreshPath();
    void showPath();

    StudentRecordContext m_context;
    Inputs m_inputs;
    FailureAlert* m_failure;
    bool m_builtEditable = false;
    QWidget* m_prefillRow = nullptr;
    QWidget* m_adminNote = nullptr;
    QComboBox* m_prefillLevel = nullptr;
    QPushButton* m_prefill = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QLabel* m_empty = nullptr;
    QHash<QString, QCheckBox*> m_toggles;
    QPushButton* m_deactivate = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_done = nullptr;
};
