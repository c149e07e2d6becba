#pragma once

#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QList>

#include "models/programme/AcademicYear.h"
#include "models/programme/ClassGroup.h"
#include "views/students/StudentRecordContext.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// "Nouvelle inscription": enrols one student in an existing year or in a new one it
// creates first, with an optional class group. The group picker starts on the group
// of the enrolment the student already has in the chosen year; only picking
// "Non définie" clears it. Closes itself after a successful write and shows every
// failure in its own red line.
class AddEnrollmentSheet : public QDialog
{
    Q_OBJECT

public:
    AddEnrollmentSheet(const StudentRecordContext& context, const QString& studentId, QWidget* parent = nullptr);

    QComboBox* yearPicker() const { return m_yearPicker; }
    QLineEdit* newYearField() const { return m_newYearLabel; }
    QComboBox* groupPicker() const { return m_groupPicker; }
    QPushButton* toggleButton() const { return m_toggle; }
    QPushButton* useExistingButton() const { return m_useExisting; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* errorLabel() const { return m_error; }

    std::optional<QString> selectedYearId() const { return m_selectedYearId; }
    std::optional<ClassGroup> selectedGroup() const { return m_selectedGroup; }
    bool inNewYearMode() const;
    bool canSave() const;
    // The groups offered now, after "Non définie".
    QList<ClassGroup> availableGroups() const;

    // The write of "Inscrire".
    QCoro::Task<> save();

private:
    bool yearRight() const;
    bool studentRight() const;
    std::optional<int> studentBranch() const;
    std::optional<AcademicYear> matchingExistingYear() const;
    QList<ClassGroup> groupsFor(const std::optional<QString>& countsYearId) const;
    std::optional<ClassGroup> existingGroup(const std::optional<QString>& yearId) const;
    // The year changed: the picker moves to that year's enrolment group, or keeps a
    // group still offered.
    void onYearChanged();
    void toggleMode();
    void useExisting();
    void setError(const std::optional<QString>& message);
    void setSaving(bool saving);
    void refresh();
    void fillYears();
    void fillGroups();

    StudentRecordContext m_context;
    QString m_studentId;
    std::optional<QString> m_selectedYearId;
    std::optional<ClassGroup> m_selectedGroup;
    bool m_isSaving = false;
    bool m_isCreatingNewYear = false;
    bool m_filling = false;

    QWidget* m_form;
    QComboBox* m_yearPicker;
    QWidget* m_newYearBox;
    QLineEdit* m_newYearLabel;
    QWidget* m_existsNotice;
    QPushButton* m_useExisting;
    QPushButton* m_toggle;
    QComboBox* m_groupPicker;
    QWidget* m_errorBox;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_save;
};
