/*
 * Converts between a stored student and the form's draft, where an absent text is an empty string.
 * A draft is filled from a student, checked for usable names, then turned into a row for a
 * creation or an edit, both sharing one cleaning step. That conversion does not check the names
 * again, so the caller does it first. Results are values in memory; saving them is left to the
 * caller.
 */
#include "models/students/StudentDraft.h"

#include "models/common/SingleLineText.h"
#include "models/common/TextRules.h"

namespace {

QString orEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

std::optional<QString> noneWhenEmpty(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QString codeField()
{
    return QStringLiteral("Code de l'école");
}

} // namespace

StudentDraft StudentDraft::from(const Student& student)
{
    // hasPae and the photo fields keep their defaults here: hasPae has no counterpart in Student,
    // and a stored photo is not a newly chosen one.
    StudentDraft draft;
    draft.lastName = student.lastName;
    draft.firstName = student.firstName;
    draft.chosenFirstName = orEmpty(student.chosenFirstName);
    draft.internalCode = student.internalCode;
    draft.email = orEmpty(student.email);
    draft.phone = orEmpty(student.phone);
    draft.streetAddress = orEmpty(student.streetAddress);
    draft.zipCode = orEmpty(student.zipCode);
    draft.city = orEmpty(student.city);
    draft.country = orEmpty(student.country);
    draft.classGroup = student.classGroup;
    draft.branch = student.branch;
    draft.gender = student.gender;
    draft.pronouns = orEmpty(student.pronouns);
    draft.notes = orEmpty(student.notes);
    draft.isErasmus = student.isErasmus;
    return draft;
}

bool StudentDraft::isValid() const
{
    // Controls go first, so a name made of a control character between two spaces is left empty
    // and refused.
    return !TextRules::trimHorizontal(SingleLineText::withoutControls(lastName)).isEmpty()
        && !TextRules::trimHorizontal(SingleLineText::withoutControls(firstName)).isEmpty();
}

// The fields the form edits, cleaned as they are stored; a single-line field that
// cannot be stored throws TextFieldError.
void StudentDraft::applyFormFields(Student& s) const
{
    using SingleLineText::accepted;
    s.lastName = TextRules::trimHorizontal(accepted(lastName, QStringLiteral("Nom")));
    s.firstName = TextRules::trimHorizontal(accepted(firstName, QStringLiteral("Prénom officiel")));
    // Trimming comes before the empty test, so a chosen first name of spaces alone is stored as
    // none.
    s.chosenFirstName
        = noneWhenEmpty(TextRules::trimHorizontal(accepted(chosenFirstName, QStringLiteral("Prénom d'usage"))));
    s.email = noneWhenEmpty(accepted(email, QStringLiteral("Email")));
    s.phone = noneWhenEmpty(accepted(phone, QStringLiteral("Téléphone")));
    s.streetAddress = noneWhenEmpty(accepted(streetAddress, QStringLiteral("Rue")));
    s.zipCode = noneWhenEmpty(accepted(zipCode, QStringLiteral("Code postal")));
    s.city = noneWhenEmpty(accepted(city, QStringLiteral("Ville")));
    s.country = noneWhenEmpty(accepted(country, QStringLiteral("Pays")));
    s.classGroup = classGroup;
    s.branch = branch;
    s.gender = gender;
    s.pronouns = noneWhenEmpty(accepted(pronouns, QStringLiteral("Pronoms")));
    s.isErasmus = isErasmus;
    // Notes skip the single-line check, so they never raise TextFieldError and are stored as
    // typed.
    s.notes = noneWhenEmpty(notes);
}

Student StudentDraft::newStudent(const QString& id, const QString& createdAt) const
{
    Student s;
    s.id = id;
    s.internalCode = SingleLineText::accepted(internalCode, codeField());
    s.createdAt = createdAt;
    s.isArchived = false;
    applyFormFields(s);
    return s;
}

Student StudentDraft::editedStudent(const Student& stored) const
{
    // Working on a copy leaves the caller's student untouched if a field below throws.
    Student s = stored;
    const QString code = TextRules::trimHorizontal(SingleLineText::accepted(internalCode, codeField()));
    // Tested after trimming, so a code of spaces alone also keeps the stored one.
    if (!code.isEmpty()) {
        s.internalCode = code;
    }
    applyFormFields(s);
    return s;
}
