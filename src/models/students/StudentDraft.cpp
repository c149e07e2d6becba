#include "models/students/StudentDraft.h"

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

} // namespace

StudentDraft StudentDraft::from(const Student& student)
{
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
    return !TextRules::trimHorizontal(lastName).isEmpty() && !TextRules::trimHorizontal(firstName).isEmpty();
}

// The fields the form edits, cleaned as they are stored.
void StudentDraft::applyFormFields(Student& s) const
{
    s.lastName = TextRules::trimHorizontal(lastName);
    s.firstName = TextRules::trimHorizontal(firstName);
    s.chosenFirstName = noneWhenEmpty(TextRules::trimHorizontal(chosenFirstName));
    s.email = noneWhenEmpty(email);
    s.phone = noneWhenEmpty(phone);
    s.streetAddress = noneWhenEmpty(streetAddress);
    s.zipCode = noneWhenEmpty(zipCode);
    s.city = noneWhenEmpty(city);
    s.country = noneWhenEmpty(country);
    s.classGroup = classGroup;
    s.branch = branch;
    s.gender = gender;
    s.pronouns = noneWhenEmpty(pronouns);
    s.isErasmus = isErasmus;
    s.notes = noneWhenEmpty(notes);
}

Student StudentDraft::newStudent(const QString& id, const QString& createdAt) const
{
    Student s;
    s.id = id;
    s.internalCode = internalCode;
    s.createdAt = createdAt;
    s.isArchived = false;
    applyFormFields(s);
    return s;
}

Student StudentDraft::editedStudent(const Student& stored) const
{
    Student s = stored;
    const QString code = TextRules::trimHorizontal(internalCode);
    if (!code.isEmpty()) {
        s.internalCode = code;
    }
    applyFormFields(s);
    return s;
}
