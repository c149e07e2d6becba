#include "models/courses/CourseDraft.h"

#include "models/common/TextRules.h"

namespace {

std::optional<QString> noneWhenEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

bool CourseDraft::isValid() const
{
    return !TextRules::trimHorizontal(name).isEmpty() && !TextRules::trimHorizontal(code).isEmpty();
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
    Course out = course;
    out.name = TextRules::trimHorizontal(draft.name);
    out.periodId = draft.periodId;
    out.color = draft.color;
    out.type = draft.type;
    out.ects = draft.ects;
    out.teachingUnitId = draft.teachingUnitId;
    out.totalHours = draft.totalHours;
    out.roomId = draft.roomId;
    out.description = noneWhenEmpty(draft.description);
    out.language = noneWhenEmpty(draft.language);
    out.prerequisites = noneWhenEmpty(draft.prerequisites);
    out.sheetUrl = noneWhenEmpty(draft.sheetUrl);
    return out;
}
