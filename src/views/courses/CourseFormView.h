#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QList>

#include "models/courses/Course.h"
#include "models/courses/CourseBranch.h"
#include "models/courses/CourseDraft.h"
#include "models/courses/CoursePrerequisite.h"
#include "services/courses/CoursesViewModel.h"

class CourseFormFactsSection;
class CourseFormOptionsSection;
class CourseFormOrganisationSection;
class CourseFormPrerequisitesSection;
class CourseFormTeamSection;
class CourseTeamEditor;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class RoomsViewModel;

// The course form: creates a course or edits a stored one with its options and
// their codes, its team of the viewed year and its prerequisites, all saved in one
// write through the courses store. "Enregistrer" stays off until the opening read
// has succeeded, so a form never saves lists it could not read over stored ones.
class CourseFormView : public QDialog
{
    Q_OBJECT

public:
    enum class LoadState {
        Loading,
        Loaded,
        Failed,
    };

    // `editing` none creates a course. `onSaved` receives the course as stored. With
    // `rooms` the usual room is chosen in the shared room picker.
    CourseFormView(CoursesViewModel& store,
        std::optional<Course> editing,
        std::function<void(const Course&)> onSaved = {},
        QWidget* parent = nullptr,
        RoomsViewModel* rooms = nullptr);

    const CourseDraft& draft() const { return m_draft; }
    const QList<CourseBranch>& courseBranches() const;
    const QHash<int, QString>& autoBranchCodes() const;
    const QList<PrerequisiteTarget>& prerequisites() const;
    QList<TeamMember> team() const;
    const std::optional<QString>& teamYearId() const;
    LoadState loadState() const { return m_loadState; }
    CourseTeamEditor* teamEditor() const;
    QColor selectedColor() const;

    // The same paths as the form's controls.
    void setSelectedColor(const QColor& colour);
    void setOption(int number, bool on);
    void addPrerequisite(const PrerequisiteTarget& target);
    void removePrerequisite(const PrerequisiteTarget& target);
    void addPickedTeacher(const Teacher& teacher);
    void openTeacherPicker();
    // The save rule: the draft is valid, no save runs, the load succeeded, and every
    // member's days are in order and inside the team year.
    bool canSave() const;

    // The code offered for option `number` from the draft's code, type and unit.
    static QString suggestedBranchCode(const CourseDraft& draft, int number, const CoursesViewModel& store);
    // The colour of a unit's level: BAC1 blue, BAC2 teal, BAC3 orange.
    static QColor levelColor(StudyLevel level);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void refreshSave();
    void refreshMessages();
    void onUnitChanged();
    QCoro::Task<> load();
    QCoro::Task<> save();

    CoursesViewModel& m_store;
    std::optional<Course> m_editing;
    std::function<void(const Course&)> m_onSaved;

    CourseDraft m_draft;
    std::optional<QString> m_codeError;
    bool m_isSaving = false;
    bool m_refused = false;
    std::optional<QString> m_saveError;
    std::optional<QString> m_loadError;
    LoadState m_loadState = LoadState::Loading;

    QLabel* m_refusedLabel;
    QLabel* m_errorLabel;
    QLabel* m_loadLabel;
    CourseFormFactsSection* m_facts;
    CourseFormOrganisationSection* m_organisation;
    CourseFormOptionsSection* m_options;
    CourseFormPrerequisitesSection* m_prerequisites;
    CourseFormTeamSection* m_team;
    QLineEdit* m_sheetUrl;
    QPlainTextEdit* m_description;
    QPushButton* m_save;
};
