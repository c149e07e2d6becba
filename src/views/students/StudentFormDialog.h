#pragma once

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <QSet>

#include "models/programme/ClassGroupRules.h"
#include "models/students/ExistingStudentMatch.h"
#include "models/students/StudentDraft.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class PersonAvatarView;
class SegmentedPicker;
class StudentExistingBanner;

// What the form asks of its opener: code proposals, the existing-student search and
// the facts of the viewed year. The form never reaches a store itself.
struct StudentFormServices
{
    std::function<QCoro::Task<QString>(QString, QString)> proposeCode;
    std::function<QCoro::Task<std::optional<ExistingStudentMatch>>(QString, QString, QString, std::optional<QString>)>
        findExisting;
    std::function<LevelCounts(std::optional<Branch>)> groupCounts; // of the viewed year
    std::function<QList<Branch>(std::optional<Branch>)> offeredOptions;
    std::function<QString(int)> optionLabel;
    std::function<QString(int)> optionColour; // hex; none: grey dots
    bool hasYear = false;
    QString viewedYearLabel; // "cette année" when the viewed year is not loaded
    bool offline = true;
    // Create mode: offer "Importer une liste…", which closes the form and asks for the
    // class-list import (importListRequested).
    bool offersListImport = false;
};

// The sheet that creates or edits one student. It edits a draft and hands it back
// through `submitted`; the opener saves it and then closes the sheet or calls
// showError. While the names of a new student are typed it proposes a code and,
// 0.3 s after the last change, shows a stored student who may be the same person.
class StudentFormDialog : public QDialog
{
    Q_OBJECT

public:
    // `editing` none: create mode.
    StudentFormDialog(std::optional<Student> editing,
        StudentDraft draft,
        StudentFormServices services,
        bool canOpenStudents,
        QWidget* parent);
    ~StudentFormDialog() override;

    const StudentDraft& draft() const { return m_draft; }
    bool isCreating() const { return !m_editing.has_value(); }
    const std::optional<Student>& editedStudent() const { return m_editing; }
    const std::optional<ExistingStudentMatch>& existing() const { return m_existing; }
    bool codeManuallyEdited() const { return m_codeManuallyEdited; }

    void showError(const QString& message); // plain text under the fields
    // While saving, the fields are disabled and "Enregistrement…" shows over the form.
    void setSaving(bool saving);
    bool isSaving() const { return m_saving; }
    // Escape, the close button and "Annuler" do nothing while a save runs: its outcome
    // is shown in the form.
    void reject() override;
    // The groups offered for the draft's option and annual path, the draft's own kept.
    QList<ClassGroup> groupChoices() const;

Q_SIGNALS:
    void submitted(const StudentDraft& draft);
    // Enrol the matched student in the viewed year with the draft's group and option.
    void enrollRequested(const ExistingStudentMatch& match, const StudentDraft& draft);
    // Open a stored student's record, in the given year when one is given.
    void openStudentRequested(const QString& studentId, const std::optional<QString>& yearId);
    // The form closed itself to hand over to the class-list import.
    void importListRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void placeSavingOverlay();
    QWidget* buildIdentity();
    void buildBranchRadios();
    // The option radios again when the options offered changed (an archived option
    // the draft no longer has goes).
    void refreshBranchRadios();
    void buildGenderRadios();
    void rebuildGroupControl();
    void refreshTitle();
    void refreshSaveButton();
    void refreshCodeCaption();
    void refreshBanner();
    void setCodeText(const QString& code);

    void onNamesEdited();
    void onCodeEdited(const QString& text);
    void onBranchChosen(std::optional<Branch> branch);
    void onPhotoClicked();
    void onNotThisStudent();

    void scheduleCodeUpdate();
    void scheduleExistingCheck();
    void runExistingCheck();
    static QCoro::Task<> proposeCode(QPointer<StudentFormDialog> self, quint64 generation, QString last, QString first);
    static QCoro::Task<> findExisting(QPointer<StudentFormDialog> self,
        quint64 generation,
        QString code,
        QString last,
        QString first,
        std::optional<QString> excluding);

    std::optional<Student> m_editing;
    StudentDraft m_draft;
    StudentFormServices m_services;
    bool m_canOpenStudents = false;

    bool m_codeManuallyEdited = false;
    quint64 m_codeGeneration = 0;
    quint64 m_existingGeneration = 0;
    std::optional<ExistingStudentMatch> m_existing;
    QSet<QString> m_dismissedMatches;
    bool m_saving = false;
    bool m_settingUp = true;

    QVBoxLayout* m_content = nullptr;
    QFrame* m_savingOverlay = nullptr;
    PersonAvatarView* m_photo = nullptr;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_chosenFirstName = nullptr;
    QLineEdit* m_code = nullptr;
    QLabel* m_codeCaption = nullptr;
    StudentExistingBanner* m_banner = nullptr;
    QGridLayout* m_branchGrid = nullptr;
    QButtonGroup* m_branchGroup = nullptr;
    QList<int> m_shownBranches;
    QLabel* m_photoPlaceholder = nullptr;
    QHBoxLayout* m_groupRow = nullptr;
    QWidget* m_groupControl = nullptr;
    QButtonGroup* m_genderGroup = nullptr;
    QLineEdit* m_pronouns = nullptr;
    QCheckBox* m_erasmus = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    class QTimer* m_existingTimer = nullptr;
};
