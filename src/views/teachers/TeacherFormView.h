#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QImage>

#include "models/teachers/Teacher.h"

class EditAccess;
class FailureAlert;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class Settings;

// What the teacher form hands back: trimmed names, an absent e-mail for an empty
// field, and the portrait file chosen in this sheet, if any.
struct TeacherDraft
{
    QString firstName;
    QString lastName;
    std::optional<QString> email;
    std::optional<QString> photoFile;
};

// The sheet that creates a teacher or edits one's names, e-mail and portrait. It
// hands back a draft; its opener saves it and reports here. Once a creation has
// succeeded the sheet edits that teacher (`createdAs`), so a retry after a failed
// portrait never inserts a second one.
class TeacherFormView : public QDialog
{
    Q_OBJECT

public:
    // No teacher: create. A teacher: edit that copy.
    TeacherFormView(std::optional<Teacher> editing,
        std::function<std::optional<QString>()> currentTeacherId,
        EditAccess& access,
        Settings& settings,
        QWidget* parent = nullptr);

    bool isEditing() const { return m_teacher.has_value(); }
    bool isSaving() const { return m_saving; }
    const std::optional<Teacher>& teacher() const { return m_teacher; }

    // Opens the file chooser ("Choisir une photo").
    void selectPhoto();
    // The chosen file; nothing is copied before the save.
    void choosePhotoFile(const QString& path);
    void save();

    // The opener's answers to `submitted`.
    void createdAs(const Teacher& teacher);
    void photoStored();
    void showError(const QString& message);
    void finishSaving();

    // Trims spaces and tabs at both ends only.
    static QString trimmed(const QString& text);

Q_SIGNALS:
    void submitted(const TeacherDraft& draft);

private:
    void refreshMode();
    void refreshSaveButton();
    void refreshPhoto();
    void refreshPersonalSection();
    void confirmPersonalProfile();

    std::function<std::optional<QString>()> m_currentTeacherId;
    EditAccess& m_access;
    Settings& m_settings;
    std::optional<Teacher> m_teacher;
    std::optional<QString> m_photoFile;
    std::optional<QImage> m_photoImage;
    bool m_saving = false;

    QToolButton* m_photo;
    QLineEdit* m_first;
    QLineEdit* m_last;
    QLineEdit* m_email;
    QWidget* m_personal;
    QPushButton* m_setPersonal;
    QLabel* m_personalActive;
    QLabel* m_personalFooter;
    QLabel* m_refused;
    QPushButton* m_save;
    FailureAlert* m_failure;
};
