#pragma once

#include <optional>

#include <QString>

#include "models/transfer/ImportPayload.h"

// An import holds its single-line texts (names, codes, addresses, e-mails) to the
// limits of the forms that edit them: a text above the limit is refused, never cut.
// Notes, descriptions and prerequisites, which the forms edit on several lines, have
// no limit here.
namespace ImportLimits {

// Why the record cannot be imported as it is, naming its column by its file key
// ("« last_name » est trop long (200 caractères au plus)", without a final stop);
// absent when every text fits.
std::optional<QString> refusal(const ImportTeachingUnit& unit);
std::optional<QString> refusal(const ImportTeacher& teacher);
std::optional<QString> refusal(const ImportCourse& course);
std::optional<QString> refusal(const ImportStudent& student);

} // namespace ImportLimits
