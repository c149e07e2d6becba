#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "models/programme/Branch.h"
#include "models/programme/ClassGroup.h"
#include "models/students/Student.h"

// What the student form edits: a new student, or the editable fields of a stored one.
struct StudentDraft
{
    QString lastName;
    QString firstName;
    QString chosenFirstName;
    QString internalCode;
    QString email;
    QString phone;
    QString streetAddress;
    QString zipCode;
    QString city;
    QString country;
    std::optional<ClassGroup> classGroup;
    std::optional<Branch> branch;
    std::optional<Gender> gender;
    QString pronouns;
    QString notes;
    bool isErasmus = false;
    bool hasPae = false;
    // A chosen image file and the reduced JPEG copy the form made of it.
    std::optional<QString> selectedPhotoPath;
    QByteArray selectedPhotoJpeg;

    StudentDraft() = default;
    // The student's editable fields; absent texts become empty, no photo is chosen.
    static StudentDraft from(const Student& student);

    // Both names keep a character once control characters, spaces and tabs are off.
    bool isValid() const;

    // The row a creation inserts: single-line texts without their control characters
    // (SingleLineText), names trimmed of spaces and tabs, empty optional texts stored
    // as none, not archived, no photo columns. Throws TextFieldError for a single-line
    // text that cannot be stored (a direction override, above the limit).
    Student newStudent(const QString& id, const QString& createdAt) const;
    // `stored` with the draft's fields written over it, as the form's edit saves them:
    // an empty code keeps the stored one; id, photo, creation date and archived flag
    // stay. Throws TextFieldError as newStudent does.
    Student editedStudent(const Student& stored) const;

private:
    void applyFormFields(Student& s) const;
};
