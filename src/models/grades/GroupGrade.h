#pragma once

#include <optional>

#include <QList>
#include <QString>

// The value a group of students has in common.
namespace GroupGrade {

// The most frequent of the members' trimmed, non-blank values, numbers compared by
// value (12,5 = 12.50); on equal counts the one seen first; shown as typed at its
// first occurrence. None without any non-blank value.
std::optional<QString> groupValue(const QList<std::optional<QString>>& values);

} // namespace GroupGrade
