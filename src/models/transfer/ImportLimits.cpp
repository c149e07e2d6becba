/*
 * Checks the single-line texts of one import record and returns the reason for the first that is
 * refused. Each overload of refusal lists its record's fields as pairs of file key and text, in
 * the order they are to be reported, and hands them to limitsFirstRefusal, which puts each one to
 * SingleLineText::refusal. The records are only read, and nothing is kept between calls.
 */
#include "models/transfer/ImportLimits.h"

#include <initializer_list>
#include <utility>

#include "models/common/SingleLineText.h"

namespace ImportLimits {

namespace {

using Checked = std::pair<const char*, const std::optional<QString>*>;

// Stops at the first refusal, so a record with two long texts reports the earlier one in the list.
// The pairs hold pointers, so the optionals they point to must outlive the call.
std::optional<QString> limitsFirstRefusal(std::initializer_list<Checked> fields)
{
    for (const auto& [key, value] : fields) {
        // An absent optional text has nothing to measure; a present but empty one is still
        // checked.
        if (!*value) {
            continue;
        }
        if (std::optional<QString> refused = SingleLineText::refusal(**value, QLatin1String(key))) {
            // The stop is dropped because callers put the reason inside a longer sentence:
            // PresetFormat adds its own stop after it.
            if (refused->endsWith(QLatin1Char('.'))) {
                refused->chop(1);
            }
            return refused;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> refusal(const ImportTeachingUnit& unit)
{
    // Required fields are plain strings, while Checked points to an optional, hence these named
    // copies whose address can be taken.
    const std::optional<QString> code = unit.code;
    const std::optional<QString> name = unit.name;
    return limitsFirstRefusal({ { "code", &code }, { "name", &name }, { "study_level", &unit.studyLevel } });
}

std::optional<QString> refusal(const ImportTeacher& teacher)
{
    const std::optional<QString> first = teacher.firstName;
    const std::optional<QString> last = teacher.lastName;
    return limitsFirstRefusal({ { "first_name", &first }, { "last_name", &last }, { "email", &teacher.email } });
}

std::optional<QString> refusal(const ImportCourse& course)
{
    const std::optional<QString> code = course.code;
    const std::optional<QString> name = course.name;
    const std::optional<QString> type = course.type;
    const std::optional<QString> color = course.color;
    if (auto refused = limitsFirstRefusal({ { "code", &code },
            { "name", &name },
            { "type", &type },
            { "color", &color },
            { "teaching_unit_code", &course.teachingUnitCode },
            { "language", &course.language },
            { "sheet_url", &course.sheetUrl } })) {
        return refused;
    }
    for (const QString& teacher : course.teachers) {
        // Each address is reported under the same key, so the message tells the column but not
        // which address of the list is too long.
        const std::optional<QString> email = teacher;
        if (auto refused = limitsFirstRefusal({ { "teachers", &email } })) {
            return refused;
        }
    }
    for (const ImportCourseBranch& branch : course.branches) {
        const std::optional<QString> branchCode = branch.branchCode;
        if (auto refused = limitsFirstRefusal({ { "branch_codes", &branchCode } })) {
            return refused;
        }
    }
    return std::nullopt;
}

std::optional<QString> refusal(const ImportStudent& student)
{
    const std::optional<QString> code = student.internalCode;
    const std::optional<QString> last = student.lastName;
    const std::optional<QString> first = student.firstName;
    return limitsFirstRefusal({ { "internal_code", &code },
        { "last_name", &last },
        { "first_name", &first },
        { "chosen_first_name", &student.chosenFirstName },
        { "email", &student.email },
        { "phone", &student.phone },
        { "gender", &student.gender },
        { "class_group", &student.classGroup },
        { "academic_year", &student.academicYear },
        { "street_address", &student.streetAddress },
        { "zip_code", &student.zipCode },
        { "city", &student.city },
        { "country", &student.country } });
}

} // namespace ImportLimits
