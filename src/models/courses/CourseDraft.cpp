/*
 * Moves a course into an editable draft and back. from turns absent texts into empty ones, and
 * applying reverses this on a copy of the course. The code takes its own path: applying never
 * reads the draft's code, which storedCode prepares for a new course.
 */
#include "models/courses/CourseDraft.h"

#include "models/common/SingleLineText.h"
#include "models/common/TextRules.h"

namespace {

std::optional<QString> noneWhenEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

bool CourseDraft::isValid() const
{
    // This check strips control characters without calling accepted, so a draft that passes can
    // still make storedCode or applying throw TextFieldError.
    return !TextRules::trimHorizontal(SingleLineText::withoutControls(name)).isEmpty()
        && !TextRules::trimHorizontal(SingleLineText::withoutControls(code)).isEmpty();
}

QString CourseDraft::storedCode() const
{
    return TextRules::trimHorizontal(SingleLineText::accepted(code, QStringLiteral("Code")));
}

CourseDraft CourseDraft::from(const Course& course)
{
    CourseDraft draft;
    draft.name = course.name;
    draft.code = course.code;
    draft.color = course.color;
    draft.periodId = course.periodId;
    draft.description = course.description.value_or(QString());
    draft.type = course.type;
    draft.ects = course.ects;
    draft.teachingUnitId = course.teachingUnitId;
    draft.totalHours = course.totalHours;
    draft.language = course.language.value_or(QString());
    draft.prerequisites = course.prerequisites.value_or(QString());
    draft.sheetUrl = course.sheetUrl.value_or(QString());
    draft.roomId = course.roomId;
    return draft;
}

Course CourseDraft::applying(const CourseDraft& draft, const Course& course)
{
    // Starting from a copy keeps the fields that are not assigned below: id, createdInYearId and
    // code.
    Course out = course;
    out.name = TextRules::trimHorizontal(SingleLineText::accepted(draft.name, QStringLiteral("Nom")));
    out.periodId = draft.periodId;
    out.color = draft.color;
    out.type = draft.type;
    out.ects = draft.ects;
    out.teachingUnitId = draft.teachingUnitId;
    out.totalHours = draft.totalHours;
    out.roomId = draft.roomId;
    // The text is not trimmed, so a description made of a single space stays present; only a text
    // of length zero becomes none.
    out.description = noneWhenEmpty(draft.description);
    out.language = noneWhenEmpty(SingleLineText::accepted(draft.language, QStringLiteral("Langue")));
    out.prerequisites = noneWhenEmpty(draft.prerequisites);
    out.sheetUrl = noneWhenEmpty(SingleLineText::accepted(draft.sheetUrl, QStringLiteral("Fiche du cours")));
    return out;
}
